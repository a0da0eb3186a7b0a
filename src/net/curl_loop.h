#pragma once

#include "net/http.h"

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
        // What had come and gone at the last look for silence, and how many looks in a row found
        // nothing new since.
        bool marked = false;
        quint64 heardMark = 0;
        qint64 upMark = 0;
        qint64 receivedMark = 0;
        int silentLooks = 0;
    } loop;
    // Times the transfer was begun again on a new connection after its own failed before any answer.
    int retriedAfterFailure = 0;

    struct OnCaller {
        Watch watch;
        QPointer<Timer> timer;
        std::coroutine_handle<> waiting;
        bool ended = false;
        bool sent = false;
        bool looking = false; // a look for silence is under way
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
    // The caller's look, every kSilenceLook on its Clock, at whether the call's connection still
    // lives: one that brought and took nothing for kSilentLooks looks in a row is lost.
    void lookForSilence(const std::shared_ptr<Call> &call);
    // Goes on with a transfer that waited for its body queue to have room.
    void resume(const std::shared_ptr<Call> &call);
    void trustAlso(const QByteArray &caFile) { m_caFile = caFile; }
    void setSentHook(std::function<void()> hook) { m_sentHook = std::move(hook); }

    // curl's callbacks.
    void watchSocket(Multi *multi, qintptr socket, int what);
    void startTimer(Multi *multi, long ms);

private:
    Multi &current();
    Multi *newMulti();
    void act(Multi *multi, qintptr socket, int flags);
    // What curl did in one step: requests gone out, uploads' progress, transfers ended.
    void afterAction(Multi *multi);
    void finish(const std::shared_ptr<Call> &call, int result);
    // The call's connection is lost, and with it the origin's other kept connections: they are
    // dropped, the calls that may go again go on new ones and the others fail.
    void connectionLost(const std::shared_ptr<Call> &call);
    // Begins the call's transfer again on the current multi, from nothing.
    void restart(const std::shared_ptr<Call> &call);
    void markGoing(const std::shared_ptr<Call> &call);
    static bool mayResend(const Call &call);
    // Whether a transfer that ended with `result` is begun again instead: a connection not made in
    // time, or a kept one gone under a read before its answer.
    bool mayGoAgain(Call &call, int result);
    // The serial of the latest read on the call's connection (0 when it cannot be told).
    quint64 lastHeard(const Call &call) const;
    void release(const std::shared_ptr<Call> &call);
    void endIfDone(Multi *multi);
    CURL *makeEasy(Call &call);

    HttpTransport &m_front;
    CURLSH *m_share = nullptr;
    std::vector<std::unique_ptr<Multi>> m_multis; // the current one last
    std::unordered_map<Call *, std::shared_ptr<Call>> m_calls;
    QByteArray m_caFile;
    std::function<void()> m_sentHook;
    // Counts every read of any socket: a connection's latest read is one of these numbers.
    quint64 m_readSerial = 0;
};

} // namespace corvane::net
