/*
 * Moves the session between the login page, the PIN page and the ready state. start(), login(),
 * registerAccount() and unlock() obtain the user and then go through ready(), which settles whose
 * data is held, announces the state, loads the boarding, connects realtime and fetches the lists.
 * Server calls run through guard(), or handlers like its own, turn SignedOut into toLogin() and
 * PinRequired into lock(). Held data is cleared on logout() or when adoptAccount() sees a
 * different account.
 */
#include "api/session.h"

#include "api/api_error.h"
#include "api/api_log.h"
#include "api/client.h"
#include "i18n/lang.h"
#include "platform/preferences.h"

#include <exception>

namespace corvane {

// Keeps references only: the client and the preferences must outlive the session.
Session::Session(ApiClient &api, Preferences &prefs, QObject *parent)
    : Observable(parent)
    , m_api(api)
    , m_prefs(prefs)
{
}

Session::~Session()
{
    // The occupancy fetcher holds a guarded pointer to this session; nothing else outlives it.
    closeRealtime();
}

// Tells nobody. Callers follow it with notifyChanged() once their other fields are set, so
// listeners see a consistent session.
void Session::setState(SessionState state) { m_state = state; }

QCoro::Task<void> Session::start()
{
    try {
        co_await m_api.init();
    } catch (const std::exception &e) {
        qCWarning(lcApi) << "the server client could not be set up:" << e.what();
    }
    readSettings();

    bool hasRefresh = false;
    try {
        // If this throws, hasRefresh stays false and the login page is shown.
        hasRefresh = co_await m_api.hasRefresh();
    } catch (const std::exception &e) {
        qCWarning(lcApi) << "could not read the stored session:" << e.what();
    }
    if (!hasRefresh) {
        setState(SessionState::needLogin);
        notifyChanged();
        co_return;
    }

    // The outcome is applied after the handlers: a failure inside ready() may find the state ready.
    std::optional<QString> signedOut;
    bool askPin = false;
    try {
        auto call = m_api.get(QStringLiteral("/me"));
        const auto me = co_await std::move(call);
        const Json *user = me ? json::optObject(*me, "user") : nullptr;
        // Set before ready(), because adoptAccount() reads the account's id from it.
        m_user = user ? std::optional<Json>(*user) : std::nullopt;
        // Such a driver stops at the PIN page before ready() runs, so nothing is loaded and no
        // realtime connection opens.
        if (m_user && json::boolOr(*m_user, "is_driver", false) && json::optBool(*m_user, "pin_known") == false) {
            setState(SessionState::needPin);
            notifyChanged();
            co_return;
        }
        co_await ready();
    } catch (const SignedOut &e) {
        signedOut = e.reason();
    } catch (const PinRequired &) {
        askPin = true;
    } catch (const std::exception &e) {
        qCWarning(lcApi) << "session start failed:" << e.what();
        // Any other failure, a lost network for example, leads to the PIN page and not to a new
        // sign-in.
        askPin = true;
    }
    // toLogin() notifies by itself, hence the return before the last notifyChanged().
    if (signedOut) {
        toLogin(*signedOut);
        co_return;
    }
    if (askPin) {
        // A load after "/me" may have made the session ready: lock it properly, so no realtime
        // connection or access token outlives the turn to the PIN page.
        if (m_state == SessionState::ready)
            lock();
        else
            setState(SessionState::needPin);
    }
    notifyChanged();
}

QCoro::Task<void> Session::ready()
{
    // Must come before the state turns ready: listeners of the notification below would otherwise
    // show the previous account's lists.
    adoptAccount();
    setState(SessionState::ready);
    m_signOutReason.reset();
    notifyChanged();

    // Awaited before connecting, since the realtime channels include the one of the boarded
    // vehicle. If it throws, the connection and the lists are skipped while the state stays ready,
    // and the caller decides what follows.
    co_await loadAssignment();
    connectRealtime();

    // The three loads run together; the first failure reaches the caller once all have ended.
    auto tasks = refreshTasks();
    auto messages = refreshMessages();
    auto config = loadMapConfig();
    std::exception_ptr failure;
    try {
        co_await std::move(tasks);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        co_await std::move(messages);
    } catch (...) {
        // Keeps the first failure in the order of awaiting, tasks before messages, whichever ended
        // earlier.
        if (!failure)
            failure = std::current_exception();
    }
    co_await std::move(config);
    if (failure)
        std::rethrow_exception(failure);
}

void Session::adoptAccount()
{
    const auto owner = userId();
    // The outer optional is empty before any sign-in, the inner one when the server named no id.
    // With 7 held, 7 again keeps the data and 8 clears it; two unnamed accounts in a row also
    // clear it, as they cannot be shown to be the same.
    if (m_dataOwner && *m_dataOwner == owner && owner)
        return;
    if (m_dataOwner) {
        // Another account (or one the server did not name): nothing of the previous one may stay visible.
        ++m_accountGeneration;
        m_assignment.reset();
        m_assignmentLoaded = false;
        m_vehicleNotice.reset();
        m_tasks.clear();
        m_tasksLoading = false;
        m_messages.clear();
        m_unread = 0;
        // Sent before the notifyChanged() in ready(), as the signals promise.
        emit tasksReplaced();
        emit messagesReplaced();
    }
    m_dataOwner = owner;
}

QCoro::Task<std::optional<Json>> Session::guard(ServerCall call)
{
    // The session may be destroyed while the call is out; after the await its members are touched
    // only if this pointer still holds. Exceptions other than the two caught here pass to the
    // caller.
    const QPointer<Session> self(this);
    std::optional<QString> signedOut;
    try {
        auto pending = call();
        co_return co_await std::move(pending);
    } catch (const PinRequired &) {
        if (self)
            lock();
        co_return std::nullopt;
    } catch (const SignedOut &e) {
        signedOut = e.reason();
    }
    if (self)
        toLogin(*signedOut);
    co_return std::nullopt;
}

QCoro::Task<std::optional<Json>> Session::guarded(QString method, QString path, std::optional<Json> body,
                                                  std::optional<std::chrono::milliseconds> timeout)
{
    // This function is no coroutine, so its parameters end when it returns. The closure therefore
    // copies them, and guard() keeps the closure in its own frame.
    return guard([this, method, path, body, timeout]() {
        return m_api.request(method, path, ApiClient::RequestOptions{body, timeout});
    });
}

// Leaves the user and the lists in place: the same account signing in again keeps them, and
// adoptAccount() clears them for another.
void Session::toLogin(const QString &reason)
{
    closeRealtime();
    m_signOutReason = reason;
    setState(SessionState::needLogin);
    notifyChanged();
}

void Session::lock()
{
    // Several calls may fail with PinRequired together; only the first locks, the rest find the
    // state changed and do nothing.
    if (m_state != SessionState::ready)
        return;
    closeRealtime();
    m_api.dropAccessToken();
    setState(SessionState::needPin);
    notifyChanged();
}

QCoro::Task<void> Session::login(QString server, QString email, QString pin)
{
    // The server is set first so that the sign-in goes to it. A failure in either step reaches the
    // caller with m_user unchanged.
    auto call = m_api.setServer(server);
    co_await std::move(call);
    auto signIn = m_api.driverLogin(email, pin);
    m_user = co_await std::move(signIn);
    co_await ready();
}

QCoro::Task<void> Session::registerAccount(QString server, QString name, QString email, QString pin)
{
    auto call = m_api.setServer(server);
    co_await std::move(call);
    // Also hands over the current interface language for the new account.
    auto signIn = m_api.registerAccount(name, email, pin, Lang::instance().locale());
    m_user = co_await std::move(signIn);
    co_await ready();
}

QCoro::Task<std::optional<QString>> Session::unlock(QString pin)
{
    std::optional<QString> signedOut;
    try {
        auto call = m_api.unlock(pin);
        m_user = co_await std::move(call);
    } catch (const SignedOut &e) {
        signedOut = e.reason();
    } catch (const ApiException &e) {
        QString text = e.message();
        // Adds the remaining tries when the server names them: a message "Wrong PIN" with
        // attempts_left 2 is shown as "Wrong PIN (2)".
        if (const Json *left = e.body() ? json::member(*e.body(), "attempts_left") : nullptr)
            text += QStringLiteral(" (") + json::textOf(*left) + QStringLiteral(")");
        co_return text;
    }
    if (signedOut) {
        toLogin(*signedOut);
        co_return std::nullopt;
    }
    // Outside the try, so a failed load after a correct PIN is thrown to the caller and not
    // returned as a text about the PIN.
    co_await ready();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> Session::changePin(QString currentPin, QString newPin)
{
    Json body = Json::object();
    body["current_pin"] = json::str(currentPin);
    body["pin"] = json::str(newPin);
    std::optional<QString> signedOut;
    try {
        auto call = m_api.request(QStringLiteral("PUT"), QStringLiteral("/me/pin"), ApiClient::RequestOptions{body, {}});
        co_await std::move(call);
    } catch (const PinRequired &) {
        lock();
        co_return std::nullopt;
    } catch (const SignedOut &e) {
        signedOut = e.reason();
    } catch (const ApiException &e) {
        // A refusal by the server only yields its text; the session state stays as it was.
        co_return e.message();
    }
    if (signedOut) {
        toLogin(*signedOut);
        co_return std::nullopt;
    }
    // Updates the held copy so that pinChangeRequired() turns false without asking for "/me"
    // again. The kind is checked because writing a named member into a list or a text would throw.
    if (m_user && m_user->is_object())
        (*m_user)["pin_change_required"] = false;
    notifyChanged();
    co_return std::nullopt;
}

QCoro::Task<void> Session::logout()
{
    // Closed before the await, so no realtime event arrives while the sign-out is under way.
    closeRealtime();
    co_await m_api.logout();
    // Marks answers still on their way as belonging to the old account, so they cannot refill the
    // lists cleared below.
    ++m_accountGeneration;
    m_user.reset();
    m_assignment.reset();
    m_assignmentLoaded = false;
    m_tasks.clear();
    m_tasksLoading = false;
    m_messages.clear();
    m_unread = 0;
    // Back to the state before any sign-in: the next adoptAccount() just records the owner, as
    // there is nothing left to clear.
    m_dataOwner.reset();
    emit tasksReplaced();
    emit messagesReplaced();
    setState(SessionState::needLogin);
    notifyChanged();
}

QCoro::Task<void> Session::setLocale(QString locale)
{
    try {
        Json body = Json::object();
        body["locale"] = json::str(locale);
        auto call = guarded(QStringLiteral("PUT"), QStringLiteral("/me/locale"), body);
        co_await std::move(call);
        if (m_user && m_user->is_object())
            (*m_user)["locale"] = json::str(locale);
    } catch (const std::exception &e) {
        qCInfo(lcApi) << "the locale was not sent:" << e.what();
    }
}

// False until the map configuration has been loaded.
bool Session::canRoute() const { return m_mapConfig && json::boolOr(*m_mapConfig, "routing", false); }

bool Session::isIndividual() const { return m_user && json::boolOr(*m_user, "is_individual", false); }

bool Session::lightVehicle() const { return m_assignment && m_assignment->vehicle.isLight(); }

bool Session::pinChangeRequired() const { return m_user && json::boolOr(*m_user, "pin_change_required", false); }

QString Session::companyName() const
{
    if (!m_user)
        return {};
    const Json *company = json::optObject(*m_user, "company");
    return company ? json::stringOr(*company, "name") : QString();
}

std::optional<std::int64_t> Session::companyId() const
{
    if (!m_user)
        return std::nullopt;
    // The id inside the company object wins; the user's own company_id serves when the object or
    // its id is absent.
    if (const Json *company = json::optObject(*m_user, "company"))
        if (auto id = json::optInt(*company, "id"))
            return id;
    return json::optInt(*m_user, "company_id");
}

std::optional<std::int64_t> Session::userId() const { return m_user ? json::optInt(*m_user, "id") : std::nullopt; }

std::optional<std::int64_t> Session::vehicleId() const
{
    return m_assignment ? std::optional(m_assignment->vehicle.id) : std::nullopt;
}

std::optional<std::int64_t> Session::trailerId() const
{
    // Nullopt both without a boarding and for a vehicle boarded without a trailer.
    return m_assignment && m_assignment->trailer ? std::optional(m_assignment->trailer->id) : std::nullopt;
}

} // namespace corvane
