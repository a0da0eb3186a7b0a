#include "api/client.h"

#include "api/answer_decoding.h"
#include "api/api_error.h"
#include "api/api_log.h"
#include "api/server_address.h"
#include "net/transport.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>

#ifndef CORVANE_DEFAULT_SERVER
#define CORVANE_DEFAULT_SERVER "https://api.corvane.app"
#endif

namespace corvane {

namespace {

ApiClient *g_client = nullptr;

// "app-" and 32 lower-case hexadecimal digits from the system's secure random source.
QString makeDeviceId()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    QByteArray bytes;
    for (quint32 w : words) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(char((w >> shift) & 0xff));
    }
    return QStringLiteral("app-") + QString::fromLatin1(bytes.toHex());
}

// The rejections of a PIN unlock that end the session for good.
bool endsSessionOnUnlock(const QString &code)
{
    static const QStringList codes{QStringLiteral("device_locked"), QStringLiteral("invalid_refresh_token"),
                                   QStringLiteral("refresh_token_reused"), QStringLiteral("refresh_token_expired"),
                                   QStringLiteral("device_revoked")};
    return codes.contains(code);
}

// The two tokens of a token call's answer, both non-empty texts. Anything less signs nobody in: the
// answer counts as unreadable and nothing of it is kept.
ApiClient::Tokens tokensOf(const Json &answer)
{
    auto access = json::optString(answer, "access_token");
    auto refresh = json::optString(answer, "refresh_token");
    if (!access || access->isEmpty() || !refresh || refresh->isEmpty())
        throw ApiError(ApiFailure::BadAnswer, QStringLiteral("the server's answer could not be read: it holds no usable tokens"));
    return {std::move(*access), std::move(*refresh)};
}

} // namespace

ApiClient::ApiClient(Clock &clock, Preferences &prefs, SecureStore &secure, const DeviceInfo &device, QObject *parent,
                     net::HttpTransport *transport)
    : QObject(parent)
    , m_clock(clock)
    , m_prefs(prefs)
    , m_secure(secure)
    , m_device(device)
    , m_http(transport ? *transport : net::HttpTransport::instance())
    , m_server(defaultServer())
{
}

ApiClient::~ApiClient()
{
    if (g_client == this)
        g_client = nullptr;
}

ApiClient &ApiClient::instance()
{
    if (!g_client)
        g_client = new ApiClient(Clock::instance(), Preferences::instance(), SecureStore::instance(), DeviceInfo::current());
    return *g_client;
}

void ApiClient::setInstance(ApiClient *client) { g_client = client; }

QString ApiClient::defaultServer() { return QStringLiteral(CORVANE_DEFAULT_SERVER); }

QCoro::Task<QString> ApiClient::storedServer()
{
    const auto stored = Preferences::instance().getString(kServerKey);
    co_return stored && !stored->isEmpty() ? *stored : defaultServer();
}

QCoro::Task<void> ApiClient::init()
{
    const auto stored = m_prefs.getString(kServerKey);
    m_server = stored && !stored->isEmpty() ? *stored : defaultServer();
    auto id = m_prefs.getString(kDeviceIdKey);
    if (!id || id->isEmpty()) {
        id = makeDeviceId();
        m_prefs.setString(kDeviceIdKey, *id);
        m_prefs.sync();
    }
    m_deviceId = *id;
    emit changed();
    co_return;
}

QCoro::Task<void> ApiClient::setServer(QString server)
{
    const QString normalised = server_address::normalise(server);
    server_address::requireSecure(normalised);
    if (normalised != m_server) {
        // Tokens belong to the server that issued them: the refresh token must never reach another one.
        co_await clear();
        m_server = normalised;
        emit changed();
    }
    m_prefs.setString(kServerKey, normalised);
    m_prefs.sync();
    co_return;
}

QCoro::Task<bool> ApiClient::hasRefresh()
{
    co_return (co_await readRefreshToken()).has_value();
}

