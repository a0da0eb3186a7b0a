#include "i18n/lang.h"
#include "i18n/qt_catalogues.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

QStringList *g_lines = nullptr;

// The lines logged while it lives.
class Logged {
public:
    Logged()
    {
        g_lines = &m_lines;
        m_previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { *g_lines << m; });
    }
    ~Logged()
    {
        qInstallMessageHandler(m_previous);
        g_lines = nullptr;
    }
    QStringList m_lines;

private:
    QtMessageHandler m_previous;
};

QString openButton() { return QCoreApplication::translate("QPlatformTheme", "Open"); }

} // namespace

// A translations folder that holds Qt's catalogue of its base module alone: the other one is missing.
TEST(QtCatalogues, AMissingCatalogueIsLoggedOnceAndTheOthersStillServe)
{
    test::Sandbox sandbox;
    const QString folder = sandbox.dir.filePath(QStringLiteral("translations"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile::copy(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_bg.qm"),
                            folder + QStringLiteral("/qtbase_bg.qm")))
        << "Qt's translations (qt6-translations-l10n) are not installed";
    Lang lang(sandbox.prefs.get());
    Logged logged;
    {
        QtCatalogues catalogues(lang, folder);
        EXPECT_EQ(openButton(), QStringLiteral("Отваряне"));
        for (const QString &code : {Lang::kEnglish, Lang::kBulgarian, Lang::kEnglish, Lang::kBulgarian})
            test::run(lang.set(code));
        EXPECT_EQ(openButton(), QStringLiteral("Отваряне"));
    }
    EXPECT_EQ(openButton(), QStringLiteral("Open"));
    ASSERT_EQ(logged.m_lines.size(), 1) << logged.m_lines.join('\n').toStdString();
    EXPECT_TRUE(logged.m_lines.first().contains(QStringLiteral("qtdeclarative_bg.qm")));
}

// English is Qt's own language: nothing is looked for, so an empty folder costs not even a log line.
TEST(QtCatalogues, EnglishNeedsNoCatalogue)
{
    test::Sandbox sandbox;
    Lang lang(sandbox.prefs.get());
    test::run(lang.set(Lang::kEnglish));
    Logged logged;
    QtCatalogues catalogues(lang, sandbox.dir.path());
    EXPECT_EQ(openButton(), QStringLiteral("Open"));
    EXPECT_TRUE(logged.m_lines.isEmpty()) << logged.m_lines.join('\n').toStdString();
}

// What a QML application engine installs as it sets itself up: Qt's catalogue of the machine's language, Bulgarian
// here, as a translator of its own. Taken off, it speaks no more, under English or after switches, and stays its
// owner's.
TEST(QtCatalogues, AnotherOwnersCatalogueIsTakenOffTheApplication)
{
    test::Sandbox sandbox;
    Lang lang(sandbox.prefs.get());
    test::run(lang.set(Lang::kEnglish));
    QtCatalogues catalogues(lang);
    QObject engine;
    auto *machines = new QTranslator(&engine);
    ASSERT_TRUE(machines->load(QLocale(QLocale::Bulgarian), QStringLiteral("qt"), QStringLiteral("_"),
                               QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QCoreApplication::installTranslator(machines);
    ASSERT_EQ(openButton(), QStringLiteral("Отваряне"));

    QtCatalogues::takeOffCataloguesOf(engine);
    EXPECT_EQ(openButton(), QStringLiteral("Open"));
    test::run(lang.set(Lang::kBulgarian));
    EXPECT_EQ(openButton(), QStringLiteral("Отваряне"));
    test::run(lang.set(Lang::kEnglish));
    EXPECT_EQ(openButton(), QStringLiteral("Open"));
    EXPECT_EQ(engine.findChildren<QTranslator *>(), QList<QTranslator *>{machines});
}
