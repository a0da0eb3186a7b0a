/*
 * Checks the models behind the login, registration, PIN pad and PIN change pages against a
 * scripted server. A test scripts the answer, fills in the model, submits, and waits with settle
 * until the model is no longer busy. Then it compares the error texts, the requests that were sent
 * and the session's state. Input that fails a local check must send nothing, and a second submit
 * during a request must not send another. The session carries the outcome from one model to the
 * next, as when a refused unlock gives the login page its reason.
 */
#include "session_test_kit.h"

#include "i18n/lang.h"
#include "ui/navigator.h"
#include "ui/sign_in_models.h"

#include <QSignalSpy>

using namespace corvane;
using namespace corvane::ui;
using fakes::Reply;

namespace {

const char *const kLogin = "/v1/auth/driver/login";
const char *const kUnlock = "/v1/auth/driver/unlock";
const char *const kRegister = "/v1/auth/register";
const char *const kPin = "/v1/me/pin";

// Login, registration and unlock are all answered with this same shape, so one helper serves the
// three.
Reply tokens(const Json &user)
{
    return Reply::json(Json{{"access_token", "a9"}, {"refresh_token", "r9"}, {"user", user}});
}

class SignIn : public test::SessionFixture {
protected:
    // Call it after submitting: the models set busy before submit returns, and an idle model would
    // pass at once. It returns false on a timeout, so wrap it in ASSERT_TRUE.
    template<class Model>
    static bool settle(const Model &model)
    {
        return fakes::FakeServer::waitUntil([&] { return !model.busy(); });
    }
    // A ready session locked from the settings: the PIN page's starting point.
    void startLocked()
    {
        startReady();
        session->lock();
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(session->state(), SessionState::needPin);
    }
};

TEST_F(SignIn, LogoShowsTheServerFieldFromTheSeventhTap)
{
    LoginViewModel vm;
    vm.setSession(session.get());
    EXPECT_EQ(vm.server(), server.url());
    for (int i = 0; i < 6; ++i)
        vm.tapLogo();
    EXPECT_FALSE(vm.serverShown());
    vm.tapLogo();
    EXPECT_TRUE(vm.serverShown());
    // An eighth tap must not hide the field again.
    vm.tapLogo();
    EXPECT_TRUE(vm.serverShown());
}

TEST_F(SignIn, ReasonCardOnlyForForcedSignOuts)
{
    // The last code also ends the session but has no text, so the login page shows no reason for
    // it.
    const std::vector<std::pair<const char *, const char *>> cases{
        {"device_locked", "Устройството беше заключено след много грешни PIN-а. Влез отново."},
        {"device_revoked", "Достъпът от този телефон беше прекратен от диспечера."},
        {"refresh_token_reused", "Сесията беше прекратена от съображения за сигурност."},
        {"refresh_token_expired", "Сесията изтече. Влез отново."},
        {"invalid_refresh_token", ""},
    };
    for (const auto &[code, text] : cases) {
        // Each round needs a ready and locked session again, because the round before ended signed
        // out.
        startLocked();
        // Scripted for a single request, so each code answers only the unlock of its own round.
        server.once("POST", kUnlock, Reply::json(Json{{"error", code}, {"message", "x"}}, 401));
        PinPadModel pad;
        pad.setSession(session.get());
        for (const char *key : {"1", "2", "3", "4", "OK"})
            pad.tap(key);
        ASSERT_TRUE(settle(pad));
        ASSERT_EQ(session->state(), SessionState::needLogin) << code;
        // The pad stays silent when the session ends, because the reason belongs on the login page
        // that follows.
        EXPECT_EQ(pad.error(), "") << code;
        LoginViewModel vm;
        vm.setSession(session.get());
        EXPECT_EQ(vm.reason(), QString::fromUtf8(text)) << code;
    }
    EXPECT_EQ(signOutReasonText(QStringLiteral("no_token")), "");
    EXPECT_EQ(signOutReasonText(std::nullopt), "");
}

TEST_F(SignIn, RefusedOrUnansweredLoginShowsWhyAndKeepsTheValues)
{
    LoginViewModel vm;
    vm.setSession(session.get());
    vm.setEmail("ivan@mail.bg");
    vm.setPin("123456");

    // The server's own message is shown unchanged when there is one.
    server.once("POST", kLogin, Reply::json(Json{{"message", "Грешни данни"}}, 422));
    vm.submit();
    EXPECT_TRUE(vm.busy());
    ASSERT_TRUE(settle(vm));
    EXPECT_EQ(vm.error(), "Грешни данни");

    // With no answer at all the app supplies the text and adds a detail in brackets, so only its
    // beginning and end are compared.
    server.once("POST", kLogin, Reply::cut());
    vm.submit();
    ASSERT_TRUE(settle(vm));
    EXPECT_TRUE(vm.error().startsWith("Няма връзка със сървъра (")) << vm.error().toStdString();
    EXPECT_TRUE(vm.error().endsWith(")"));
    EXPECT_EQ(vm.email(), "ivan@mail.bg");
    EXPECT_EQ(vm.pin(), "123456");
    // The session was never brought up in this test, so a failed login must leave it in its first
    // state.
    EXPECT_EQ(session->state(), SessionState::starting);
}

TEST_F(SignIn, PlainHttpServerIsRefusedBeforeAnythingIsSent)
{
    LoginViewModel vm;
    vm.setSession(session.get());
    vm.setServer("http://fleet.example.com");
    vm.submit();
    ASSERT_TRUE(settle(vm));
    EXPECT_EQ(vm.error(), "адресът на сървъра трябва да започва с https://");
    // The address is checked before it is used: nothing is sent, and the client keeps its former
    // server.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(client->server(), server.url());
}

TEST_F(SignIn, EnterTwiceSendsOneLoginEvenWithEmptyFieldsAndSignsIn)
{
    server.on("POST", kLogin, tokens(driver()));
    server.on("GET", "/v1/me", Reply::json(Json{{"user", driver()}}));
    LoginViewModel vm;
    vm.setSession(session.get());
    // Login has no check for empty fields, so the first call sends them. The second finds the
    // model busy and sends nothing.
    vm.submit();
    vm.submit();
    ASSERT_TRUE(settle(vm));
    ASSERT_EQ(server.count("POST", kLogin), 1);
    const Json body = onlyBody("POST", kLogin);
    // The "?" default tells a missing key from one that was sent empty.
    EXPECT_EQ(body.value("email", "?"), "");
    EXPECT_EQ(body.value("pin", "?"), "");
    EXPECT_EQ(vm.error(), "");
    EXPECT_EQ(session->state(), SessionState::ready);
}

TEST(SignInChecks, FieldsAcceptAndRefuse)
{
    using namespace sign_in_checks;
    // The checks return nullopt for accepted input, written here as an empty text.
    struct Case {
        std::optional<QString> got;
        const char *want; // "" passes
    };
    // Names are trimmed and counted in characters: the single Cyrillic "А" is refused although it
    // takes two bytes, and " Ан " passes. A new PIN must be exactly six ASCII digits, so a
    // trailing line break and Arabic digits are refused. The current PIN may have four to six
    // digits, so 123 and 1234567 fail.
    const std::vector<Case> cases{
        {name("А"), "Въведи име"},
        {name("   "), "Въведи име"},
        {name(" Ан "), ""},
        {email(" ivan@mail.bg "), ""},
        {email("ivan@mail"), "Невалиден имейл"},
        {email("iv an@mail.bg"), "Невалиден имейл"},
        {newPin("123456"), ""},
        {newPin("12345"), "PIN трябва да е 6 цифри"},
        {newPin("1234 6"), "PIN трябва да е 6 цифри"},
        {newPin("123456\n"), "PIN трябва да е 6 цифри"},
        {newPin("١٢٣٤٥٦"), "PIN трябва да е 6 цифри"},
        {currentPin("123"), "Въведи сегашния PIN"},
        {currentPin("1234"), ""},
        {currentPin("1234567"), "Въведи сегашния PIN"},
        {repeat("123456", "123457"), "PIN-овете не съвпадат"},
        {repeat("123456", "123456"), ""},
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].got.value_or(QString()), QString::fromUtf8(cases[i].want)) << "case " << i;
}

