/*
 * Drives the root window through signing in, registering, unlocking with a PIN and changing it,
 * using clicks and keys over a session that talks to a scripted fake server. A test brings the
 * session to the state it needs, opens the window with load(), acts on items found by name and
 * waits for the page to follow. Replies are set with server.on() before the action that sends the
 * request. The language, the navigator and the root view's session are shared by the whole
 * process, so the fixture sets them up and puts them back.
 */
#include "session_test_kit.h"
#include "window_test_kit.h"

#include "i18n/lang.h"
#include "ui/navigator.h"
#include "ui/root_view.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

// A statically linked QML plugin is left out of the program unless something refers to it; without
// these two lines the imports would fail at run time.
Q_IMPORT_QML_PLUGIN(CorvanePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_VehiclesPlugin) // the home page shows the vehicle picker

using namespace corvane;
using fakes::Reply;

namespace {

// The app's root window over a session on the fake server, driven by real clicks and keys.
class Screens : public test::SessionFixture, protected test::WindowTestKit {
protected:
    Screens()
    {
        // Language and session are set before load(), because the root view is created there and
        // needs both from its first page on.
        Lang::instance().set(Lang::kBulgarian);
        RootView::setAppSession(session.get());
        // Qt Quick Controls needs its style before the first Controls type is loaded, and the
        // choice holds for the process. The static runs the call once; the comma expression only
        // gives it a value.
        static const bool styled = (QQuickStyle::setStyle("Material"), true);
        Q_UNUSED(styled);
    }
    ~Screens() override
    {
        // Pages are popped while the engine and the session still live. The engine then goes
        // before the session pointer is cleared, so no QML item is left to use a null session.
        ui::Navigator::instance().popToFirst();
        settle();
        engine.reset();
        RootView::setAppSession(nullptr);
        Lang::instance().set(Lang::kBulgarian);
    }

