#include "fake_server.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

// How many colours a picture shows; a page that rendered nothing shows one or two.
int colours(const QImage &image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}

TEST(ScreensTool, WritesAPictureOfEveryPageInEveryLanguageAndSize)
{
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(SCREENS_BINARY),
               {QStringLiteral("--out"), out.path(), QStringLiteral("--pages"), QStringLiteral("login,pin"),
                QStringLiteral("--langs"), QStringLiteral("bg,en"), QStringLiteral("--schemes"),
                QStringLiteral("dark"), QStringLiteral("--sizes"), QStringLiteral("wide,narrow"),
                QStringLiteral("--pause"), QStringLiteral("150")});
    ASSERT_TRUE(tool.waitForStarted(60'000));
    ASSERT_TRUE(tool.waitForFinished(240'000));
    const QString console = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
    EXPECT_EQ(tool.exitCode(), 0) << console.toStdString();

    QDir dir(out.path());
    EXPECT_EQ(dir.entryList({QStringLiteral("*.png")}).size(), 8) << console.toStdString();
    for (const char *page : {"login", "pin"}) {
        for (const auto &[size, width] : {std::pair{"wide", 1280}, std::pair{"narrow", 400}}) {
            QImage pictures[2];
            for (int i = 0; i < 2; ++i) {
                const QString file = QStringLiteral("%1-%2-dark-%3.png")
                                         .arg(QLatin1String(page), QLatin1String(i == 0 ? "bg" : "en"),
                                              QLatin1String(size));
                SCOPED_TRACE(file.toStdString());
                pictures[i] = QImage(dir.filePath(file));
                ASSERT_FALSE(pictures[i].isNull());
                EXPECT_EQ(pictures[i].width(), width);
                EXPECT_GT(colours(pictures[i]), 8);
            }
            // The texts follow the language.
            EXPECT_NE(pictures[0], pictures[1]) << page << " " << size;
        }
    }
}

TEST(ScreensTool, RefusesAnUnknownPage)
{
    QTemporaryDir out;
    QProcess tool;
    tool.start(QStringLiteral(SCREENS_BINARY),
               {QStringLiteral("--out"), out.path(), QStringLiteral("--pages"), QStringLiteral("nowhere")});
    ASSERT_TRUE(tool.waitForFinished(60'000));
    EXPECT_EQ(tool.exitCode(), 2);
    EXPECT_TRUE(QDir(out.path()).entryList({QStringLiteral("*.png")}).isEmpty());
}

} // namespace
} // namespace corvane::test