TEST_F(SignIn, RegistrationChecksFirstThenShowsServerFieldErrors)
{
    RegisterViewModel vm;
    vm.setSession(session.get());
    vm.setName("А");
    // Spaces and a capital are accepted here; the body sent later must hold the address trimmed
    // and in lower case.
    vm.setEmail(" Ivan@mail.bg ");
    vm.setPin("123456");
    vm.setPin2("123457");
    // Both wrong fields are reported by one submit, and since nothing is sent the model is not
    // busy afterwards.
    vm.submit();
    EXPECT_FALSE(vm.busy());
    EXPECT_EQ(vm.fieldErrors().value("name").toString(), "Въведи име");
    EXPECT_EQ(vm.fieldErrors().value("pin2").toString(), "PIN-овете не съвпадат");
    EXPECT_FALSE(vm.fieldErrors().contains("email"));
    EXPECT_TRUE(server.requests().empty());

    vm.setName(" Иван Петров ");
    vm.setPin2("123456");
    // The server lists several errors for a field and only the first is shown. Its general message
    // is left out, because the field error already explains the refusal.
    server.once("POST", kRegister,
                Reply::json(Json::parse(R"({"errors":{"email":["Имейлът е зает.","x"]},"message":"Invalid"})"), 422));
    vm.submit();
    vm.submit();
    ASSERT_TRUE(settle(vm));
    EXPECT_EQ(server.count("POST", kRegister), 1);
    EXPECT_EQ(vm.fieldErrors(), (QVariantMap{{"email", "Имейлът е зает."}}));
    EXPECT_EQ(vm.error(), "");
    const Json body = onlyBody("POST", kRegister);
    EXPECT_EQ(body.value("email", ""), "ivan@mail.bg");
    EXPECT_EQ(body.value("name", ""), "Иван Петров");

    // Without field errors the general message is shown, and the field errors of the previous
    // attempt are cleared.
    server.once("POST", kRegister, Reply::json(Json{{"message", "Опитай по-късно"}}, 429));
    vm.submit();
    ASSERT_TRUE(settle(vm));
    EXPECT_TRUE(vm.fieldErrors().isEmpty());
    EXPECT_EQ(vm.error(), "Опитай по-късно");

    server.once("POST", kRegister, Reply::cut());
    vm.submit();
    ASSERT_TRUE(settle(vm));
    EXPECT_EQ(vm.error(), "Няма връзка със сървъра");
    // Only the copy that was sent is trimmed; the field keeps what was typed.
    EXPECT_EQ(vm.name(), " Иван Петров ");
}

