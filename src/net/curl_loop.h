#pragma once

#include "net/http.h"
#include "net/liveness.h"
#include "net/silence.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <curl/curl.h>

class QSocketNotifier;

namespace corvane::net {

class HttpTransport;
struct Multi;

// One exchange of an HttpTransport. The request and its bounds do not change once made; `loop`
// is touched on the transfer thread only, `caller` on the caller's thread only, the atomics on both.
struct Call : std::enable_shared_from_this<Call> {
    HttpRequest request;
    Limits limits;
    QString label;
    QString origin; // "https://host:port"
    qint64 bodySize = 0;
    bool wantsProgress = false; // the caller is told how much of the body went out

    struct OnLoop {
        CURL *easy = nullptr;
        curl_slist *headers = nullptr;
        Multi *multi = nullptr;
        char error[256] = {};
        // The answer as it comes: the head of the latest response, then the final one's body.
        int status = 0;
        RawHeaders head;
        bool headDone = false;
        bool headPosted = false;
        QByteArray body;
        qint64 received = 0; // of the body, held or handed on
        qint64 receivedTold = 0;
        qint64 countedReceived = 0; // of `received`, added to the transport's count
        bool tooLarge = false;
        bool aborted = false;
        // The request is on its way (a connection was made or taken for it), and has gone out whole.
        bool going = false;
        bool sentTold = false;
        qint64 uploadTold = -1;
        // The body as it is read out: which piece, how far into it.
        std::size_t piece = 0;
        qint64 offset = 0;
        std::unique_ptr<QFile> file;
        // The first connection the request went on (local and remote port, 0 before one), and how
        // many bytes had been handed to its system before the request's first: a body of which the
        // peer's system acknowledged none cannot have reached the server.
        std::pair<int, int> ports{0, 0};
        std::optional<quint64> writtenBefore;
        // The connection the request waits on, whose probes it keeps on (0: none).
        quint64 connection = 0;
        // When a connection was first begun for it (on liveness::now()), the socket of the newest
        // one, and where it goes.
        std::optional<Millis> attemptAt;
        qintptr attempt = -1;
        std::optional<liveness::Peer> peer;
        // When the transfer was begun (or begun again), on liveness::now().
        Millis startedAt{0};
    } loop;
    // Times the transfer was begun again on a new connection after its own failed before any answer.
    int retriedAfterFailure = 0;

    struct OnCaller {
        Watch watch;
        QPointer<Timer> timer;
        std::coroutine_handle<> waiting;
        bool ended = false;
        bool sent = false;
        std::optional<HttpAnswer> answer;
        std::exception_ptr error;
    } caller;

    // One notice of each kind waits in the caller's queue at a time.
    std::atomic<bool> bytesNoticed{false};
    std::atomic<bool> progressNoticed{false};
    std::atomic<qint64> uploaded{0};

    // The body queue, on the transfer thread (the caller's watch is not touched there).
    std::shared_ptr<BodyQueue> queue;

    // The request has gone out whole: its answer's bound starts, and the caller hears of it (once,
    // before it hears that all of the body went). Caller's thread.
    void gone();

    // Ends the caller's wait with the answer or the error (the first of them wins).
    void end(std::optional<HttpAnswer> answer, std::exception_ptr error);
};

// The libcurl multi interface on the transfer thread, driven by that thread's Qt event loop:
// curl's socket callbacks become socket notifiers, its timer callback a timer. New transfers go to
// the current multi; a multi whose connections are dropped finishes its transfers and then ends
// with its connections. Transfer thread only.
class CurlLoop : public QObject {
public:
    explicit CurlLoop(HttpTransport &front);
    ~CurlLoop() override;

    void start(std::shared_ptr<Call> call);
    // Stops the call's transfer if it runs; its connection is closed (or its stream reset).
    void abort(const std::shared_ptr<Call> &call);
    void dropConnections();
    // Goes on with a transfer that waited for its body queue to have room.
    void resume(const std::shared_ptr<Call> &call);
    void trustAlso(const QByteArray &caFile) { m_caFile = caFile; }
    void setSentHook(std::function<void()> hook) { m_sentHook = std::move(hook); }

