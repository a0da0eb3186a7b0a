#pragma once

#include "api/device_info.h"
#include "api/http_exchange.h"
#include "api/upload_form.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/shared_result.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace corvane {

class Preferences;
class SecureStore;

namespace net {
class HttpTransport;
}

// The one client of the company server's JSON interface: server base, device id, the access token in
// memory and the refresh token in secure storage, one shared token refresh, one resend after a 401,
// the token calls and the multipart upload. Event-loop thread only.
//
// Tokens: signed out (no access token, no stored refresh token) -> a token call or refresh stores both
// -> signed in; clear() removes both; dropAccessToken() keeps the refresh token for the PIN unlock.
class ApiClient : public QObject {
    Q_OBJECT
public:
    // Every bound covers the whole exchange, sending and reading the complete answer.
    struct Timeouts {
        Millis request{std::chrono::seconds(30)};
        Millis token{std::chrono::seconds(20)};
        Millis channelAuth{std::chrono::seconds(20)};
        // An upload first has `uploadSend` to hand over its body, then `uploadAnswer` for the answer.
        Millis uploadSend{std::chrono::minutes(5)};
        Millis uploadAnswer{std::chrono::seconds(120)};
    };

    struct RequestOptions {
        std::optional<Json> body;
        std::optional<Millis> timeout; // the client's request time-out when unset
    };

    static inline const QString kServerKey = QStringLiteral("api.server");
    static inline const QString kDeviceIdKey = QStringLiteral("api.deviceId");
    static inline const QString kRefreshTokenKey = QStringLiteral("api.refreshToken");

    // Calls go through `transport`, the process-wide one when none is given.
    ApiClient(Clock &clock, Preferences &prefs, SecureStore &secure, const DeviceInfo &device,
              QObject *parent = nullptr, net::HttpTransport *transport = nullptr);
    ~ApiClient() override;

    // The process-wide client, made on first use from the process-wide clock, preferences and store.
    static ApiClient &instance();
    static void setInstance(ApiClient *client); // nullptr: the next instance() makes a new one

    // The service's own server, used until another is set.
    static QString defaultServer();
    // The stored server base, else the default; for work that runs without the client's state.
    static QCoro::Task<QString> storedServer();

    // Reads the server base and the device id; makes and stores a device id when none is stored.
    QCoro::Task<void> init();
    // Keeps `server` trimmed and without trailing "/" and stores it. Raises ApiError(InsecureServer),
    // keeping the previous server, unless it is https (or plain http to a loopback host).
    QCoro::Task<void> setServer(QString server);

    QString server() const { return m_server; }
    QString base() const { return m_server + QStringLiteral("/v1"); }
    QString deviceId() const { return m_deviceId; }

    std::optional<QString> accessToken() const { return m_accessToken; }
    // Forgets the access token only (the session locks); the next call refreshes or the PIN unlocks.
    void dropAccessToken() { m_accessToken.reset(); }
    QCoro::Task<bool> hasRefresh();

    Clock &clock() const { return m_clock; }
    const Timeouts &timeouts() const { return m_timeouts; }
    void setTimeouts(const Timeouts &timeouts) { m_timeouts = timeouts; }
    // Calls whose answer has not come yet.
    int callsOnTheWire() const { return m_onTheWire; }
    // The transport the calls go through.
    net::HttpTransport &transport() { return m_http; }
    // Called on the event loop thread once a token call's request has gone out, the moment when a
    // stalled thread is worst for bounding its answer: tests hold the thread here as a loaded machine
    // would.
    void setTokenCallSentHook(std::function<void()> hook) { m_tokenCallSent = std::move(hook); }

    QCoro::Task<std::optional<Json>> get(QString path);
    // POST with `body`, or with {} when none is given.
    QCoro::Task<std::optional<Json>> post(QString path, std::optional<Json> body = std::nullopt);
    // `path` is under base() and may carry a query. The decoded answer, or nullopt for 204/empty.
    QCoro::Task<std::optional<Json>> request(QString method, QString path, RequestOptions options = {});
    // Multipart POST of the text fields and one file part "file".
    QCoro::Task<std::optional<Json>> upload(QString path, QString filePath, UploadFields fields);

    // The token calls give the signed-in user object (the answer's "user").
    QCoro::Task<Json> driverLogin(QString email, QString pin);
    QCoro::Task<Json> registerAccount(QString name, QString email, QString pin, QString locale);
    QCoro::Task<Json> unlock(QString pin);
    QCoro::Task<void> logout();
    QCoro::Task<void> clear();

    // The server's authorisation object for a private realtime channel.
    QCoro::Task<Json> broadcastAuth(QString socketId, QString channelName);

    // The tokens a token call's answer gives.
    struct Tokens {
        QString access;
        QString refresh;
    };

signals:
    // The server base changed.
    void changed();
    // Progress of the running upload's body.
    void uploadProgress(qint64 sentBytes, qint64 totalBytes);

private:
    QUrl urlUnder(const QString &root, const QString &path) const;
    Json withDevice(Json body) const;

    // Accept and Content-Type JSON, and the access token when there is one.
    RawHeaders jsonHeaders() const;
    QCoro::Task<HttpAnswer> sendJson(QString method, QUrl url, std::optional<Json> body, Millis timeout);
    // Sends through the transport, counted on the wire, its failures as ApiError.
    QCoro::Task<HttpAnswer> send(net::HttpRequest request, net::Limits limits, net::Watch watch, QString label);
    QCoro::Task<HttpAnswer> sendUpload(QUrl url, QString filePath, UploadFields fields);
    QCoro::Task<std::optional<Json>> authorised(QString method, QUrl url, std::optional<Json> body, Millis timeout);
    QCoro::Task<Json> tokenPost(QString path, Json body);
    QCoro::Task<Json> userOf(Json answer);

    QCoro::Task<void> refresh();
    QCoro::Task<void> runRefresh();
    // Whether a 401 to a request sent with `sentWith` calls for a refresh (or another caller already made one).
    bool needsRefreshAfter401(const std::optional<QString> &sentWith) const;
    QCoro::Task<void> store(Tokens tokens);
    QCoro::Task<std::optional<QString>> readRefreshToken();

    Clock &m_clock;
    Preferences &m_prefs;
    SecureStore &m_secure;
    const DeviceInfo &m_device;
    net::HttpTransport &m_http;
    int m_onTheWire = 0;
    std::function<void()> m_tokenCallSent;
    Timeouts m_timeouts;

    QString m_server;
    QString m_deviceId;
    std::optional<QString> m_accessToken;
    // The refresh token when secure storage refused it: kept for this run only, never on disk.
    std::optional<QString> m_unstoredRefresh;
    SharedResult<void> m_refreshing;
    // Bumped by clear(): a refresh that was running then must not bring the tokens back.
    quint64 m_generation = 0;
};

} // namespace corvane
