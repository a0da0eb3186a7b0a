/*
 * Checks where a notice goes: to a pop-up on the notifier's own stack, or to a system notification
 * through a port, here a fake that records calls and can fail or hold them. The foreground flag
 * and a successful init decide the route. A refusal by the port may turn into a pop-up only after
 * notify has returned, so those tests process events before they look. A pop-up is an awaitable
 * task that ends when it is closed, and a tap on a system notification comes back as its payload.
 */
#include "ui/notifier.h"

#include "i18n/lang.h"

#include "fake_notification_port.h"
#include "test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

class NotifierTest : public ::testing::Test {
protected:
    // Must stay declared before the notifier, which is built from it: members are constructed in
    // this order and destroyed in reverse, so the port outlives its user.
    test::FakeNotificationPort port;
    Notifier notifier{port};
};

Notice taskNotice()
{
    return Notice{7, "Нова задача 12", "Доставка\nСофия → Пловдив", "tasks", "assignment", "Към задачите", {}, {}};
}

} // namespace

TEST_F(NotifierTest, ChoosesPopupInFrontAndSystemNotificationBehind)
{
    test::run(notifier.init());
    struct Case {
        bool foreground;
        Notifier::Delivery want;
    };
    for (const Case c : {Case{true, Notifier::Delivery::popup}, Case{false, Notifier::Delivery::system}}) {
        // Both cases share one notifier and one port. Without this reset the pop-up of the first
        // case would still be open and break the null check of the second.
        notifier.dismissAll();
        port.shown.clear();
        notifier.setForeground(c.foreground);
        EXPECT_EQ(notifier.notify(taskNotice()), c.want);
        if (c.want == Notifier::Delivery::popup) {
            ASSERT_NE(notifier.currentPopup(), nullptr);
            EXPECT_EQ(notifier.currentPopup()->title, "Нова задача 12");
            EXPECT_EQ(notifier.currentPopup()->actionLabel, "Към задачите");
            EXPECT_TRUE(port.shown.isEmpty());
        } else {
            EXPECT_EQ(notifier.currentPopup(), nullptr);
            ASSERT_EQ(port.shown.size(), 1);
            EXPECT_EQ(port.shown[0].id, 7);
            EXPECT_EQ(port.shown[0].payload, "tasks");
            EXPECT_EQ(port.shown[0].body, "Доставка\nСофия → Пловдив");
        }
    }
}

TEST_F(NotifierTest, ANoticeBehindPopsUpWhileTheSystemServiceIsNotReady)
{
    // Before the service was set up, and after a failed set-up: the pop-up carries the notice.
    notifier.setForeground(false);
    EXPECT_EQ(notifier.notify(taskNotice()), Notifier::Delivery::popup);
    ASSERT_NE(notifier.currentPopup(), nullptr);
    EXPECT_EQ(notifier.currentPopup()->title, "Нова задача 12");
    EXPECT_EQ(notifier.currentPopup()->icon, "assignment");
    notifier.dismissAll();

    // The error is used up by a single init, so the init at the end of this test succeeds without
    // anything being cleared.
    port.failNextInit = NotificationError{NotificationError::Reason::serviceMissing, "no bus"};
    test::run(notifier.init());
    ASSERT_FALSE(notifier.ready());
    EXPECT_EQ(notifier.notify(taskNotice()), Notifier::Delivery::popup);
    // Exactly 1, because the pop-up from before the failed init was dismissed and the new notice
    // adds its own.
    EXPECT_EQ(notifier.popupCount(), 1);
    EXPECT_TRUE(port.shown.isEmpty());

    // Ready: the system notification, and no pop-up.
    notifier.dismissAll();
    test::run(notifier.init());
    EXPECT_EQ(notifier.notify(taskNotice()), Notifier::Delivery::system);
    QCoreApplication::processEvents();
    ASSERT_EQ(port.shown.size(), 1);
    EXPECT_EQ(port.shown[0].id, 7);
    EXPECT_EQ(notifier.popupCount(), 0);
}

