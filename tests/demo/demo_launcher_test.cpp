#include "demo_process.h"
#include "demo_speech.h"
#include "fake_tts.h"
#include "leftover_processes.h"
#include "platform/qt_tts.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <signal.h>

namespace corvane::test {
namespace {

using fakes::FakeServer;
using fakes::processesWith;

// The demo app offscreen against the demo server, with a home and XDG folders of its own.
class DemoLauncherTest : public ::testing::Test {
protected:
    void launch(QStringList extra = {})
    {
        ASSERT_TRUE(root.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto &[variable, folder] :
             {std::pair{"HOME", "home"}, std::pair{"XDG_CONFIG_HOME", "home/.config"},
              std::pair{"XDG_CACHE_HOME", "home/.cache"}, std::pair{"XDG_DATA_HOME", "home/.local/share"},
              std::pair{"XDG_STATE_HOME", "home/.local/state"}, std::pair{"XDG_RUNTIME_DIR", "runtime"}}) {
            const QString path = root.filePath(QLatin1String(folder));
            QDir().mkpath(path);
            env.insert(QLatin1String(variable), path);
        }
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        env.remove(QStringLiteral("CORVANE_GRAB"));
        app.setProcessEnvironment(env);
        app.setProgram(QStringLiteral(DEMO_LAUNCHER_BINARY));
        app.setArguments(QStringList{QStringLiteral("--server"), serverUrl.isEmpty() ? server.url : serverUrl,
                                     QStringLiteral("--profile"), profile()}
                         + extra);
        app.start();
        ASSERT_TRUE(app.waitForStarted(60'000));
    }

    QString profile() const { return root.filePath(QStringLiteral("profile")); }

    bool waitForLine(const QString &line)
    {
        return waitForLineWhere([&line](const QString &l) { return l == line; });
    }
    bool waitForLineWhere(const std::function<bool(const QString &)> &wanted, std::chrono::seconds bound = std::chrono::seconds(60))
    {
        return FakeServer::waitUntil(
            [&] {
                output += QString::fromUtf8(app.readAllStandardOutput());
                const QStringList lines = output.split(u'\n');
                return std::any_of(lines.begin(), lines.end(), wanted);
            },
            bound);
    }

    // Every file under the temporary root but outside the demo profile.
    QStringList writtenOutsideProfile() const
    {
        QStringList found;
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.startsWith(profile() + QLatin1Char('/')))
                found << path;
        }
        return found;
    }

    // Ends the app and whatever it started: every process started with the app's runtime folder.
    void endApp()
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(60'000);
        }
        fakes::endProcessesWith(runtimeEntry());
    }
    QByteArray runtimeEntry() const { return "XDG_RUNTIME_DIR=" + QFile::encodeName(root.filePath(QStringLiteral("runtime"))); }

    ~DemoLauncherTest() override { endApp(); }

