/*
 * Runs the QML settings page in a window and drives it by clicks and the Tab key, finding items by
 * name. The fixture prepares the sources and a ready session before the window opens, then waits
 * for the last row to become usable. A click goes through the page to the session, screen care or
 * preferences, where the tests read the result. The app session, the navigator instance and the
 * language are shared by the whole process, so they are put back after each test.
 */
#include "settings_fixture.h"
#include "window_test_kit.h"

#include "parking/long_stop_prompter.h"
#include "ui/root_view.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

// Statically linked QML modules have to be named here, or the linker may drop them and the imports
// in the test's QML would not resolve.
Q_IMPORT_QML_PLUGIN(CorvanePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_OfflinePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_VehiclesPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_TachoPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_CardActivityPlugin)

using namespace corvane;
using namespace corvane::test;

namespace {

// The settings page in a real window, tall enough for every row, over a ready session; driven by clicks.
class SettingsScreen : public SettingsFixture, protected WindowTestKit {
protected:
    // The order matters: the session is registered and ready before the QML is loaded, so the page
    // finds its data when it is created.
    SettingsScreen()
    {
        RootView::setAppSession(session.get());
        readyWith(Json{{"vehicle", truck("CA1234AB", "tractor", true)}, {"trailer", nullptr}});
        root = openWindow(engine, R"(
import QtQuick
import QtQuick.Controls
import Corvane.Settings
ApplicationWindow {
    width: 480; height: 2000; visible: true
    SettingsScreen { anchors.fill: parent }
}
)",
                          QUrl("qrc:/settings_test/Test.qml"), warnings);
        // The long stop row is locked until its stored value is read, so waiting for its switch
        // lets each test start with that row usable.
        EXPECT_TRUE(settledUntil([&] { return enabled(QStringLiteral("rowLongStopSwitch")); }))
            << warnings.join('\n').toStdString();
    }
    // Takes things down from the page inwards: opened pages are popped and pending work settles,
    // then the window goes, and the app session is cleared last because the page may still read it
    // until then.
    ~SettingsScreen() override
    {
        ui::Navigator::instance().popToFirst();
        settle();
        root.reset();
        showWindow(nullptr);
        RootView::setAppSession(nullptr);
    }
    // An item that is not found reads as unchecked.
    bool checked(const QString &name) const { return find(name) && find(name)->property("checked").toBool(); }

    // Declared before root, so the engine is destroyed after the objects it created.
    QQmlEngine engine;
    QStringList warnings;
    std::unique_ptr<QObject> root;
};

} // namespace

