// Card files for the upload-pass benchmarks: many in the store's folder with no index, as after a
// lost index, so that the next start takes every one in unsent; and the bytes the process wrote.
#pragma once

#include "card_image_builder.h"
#include "core/fake_clock.h"
#include "core/whole_file.h"
#include "platform/app_paths.h"
#include "tacho/tacho_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <stdexcept>

namespace corvane::bench {

// Bytes this process has handed to write() so far; -1 where the system does not say.
inline qint64 bytesWritten()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("wchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// `count` card files of one driver, an hour apart, in the support folder's "tacho_files".
inline void cardFilesWithoutIndex(int count)
{
    const QString folder = AppPaths::supportPath(QStringLiteral("tacho_files"));
    makePrivateFolder(folder);
    const QByteArray card = fakes::CardImageBuilder().size(2048).build();
    const QDateTime first(QDate(2024, 1, 1), QTime(6, 0), QTimeZone::utc());
    for (int i = 0; i < count; ++i) {
        const QString number = QStringLiteral("BG000001%1").arg(i, 8, 10, QLatin1Char('0'));
        QFile file(QDir(folder).filePath(tacho::cardFileName(first.addSecs(qint64(i) * 3600), QStringLiteral("IVANOV PETAR"), number)));
        if (!file.open(QIODevice::WriteOnly) || file.write(card) != card.size())
            throw std::runtime_error("cannot write a card file");
    }
}

// A profile in a temporary folder with `count` card files and no index, and a store over it that
// counts the files sent; the store is not loaded yet.
struct UnsentCardFiles {
    explicit UnsentCardFiles(int count)
    {
        AppPaths::setRootForTests(root.path());
        cardFilesWithoutIndex(count);
        files.onSent.set([this] { ++sent; });
    }
    ~UnsentCardFiles()
    {
        files.setUploader({});
        AppPaths::setRootForTests(QString());
    }
    UnsentCardFiles(const UnsentCardFiles &) = delete;
    UnsentCardFiles &operator=(const UnsentCardFiles &) = delete;

    QTemporaryDir root;
    FakeClock clock;
    tacho::TachoFiles files{clock, [](const QString &) {}};
    int sent = 0;
};

} // namespace corvane::bench
