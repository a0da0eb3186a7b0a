#pragma once

#include "core/clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QThread>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace corvane {

class ApiError;
class ConnectionPool;

using RawHeaders = QList<QPair<QByteArray, QByteArray>>;

// The most a JSON answer may hold. A server that declares or sends more gets its connection closed
// and the call fails as an unreadable answer, so no answer can exhaust the app's memory.
inline constexpr qint64 kMaxJsonAnswerBytes = 8 * 1024 * 1024;

// The status and complete body of one HTTP answer.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
    RawHeaders headers; // as sent, in their order (filled by the socket readers)

    // The first header named `name` (any case), empty when there is none.
    QByteArray header(QByteArrayView name) const;
};

// How long one exchange may take, measured on the Clock from the moment the request is handed over.
struct ExchangeLimits {
    // Bound on the whole exchange, or on the sending phase when `afterSent` is set.
    Millis whole{30000};
    // Once the request body is fully sent, the complete answer must arrive within this.
    std::optional<Millis> afterSent;
    // The largest body read; beyond it the exchange is aborted with ApiError(BadAnswer).
    qint64 maxBody = kMaxJsonAnswerBytes;
};

// A request that an HttpWorker sends on a kept-alive connection of its own.
struct HttpRequest {
    QByteArray method;
    QUrl url;
    RawHeaders headers;
    QByteArray body;
    // The server may see it twice: sent on a kept connection that the server closed before any byte
    // of an answer, it goes again once on a new connection.
    bool resendable = false;
};

// The failure of an answer whose body exceeds `limit` bytes.
ApiError answerTooLarge(qint64 limit);

// Waits for `reply` (taking ownership) to deliver a complete answer within `limits`.
// Raises ApiError(TimedOut) after aborting the reply when the bound passes, and ApiError(NoConnection)
// when no complete answer came (refused, reset, cut mid-answer, TLS failure); ApiError(BadAnswer)
// at once, the reply aborted, when the answer declares or brings a body over `limits.maxBody`.
// `label` ("GET /me") names the exchange in errors and logs.
QCoro::Task<HttpAnswer> awaitAnswer(Clock &clock, QNetworkReply *reply, ExchangeLimits limits, QString label);

// The client's HTTP exchanges on a thread of their own. A server's answer comes in as many pieces as
// the server cut it into; here they are gathered (and bounded) on that thread, and the event loop
// thread gets the complete answer in one event, so a server that sends its answer a byte at a time
// cannot keep the loop busy. Requests are read on sockets the worker bounds itself (openSocket), kept
// alive per origin; uploads go through a network access manager of the worker's thread. Bounds are
// timed on the caller's Clock. Made, used and destroyed on the event loop thread.
class HttpWorker : public QObject {
public:
    // Makes the request with the worker's manager, on the worker's thread.
    using Send = std::function<QNetworkReply *(QNetworkAccessManager &)>;
    // Told on the event loop thread how much of the request body has been sent.
    using Progress = std::function<void(qint64 sent, qint64 total)>;

    explicit HttpWorker(QObject *parent = nullptr);
    // Aborts what is still running; the calls waiting for it end as a lost connection.
    ~HttpWorker() override;

    // As awaitAnswer, for the reply that `send` makes. Objects the request needs (an upload's form)
    // are moved to the worker's thread by the caller beforehand: see thread().
    QCoro::Task<HttpAnswer> exchange(Clock &clock, Send send, ExchangeLimits limits, QString label,
                                     Progress progress = {});
    // As awaitAnswer, for `request` sent on a kept-alive connection to its origin (a new one when
    // none is idle). However the worker's thread is scheduled, at most `limits.maxBody` and one read
    // window of the answer are taken from the system: the socket's window is in place before it
    // connects, and what the server sends beyond waits in its own socket.
    QCoro::Task<HttpAnswer> request(Clock &clock, HttpRequest request, ExchangeLimits limits, QString label);
    // The thread the requests run on.
    QThread *workerThread() { return &m_thread; }
    // Calls whose answer has not been read in full yet.
    int running() const { return int(m_running.size()); }
    // Called on the worker's thread right after each request is handed over, the moment when a
    // stalled thread is worst for bounding its answer: tests hold the thread here as a loaded machine
    // would. Set while no call runs.
    void setRequestStartedHook(std::function<void()> hook) { m_requestStarted = std::move(hook); }

    struct Call;

private:
    // Starts the call with `begin` on the worker's thread (told how much of the request is sent, where
    // that is wanted) and waits for it to be handed over.
    QCoro::Task<HttpAnswer> run(Clock &clock,
                                std::function<void(std::shared_ptr<Call>, std::function<void(qint64, qint64)>)> begin,
                                ExchangeLimits limits, QString label, Progress progress);
    // On the worker's thread.
    void sendOnPool(std::shared_ptr<Call> call, std::shared_ptr<const HttpRequest> request, qint64 maxBody,
                    bool mayReuse);
    // From the worker's thread, once the call's outcome is set there.
    void handOver(std::shared_ptr<Call> call);

    QThread m_thread;
    // Live on m_thread; deleted there before the thread ends.
    QNetworkAccessManager *m_network = nullptr;
    ConnectionPool *m_pool = nullptr;
    std::vector<std::shared_ptr<Call>> m_running;
    std::function<void()> m_requestStarted;

public:
    // Closes every idle connection of the pool (the machine slept, and they may have died
    // unnoticed): the next requests go out on new ones. Calls under way keep theirs; uploads go
    // through the manager and are not touched.
    void dropKeptConnections();
};

} // namespace corvane
