// The sign-in pages: login (plain, with the card of why the session ended, with the server field
// and an error), registration with its own checks and with the server's field error, the PIN pad
// with two digits and an error, and the PIN change with its notice.
#include "stage.h"

#include "api/session.h"
#include "demo_company.h"

#include <QQuickItem>

namespace corvane::screens {

namespace {

using demo::DemoCompany;

const QUrl kChangePin(QStringLiteral("qrc:/qt/qml/Corvane/ChangePinScreen.qml"));

// If the last session ended with a reason, signedOut() signs in and logs out again, so the plain
// page has no card left over it.
bool login(Stage &s)
{
    return s.signedOut() && s.shows(QStringLiteral("loginButton"));
}

// The result of the unlock is not looked at; the page counts as reached only when reasonCard
// shows. reset() comes after the unlock because it picks the root page from the state the session
// is in by then.
bool loginWithReason(Stage &s)
{
    if (!s.signedIn())
        return false;
    s.company().lockDevice();
    s.session().lock();
    // The session goes in as a parameter, not a capture: the coroutine keeps its parameters, while
    // the lambda's captures would be gone if the call outlives a wait that gave up.
    s.await([](Session *session) -> QCoro::Task<void> { co_await session->unlock(DemoCompany::kPin); }(&s.session()));
    s.reset();
    return s.shows(QStringLiteral("reasonCard"));
}

bool loginError(Stage &s)
{
    if (!s.signedOut())
        return false;
    // Click results are ignored here; a missed one comes out in the final wait for serverField.
    for (int i = 0; i < 7; ++i)
        s.click(QStringLiteral("logo"));
    s.type(QStringLiteral("emailField"), DemoCompany::kEmail);
    s.type(QStringLiteral("pinField"), QStringLiteral("9999"));
    s.key(Qt::Key_Return);
    return s.shows(QStringLiteral("serverField")) && s.shows(QStringLiteral("loginError"));
}

bool openRegistration(Stage &s)
{
    return s.signedOut() && s.click(QStringLiteral("registerButton")) && s.shows(QStringLiteral("createButton"));
}

// Looks the field up anew on each try, so one that is not there yet counts as no error yet.
bool fieldError(Stage &s, const QString &field)
{
    return s.waitFor([&] {
        QQuickItem *item = s.find(field);
        return item && !item->property("error").toString().isEmpty();
    });
}

bool registerChecks(Stage &s)
{
    if (!openRegistration(s))
        return false;
    s.type(QStringLiteral("nameField"), QStringLiteral("А"));
    s.type(QStringLiteral("emailField"), QStringLiteral("ivan@mail"));
    s.type(QStringLiteral("pinField"), QStringLiteral("12345"));
    s.type(QStringLiteral("pin2Field"), QStringLiteral("123457"));
    s.click(QStringLiteral("createButton"));
    // Only the name's error is waited for, though the two PINs differ as well.
    return fieldError(s, QStringLiteral("nameField"));
}

bool registerTaken(Stage &s)
{
    if (!openRegistration(s))
        return false;
    s.type(QStringLiteral("nameField"), QStringLiteral("Иван Петров"));
    s.type(QStringLiteral("emailField"), DemoCompany::kTakenEmail);
    // Both PINs are the same, so the repeat check has nothing to report and the wait is for the
    // email's error.
    s.type(QStringLiteral("pinField"), QStringLiteral("482915"));
    s.type(QStringLiteral("pin2Field"), QStringLiteral("482915"));
    s.key(Qt::Key_Return);
    return fieldError(s, QStringLiteral("emailField"));
}

bool pinPad(Stage &s)
{
    if (!s.locked() || !s.shows(QStringLiteral("key_OK")))
        return false;
    for (const char *key : {"key_1", "key_3", "key_5", "key_7", "key_OK"})
        s.click(QLatin1String(key));
    // The outcome is kept, not returned, so that the two digits go in after the error has shown.
    const bool failed = s.waitFor([&] { return !s.text(QStringLiteral("pinError")).isEmpty(); });
    s.click(QStringLiteral("key_2"));
    s.click(QStringLiteral("key_4"));
    return failed;
}

bool pinNotice(Stage &s)
{
    if (!s.signedIn(DemoCompany::kPinChangeEmail))
        return false;
    // Cleared after signedIn(), which returns without a reset if this account is already in; the
    // reset() below then builds the root page with the flag down.
    s.session().pinChangeNoticed = false; // once per run: ask again for the picture
    s.reset();
    return s.shows(QStringLiteral("confirmNo"));
}

bool changePin(Stage &s)
{
    // Set before signedIn(), which may itself build a new root page.
    s.session().pinChangeNoticed = true; // the page alone, without the notice over it
    if (!s.signedIn(DemoCompany::kPinChangeEmail) || !s.push(kChangePin, QStringLiteral("changeButton")))
        return false;
    s.type(QStringLiteral("currentField"), DemoCompany::kPin);
    s.type(QStringLiteral("newPinField"), QStringLiteral("482915"));
    // Differs from the new PIN in the last digit only, 482915 against 482916, so the error falls
    // on repeatField.
    s.type(QStringLiteral("repeatField"), QStringLiteral("482916"));
    s.click(QStringLiteral("changeButton"));
    return fieldError(s, QStringLiteral("repeatField"));
}

} // namespace

// Each page first brings the session to the state it needs, so none relies on the one before it.
void addSignInPages(PageTable &pages)
{
    pages.push_back({QStringLiteral("login"), login});
    pages.push_back({QStringLiteral("login-reason"), loginWithReason});
    pages.push_back({QStringLiteral("login-error"), loginError});
    pages.push_back({QStringLiteral("register-checks"), registerChecks});
    pages.push_back({QStringLiteral("register-taken"), registerTaken});
    pages.push_back({QStringLiteral("pin"), pinPad});
    pages.push_back({QStringLiteral("pin-notice"), pinNotice});
    pages.push_back({QStringLiteral("change-pin"), changePin});
}

} // namespace corvane::screens
