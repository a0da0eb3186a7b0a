/*
 * Checks sign-in input, turns failures into texts and runs the server calls behind login,
 * registration, the PIN pad and the PIN change. Each call is a coroutine: it sets m_busy before
 * its first suspension, awaits the session and, on resuming, looks whether the model still exists
 * before touching a member. The guards on m_busy sit in submit() and tap(), not in the coroutines.
 * For the two PinFormModel forms, submit() runs check() first and calls send() only when it yields
 * no field errors.
 */
#include "ui/sign_in_models.h"

#include "api/api_error.h"
#include "core/json.h"
#include "i18n/tr.h"
#include "ui/navigator.h"

#include <QRegularExpression>

namespace corvane::ui {

namespace sign_in_checks {

namespace {

bool matches(const char *pattern, const QString &text)
{
    // The search may match anywhere in the text, so the patterns carry their own anchors; \z,
    // unlike $, also refuses a line break at the end, as in "123456\n".
    return QRegularExpression(QString::fromLatin1(pattern)).match(text).hasMatch();
}

} // namespace

std::optional<QString> name(const QString &text)
{
    if (text.trimmed().size() < 2)
        return i18n::tr(QStringLiteral("Въведи име"));
    return std::nullopt;
}

std::optional<QString> email(const QString &text)
{
    if (!matches(R"(\A[^@\s]+@[^@\s]+\.[^@\s]+\z)", text.trimmed()))
        return i18n::tr(QStringLiteral("Невалиден имейл"));
    return std::nullopt;
}

std::optional<QString> newPin(const QString &text)
{
    if (!matches(R"(\A[0-9]{6}\z)", text))
        return i18n::tr(QStringLiteral("PIN трябва да е 6 цифри"));
    return std::nullopt;
}

std::optional<QString> currentPin(const QString &text)
{
    // Takes the lengths the PIN pad can send, 4 to 6 digits, while newPin() insists on 6.
    if (!matches(R"(\A[0-9]{4,6}\z)", text))
        return i18n::tr(QStringLiteral("Въведи сегашния PIN"));
    return std::nullopt;
}

std::optional<QString> repeat(const QString &pin, const QString &repeat)
{
    if (pin != repeat)
        return i18n::tr(QStringLiteral("PIN-овете не съвпадат"));
    return std::nullopt;
}

} // namespace sign_in_checks

QString signOutReasonText(const std::optional<QString> &code)
{
    if (!code)
        return {};
    if (*code == QLatin1String("device_locked"))
        return i18n::tr(QStringLiteral("Устройството беше заключено след много грешни PIN-а. Влез отново."));
    if (*code == QLatin1String("device_revoked"))
        return i18n::tr(QStringLiteral("Достъпът от този телефон беше прекратен от диспечера."));
    if (*code == QLatin1String("refresh_token_reused"))
        return i18n::tr(QStringLiteral("Сесията беше прекратена от съображения за сигурност."));
    if (*code == QLatin1String("refresh_token_expired"))
        return i18n::tr(QStringLiteral("Сесията изтече. Влез отново."));
    return {};
}

// Rethrows the error to sort it by type, so `error` must not be null. An ApiException with a
// status other than 0 carries the server's answer, and its message is shown alone; with status 0
// the message becomes only the cause. A thrown value that fits none of the typed handlers leaves
// the cause empty.
QString failureText(std::exception_ptr error, bool withCause)
{
    QString cause;
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        if (e.status() != 0)
            return e.message();
        cause = e.message();
    } catch (const ApiError &e) {
        if (e.reason() == ApiFailure::InsecureServer)
            return e.message();
        cause = e.message();
    } catch (const std::exception &e) {
        cause = QString::fromUtf8(e.what());
    } catch (...) {
    }
    if (!withCause)
        return i18n::tr(QStringLiteral("Няма връзка със сървъра"));
    return i18n::tr(QStringLiteral("Няма връзка със сървъра ({error})"), {{QStringLiteral("error"), cause}});
}

// --- login ---

LoginViewModel::LoginViewModel(QObject *parent)
    : QObject(parent)
{
}