TEST_F(SettingsScreen, SwitchesWriteToTheirServices)
{
    ASSERT_TRUE(session->camerasOn());
    click(QStringLiteral("rowCamerasSwitch"));
    EXPECT_FALSE(session->camerasOn());
    EXPECT_FALSE(enabled(QStringLiteral("rowRestrictedSwitch"))) << "locked while cameras are off";
    // A click on the locked switch must change nothing; the value was false before and stays
    // false.
    click(QStringLiteral("rowRestrictedSwitch"));
    EXPECT_FALSE(session->camerasRestricted());
    click(QStringLiteral("rowCamerasSwitch"));
    click(QStringLiteral("rowRestrictedSwitch"));
    EXPECT_TRUE(session->camerasOn());
    EXPECT_TRUE(session->camerasRestricted());

    click(QStringLiteral("rowOledSwitch"));
    EXPECT_TRUE(care.oled());
    click(QStringLiteral("rowProtectSwitch"));
    EXPECT_FALSE(care.protect());
    EXPECT_FALSE(checked(QStringLiteral("rowProtectSwitch")));

    ASSERT_TRUE(checked(QStringLiteral("rowLongStopSwitch")));
    click(QStringLiteral("rowLongStopSwitch"));
    EXPECT_FALSE(checked(QStringLiteral("rowLongStopSwitch")));
    // The switch turns at once but the preference is written later, so the stored value is polled.
    EXPECT_TRUE(settledUntil([&] { return !run(parking::LongStopPrompter::enabled(sandbox.prefs.get())); }));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(SettingsScreen, SegmentsChooseLanguageSpeedAndParkingDetail)
{
    click(QStringLiteral("speed_mph"));
    EXPECT_EQ(session->speedUnit(), "mph");
    click(QStringLiteral("stops_true"));
    EXPECT_TRUE(session->stopsDetailed());
    EXPECT_EQ(text(QStringLiteral("rowStopsLine")), "име, вид, почивка");
    click(QStringLiteral("language_en"));
    ASSERT_TRUE(settledUntil([] { return Lang::instance().locale() == Lang::kEnglish; }));
    // The open page must change its texts without being loaded again.
    EXPECT_TRUE(settledUntil([&] { return text(QStringLiteral("rowStopsLine")) == "name, type, rest"; }));
    click(QStringLiteral("language_bg"));
    EXPECT_TRUE(settledUntil([] { return Lang::instance().locale() == Lang::kBulgarian; }));
}

TEST_F(SettingsScreen, CheckShowsItsResult)
{
    QSignalSpy messages(&ui::Navigator::instance(), &ui::Navigator::messageRequested);
    click(QStringLiteral("versionCheck"));
    ASSERT_TRUE(settledUntil([&] { return messages.count() == 1; }));
    EXPECT_EQ(messages.at(0).at(0).toString(), "Имаш последната версия.");
    EXPECT_EQ(server.count("GET", "/v1/app/latest"), 1);
    EXPECT_TRUE(find(QStringLiteral("versionCheck"))->isVisible());
}

TEST_F(SettingsScreen, SignOutOnlyWhenConfirmed)
{
    click(QStringLiteral("rowSignOut"));
    // The dialog's buttons do not exist until it opens, so the test waits for one to be found
    // before clicking.
    ASSERT_TRUE(settledUntil([&] { return find(QStringLiteral("signOutNo")) != nullptr; }));
    click(QStringLiteral("signOutNo"));
    // Gives a mistaken sign-out time to show up before the state is read.
    settle();
    EXPECT_EQ(session->state(), SessionState::ready);

    click(QStringLiteral("rowSignOut"));
    ASSERT_TRUE(settledUntil([&] { return find(QStringLiteral("signOutYes")) != nullptr; }));
    click(QStringLiteral("signOutYes"));
    EXPECT_TRUE(settledUntil([&] { return session->state() == SessionState::needLogin; }));
}

TEST_F(SettingsScreen, LockAsksForThePin)
{
    click(QStringLiteral("rowLock"));
    EXPECT_EQ(session->state(), SessionState::needPin);
}

// Tab through the settings in a short window: every row it lands on is scrolled into view first,
// so Space never turns a switch the driver cannot see.
TEST_F(SettingsScreen, TabScrollsTheFocusedRowIntoView)
{
    // Replaces the fixture's window, 2000 high, with one of 500, where the rows do not all fit and
    // Tab has to scroll.
    root = openWindow(engine, R"(
import QtQuick
import QtQuick.Controls
import Corvane
import Corvane.Settings
ApplicationWindow {
    width: 480; height: 500; visible: true
    SettingsScreen { anchors.fill: parent }
    FocusInView {}
}
)",
                      QUrl("qrc:/settings_test/Short.qml"), warnings);
    // This is a new page that reads the long stop value again, so the wait is repeated.
    ASSERT_TRUE(settledUntil([&] { return enabled(QStringLiteral("rowLongStopSwitch")); }))
        << warnings.join('\n').toStdString();
    const TabWalk walk = tabThrough(24);
    EXPECT_TRUE(walk.outOfView.isEmpty()) << walk.outOfView.join('\n').toStdString();
    // Without scrolling the check above would pass and prove nothing.
    EXPECT_GT(walk.furthest, 0) << "the walk never left the first screen";
}
