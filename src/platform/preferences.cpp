#include "platform/preferences.h"

#include "core/log.h"
#include "core/whole_file.h"
#include "platform/app_paths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace corvane {

namespace {
Preferences *g_prefs = nullptr;

// QSettings treats "/" as a group separator and "\" specially in INI keys; dotted keys pass through.
QString iniKey(const QString &key)
{
    QString k = key;
    k.replace(QLatin1Char('/'), QLatin1Char('.'));
    k.replace(QLatin1Char('\\'), QLatin1Char('.'));
    return QStringLiteral("prefs/") + k;
}

// A value as the INI file gives it back: lists and single strings alike, an empty list as nothing.
QString asRead(const QVariant &v)
{
    if (!v.isValid())
        return {};
    if (v.typeId() == QMetaType::QStringList || v.typeId() == QMetaType::QVariantList)
        return v.toStringList().join(QChar(0x1f));
    return v.toString();
}

// Why the INI file at `file` does not hold exactly `want`; empty when it does. `file` must be a
// path no QSettings of this process has opened before: QSettings keeps what it wrote in memory
// and would answer from there instead of the disk.
QString whyNotWhole(const QString &file, const QVariantMap &want)
{
    QFile raw(file);
    if (!raw.open(QIODevice::ReadOnly))
        return QStringLiteral("the written file cannot be read back: %1").arg(raw.errorString());
    const QByteArray bytes = raw.readAll();
    if (!bytes.endsWith('\n'))
        return QStringLiteral("the written file is cut short at %1 bytes").arg(bytes.size());
    QSettings back(file, QSettings::IniFormat);
    if (back.status() != QSettings::NoError)
        return QStringLiteral("the written file does not read back");
    QStringList keys = back.allKeys();
    std::sort(keys.begin(), keys.end());
    if (keys != want.keys())
        return QStringLiteral("%1 of %2 values reached the file").arg(keys.size()).arg(want.size());
    for (auto it = want.begin(); it != want.end(); ++it) {
        if (asRead(back.value(it.key())) != asRead(it.value()))
            return QStringLiteral("the value of %1 reached the file cut").arg(it.key());
    }
    return {};
}

// Clears what a save killed in its middle left beside the file at `path`: the copy, the lock the INI
// writer takes on it (which that writer would wait out for half a minute), the copies read back, and
// the ".rmlock" files QLockFile leaves when killed while it removed a stale lock (one for each level
// it got to; the store's own lock was a QLockFile once). Called under the store's own lock, so no save
// of another process is using them. Empty when all is clear, else why not.
QString clearLeftovers(const QString &path)
{
    const QFileInfo file(path);
    const QString readBack = file.fileName() + QStringLiteral(".check");
    QDir folder = file.absoluteDir();
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        bool numbered = false;
        if (name.startsWith(readBack))
            QStringView(name).mid(readBack.size()).toUInt(&numbered);
        if (numbered)
            folder.remove(name);
        else if (name.startsWith(file.fileName() + QLatin1Char('.')) && name.endsWith(QStringLiteral(".rmlock")))
            QLockFile(folder.filePath(name)).removeStaleLockFile(); // a running holder keeps it
    }
    QFile::remove(path + QStringLiteral(".new"));
    const QString copyLock = path + QStringLiteral(".new.lock");
    // Removed only when no running process holds the system's lock on it.
    if (QFileInfo::exists(copyLock) && !QLockFile(copyLock).removeStaleLockFile())
        return QStringLiteral("%1 is held by another process").arg(copyLock);
    return {};
}

// How long a save waits for the save of another process to end.
constexpr std::chrono::seconds kLockWait{5};

// The lock against other processes saving the same file: the system's lock on a file beside it,
// which the system lets go of when its holder ends, however it ends. So a save killed anywhere
// leaves at most that file, unheld, and the next save takes it at once. The holder removes the file
// before it lets go; a process that got the lock on the file removed meanwhile tries again on the
// one there now.
class SaveLock {
public:
    explicit SaveLock(const QString &path) : m_path(path) {}
    ~SaveLock()
    {
        if (m_fd < 0)
            return;
        ::unlink(QFile::encodeName(m_path).constData());
        ::close(m_fd);
    }
    SaveLock(const SaveLock &) = delete;
    SaveLock &operator=(const SaveLock &) = delete;