TEST_F(NotifierTest, ANoticeTheSystemServiceRefusesPopsUpInstead)
{
    test::run(notifier.init());
    notifier.setForeground(false);
    port.failNextShow = NotificationError{NotificationError::Reason::callFailed, "Notify timed out"};
    // notify returns the route it chose, not the outcome: it says system even though the port then
    // refuses and a pop-up ends up carrying the notice.
    EXPECT_EQ(notifier.notify(taskNotice()), Notifier::Delivery::system);
    QCoreApplication::processEvents();
    EXPECT_TRUE(port.shown.isEmpty());
    ASSERT_NE(notifier.currentPopup(), nullptr);
    EXPECT_EQ(notifier.currentPopup()->title, "Нова задача 12");
    EXPECT_EQ(notifier.currentPopup()->actionLabel, "Към задачите");

    // A notice whose pop-up says more shows that text in the pop-up.
    notifier.dismissAll();
    // The third field is the short body, the last one the longer text for the pop-up. Only the
    // last has the time in it, so the check below can tell which of the two was shown.
    Notice message{100055, "Съобщение от Диспечер", "Внимание", "messages", "chat", "Към съобщенията", {},
                   "Внимание\n\n01.03.2026 07:09"};
    port.failNextShow = NotificationError{NotificationError::Reason::serviceMissing, "gone"};
    notifier.notify(message);
    QCoreApplication::processEvents();
    ASSERT_NE(notifier.currentPopup(), nullptr);
    EXPECT_EQ(notifier.currentPopup()->body, "Внимание\n\n01.03.2026 07:09");
    notifier.dismissAll(); // the pop-up's waiting call ends with it
    QCoreApplication::processEvents();
}

TEST_F(NotifierTest, InitFailureIsRetriedByTheNextInitAndSucceedsOnce)
{
    port.failNextInit = NotificationError{NotificationError::Reason::serviceMissing, "no bus"};
    test::run(notifier.init());
    EXPECT_FALSE(notifier.ready());
    test::run(notifier.init());
    EXPECT_TRUE(notifier.ready());
    // Of the three init calls, the first reaches the port and fails, the second reaches it and
    // succeeds, and this one stops at the notifier, which leaves the port's count at 2.
    test::run(notifier.init());
    EXPECT_EQ(port.initCalls, 2) << "a ready notifier does not initialise again";
    ASSERT_TRUE(port.settings.has_value());
    EXPECT_EQ(port.settings->appName, "Corvane");
    EXPECT_EQ(port.settings->appUserModelId, "Velmora.Driver");
    EXPECT_EQ(port.settings->channelName, "Задачи и съобщения");
    EXPECT_EQ(port.settings->channelDescription, "Нови задачи и съобщения от диспечера");
}

TEST_F(NotifierTest, TapHandsThePayloadToOnTap)
{
    test::run(notifier.init());
    QStringList taps;
    QSignalSpy tapped(&notifier, &Notifier::tapped);
    test::run(notifier.system(3, "a", "b", ""));
    port.tap(3); // no handler yet: nothing happens
    notifier.setOnTap([&](const QString &payload) { taps << payload; });
    test::run(notifier.system(100005, "a", "b", "messages"));
    port.tap(100005);
    port.tap(3);
    // The order is that of the taps, not of the notifications: 100005 was tapped before 3. An
    // empty payload is handed on like any other.
    EXPECT_EQ(taps, (QStringList{"messages", ""}));
    // The signal also fires for the tap made before setOnTap, so it counts 3 where the handler saw
    // 2.
    EXPECT_EQ(tapped.count(), 3);
}

TEST_F(NotifierTest, SameIdReplacesTheNotification)
{
    test::run(notifier.init());
    test::run(notifier.system(9, "first", "", "tasks"));
    test::run(notifier.system(9, "second", "", "tasks"));
    ASSERT_EQ(port.current.size(), 1);
    EXPECT_EQ(port.current[0].title, "second");
}