QCoro::Task<std::optional<Json>> ApiClient::get(QString path)
{
    return request(QStringLiteral("GET"), std::move(path));
}

QCoro::Task<std::optional<Json>> ApiClient::post(QString path, std::optional<Json> body)
{
    RequestOptions options;
    options.body = body ? std::move(*body) : Json::object();
    return request(QStringLiteral("POST"), std::move(path), std::move(options));
}

QCoro::Task<std::optional<Json>> ApiClient::request(QString method, QString path, RequestOptions options)
{
    co_return co_await authorised(std::move(method), urlUnder(base(), path), std::move(options.body),
                                  options.timeout.value_or(m_timeouts.request));
}

QCoro::Task<std::optional<Json>> ApiClient::upload(QString path, QString filePath, UploadFields fields)
{
    server_address::requireSecure(m_server);
    const QUrl url = urlUnder(base(), path);
    if (!m_accessToken)
        co_await refresh();
    const auto sentWith = m_accessToken;
    HttpAnswer answer = co_await sendUpload(url, filePath, fields);
    if (answer.status == 401) {
        if (needsRefreshAfter401(sentWith))
            co_await refresh();
        answer = co_await sendUpload(url, filePath, fields);
    }
    co_return co_await decodeAnswerAside(std::move(answer));
}

QCoro::Task<Json> ApiClient::driverLogin(QString email, QString pin)
{
    Json body;
    body["email"] = json::str(email.trimmed().toLower());
    body["pin"] = json::str(pin);
    Json answer = co_await tokenPost(QStringLiteral("/auth/driver/login"), withDevice(std::move(body)));
    co_return co_await userOf(std::move(answer));
}

QCoro::Task<Json> ApiClient::registerAccount(QString name, QString email, QString pin, QString locale)
{
    Json body;
    body["name"] = json::str(name);
    body["email"] = json::str(email.trimmed().toLower());
    body["pin"] = json::str(pin);
    body["locale"] = json::str(locale);
    Json answer = co_await tokenPost(QStringLiteral("/auth/register"), withDevice(std::move(body)));
    co_return co_await userOf(std::move(answer));
}

QCoro::Task<Json> ApiClient::unlock(QString pin)
{
    const auto token = co_await readRefreshToken();
    if (!token)
        throw SignedOut(QStringLiteral("no_token"));
    Json body;
    body["refresh_token"] = json::str(*token);
    body["pin"] = json::str(pin);
    std::optional<QString> endedWith;
    Json answer;
    try {
        answer = co_await tokenPost(QStringLiteral("/auth/driver/unlock"), withDevice(std::move(body)));
    } catch (const ApiException &e) {
        // A wrong PIN (the body tells the attempts left) and the like reach the caller as they are.
        if (!endsSessionOnUnlock(e.code()))
            throw;
        endedWith = e.code();
    }
    if (endedWith) {
        co_await clear();
        throw SignedOut(*endedWith);
    }
    co_return co_await userOf(std::move(answer));
}

QCoro::Task<void> ApiClient::logout()
{
    if (m_accessToken) {
        try {
            co_await authorised(QStringLiteral("POST"), urlUnder(base(), QStringLiteral("/auth/logout")), std::nullopt,
                                m_timeouts.request);
        } catch (const std::exception &e) {
            qCInfo(lcApi) << "logout was not confirmed by the server:" << e.what();
        }
    }
    co_await clear();
}

QCoro::Task<void> ApiClient::clear()
{
    ++m_generation;
    // A refresh still on the wire belongs to the ended session: its waiters keep it, later callers start anew.
    m_refreshing = {};
    m_accessToken.reset();
    m_unstoredRefresh.reset();
    co_await m_secure.remove(kRefreshTokenKey);
}