    // Takes the lock, waiting for another holder up to `limit`. Empty when taken, else why not.
    QString take(std::chrono::milliseconds limit)
    {
        const QByteArray name = QFile::encodeName(m_path);
        const QDeadlineTimer deadline(limit);
        qint64 pauseMs = 1;
        for (;;) {
            const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) {
                const QString why = QString::fromLocal8Bit(std::strerror(errno));
                const QString folderWhy = whyNotWritable(QFileInfo(m_path).absolutePath());
                return folderWhy.isEmpty() ? why : folderWhy;
            }
            // A file system that keeps no such locks gets the save without one.
            const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            if (!held && isNamed(fd, name)) {
                m_fd = fd;
                return {};
            }
            ::close(fd);
            if (deadline.hasExpired())
                return QStringLiteral("held by another process");
            if (held) {
                QThread::msleep(std::min(pauseMs, deadline.remainingTime()));
                pauseMs = std::min<qint64>(pauseMs * 2, 100);
            }
        }
    }

private:
    // Whether the file open as `fd` is the one that `name` names now.
    static bool isNamed(int fd, const QByteArray &name)
    {
        struct stat opened {}, named {};
        return ::fstat(fd, &opened) == 0 && ::stat(name.constData(), &named) == 0 && opened.st_dev == named.st_dev
               && opened.st_ino == named.st_ino;
    }

    QString m_path;
    int m_fd = -1;
};

// Puts `from` in the place of `to` in one step (an existing `to` is replaced).
QString replaceFile(const QString &from, const QString &to)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return {};
    return QString::fromLocal8Bit(std::strerror(errno));
}
} // namespace

Preferences::Preferences(const QString &iniPath)
    : m_path(QFileInfo(iniPath).absoluteFilePath()), m_saver(std::make_unique<QObject>())
{
    readFile();
}

Preferences::~Preferences()
{
    if (pending())
        sync();
}

Preferences &Preferences::instance()
{
    if (!g_prefs) {
        static Preferences fallback(QDir(AppPaths::configDir()).filePath(QStringLiteral("corvane.ini")));
        return fallback;
    }
    return *g_prefs;
}

void Preferences::setInstance(Preferences *prefs) { g_prefs = prefs; }

QString Preferences::path() const { return m_path; }

bool Preferences::contains(const QString &key) const { return m_values.contains(iniKey(key)); }

void Preferences::remove(const QString &key)
{
    const QString k = iniKey(key);
    if (!m_values.contains(k))
        return;
    m_values.remove(k);
    m_changed.remove(k);
    m_removed.insert(k);
    saveSoon();
}

QVariant Preferences::value(const QString &key) const { return m_values.value(iniKey(key)); }

void Preferences::set(const QString &key, const QVariant &value)
{
    const QString k = iniKey(key);
    m_values.insert(k, value);
    m_removed.remove(k);
    m_changed.insert(k);
    saveSoon();
}

