#pragma once

#include "net/http.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace corvane::net {

class CurlLoop;
struct Call;

// The app's one HTTP client. Requests run on a thread of their own, where libcurl's multi interface
// keeps connections per origin and reuses them (at most six to one host, HTTP/2 where the server
// offers it, HTTP/1.1 kept alive otherwise, TLS sessions resumed, certificates checked against the
// system's store). That thread reads every answer and bounds it as it comes: a byte past the bound
// ends the transfer, and while the thread is held the bytes wait in the kernel, where TCP stops the
// server. The caller's thread gets the complete answer in one event, and times every bound on its
// Clock. Made, used and destroyed on the event loop thread.
class HttpTransport : public QObject {
    Q_OBJECT
public:
    // A kept connection idle this long on the Clock is not used again: mobile networks forget idle
    // connections within minutes, and a request on a forgotten one waits out its time-out.
    static constexpr Millis kIdleLimit{118'000};
    // A network that changed under the app (a handover, a tunnel) leaves its connections silent
    // rather than closed, and so does a slow one (a mobile modem's queue holding seconds of data). A
    // connection a call waits on is probed by the system, and the app reads what the system heard of
    // it: a server that takes its time is still heard, and its calls wait out their own bounds. One
    // that owes its peer's system an answer for the bound of net/liveness.h is judged by a fresh
    // handshake with the same peer (net/silence.h): answered while the silent one is still unheard,
    // the path is gone (a handover, or a tunnel that ended); the silent one heard first, the path is
    // slow and nothing is given up. A connection found lost takes the origin's other kept ones with it
    // (connectionsLost): a read goes again on a new connection, and so does a body of which the peer's
    // system acknowledged nothing; any other body fails, never sent twice; nothing the lost
    // connection held reaches the server later. A kept connection that waits for nothing is not
    // probed, and a request sent into it after its path went is judged the same.

    // A connection (TCP and TLS) not made in this time is begun anew as soon as a fresh handshake with
    // its server is answered before it (its own backed off in a tunnel that ended); one slow behind a
    // queue is answered first and goes on.
    static constexpr Millis kConnectBound{5'000};

    explicit HttpTransport(QObject *parent = nullptr);
    // Ends what is still running; the calls waiting for it end as dropped.
    ~HttpTransport() override;

    // The process-wide transport, made on first use and ended with the application.
    static HttpTransport &instance();
    static void setInstance(HttpTransport *transport); // nullptr: the next instance() makes a new one

    // Sends `request` and returns its complete answer, whatever its status. Raises HttpError:
    // TimedOut when a bound of `limits` passes on `clock`, TooLarge as soon as the answer declares
    // or brings more than `limits.maxBody`, NoConnection when no complete answer came, Unreadable for
    // a redirect it does not follow, Refused for a request that cannot go (a header with a line
    // break, a body file that cannot be read), Dropped when `watch.context` or the transport goes;
    // or what `watch.headRead` returned. `label` ("GET /me"; the method and path when empty) names the
    // exchange in errors and logs.
    // No defaults: GCC 12 destroys the temporaries of a co_await's call twice.
    QCoro::Task<HttpAnswer> fetch(Clock &clock, HttpRequest request, Limits limits, Watch watch, QString label);

    // Closes every kept connection (calls under way finish on theirs): the next requests go out on
    // new ones. For a machine that wakes from sleep, whose connections the network forgot meanwhile.
    void dropConnections();
    // Trusts the certificates of `caFile` (PEM) besides the system's store: for test servers.
    void trustAlso(const QString &caFile);

    // "scheme://host:port", the port named even where it is the scheme's own.
    static QString originOf(const QUrl &url);

    // Calls whose transfer has not ended yet.
    int running() const { return int(m_running.size()); }
    // Answer bytes read (for tests that step a fake clock and wait for each).
    qint64 bytesReceived() const { return m_received.load(); }
    // Connections opened since the transport began (each reuse opens none).
    int connectionsOpened() const { return m_opened.load(); }
    // The thread the transfers run on.
    QThread *transferThread() { return &m_thread; }
    // Called on the transfer thread right after each request has gone out, the moment when a
    // stalled thread is worst for bounding its answer: tests hold the thread here as a loaded machine
    // would. Set while no call runs.
    void setRequestSentHook(std::function<void()> hook);

signals:
    // The connections to `origin` ("https://host:443") were found lost: the system gave one up under
    // a call, as when the network changed under them. Told once each time, when they are dropped.
    void connectionsLost(const QString &origin);

private:
    friend class CurlLoop;
    // From the transfer thread: the call's transfer has ended (answered, failed or aborted).
    void released(const std::shared_ptr<Call> &call);
    // Asks the transfer thread to stop the call's transfer, unless it has ended.
    void abort(const std::shared_ptr<Call> &call);

    QThread m_thread;
    CurlLoop *m_loop = nullptr; // lives on m_thread; deleted there before it ends
    std::vector<std::shared_ptr<Call>> m_running;
    std::atomic<int> m_opened{0};
    std::atomic<qint64> m_received{0};
    // When each origin's last exchange ended, on the Clock it was timed on.
    QHash<QString, std::pair<Clock *, Micros>> m_lastUsed;
    // Exchanges under way by origin.
    QHash<QString, int> m_active;
};

} // namespace corvane::net