QCoro::Task<Json> ApiClient::broadcastAuth(QString socketId, QString channelName)
{
    Json body;
    body["socket_id"] = json::str(socketId);
    body["channel_name"] = json::str(channelName);
    auto answer = co_await authorised(QStringLiteral("POST"), urlUnder(m_server, QStringLiteral("/broadcasting/auth")),
                                      std::move(body), m_timeouts.channelAuth);
    if (!answer || !answer->is_object())
        throw ApiError(ApiFailure::BadAnswer, QStringLiteral("the channel authorisation is not a JSON object"));
    co_return std::move(*answer);
}

QUrl ApiClient::urlUnder(const QString &root, const QString &path) const
{
    return QUrl(path.startsWith(QLatin1Char('/')) ? root + path : root + QLatin1Char('/') + path);
}

Json ApiClient::withDevice(Json body) const
{
    body["device_id"] = json::str(m_deviceId);
    body["device_name"] = json::str(m_device.name());
    body["platform"] = "windows";
    if (m_device.appVersion)
        body["app_version"] = json::str(*m_device.appVersion);
    return body;
}

RawHeaders ApiClient::jsonHeaders() const
{
    RawHeaders headers{{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    if (m_accessToken)
        headers.append({"Authorization", "Bearer " + m_accessToken->toUtf8()});
    return headers;
}

QCoro::Task<HttpAnswer> ApiClient::send(net::HttpRequest request, net::Limits limits, net::Watch watch, QString label)
{
    // The call ends with the client, whatever it waits for.
    watch.context = this;
    ++m_onTheWire;
    struct Uncount {
        QPointer<ApiClient> client;
        ~Uncount()
        {
            if (client)
                --client->m_onTheWire;
        }
    } uncount{this};
    try {
        co_return co_await m_http.fetch(m_clock, std::move(request), limits, std::move(watch), std::move(label));
    } catch (const net::HttpError &e) {
        throw apiErrorOf(e);
    }
}

QCoro::Task<HttpAnswer> ApiClient::sendJson(QString method, QUrl url, std::optional<Json> body, Millis timeout)
{
    server_address::requireSecure(m_server);
    // A request with a body (a call that changes something) goes out at most once; reads, without
    // a body, go again when a kept connection turns out closed before the answer.
    net::HttpRequest request{method.toLatin1(), url, jsonHeaders(), body ? json::dump(*body) : QByteArray(), {}};
    net::Limits limits;
    limits.timeout = timeout;
    limits.maxBody = kMaxJsonAnswerBytes;
    net::Watch watch; // named: brace temporaries inside co_await are destroyed twice by GCC 12
    co_return co_await send(std::move(request), limits, std::move(watch), method + u' ' + url.path());
}

QCoro::Task<HttpAnswer> ApiClient::sendUpload(QUrl url, QString filePath, UploadFields fields)
{
    server_address::requireSecure(m_server);
    UploadForm form = buildUploadForm(filePath, fields);
    RawHeaders headers{{"Accept", "application/json"}, {"Content-Type", form.contentType}};
    if (m_accessToken)
        headers.append({"Authorization", "Bearer " + m_accessToken->toUtf8()});
    net::HttpRequest request{"POST", url, std::move(headers), {}, std::move(form.parts)};
    // The body has its own bound to go out, then the answer one of its own.
    net::Limits limits;
    limits.timeout = m_timeouts.uploadSend;
    limits.afterSent = m_timeouts.uploadAnswer;
    limits.maxBody = kMaxJsonAnswerBytes;
    // A connection of its own: a form of some MiB is sent after a handshake that costs nothing
    // beside it, and a kept connection the server closes meanwhile cannot take it.
    limits.ownConnection = true;
    net::Watch watch;
    watch.progress = [this](qint64 sent, qint64 total) { emit uploadProgress(sent, total); };
    co_return co_await send(std::move(request), limits, std::move(watch), QStringLiteral("POST ") + url.path());
}

QCoro::Task<std::optional<Json>> ApiClient::authorised(QString method, QUrl url, std::optional<Json> body, Millis timeout)
{
    server_address::requireSecure(m_server);
    if (!m_accessToken)
        co_await refresh();
    const auto sentWith = m_accessToken;
    HttpAnswer answer = co_await sendJson(method, url, body, timeout);
    if (answer.status == 401) {
        if (needsRefreshAfter401(sentWith))
            co_await refresh();
        // The second answer is final, whatever it is.
        answer = co_await sendJson(method, url, body, timeout);
    }
    co_return co_await decodeAnswerAside(std::move(answer));
}

QCoro::Task<Json> ApiClient::tokenPost(QString path, Json body)
{
    server_address::requireSecure(m_server);
    // Refresh tokens rotate: a token call repeated after the server acted on it would be refused as a
    // reuse and end the session. So a token call goes out once, on a connection of its own.
    net::HttpRequest request{"POST", urlUnder(base(), path), jsonHeaders(), json::dump(body), {}};
    net::Limits limits;
    limits.timeout = m_timeouts.token;
    limits.maxBody = kMaxJsonAnswerBytes;
    limits.ownConnection = true;
    net::Watch watch;
    watch.sent = m_tokenCallSent;
    const HttpAnswer answer = co_await send(std::move(request), limits, std::move(watch), QStringLiteral("POST ") + path);
    co_return co_await decodeTokenAnswerAside(std::move(answer));
}

QCoro::Task<Json> ApiClient::userOf(Json answer)
{
    const Json *user = json::optObject(answer, "user");
    if (!user)
        throw ApiError(ApiFailure::BadAnswer, QStringLiteral("the server's answer could not be read: it holds no user"));
    Json result = *user;
    co_await store(tokensOf(answer));
    co_return result;
}

QCoro::Task<void> ApiClient::refresh()
{
    if (!m_refreshing.isPending())
        m_refreshing = SharedResult<void>::start(runRefresh());
    const SharedResult<void> running = m_refreshing;
    co_await running;
}

QCoro::Task<void> ApiClient::runRefresh()
{
    const quint64 generation = m_generation;
    const auto token = co_await readRefreshToken();
    if (!token)
        throw SignedOut(QStringLiteral("no_token"));
    Json body;
    body["refresh_token"] = json::str(*token);
    std::optional<QString> refusedWith;
    Json answer;
    try {
        answer = co_await tokenPost(QStringLiteral("/auth/refresh"), withDevice(std::move(body)));
    } catch (const ApiException &e) {
        if (e.code() == QLatin1String("pin_required"))
            throw PinRequired();
        // A cause that may pass (408, 429, 5xx) keeps the tokens, like a lost connection does.
        if (e.isTransient())
            throw;
        refusedWith = e.code();
    }
    // Signed out meanwhile: a late answer must neither sign in again nor clear a newer sign-in.
    if (generation != m_generation)
        throw SignedOut(QStringLiteral("no_token"));
    if (refusedWith) {
        qCInfo(lcApi).noquote() << "the server refused the session:" << json::quoted(*refusedWith);
        co_await clear();
        throw SignedOut(*refusedWith);
    }
    co_await store(tokensOf(answer));
}

bool ApiClient::needsRefreshAfter401(const std::optional<QString> &sentWith) const
{
    // When another caller's refresh replaced the token since this request went out, a resend is enough.
    return !m_accessToken || m_accessToken == sentWith;
}

QCoro::Task<void> ApiClient::store(Tokens tokens)
{
    m_accessToken = std::move(tokens.access);
    const bool kept = co_await m_secure.write(kRefreshTokenKey, tokens.refresh);
    if (kept)
        m_unstoredRefresh.reset();
    else
        m_unstoredRefresh = std::move(tokens.refresh);
}

QCoro::Task<std::optional<QString>> ApiClient::readRefreshToken()
{
    if (m_unstoredRefresh)
        co_return std::optional<QString>(m_unstoredRefresh); // a copy: co_return of a member would move from it
    auto token = co_await m_secure.read(kRefreshTokenKey);
    if (token && token->isEmpty())
        token.reset();
    co_return token;
}

} // namespace corvane
