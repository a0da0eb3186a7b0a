#pragma once

#include "api/realtime_seam.h"
#include "api/realtime_socket.h"
#include "core/clock.h"
#include "core/json.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace corvane {

class ApiClient;

// The realtime channel: one WebSocket to a service speaking the Pusher Channels protocol 7. It
// subscribes the given private channels (each authorised by the company server), answers and sends
// pings, reconnects with back-off and hands every application event on. It knows nothing of what the
// events mean. Event-loop thread only.
//
// States of a connection, all timers on the Clock:
//   opening --greeting--> established --silence >= activityTimeout--> waiting for a pong
//   waiting for a pong --any frame--> established;  --30 s more--> reopened at once
//   opening --no greeting within activityTimeout + 30 s--> reopened at once
//   any --error or end (counted once)--> waiting for a reconnect --5, 10, 20, 40, 60 s--> opening
//   any --the system gave the link up (a changed network)--> opening at once
//   any but closed --reconnectNow()--> opening (the old socket let go at once)
//   any --close()--> closed (for good)
//
// Each channel of an established connection: authorising --answer--> subscribing --confirmed-->
// subscribed; an authorisation that fails for a cause that may pass (no answer, a time-out, a
// server fault, the PIN asked for) is asked again after 5, 10, 20, 40, then every 60 s while the
// link stays up; a refusal leaves the channel out until the next connection. Events may have been
// missed whenever a channel was without a subscription: after a greeting that follows a lost
// connection, and after a channel that failed is subscribed again. `onReconnected` is then called
// once every channel of the connection is subscribed or has failed, so that nothing pushed before
// a subscription took hold falls between the catch-up and the subscription.
class Realtime final : public QObject, public RealtimeConnection {
    Q_OBJECT
public:
    // Asks the company server to authorise `channel` for the connection `socketId`; the answer's
    // "auth" goes into the subscribe frame. Fails by raising.
    using Authorise = std::function<QCoro::Task<Json>(QString socketId, QString channel)>;

    struct Ports {
        Clock &clock;
        RealtimeSocketFactory sockets;
        Authorise authorise;
        // Told when the system gave the link up: the network changed under the app, and the
        // company's kept connections are most likely just as dead.
        std::function<void()> pathLost = {};
    };
    // The real link for the company of `api`: the WebSocket, authorised by `api` on its clock, and a
    // path lost under it drops the kept connections of `api`'s transport, so that the authorisation
    // and whatever the driver sends next go on new ones at once.
    static Ports portsOf(ApiClient &api);

    static constexpr std::chrono::seconds kKeepAlivePeriod{10};
    static constexpr std::chrono::seconds kPongWait{30};
    static constexpr std::chrono::seconds kGreetingGrace{30};
    static constexpr std::chrono::seconds kDefaultActivityTimeout{60};

    // Nothing is opened until connect(). `onReconnected` is the catch-up described above.
    Realtime(QStringList channels, RealtimeEventHandler onEvent, std::function<void()> onReconnected, QString url,
             Ports ports, QObject *parent = nullptr);
    ~Realtime() override;

    // The query every connection adds to the URL.
    static QString protocolQuery();
    // The wait before reconnect or re-authorisation number `n` (from 0): 5, 10, 20, 40, then 60 s.
    static std::chrono::milliseconds backOff(int n);

    void connect();
    void close() override;
    void reconnectNow() override;

    const QString &url() const { return m_url; }
    const QStringList &channels() const { return m_channels; }
    bool isClosed() const { return m_closed; }
    bool isEstablished() const { return m_established; }
    int attempts() const { return m_attempts; }
    // Failed authorisations of `channel` on the current connection that are being retried.
    int authorisationFailures(const QString &channel) const { return m_channelRetries.value(channel).attempts; }
    std::chrono::milliseconds activityTimeout() const { return m_activityTimeout; }

private:
    void open();
    void onMessage(const QString &text);
    void onGreeting(const Json &data);
    enum class Subscribing { sent, failed, gone };
    QCoro::Task<void> subscribe(QString socketId, std::uint64_t connection);
    // `again`: a retry after a failed authorisation.
    QCoro::Task<Subscribing> subscribeOne(QString socketId, QString channel, std::uint64_t connection, bool again);
    void authoriseLater(const QString &channel);
    void onSubscribed(const QString &channel);
    void catchUpWhenSettled();
    void cancelChannelRetries();
    void onLost(const QString &error);
    void onPathLost();
    void keepAlive();
    void reopen();
    void scheduleRetry(bool immediately);
    void cancelRetry();
    void dropSocket();
    void send(const Json &frame);

    const QStringList m_channels;
    const RealtimeEventHandler m_onEvent;
    const std::function<void()> m_onReconnected;
    const QString m_url;
    Clock &m_clock;
    const RealtimeSocketFactory m_sockets;
    const Authorise m_authorise;
    const std::function<void()> m_pathLost;

    QPointer<RealtimeSocket> m_socket;
    QPointer<Timer> m_retryTimer;
    QPointer<Timer> m_keepAliveTimer;
    bool m_closed = false;
    bool m_everConnected = false;
    bool m_established = false;
    TimePoint m_lastActivity;
    std::optional<TimePoint> m_pingSentAt;
    int m_attempts = 0;
    std::chrono::milliseconds m_activityTimeout{kDefaultActivityTimeout};
    // Bumped whenever the current socket stops being current, so late answers for it are dropped.
    std::uint64_t m_connection = 0;

    // Of the current connection: its socket id, the channels whose authorisation is still out, those
    // whose subscribe awaits the service's answer, and whether a catch-up is owed once both are empty.
    QString m_socketId;
    QStringList m_authorising;
    QStringList m_unconfirmed;
    bool m_catchUpDue = false;
    // Channels whose authorisation failed for a cause that may pass, with their own back-off.
    struct ChannelRetry {
        int attempts = 0;
        QPointer<Timer> timer;
    };
    QHash<QString, ChannelRetry> m_channelRetries;
};

} // namespace corvane