    // curl's callbacks.
    void watchSocket(Multi *multi, qintptr socket, int what);
    void startTimer(Multi *multi, long ms);
    void socketMade(Call &call, qintptr socket);
    void socketClosing(qintptr socket);
    // What the system knows of the connection between these ports: read now while it is open, or
    // as it was when it closed.
    std::optional<liveness::TcpState> stateOf(std::pair<int, int> ports) const;
    // Notes the call's origin on the connection between `ports` it goes on, and counts the call among
    // those waiting on it.
    void learnPorts(Call &call, std::pair<int, int> ports);

private:
    Multi &current();
    Multi *newMulti();
    void act(Multi *multi, qintptr socket, int flags);
    // What curl did in one step: requests gone out, uploads' progress, transfers ended.
    void afterAction(Multi *multi);
    void finish(const std::shared_ptr<Call> &call, int result);
    // A connection of `multi` to `origin` was found lost (`how`, for the log): the network changed
    // under it. The origin's other kept connections go with it (whatever asks next goes on new ones),
    // the calls still waiting for a connection go on a new one, and the origin is told lost once.
    void connectionLost(Multi *multi, const QString &origin, const char *how);
    // The losses noted as curl closed sockets.
    void takeLosses();
    // Looks at the connections calls wait on, and at the connections being made, while there are any.
    void look();
    void lookSoon();
    // A fresh handshake with `peer` was answered: every connection to that peer that owed it something
    // from before the handshake, and is still unheard, is on a path that is gone, and a connection
    // still being made to it is begun anew.
    void scoutAnswered(const liveness::Peer &peer);
    // Whether the call's connection, begun before `handshakeAt`, is still not made: begun anew.
    bool stillMaking(const Call &call, Millis now, std::optional<Millis> handshakeAt) const;
    // The connection is on a path that is gone (`state` read at the verdict): its calls go again on a
    // new connection when the server cannot have had them, or fail; it is lost as a connection the
    // system gave up is.
    void judgedLost(quint64 serial, const liveness::TcpState &state);
    // Begins the call's transfer again on the current multi, from nothing.
    void restart(const std::shared_ptr<Call> &call);
    static bool mayResend(const Call &call);
    // Whether the call's request cannot have reached the server: the peer's system acknowledged
    // nothing of it (a request without a body that had no answer yet counts too).
    bool unheard(const Call &call, const std::optional<liveness::TcpState> &state) const;
    // Whether a transfer that ended with `result` is begun again instead: a connection not made in
    // time, a kept one gone under a request the server cannot have had, or one the system gave up.
    bool mayGoAgain(const std::shared_ptr<Call> &call, int result);
    void release(const std::shared_ptr<Call> &call);
    // The call no longer waits on its connection: once none does, the connection's probes stop.
    void leave(Call &call);
    void endIfDone(Multi *multi);
    CURL *makeEasy(Call &call);

    HttpTransport &m_front;
    CURLSH *m_share = nullptr;
    std::vector<std::unique_ptr<Multi>> m_multis; // the current one last
    std::unordered_map<Call *, std::shared_ptr<Call>> m_calls;
    QByteArray m_caFile;
    std::function<void()> m_sentHook;
    // The sockets curl has open with their ports (local, remote: read once connected, as a closed
    // socket no longer tells its peer), and what the system knew of the latest ones it closed.
    struct Open {
        qintptr socket = 0;
        quint64 serial = 0; // which connection, for calls that may outlive it
        std::pair<int, int> ports{0, 0};
        // The origin of the requests it carried, and the serial of their multi.
        QString origin;
        quint64 multi = 0;
        // Calls whose request went out on it and whose answer is not whole: while there are any, the
        // system probes the connection, and its silence is judged.
        int waiting = 0;
        // Where it leads, and when the first request since it last owed nothing went on it.
        std::optional<liveness::Peer> peer;
        Millis sentAt{0};
        liveness::Silence silence{liveness::kCall};
    };
    std::pair<int, int> portsOf(Open &open) const;
    mutable std::vector<Open> m_open;
    std::vector<std::pair<std::pair<int, int>, liveness::TcpState>> m_closed;
    std::vector<std::pair<quint64, QString>> m_lost;
    quint64 m_multiSerial = 0;
    quint64 m_openSerial = 0;
    QTimer *m_look = nullptr;
    // Fresh handshakes with the peers that silent connections, or slow ones to be made, lead to.
    struct PeerScout {
        liveness::Peer peer;
        std::shared_ptr<liveness::Scout> scout;
    };
    std::vector<PeerScout> m_scouts;
};

} // namespace corvane::net