std::optional<QString> Preferences::getString(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    if (v.typeId() == QMetaType::QStringList) // INI reads "a,b" back as a list
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

std::optional<bool> Preferences::getBool(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    const QString s = v.toString().toLower();
    if (s == QLatin1String("true") || s == QLatin1String("1"))
        return true;
    if (s == QLatin1String("false") || s == QLatin1String("0"))
        return false;
    return std::nullopt;
}

std::optional<qint64> Preferences::getInt(const QString &key) const
{
    const QVariant v = value(key);
    bool ok = false;
    const qint64 n = v.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

std::optional<double> Preferences::getDouble(const QString &key) const
{
    const QVariant v = value(key);
    bool ok = false;
    const double d = v.toString().toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

std::optional<QStringList> Preferences::getStringList(const QString &key) const
{
    const QVariant v = value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toStringList();
}

void Preferences::setString(const QString &key, const QString &value) { set(key, value); }

void Preferences::setBool(const QString &key, bool value) { set(key, value); }

void Preferences::setInt(const QString &key, qint64 value) { set(key, value); }

void Preferences::setDouble(const QString &key, double value) { set(key, value); }

void Preferences::setStringList(const QString &key, const QStringList &value) { set(key, value); }

// As QSettings did: changes reach the disk once the event loop comes round, or at sync() or the end.
void Preferences::saveSoon()
{
    if (m_saveQueued || !QCoreApplication::instance())
        return;
    m_saveQueued = true;
    QTimer::singleShot(0, m_saver.get(), [this] {
        m_saveQueued = false;
        if (pending())
            sync();
    });
}

bool Preferences::fileChanged() const
{
    const QFileInfo info(m_path);
    const qint64 size = info.exists() ? info.size() : -1;
    return size != m_fileSize || (size >= 0 && info.lastModified().toUTC() != m_fileTime);
}

void Preferences::noteFile()
{
    const QFileInfo info(m_path);
    m_fileSize = info.exists() ? info.size() : -1;
    m_fileTime = m_fileSize >= 0 ? info.lastModified().toUTC() : QDateTime();
}

// Reads the file as it is now and lays the changes not yet saved over it. Nothing here writes:
// this QSettings has no change of its own.
void Preferences::readFile()
{
    QVariantMap values;
    {
        const QSettings file(m_path, QSettings::IniFormat);
        for (const QString &key : file.allKeys())
            values.insert(key, file.value(key));
        if (file.status() != QSettings::NoError)
            qCWarning(lcCore).noquote() << QStringLiteral("preferences: %1 could not be read whole").arg(m_path);
    }
    for (const QString &key : std::as_const(m_changed))
        values.insert(key, m_values.value(key));
    for (const QString &key : std::as_const(m_removed))
        values.remove(key);
    m_values = values;
    noteFile();
}

bool Preferences::sync()
{
    const auto notSaved = [this](const QString &why) {
        if (pending()) {
            if (!m_failing)
                qCWarning(lcCore).noquote()
                    << QStringLiteral("preferences not saved to %1: %2; kept in memory, saved again later").arg(m_path, why);
            m_failing = true;
        }
        return !pending();
    };
    // As the INI store did, the save makes the folder that is not there.
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!makePrivateFolder(folder)) {
        const QString why = whyNotWritable(folder);
        return notSaved(QStringLiteral("its folder cannot be made (%1)").arg(why.isEmpty() ? QStringLiteral("unknown cause") : why));
    }
    SaveLock lock(m_path + QStringLiteral(".lock"));
    if (const QString why = lock.take(kLockWait); !why.isEmpty())
        return notSaved(QStringLiteral("its lock cannot be taken (%1)").arg(why));
    if (fileChanged())
        readFile();
    if (!pending())
        return true;
    if (!writeWhole())
        return false;
    m_changed.clear();
    m_removed.clear();
    noteFile();
    return true;
}

bool Preferences::writeWhole()
{
    const QString written = m_path + QStringLiteral(".new");
    static int attempts = 0;
    // A name no QSettings of this process has seen, to read back what is on disk.
    const QString check = m_path + QStringLiteral(".check%1").arg(++attempts);
    QString why = clearLeftovers(m_path);
    if (why.isEmpty() && m_values.isEmpty()) {
        if (QFile::exists(m_path) && !QFile::remove(m_path))
            why = QStringLiteral("the emptied file cannot be removed");
    } else if (why.isEmpty()) {
        {
            QSettings out(written, QSettings::IniFormat);
            out.clear();
            for (auto it = m_values.begin(); it != m_values.end(); ++it)
                out.setValue(it.key(), it.value());
            out.sync();
            if (out.status() != QSettings::NoError)
                why = QStringLiteral("the file cannot be written");
        }
        if (why.isEmpty())
            why = replaceFile(written, check);
        if (why.isEmpty())
            why = whyNotWhole(check, m_values);
        if (why.isEmpty())
            why = replaceFile(check, m_path);
        if (!why.isEmpty()) {
            QFile::remove(written);
            QFile::remove(check);
            // The writer says no more than that it failed: a full or read-only disk says why.
            if (const QString folderWhy = whyNotWritable(QFileInfo(m_path).absolutePath()); !folderWhy.isEmpty())
                why += QStringLiteral(" (%1)").arg(folderWhy);
        }
    }
    if (!why.isEmpty()) {
        if (!m_failing)
            qCWarning(lcCore).noquote()
                << QStringLiteral("preferences not saved to %1: %2; the file keeps what it had, the changes are kept in memory and saved again later")
                       .arg(m_path, why);
        m_failing = true;
        return false;
    }
    if (m_failing)
        qCInfo(lcCore).noquote() << QStringLiteral("preferences saved to %1 again").arg(m_path);
    m_failing = false;
    return true;
}

} // namespace corvane