    QTemporaryDir root;
    DemoServerProcess server;
    QProcess app;
    QString output;
    QString serverUrl; // another server than the demo server
};

TEST_F(DemoLauncherTest, SignsInWithTheDemoAccountAndWritesOnlyItsProfile)
{
    launch();
    ASSERT_TRUE(waitForLine(QStringLiteral("session ready"))) << output.toStdString()
                                                             << app.readAllStandardError().toStdString();
    app.kill();
    app.waitForFinished(60'000);
    EXPECT_TRUE(server.console().contains(QLatin1String("POST /v1/auth/driver/login -> 200")));
    EXPECT_TRUE(QFile::exists(profile() + QStringLiteral("/preferences.ini")));
    EXPECT_EQ(writtenOutsideProfile(), QStringList());
}

// A server whose sign-in answer is nested far deeper than any real answer: the app tells the
// sign-in error and goes on running.
TEST_F(DemoLauncherTest, ASignInAnswerNestedTooDeepIsAnErrorAndTheAppGoesOn)
{
    FakeServer deep;
    const int depth = 150'000;
    deep.on("POST", "/v1/auth/driver/login",
            fakes::Reply::raw("{\"data\":" + QByteArray(depth, '[') + QByteArray(depth, ']') + "}", "application/json"));
    serverUrl = deep.url();
    launch();
    const bool told = waitForLineWhere([](const QString &l) { return l.startsWith(QStringLiteral("sign-in failed: ")); });
    EXPECT_TRUE(told) << output.toStdString() << app.readAllStandardError().toStdString();
    EXPECT_TRUE(std::any_of(deep.requests().begin(), deep.requests().end(),
                            [](const fakes::RecordedRequest &r) { return r.path == u"/v1/auth/driver/login"; }));
    EXPECT_FALSE(app.waitForFinished(2000)) << "the app ended: " << app.exitCode();
    EXPECT_EQ(app.state(), QProcess::Running);
}

TEST_F(DemoLauncherTest, LoginStopsAtTheLoginPage)
{
    launch({QStringLiteral("--login")});
    ASSERT_TRUE(waitForLine(QStringLiteral("session needLogin"))) << output.toStdString();
    // The launcher would have started signing in as it told the login page.
    app.kill();
    app.waitForFinished(60'000);
    output += QString::fromUtf8(app.readAllStandardOutput());
    EXPECT_FALSE(output.contains(QLatin1String("signing in"))) << output.toStdString();
    EXPECT_FALSE(server.console().contains(QLatin1String("/auth/")));
}

// The drive's guidance reaches the speech engine, which the machine's speech service provides.
// Started 700 m before the first speed camera, whose warning is due at once: a phrase the engine
// takes is written "say: ...". Where the speech service opens slower than the limit (a busy
// machine), the warning is logged as not said instead; where it has no sound device, it never ends
// the first phrase it took, and the warning may wait behind that one.
TEST_F(DemoLauncherTest, DriveSpeaksItsGuidanceThroughTheSpeechPort)
{
    app.setProcessChannelMode(QProcess::MergedChannels);
    launch({QStringLiteral("--drive=2.3")});
    const QString warning = QStringLiteral("Камера за скорост");
    const bool reached = waitForLineWhere(
        [&](const QString &l) {
            return l.startsWith(QLatin1String("say: ")) || (l.contains(QLatin1String("not said")) && l.contains(warning));
        },
        std::chrono::seconds(90));
    EXPECT_TRUE(reached) << output.toStdString();
    // The speech service the app had spawned for itself ends with it: the suite leaves nothing running.
    endApp();
    EXPECT_EQ(processesWith(runtimeEntry()), QList<pid_t>());
}

// A start beyond the drive's end is refused at once with the drive's length, instead of a navigation
// that waits for positions that never come; a start short of the end drives.
TEST_F(DemoLauncherTest, DriveFromBeyondTheRoutesEndIsRefusedWithItsLength)
{
    launch({QStringLiteral("--drive=30")});
    ASSERT_TRUE(app.waitForFinished(60'000)) << "still running: " << QString::fromUtf8(app.readAllStandardOutput()).toStdString();
    EXPECT_EQ(app.exitCode(), 2);
    const QString error = QString::fromUtf8(app.readAllStandardError());
    const QRegularExpressionMatch length = QRegularExpression(QStringLiteral("(\\d+\\.\\d) km long")).match(error);
    ASSERT_TRUE(length.hasMatch()) << error.toStdString();
    const double km = length.captured(1).toDouble();
    EXPECT_GT(km, 1.0);
    EXPECT_LT(km, 30.0);

    // Just short of the end it starts and tells its fixes.
    app.close();
    output.clear();
    launch({QStringLiteral("--drive=%1").arg(km - 0.2)});
    EXPECT_TRUE(waitForLineWhere([](const QString &l) { return l.startsWith(u"drive: ") && !l.startsWith(u"drive: 0 "); }))
        << output.toStdString() << app.readAllStandardError().toStdString();
}

// One process per profile: a second start on it says so and ends without touching the profile;
// once the first is killed, the next start takes the profile over.
TEST_F(DemoLauncherTest, ASecondStartOnTheSameProfileEndsWritingNothing)
{
    launch();
    ASSERT_TRUE(waitForLine(QStringLiteral("session ready"))) << output.toStdString();
    ::kill(pid_t(app.processId()), SIGSTOP); // the first writes nothing meanwhile either
    const auto before = filesUnder(profile());

    QProcess second;
    second.setProcessEnvironment(app.processEnvironment());
    second.setProgram(app.program());
    second.setArguments(app.arguments());
    second.start();
    const bool ended = second.waitForFinished(60'000);
    if (!ended) {
        second.kill();
        second.waitForFinished(60'000);
    }
    ::kill(pid_t(app.processId()), SIGCONT);
    EXPECT_TRUE(ended) << "the second start ran on";
    const QString told = QString::fromUtf8(second.readAllStandardOutput());
    EXPECT_TRUE(told.contains(QLatin1String("already running"))) << told.toStdString();
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(filesUnder(profile()), before);

    app.kill();
    app.waitForFinished(60'000);
    output.clear();
    launch();
    EXPECT_TRUE(waitForLine(QStringLiteral("session ready"))) << output.toStdString();
}

TEST_F(DemoLauncherTest, RefusesServersBeyondLoopback)
{
    app.setProgram(QStringLiteral(DEMO_LAUNCHER_BINARY));
    app.setArguments({QStringLiteral("--server"), QStringLiteral("https://demo.example.test"), QStringLiteral("--profile"),
                      profile()});
    app.start();
    ASSERT_TRUE(app.waitForFinished(60'000));
    EXPECT_EQ(app.exitCode(), 2);
}

// The drive's "say:" lines follow what the speech engine is given: a warning handed while the
// engine opens is written once it has opened in time, one dropped because the engine hung is not.
TEST(DemoSpeech, SayLinesOnlyForWhatTheSpeechEngineWasGiven)
{
    using namespace std::chrono_literals;
    const QString warning = QStringLiteral("Камера на светофар след 300 метра");
    const QString turn = QStringLiteral("Завийте надясно");
    const struct {
        const char *name;
        Millis opensAfter;
        QStringList lines;
    } cases[] = {
        {"opens in 1 s", 1000ms, {"say: " + warning, "say: " + turn}},
        {"stuck past the limit", QtTts::kAnswerLimit, {"say: " + turn}},
    };
    Sandbox sandbox;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines;
        fakes::FakeSpeech engine;
        engine.hold(fakes::FakeSpeech::Step::open);
        auto voice = std::make_unique<QtTts>([] { return QStringLiteral("bg"); }, sandbox.clock, sandbox.prefs.get(), engine.factory());
        demo::logSaid(*voice, [&](const QString &line) { lines << line; });
        auto asked = voice->prepare();
        ASSERT_TRUE(FakeServer::waitUntil([&] { return engine.holding(); }));
        voice->speak(warning);
        sandbox.clock.advance(c.opensAfter);
        engine.release();
        ASSERT_TRUE(FakeServer::waitUntil([&] { return voice->unanswered() == 0; }));
        voice->speak(turn);
        ASSERT_TRUE(FakeServer::waitUntil([&] { return lines.contains("say: " + turn) && engine.said().contains(turn); }))
            << lines.join('\n').toStdString();
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(engine.said(), QStringList(c.lines).replaceInStrings("say: ", ""));
    }
}

} // namespace
} // namespace corvane::test