// A different session overwrites the server text, even an edited one; null keeps it. The old
// session is disconnected first, so its changes no longer reach this model.
void LoginViewModel::setSession(Session *session)
{
    if (m_session == session)
        return;
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (session) {
        m_server = session->api().server();
        connect(session, &Session::changed, this, &LoginViewModel::updated);
    }
    emit updated();
}

QString LoginViewModel::reason() const
{
    return m_session ? signOutReasonText(m_session->signOutReason()) : QString();
}

void LoginViewModel::tapLogo()
{
    if (m_taps < kTapsToShowServer) {
        ++m_taps;
        emit updated();
    }
}

void LoginViewModel::submit()
{
    if (m_busy || !m_session)
        return;
    // Dropping the task does not cancel it: a QCoro task starts at once and runs to its end
    // without its handle. m_busy is thus set before submit() returns, and a second tap finds it.
    run();
}

QCoro::Task<void> LoginViewModel::run()
{
    QPointer<LoginViewModel> self(this);
    QPointer<Session> session = m_session;
    m_busy = true;
    m_error.clear();
    emit updated();
    std::exception_ptr failure;
    try {
        auto call = session->login(m_server, m_email, m_pin);
        co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    // The model may have been destroyed during the wait; a write to a member would then hit freed
    // memory.
    if (!self)
        co_return;
    if (failure)
        m_error = failureText(failure, true);
    m_busy = false;
    emit updated();
}

// --- the forms that send a new PIN ---

namespace {

// The field errors of a form: each field's failing check, if any.
QVariantMap checked(std::initializer_list<std::pair<const char *, std::optional<QString>>> checks)
{
    QVariantMap errors;
    for (const auto &[key, error] : checks)
        if (error)
            errors.insert(QString::fromLatin1(key), *error);
    return errors;
}

} // namespace

void PinFormModel::setSession(Session *session)
{
    // The same session may be set again: disconnecting first keeps its signal from being connected
    // twice, and adopt() runs once more.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session;
    if (session) {
        connect(session, &Session::changed, this, &PinFormModel::updated);
        adopt(session);
    }
    emit updated();
}

void PinFormModel::submit()
{
    if (m_busy || !m_session)
        return;
    m_fieldErrors = check();
    if (!m_fieldErrors.isEmpty()) {
        emit updated();
        return;
    }
    send(); // runs on by itself
}

// --- registration ---

RegisterViewModel::RegisterViewModel(QObject *parent)
    : PinFormModel(parent)
{
}

void RegisterViewModel::adopt(Session *session)
{
    // A server text already there is kept, so a later session does not overwrite what was typed.
    if (m_server.isEmpty())
        m_server = session->api().server();
}

QVariantMap RegisterViewModel::check() const
{
    return checked({{"name", sign_in_checks::name(m_name)},
                    {"email", sign_in_checks::email(m_email)},
                    {"pin", sign_in_checks::newPin(m_pin)},
                    {"pin2", sign_in_checks::repeat(m_pin, m_pin2)}});
}

QCoro::Task<void> RegisterViewModel::send()
{
    QPointer<RegisterViewModel> self(this);
    QPointer<Session> session = m_session;
    m_busy = true;
    m_error.clear();
    m_fieldErrors.clear();
    emit updated();
    std::exception_ptr failure;
    try {
        auto call = session->registerAccount(m_server, m_name.trimmed(), m_email.trimmed(), m_pin);
        co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_busy = false;
    if (!failure) {
        emit updated();
        // Last step on success: done() tells the page to close, so no member is used after it.
        emit done();
        co_return;
    }
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        // Field errors are read from a body such as {"errors": {"email": ["taken", "too long"]}}:
        // the first text, "taken", is kept under the server's own key "email". Entries of another
        // shape are skipped, and a failure of another type leaves the map empty.
        const Json *errors = e.body() ? json::member(*e.body(), "errors") : nullptr;
        if (errors && errors->is_object()) {
            for (const auto &[field, texts] : errors->items()) {
                if (texts.is_array() && !texts.empty() && texts.front().is_string())
                    m_fieldErrors.insert(json::qstr(field), json::qstr(texts.front().get_ref<const std::string &>()));
            }
        }
    } catch (...) {
    }
    m_error = m_fieldErrors.isEmpty() ? failureText(failure, false) : QString();
    emit updated();
}

// --- PIN pad ---

PinPadModel::PinPadModel(QObject *parent)
    : QObject(parent)
{
}

void PinPadModel::setSession(Session *session)
{
    m_session = session;
    emit updated();
}

QStringList PinPadModel::keys()
{
    return {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
            QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8"),
            QStringLiteral("9"), QStringLiteral("⌫"),  QStringLiteral("0"), QStringLiteral("OK")};
}

void PinPadModel::tap(const QString &key)
{
    // Holds the digits still while unlock() waits for its answer.
    if (m_busy)
        return;
    if (key == QStringLiteral("⌫")) {
        if (!m_digits.isEmpty()) {
            m_digits.chop(1);
            emit updated();
        }
        return;
    }
    if (key == QLatin1String("OK")) {
        if (m_digits.size() >= kMinDigits && m_session)
            unlock();
        return;
    }
    // isDigit() also accepts digits of other scripts, hence the limit to ASCII. With 6 digits
    // held, a seventh is dropped; nothing is sent until OK.
    if (key.size() == 1 && key.front().isDigit() && key.front().unicode() < 128 && m_digits.size() < kMaxDigits) {
        m_digits += key;
        emit updated();
    }
}

QCoro::Task<void> PinPadModel::unlock()
{
    QPointer<PinPadModel> self(this);
    QPointer<Session> session = m_session;
    m_busy = true;
    emit updated();
    std::optional<QString> answer;
    try {
        auto call = session->unlock(m_digits);
        answer = co_await std::move(call);
    } catch (...) {
        // No answer from the server: the driver may try again.
        answer = i18n::tr(QStringLiteral("Няма връзка със сървъра"));
    }
    if (!self)
        co_return;
    m_busy = false;
    // No answer text means the PIN was accepted, which clears the error. A refusal also empties
    // the digits, so the next try starts anew.
    m_error = answer.value_or(QString());
    if (answer)
        m_digits.clear();
    emit updated();
}

void PinPadModel::signOut()
{
    if (m_session)
        m_session->logout();
}

// --- PIN change ---

ChangePinViewModel::ChangePinViewModel(QObject *parent)
    : PinFormModel(parent)
{
}

bool ChangePinViewModel::takeNotice()
{
    // The mark lives on the session, so another model on the same session does not ask again; it
    // is set only when the change is required.
    if (!m_session || !m_session->pinChangeRequired() || m_session->pinChangeNoticed)
        return false;
    m_session->pinChangeNoticed = true;
    return true;
}

QVariantMap ChangePinViewModel::check() const
{
    return checked({{"current", sign_in_checks::currentPin(m_current)},
                    {"pin", sign_in_checks::newPin(m_newPin)},
                    {"pin2", sign_in_checks::repeat(m_newPin, m_repeat)}});
}

QCoro::Task<void> ChangePinViewModel::send()
{
    QPointer<ChangePinViewModel> self(this);
    QPointer<Session> session = m_session;
    m_busy = true;
    m_error.clear();
    emit updated();
    std::optional<QString> answer;
    try {
        auto call = session->changePin(m_current, m_newPin);
        answer = co_await std::move(call);
    } catch (...) {
        answer = i18n::tr(QStringLiteral("Няма връзка със сървъра"));
    }
    if (!self)
        co_return;
    m_busy = false;
    m_error = answer.value_or(QString());
    emit updated();
    if (answer)
        co_return;
    // The session may have been deleted or have left the ready state during the wait; then the
    // message is skipped, but done() still closes the form.
    if (session && session->state() == SessionState::ready)
        Navigator::instance().showMessage(i18n::tr(QStringLiteral("PIN-ът е сменен.")));
    emit done();
}

} // namespace corvane::ui
