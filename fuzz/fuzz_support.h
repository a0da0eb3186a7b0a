#pragma once

#include "core/fake_clock.h"
#include "test_support.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Shared by the fuzz targets: the input as bytes, an application object for what needs one, and
// a cursor that splits the input into the pieces a target feeds its reader.
namespace corvane::fuzz {

inline QByteArray bytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The readers log what they refuse; millions of such lines would only slow the run. Fatal messages
// still end it.
inline const bool quiet = [] {
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg) {
            fprintf(stderr, "%s\n", qPrintable(message));
            abort();
        }
    });
    return true;
}();

// Once per process, from LLVMFuzzerInitialize. Never deleted: Qt's own statics may be gone by then.
inline void startApp(int *argc, char ***argv)
{
    static QCoreApplication *app = new QCoreApplication(*argc, *argv);
    Q_UNUSED(app);
}

// The same, with the process-wide clock a fake one, for readers that take "now" from it.
inline void startAppOnFakeClock(int *argc, char ***argv)
{
    startApp(argc, argv);
    static FakeClock clock;
    Clock::setInstance(&clock);
}

// Reads the input front to back; past its end every read gives zero or nothing.
class Cursor {
public:
    explicit Cursor(QByteArray bytes)
        : m_bytes(std::move(bytes))
    {
    }
    bool atEnd() const { return m_at >= m_bytes.size(); }
    std::uint8_t byte() { return atEnd() ? 0 : std::uint8_t(m_bytes[m_at++]); }
    std::uint16_t word() { return std::uint16_t(byte() << 8 | byte()); }
    // Up to `n` bytes.
    QByteArray take(qsizetype n)
    {
        const QByteArray piece = m_bytes.mid(m_at, n);
        m_at += piece.size();
        return piece;
    }
    // A piece headed by its one-byte length.
    QByteArray piece() { return take(byte()); }
    QByteArray rest() { return take(m_bytes.size()); }

private:
    QByteArray m_bytes;
    qsizetype m_at = 0;
};

} // namespace corvane::fuzz

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace corvane::fuzz {

// Writes `content` to a file of that name in a folder of the process's own; returns its path.
inline QString scratchFile(const QString &name, const QByteArray &content)
{
    static QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

} // namespace corvane::fuzz