TEST_F(SignIn, RegistrationSignsInAndCloses)
{
    server.on("POST", kRegister, tokens(driver()));
    server.on("GET", "/v1/me", Reply::json(Json{{"user", driver()}}));
    RegisterViewModel vm;
    vm.setSession(session.get());
    QSignalSpy done(&vm, &RegisterViewModel::done);
    vm.setName("Ан");
    vm.setEmail("an@mail.bg");
    vm.setPin("123456");
    vm.setPin2("123456");
    vm.submit();
    ASSERT_TRUE(settle(vm));
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(session->state(), SessionState::ready);
}

TEST_F(SignIn, PinPadTakesFourToSixDigitsAndIgnoresKeysWhileBusy)
{
    startLocked();
    server.on("POST", kUnlock, Reply::json(Json{{"message", "Грешен PIN"}, {"attempts_left", 2}}, 422));
    PinPadModel pad;
    pad.setSession(session.get());
    // Deleting from an empty entry must do nothing.
    pad.tap("⌫");
    EXPECT_EQ(pad.digits(), "");
    // Three digits are too few, so OK sends nothing and keeps them. The next keys add 4, 5 and 6,
    // and the 7 is dropped because six is the limit.
    for (const char *key : {"1", "2", "3", "OK"})
        pad.tap(key);
    EXPECT_FALSE(pad.busy());
    for (const char *key : {"4", "5", "6", "7"})
        pad.tap(key);
    EXPECT_EQ(pad.digits(), "123456");
    pad.tap("OK");
    EXPECT_TRUE(pad.busy());
    // During the request a digit, a delete and a second OK are all ignored, so the entry still
    // matches what was sent.
    for (const char *key : {"9", "⌫", "OK"})
        pad.tap(key);
    EXPECT_EQ(pad.digits(), "123456");
    ASSERT_TRUE(settle(pad));
    EXPECT_EQ(server.count("POST", kUnlock), 1);
    EXPECT_EQ(onlyBody("POST", kUnlock).value("pin", ""), "123456");
    // The attempts left are appended in brackets, and a refusal empties the entry.
    EXPECT_EQ(pad.error(), "Грешен PIN (2)");
    EXPECT_EQ(pad.digits(), "");
    // Typing again does not clear the error. This digit also stays in the entry, so the keys 2, 3
    // and 4 below complete 1234.
    pad.tap("1");
    EXPECT_EQ(pad.error(), "Грешен PIN (2)");

    // Four digits are enough; an unlock without an answer lets the driver try again.
    server.once("POST", kUnlock, Reply::cut());
    for (const char *key : {"2", "3", "4", "OK"})
        pad.tap(key);
    ASSERT_TRUE(settle(pad));
    EXPECT_EQ(server.count("POST", kUnlock), 2);
    EXPECT_EQ(pad.error(), "Няма връзка със сървъра");
    EXPECT_EQ(pad.digits(), "");
    EXPECT_EQ(session->state(), SessionState::needPin);
}