    void load(int width = 1280, int height = 800)
    {
        openApp(engine, warnings, width, height);
    }
    void enter() const { key(Qt::Key_Return); }
    QString fieldText(const QString &name) const { return text(name); }
    QString fieldError(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("error").toString() : QStringLiteral("<none>");
    }
    bool waitFor(const std::function<bool()> &condition) const { return settledUntil(condition); }
    std::unique_ptr<QQmlApplicationEngine> engine;
    QStringList warnings;
};

TEST_F(Screens, LoginByClicksAndKeys)
{
    test::run(session->start()); // no token: the login page
    ASSERT_EQ(session->state(), SessionState::needLogin);
    load();
    // The server field is hidden behind seven taps on the logo: six must leave it out, the seventh
    // brings it in.
    for (int i = 0; i < 6; ++i)
        click("logo");
    EXPECT_EQ(find("serverField"), nullptr);
    click("logo");
    EXPECT_NE(find("serverField"), nullptr);

    // The reply is held back for 1000 ms of the fake clock, so the page can be examined while the
    // request is under way.
    server.on("POST", "/v1/auth/driver/login", Reply::json(Json{{"message", "Грешни данни"}}, 422).after(Millis(1000)));
    type("emailField", "ivan@mail.bg");
    type("pinField", "1234");
    enter();
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_FALSE(find("loginButton")->isEnabled());
    EXPECT_FALSE(find("registerButton")->isEnabled());
    // Enter while the login is under way must send nothing; the request count of 1 further down
    // proves it.
    enter();
    sandbox.clock.advance(Millis(1000));
    ASSERT_TRUE(waitFor([&] { return find("loginError") != nullptr; }));
    EXPECT_EQ(find("loginError")->property("text").toString(), "Грешни данни");
    EXPECT_EQ(server.count("POST", "/v1/auth/driver/login"), 1);
    EXPECT_EQ(fieldText("emailField"), "ivan@mail.bg");

    // The other language rebuilds the page from scratch.
    QQuickItem *sw = find("langSwitch");
    ASSERT_NE(sw, nullptr);
    // Three quarters of the width is the middle of the switch's right half, the English side: on a
    // switch 80 wide the click lands at x = 60.
    const QPointF en = sw->mapToScene(QPointF(sw->width() * 0.75, sw->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, en.toPoint());
    settle();
    EXPECT_EQ(Lang::instance().locale(), Lang::kEnglish);
    EXPECT_EQ(fieldText("emailField"), "");
    // The logo taps are lost with the old page, so the server field is hidden again.
    EXPECT_EQ(find("serverField"), nullptr);
    EXPECT_EQ(find("loginButton")->property("text").toString(), "Sign in");
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(Screens, RegistrationFromTheLoginPage)
{
    test::run(session->start());
    load(400, 800);
    click("registerButton");
    ASSERT_NE(find("createButton"), nullptr);
    // The empty form is stopped by the page's own checks: both fields get an error and no request
    // leaves.
    click("createButton");
    EXPECT_EQ(fieldError("nameField"), "Въведи име");
    EXPECT_EQ(fieldError("emailField"), "Невалиден имейл");
    EXPECT_TRUE(server.requests().empty());

    // A 422 with errors by field belongs under the fields. The email text must appear at
    // emailField, while the general message "Invalid" opens no registerError.
    server.on("POST", "/v1/auth/register",
              Reply::json(Json::parse(R"({"errors":{"email":["Имейлът е зает."]},"message":"Invalid"})"), 422));
    type("nameField", "Иван Петров");
    type("emailField", "ivan@mail.bg");
    type("pinField", "123456");
    type("pin2Field", "123456");
    enter();
    ASSERT_TRUE(waitFor([&] { return fieldError("emailField") == "Имейлът е зает."; }));
    EXPECT_EQ(fieldError("nameField"), "");
    EXPECT_EQ(find("registerError"), nullptr);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(Screens, PinPadByClicks)
{
    startReady();
    session->lock();
    load(400, 800);
    // The attempts left are added to the server's message in brackets: 2 gives "Грешен PIN (2)".
    server.on("POST", "/v1/auth/driver/unlock", Reply::json(Json{{"message", "Грешен PIN"}, {"attempts_left", 2}}, 422));
    for (const char *key : {"key_1", "key_2", "key_3", "key_4", "key_OK"})
        click(key);
    ASSERT_TRUE(waitFor([&] { return find("pinError")->property("text").toString() == "Грешен PIN (2)"; }));
    // A refused PIN empties the dots. The two digits typed next must fill dot0 and dot1 and leave
    // dot2 empty, so none of the old four digits is still counted.
    EXPECT_EQ(find("dot0")->property("filled").toBool(), false);
    click("key_5");
    click("key_6");
    EXPECT_EQ(find("dot1")->property("filled").toBool(), true);
    EXPECT_EQ(find("dot2")->property("filled").toBool(), false);
    click("otherAccount");
    ASSERT_TRUE(waitFor([&] { return find("loginButton") != nullptr; }));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(Screens, PinNoticeLaterThenChangeFromTheNotice)
{
    // The notice depends on this flag in the user's data, so it has to be set before startReady()
    // signs the driver in.
    Json user = driver();
    user["pin_change_required"] = true;
    startReady(user);
    load();
    ASSERT_TRUE(waitFor([&] { return find("confirmNo") != nullptr; }));
    click("confirmNo");
    ASSERT_TRUE(waitFor([&] { return find("confirmNo") == nullptr; }));
    // Putting the notice off only closes the dialog; no page was pushed over the shell.
    EXPECT_EQ(ui::Navigator::instance().depth(), 1);

    // Once per run: a second shell does not ask again; a new run (a fresh flag) does.
    ui::Navigator::instance().setRoot(QUrl("qrc:/qt/qml/Corvane/HomeShell.qml"));
    settle();
    EXPECT_EQ(find("confirmNo"), nullptr);
    // The flag is kept in the session and not in the shell, which is why replacing the shell alone
    // did not bring the notice back.
    session->pinChangeNoticed = false;
    ui::Navigator::instance().setRoot(QUrl("qrc:/qt/qml/Corvane/HomeShell.qml"));
    ASSERT_TRUE(waitFor([&] { return find("confirmYes") != nullptr; }));
    click("confirmYes");
    ASSERT_TRUE(waitFor([&] { return find("changeButton") != nullptr; }));

    // An empty reply counts as success: the page closes itself and the session drops its demand
    // for a new PIN.
    server.on("PUT", "/v1/me/pin", Reply::empty());
    type("currentField", "1234");
    type("newPinField", "482915");
    type("repeatField", "482915");
    enter();
    ASSERT_TRUE(waitFor([&] { return find("changeButton") == nullptr; }));
    EXPECT_EQ(server.count("PUT", "/v1/me/pin"), 1);
    EXPECT_FALSE(session->pinChangeRequired());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// True when a text item that the driver can see shows exactly `message`.
bool showsText(QQuickWindow *window, const QString &message)
{
    // The lambda calls itself, so it needs a named std::function to refer to. A hidden or fully
    // transparent item ends its branch: opacity() gives only the item's own value, so a child of a
    // transparent parent would still look opaque.
    std::function<bool(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!item->isVisible() || item->opacity() <= 0)
            return false;
        if (item->inherits("QQuickText") && item->property("text").toString() == message)
            return true;
        const auto children = item->childItems();
        return std::any_of(children.begin(), children.end(), walk);
    };
    QQuickItem *root = window ? window->contentItem() : nullptr;
    // Climbs to the topmost item, so layers that lie beside the content item are searched as well.
    // Without a window the result is false.
    while (root && root->parentItem())
        root = root->parentItem();
    return root && walk(root);
}

// The message has to outlive three changes beneath it: a pushed page, the change to the login page
// and the rebuild in another language.
TEST_F(Screens, ASnackStaysOverTheNextPageTheLoginPageAfterSignOutAndANewLanguage)
{
    startReady();
    load();
    ASSERT_TRUE(waitFor([&] { return session->state() == SessionState::ready && find("homeShell") != nullptr; }));
    const QString message = QStringLiteral("Гаражът е обновен");
    ui::Navigator::instance().showMessage(message);
    ASSERT_TRUE(waitFor([&] { return showsText(window, message); }));

    ui::Navigator::instance().push(QUrl("qrc:/qt/qml/Corvane/ChangePinScreen.qml"));
    ASSERT_TRUE(waitFor([&] { return find("changeButton") != nullptr; }));
    EXPECT_TRUE(showsText(window, message)) << "over the next page";

    server.on("POST", "/v1/auth/logout", Reply::empty());
    test::run(session->logout());
    ASSERT_TRUE(waitFor([&] { return find("loginButton") != nullptr; }));
    EXPECT_TRUE(showsText(window, message)) << "over the login page";

    test::run(Lang::instance().set(Lang::kEnglish));
    ASSERT_TRUE(waitFor([&] { return find("loginButton") != nullptr; }));
    EXPECT_TRUE(showsText(window, message)) << "after the language changed";
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

} // namespace