TEST_F(NotifierTest, ActionRunsAfterThePopupClosedAndCloseRunsNothing)
{
    QStringList events;
    // popupChanged fires on opening and on closing, so the recorded count tells the two apart.
    QObject::connect(&notifier, &Notifier::popupChanged, [&] {
        events << QStringLiteral("shown:%1").arg(notifier.popupCount());
    });
    bool done = false;
    auto waitForPopup = [&]() -> QCoro::Task<void> {
        co_await notifier.popup("Задача", "тяло", "assignment", "Към задачите",
                                [&] { events << QStringLiteral("action with %1 open").arg(notifier.popupCount()); });
        done = true;
    };
    // The coroutine runs at once up to its first wait, so the pop-up is already open here and done
    // stays false until it is closed.
    auto task = waitForPopup();
    EXPECT_FALSE(done);
    // Closing resumes the waiting coroutine within this call: done is checked on the next line
    // with no event loop run between.
    notifier.closePopup(true);
    EXPECT_TRUE(done);
    // The pop-up leaves the stack before its action runs, so an action that counts pop-ups or
    // opens another does not meet the closed one.
    EXPECT_EQ(events, (QStringList{"shown:1", "shown:0", "action with 0 open"}));

    events.clear();
    int actions = 0;
    notifier.popup("a", "b", "chat", "Към съобщенията", [&] { ++actions; });
    notifier.closePopup(false);
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(notifier.closeLabel(), "Затвори");
}

TEST_F(NotifierTest, PopupsStackNewestOnTopAndDismissAllRunsNoAction)
{
    int actions = 0;
    notifier.popup("first", "", "", "go", [&] { ++actions; });
    notifier.popup("second", "", "", "go", [&] { ++actions; });
    ASSERT_EQ(notifier.popupCount(), 2);
    EXPECT_EQ(notifier.currentPopup()->title, "second");
    // Takes only the newest pop-up off. With "third" added afterwards, dismissAll finds two open,
    // and neither may run its action.
    notifier.closePopup(false);
    EXPECT_EQ(notifier.currentPopup()->title, "first");
    notifier.popup("third", "", "", "go", [&] { ++actions; });
    notifier.dismissAll();
    EXPECT_EQ(notifier.popupCount(), 0);
    EXPECT_EQ(actions, 0);
}

TEST_F(NotifierTest, InitCalledWhileTheServiceIsBeingSetUpCompletesWithIt)
{
    port.holdInit = true;
    bool firstDone = false, secondDone = false;
    // Named: a coroutine lambda's captures live in the lambda object, not in the frame.
    auto firstCaller = [&]() -> QCoro::Task<void> {
        co_await notifier.init();
        firstDone = true;
    };
    auto secondCaller = [&]() -> QCoro::Task<void> {
        co_await notifier.init();
        secondDone = true;
        // The second caller may rely on the service once its init completed.
        co_await notifier.system(5, "a", "b", "tasks");
    };
    // Both callers start before the port is released, so the second arrives while the first set-up
    // is still pending and has to join it instead of starting its own.
    auto first = firstCaller();
    auto second = secondCaller();
    EXPECT_FALSE(firstDone);
    EXPECT_FALSE(secondDone) << "a second init must not complete before the service is ready";
    // Finishes the one held set-up and resumes both callers inside this call, so their flags can
    // be checked straight away.
    port.releaseInit();
    EXPECT_TRUE(firstDone);
    EXPECT_TRUE(secondDone);
    EXPECT_TRUE(notifier.ready());
    EXPECT_EQ(port.initCalls, 1);
    // The single notification is the one the second caller sent right after its init, which shows
    // the service was usable by then.
    EXPECT_EQ(port.shown.size(), 1);
}

TEST_F(NotifierTest, CloseLabelFollowsTheLanguage)
{
    test::Sandbox sandbox;
    // Sets a known start language before the spy exists, so this change is not counted. The two
    // that follow, to "en" and back to "bg", make the count 2.
    test::run(Lang::instance().set("bg"));
    QSignalSpy changed(&notifier, &Notifier::closeLabelChanged);
    test::run(Lang::instance().set("en"));
    EXPECT_EQ(notifier.closeLabel(), "Close");
    test::run(Lang::instance().set("bg"));
    EXPECT_EQ(notifier.closeLabel(), "Затвори");
    EXPECT_EQ(changed.count(), 2);
}