TEST_F(SignIn, PinPadUnlocksAndSignsOutDuringAnUnlock)
{
    startLocked();
    server.once("POST", kUnlock, tokens(driver()));
    PinPadModel pad;
    pad.setSession(session.get());
    for (const char *key : {"1", "2", "3", "4", "5", "OK"})
        pad.tap(key);
    ASSERT_TRUE(settle(pad));
    EXPECT_EQ(pad.error(), "");
    EXPECT_EQ(session->state(), SessionState::ready);

    session->lock();
    server.once("POST", kUnlock, Reply::json(Json{{"message", "Грешен PIN"}}, 422));
    for (const char *key : {"1", "2", "3", "4", "OK"})
        pad.tap(key);
    // Proves that the unlock is still running, or the sign-out below would not be tested in the
    // middle of one.
    ASSERT_TRUE(pad.busy());
    pad.signOut();
    // The unlock has to end first, and its late refusal must not keep the session from signing
    // out.
    ASSERT_TRUE(settle(pad));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return session->state() == SessionState::needLogin; }));
}

TEST_F(SignIn, ChangePinSendsOnceShowsTheMessageAndClears)
{
    Json user = driver();
    user["pin_change_required"] = true;
    startReady(user);
    server.on("PUT", kPin, Reply::empty());
    ChangePinViewModel vm;
    vm.setSession(session.get());
    EXPECT_TRUE(vm.required());
    QSignalSpy done(&vm, &ChangePinViewModel::done);
    QSignalSpy snack(&Navigator::instance(), &Navigator::messageRequested);

    // Both entries are one digit short, but the repeat matches, so only the length errors are
    // expected.
    vm.setCurrent("123");
    vm.setNewPin("12345");
    vm.setRepeat("12345");
    vm.submit();
    EXPECT_EQ(vm.fieldErrors().value("current").toString(), "Въведи сегашния PIN");
    EXPECT_EQ(vm.fieldErrors().value("pin").toString(), "PIN трябва да е 6 цифри");
    EXPECT_EQ(server.count("PUT", kPin), 0);

    vm.setCurrent("1234");
    vm.setNewPin("482915");
    vm.setRepeat("482915");
    // The second call arrives while the first is running and must not send the change again.
    vm.submit();
    vm.submit();
    ASSERT_TRUE(settle(vm));
    const Json body = onlyBody("PUT", kPin);
    EXPECT_EQ(body, (Json{{"current_pin", "1234"}, {"pin", "482915"}}));
    EXPECT_EQ(done.count(), 1);
    ASSERT_EQ(snack.count(), 1);
    EXPECT_EQ(snack.front().front().toString(), "PIN-ът е сменен.");
    // A successful change clears the flag in the session itself, with no new sign-in.
    EXPECT_FALSE(session->pinChangeRequired());
    EXPECT_FALSE(vm.required());
}

TEST_F(SignIn, RefusedChangeKeepsThePage)
{
    startReady();
    ChangePinViewModel vm;
    vm.setSession(session.get());
    QSignalSpy done(&vm, &ChangePinViewModel::done);
    vm.setCurrent("1111");
    vm.setNewPin("482915");
    vm.setRepeat("482915");
    // Refused once with a message, then cut off below. Neither may emit done, which is reserved
    // for success, and the typed values stay for another try.
    server.once("PUT", kPin, Reply::json(Json{{"message", "Грешен PIN"}}, 422));
    vm.submit();
    ASSERT_TRUE(settle(vm));
    EXPECT_EQ(vm.error(), "Грешен PIN");
    server.on("PUT", kPin, Reply::cut());
    vm.submit();
    ASSERT_TRUE(settle(vm));
    EXPECT_EQ(vm.error(), "Няма връзка със сървъра");
    EXPECT_EQ(done.count(), 0);
    EXPECT_EQ(vm.current(), "1111");
}

TEST_F(SignIn, NoticeOncePerRunAndOnlyForFlaggedAccounts)
{
    startReady();
    ChangePinViewModel vm;
    vm.setSession(session.get());
    // Asking without the flag returns false and must not use up the notice, which is still due
    // once the account is flagged.
    EXPECT_FALSE(vm.takeNotice());
    Json user = driver();
    user["pin_change_required"] = true;
    server.on("GET", "/v1/me", Reply::json(Json{{"user", user}}));
    // Locking and unlocking gives the session the flagged user while the view model stays the
    // same.
    session->lock();
    server.once("POST", kUnlock, tokens(user));
    PinPadModel pad;
    pad.setSession(session.get());
    for (const char *key : {"1", "2", "3", "4", "OK"})
        pad.tap(key);
    ASSERT_TRUE(settle(pad));
    ASSERT_TRUE(session->pinChangeRequired());
    EXPECT_TRUE(vm.takeNotice());
    EXPECT_FALSE(vm.takeNotice());
    // A new model over the same session gets no notice either, so what was shown is remembered
    // outside the model.
    ChangePinViewModel again;
    again.setSession(session.get());
    EXPECT_FALSE(again.takeNotice());
}

} // namespace
