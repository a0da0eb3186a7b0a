#include "api/http_exchange.h"

#include "api/api_error.h"
#include "api/api_log.h"
#include "api/socket_exchange.h"
#include "core/bounded_reply.h"

#include <QMultiHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpSocket>

#include <array>
#include <coroutine>
#include <memory>
#include <optional>

namespace corvane {

QByteArray HttpAnswer::header(QByteArrayView name) const
{
    for (const auto &[n, value] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

namespace {

// Resumes the awaiting coroutine on whichever comes first: the reply's end or the time-out.
struct FinishedOrTimedOut {
    QNetworkReply *reply;
    Timer *timer;
    bool *timedOut;

    bool await_ready() const { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> h)
    {
        struct Shared {
            bool resumed = false;
            std::array<QMetaObject::Connection, 3> connections;
        };
        auto shared = std::make_shared<Shared>();
        auto resume = [shared, h](bool byTimeout, bool *flag) {
            if (shared->resumed)
                return;
            shared->resumed = true;
            for (auto &c : shared->connections)
                QObject::disconnect(c);
            *flag = byTimeout;
            h.resume();
        };
        bool *flag = timedOut;
        shared->connections[0] =
            QObject::connect(reply, &QNetworkReply::finished, reply, [resume, flag] { resume(false, flag); });
        shared->connections[1] =
            QObject::connect(timer, &Timer::timeout, timer, [resume, flag] { resume(true, flag); });
        // A reply deleted unfinished (its network manager went away) never finishes: end the wait on
        // the next turn of the loop, outside the reply's destructor.
        shared->connections[2] = QObject::connect(
            reply, &QObject::destroyed, timer, [resume, flag] { resume(false, flag); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}
};

struct DeleteLater {
    void operator()(QObject *o) const { o->deleteLater(); }
};

bool isTransportFailure(QNetworkReply::NetworkError e)
{
    // Network-layer and proxy errors (1-199): no complete answer arrived. Content, protocol and
    // server errors come with an HTTP status, which the caller decodes.
    return e != QNetworkReply::NoError && e < QNetworkReply::ContentAccessDenied;
}

// No connection was made at all: the host is unknown, refuses, or the network is down.
bool isConnectFailure(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    default:
        return false;
    }
}

// How far Qt's HTTP thread may read an answer ahead of its reader. Unbounded, it reads an answer of
// no declared length (chunked, or sent until the server closes) for as long as the server keeps the
// socket full, and takes an abort only once it has caught up, so a server could send an answer of any
// size in full. Bounded, it waits for the reader after each window: an abort reaches it within one.
// A quarter of this measurably raised the event loop thread's cost per large answer
// (bench/api_bench, Request); this much costs it nothing measurable.
constexpr qint64 kReadAheadBytes = 1024 * 1024;

void limitReadAhead(QNetworkReply *reply)
{
    // A reply hands its read buffer size to the HTTP thread only once it has started, and one that
    // carries a request body starts on a later turn of its thread's loop: the size is set again
    // right behind that start. Whether it reaches the HTTP thread before the answer depends on how
    // the threads are scheduled, which is why JSON calls are read on sockets of the worker's own
    // (HttpWorker::request). Left to Qt's network layer are uploads, whose answers come only after
    // their whole form has gone out, and the update feed.
    reply->setReadBufferSize(kReadAheadBytes);
    QMetaObject::invokeMethod(reply, [reply] { reply->setReadBufferSize(kReadAheadBytes); }, Qt::QueuedConnection);
}

// The body of a reply read through Qt's network layer, bounded, with the read-ahead window set.
class BoundedBody : public BoundedReplyBody {
public:
    BoundedBody(QNetworkReply *reply, qint64 limit) : BoundedReplyBody(reply, limit) { limitReadAhead(reply); }
};

// What became of a reply, read off it once it has finished.
struct Outcome {
    bool tooLarge = false;
    bool transportFailure = false;
    bool connectFailure = false;
    QString errorString;
    int status = 0;
    QByteArray body;
};

Outcome outcomeOf(QNetworkReply *reply, BoundedBody &body)
{
    Outcome o;
    if (body.tooLarge()) {
        o.tooLarge = true;
        return o;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportFailure(reply->error()) || !status.isValid()) {
        o.transportFailure = true;
        o.connectFailure = isConnectFailure(reply->error());
        // A body that may go out only once (SentOnceBody) refused to be sent again after its
        // connection closed before the answer.
        o.errorString = reply->error() == QNetworkReply::ContentReSendError
                            ? QStringLiteral("the connection was closed before an answer")
                            : reply->errorString();
        return o;
    }
    o.status = status.toInt();
    o.body = body.body();
    o.tooLarge = body.tooLarge();
    return o;
}

HttpAnswer answerOf(Outcome o, const ExchangeLimits &limits, const QString &label);

ApiError lostCall(const QString &label)
{
    qCInfo(lcApi).noquote() << label << "dropped: the network manager is gone";
    return ApiError(ApiFailure::NoConnection, QStringLiteral("%1: the connection was closed").arg(label));
}

ApiError timedOutCall(const QString &label)
{
    qCInfo(lcApi).noquote() << label << "timed out";
    return ApiError(ApiFailure::TimedOut, QStringLiteral("%1: no answer in time").arg(label));
}

// Once the whole request body is sent, the bound starts again as the one for the answer.
std::function<void(qint64, qint64)> answerBoundOnceSent(Timer *timer, Millis answerLimit)
{
    return [timer, answerLimit, restarted = false](qint64 sent, qint64 total) mutable {
        if (!restarted && total > 0 && sent >= total) {
            restarted = true;
            timer->start(answerLimit);
        }
    };
}

} // namespace

ApiError answerTooLarge(qint64 limit)
{
    return ApiError(ApiFailure::BadAnswer,
                    QStringLiteral("the server's answer could not be read: it is larger than %1 MiB").arg(limit / (1024 * 1024)));
}

QCoro::Task<HttpAnswer> awaitAnswer(Clock &clock, QNetworkReply *reply, ExchangeLimits limits, QString label)
{
    // The reply goes with its network manager when that ends first.
    struct ReplyRelease {
        QPointer<QNetworkReply> reply;
        ~ReplyRelease()
        {
            if (reply)
                reply->deleteLater();
        }
    } release{reply};
    // Released with deleteLater: the coroutine may resume inside the timer's own signal.
    std::unique_ptr<Timer, DeleteLater> timer(clock.createTimer(nullptr));
    timer->setSingleShot(true);

    // Declared after the reply's release: it lets go of the reply first.
    std::optional<BoundedBody> body;
    body.emplace(reply, limits.maxBody);
    bool timedOut = false;
    if (!reply->isFinished()) {
        timer->start(limits.whole);
        if (limits.afterSent)
            QObject::connect(reply, &QNetworkReply::uploadProgress, timer.get(),
                             answerBoundOnceSent(timer.get(), *limits.afterSent));
        co_await FinishedOrTimedOut{reply, timer.get(), &timedOut};
    }
    timer->stop();

    if (!release.reply) {
        // The reply is gone: nothing may touch it any more.
        body.reset();
        throw lostCall(label);
    }
    if (timedOut) {
        reply->disconnect();
        reply->abort();
        throw timedOutCall(label);
    }

    co_return answerOf(outcomeOf(reply, *body), limits, label);
}

namespace {

HttpAnswer answerOf(Outcome o, const ExchangeLimits &limits, const QString &label)
{
    if (o.tooLarge) {
        qCInfo(lcApi).noquote() << label << "aborted: the answer exceeds" << limits.maxBody << "bytes";
        throw answerTooLarge(limits.maxBody);
    }
    if (o.transportFailure) {
        qCInfo(lcApi).noquote() << label << "failed:" << json::quoted(o.errorString);
        throw ApiError(ApiFailure::NoConnection, o.errorString, o.connectFailure);
    }
    qCDebug(lcApi).noquote() << label << "->" << o.status;
    return HttpAnswer{o.status, std::move(o.body), {}};
}

} // namespace

// One exchange of an HttpWorker. `abort` and `aborted` are touched on the worker's thread only,
// `outcome` there before the call is handed over, the rest on the event loop thread only.
struct HttpWorker::Call {
    std::function<void()> abort;
    bool aborted = false;

    std::coroutine_handle<> waiting;
    QPointer<Timer> timer;
    // The worker has handed over what became of the reply.
    bool replyDone = false;
    // The caller has its outcome: the answer, its time-out or the loss of the worker.
    bool ended = false;
    bool timedOut = false;
    bool lost = false;
    Outcome outcome;

    void end()
    {
        ended = true;
        if (auto h = std::exchange(waiting, {}))
            h.resume();
    }
};

namespace {

struct UntilEnded {
    HttpWorker::Call *call;
    bool await_ready() const { return call->ended; }
    void await_suspend(std::coroutine_handle<> h) { call->waiting = h; }
    void await_resume() const noexcept {}
};


} // namespace

// The worker's kept-alive connections, idle ones by origin. Worker's thread only.
class ConnectionPool : public QObject {
public:
    // As many as a page of the app asks for at once; more are closed once answered.
    static constexpr int kIdlePerOrigin = 6;

    // An idle connection to `url`'s origin, no longer the pool's; nullptr when there is none.
    QTcpSocket *take(const QUrl &url)
    {
        const QString origin = originOf(url);
        while (QTcpSocket *socket = m_idle.take(origin)) {
            socket->disconnect(this);
            if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0) {
                socket->setParent(nullptr);
                return socket;
            }
            socket->deleteLater();
        }
        return nullptr;
    }

    // Keeps an answered connection for the next request to its origin.
    void keep(const QUrl &url, QTcpSocket *socket)
    {
        const QString origin = originOf(url);
        socket->setParent(this);
        if (m_idle.count(origin) >= kIdlePerOrigin) {
            socket->close();
            socket->deleteLater();
            return;
        }
        // An idle connection that the server closes, or that brings bytes nobody asked for, is done.
        auto drop = [this, origin, socket] {
            if (m_idle.remove(origin, socket) > 0) {
                socket->disconnect(this);
                socket->abort();
                socket->deleteLater();
            }
        };
        connect(socket, &QTcpSocket::disconnected, this, drop);
        connect(socket, &QTcpSocket::readyRead, this, drop);
        connect(socket, &QAbstractSocket::errorOccurred, this, drop);
        m_idle.insert(origin, socket);
    }

    void closeIdle();

private:
    static QString originOf(const QUrl &url)
    {
        const bool tls = url.scheme() == u"https";
        return url.scheme() + QStringLiteral("://") + url.host() + QLatin1Char(':') + QString::number(url.port(tls ? 443 : 80));
    }

    QMultiHash<QString, QTcpSocket *> m_idle;
};

HttpWorker::HttpWorker(QObject *parent)
    : QObject(parent), m_network(new QNetworkAccessManager), m_pool(new ConnectionPool)
{
    m_thread.setObjectName(QStringLiteral("corvane-http"));
    // A bearer token goes to the server it was meant for only: never follow a redirect elsewhere.
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    m_network->moveToThread(&m_thread);
    m_pool->moveToThread(&m_thread);
    m_thread.start();
}

HttpWorker::~HttpWorker()
{
    // The manager and the pool take their unfinished exchanges with them, on their own thread.
    QMetaObject::invokeMethod(
        m_network, [network = m_network, pool = m_pool] {
            delete network;
            delete pool;
        },
        Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    // Their callers end as a lost connection, on the next turn of the loop rather than inside this
    // destructor.
    for (auto &call : std::exchange(m_running, {})) {
        if (call->ended || !call->timer)
            continue;
        call->lost = true;
        QMetaObject::invokeMethod(
            call->timer, [call] {
                if (!call->ended)
                    call->end();
            },
            Qt::QueuedConnection);
    }
}

QCoro::Task<HttpAnswer> HttpWorker::exchange(Clock &clock, Send send, ExchangeLimits limits, QString label,
                                             Progress progress)
{
    auto begin = [this, network = m_network, send = std::move(send),
                  maxBody = limits.maxBody](std::shared_ptr<Call> call, std::function<void(qint64, qint64)> sending) {
        QNetworkReply *reply = send(*network);
        call->abort = [reply = QPointer<QNetworkReply>(reply)] {
            if (reply)
                reply->abort();
        };
        if (sending)
            QObject::connect(reply, &QNetworkReply::uploadProgress, this, sending);
        auto body = std::make_shared<BoundedBody>(reply, maxBody);
        if (m_requestStarted)
            m_requestStarted();
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, call, reply, body]() mutable {
            call->outcome = outcomeOf(reply, *body);
            body.reset();
            reply->deleteLater();
            handOver(call);
        });
    };
    co_return co_await run(clock, std::move(begin), limits, std::move(label), std::move(progress));
}

QCoro::Task<HttpAnswer> HttpWorker::request(Clock &clock, HttpRequest request, ExchangeLimits limits, QString label)
{
    auto shared = std::make_shared<const HttpRequest>(std::move(request));
    auto begin = [this, shared, maxBody = limits.maxBody](std::shared_ptr<Call> call, std::function<void(qint64, qint64)>) {
        sendOnPool(std::move(call), shared, maxBody, true);
    };
    co_return co_await run(clock, std::move(begin), limits, std::move(label), {});
}

void HttpWorker::sendOnPool(std::shared_ptr<Call> call, std::shared_ptr<const HttpRequest> request, qint64 maxBody,
                            bool mayReuse)
{
    QTcpSocket *socket = mayReuse ? m_pool->take(request->url) : nullptr;
    const bool reused = socket != nullptr;
    if (!socket)
        socket = openSocket(request->url, kSocketReadWindow, nullptr);
    auto *exchange = new SocketExchange(socket, maxBody, {}, m_requestStarted, m_pool);
    exchange->setDone([this, call, request, maxBody, reused, exchange](SocketOutcome o) {
        exchange->deleteLater();
        // A kept connection that the server had closed before any of its answer: nothing was
        // answered, and a request that may go twice goes again on a new connection.
        if (!o.answer && !o.answerBegun && reused && request->resendable && !call->aborted) {
            qCDebug(lcApi) << "a kept connection was closed before an answer; sending again";
            sendOnPool(call, request, maxBody, false);
            return;
        }
        if (o.reusable)
            m_pool->keep(request->url, exchange->takeSocket());
        Outcome outcome;
        if (o.answer) {
            outcome.status = o.answer->status;
            outcome.body = std::move(o.answer->body);
        } else {
            try {
                std::rethrow_exception(o.error);
            } catch (const ApiError &e) {
                outcome.tooLarge = e.reason() == ApiFailure::BadAnswer;
                outcome.transportFailure = !outcome.tooLarge;
                outcome.connectFailure = e.connectFailed();
                outcome.errorString = e.message();
            }
        }
        call->outcome = std::move(outcome);
        handOver(call);
    });
    call->abort = [call = call.get(), exchange = QPointer<SocketExchange>(exchange)] {
        call->aborted = true;
        if (exchange)
            exchange->abort(std::make_exception_ptr(
                ApiError(ApiFailure::NoConnection, QStringLiteral("the call was given up"))));
    };
    exchange->send(httpRequestBytes(request->method, request->url, request->headers, request->body, true));
}

void HttpWorker::handOver(std::shared_ptr<Call> call)
{
    QMetaObject::invokeMethod(
        this, [this, call] {
            call->replyDone = true;
            std::erase(m_running, call);
            if (!call->ended)
                call->end();
        },
        Qt::QueuedConnection);
}

QCoro::Task<HttpAnswer> HttpWorker::run(Clock &clock,
                                        std::function<void(std::shared_ptr<Call>, std::function<void(qint64, qint64)>)> begin,
                                        ExchangeLimits limits, QString label, Progress progress)
{
    auto call = std::make_shared<Call>();
    m_running.push_back(call);
    // Released with deleteLater: the coroutine may resume inside the timer's own signal.
    std::unique_ptr<Timer, DeleteLater> timer(clock.createTimer(nullptr));
    timer->setSingleShot(true);
    call->timer = timer.get();
    QObject::connect(timer.get(), &Timer::timeout, timer.get(), [c = call.get()] {
        c->timedOut = true;
        c->end();
    });

    // Whatever ends the wait first (time-out, the caller going away), the exchange stops too.
    struct AbortUnlessDone {
        std::shared_ptr<Call> call;
        QPointer<HttpWorker> worker;
        ~AbortUnlessDone()
        {
            call->waiting = {};
            if (call->replyDone || !worker)
                return;
            QMetaObject::invokeMethod(
                worker->m_pool, [call = call] {
                    if (call->abort)
                        call->abort();
                },
                Qt::QueuedConnection);
        }
    } abortUnlessDone{call, this};

    // Told on this thread, where the call may have ended since.
    std::function<void(qint64, qint64)> sending;
    if (limits.afterSent || progress) {
        auto bound = limits.afterSent ? answerBoundOnceSent(timer.get(), *limits.afterSent)
                                      : std::function<void(qint64, qint64)>();
        sending = [c = std::weak_ptr<Call>(call), bound, progress](qint64 sent, qint64 total) {
            const auto live = c.lock();
            if (!live || live->ended || !live->timer)
                return;
            if (bound)
                bound(sent, total);
            if (progress)
                progress(sent, total);
        };
    }

    QMetaObject::invokeMethod(
        m_pool, [call, begin = std::move(begin), sending] { begin(call, sending); }, Qt::QueuedConnection);

    timer->start(limits.whole);
    co_await UntilEnded{call.get()};
    timer->stop();
    if (call->lost)
        throw lostCall(label);
    if (call->timedOut)
        throw timedOutCall(label);
    co_return answerOf(std::move(call->outcome), limits, label);
}

void ConnectionPool::closeIdle()
{
    for (QTcpSocket *socket : std::exchange(m_idle, {})) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void HttpWorker::dropKeptConnections()
{
    QMetaObject::invokeMethod(m_pool, [pool = m_pool] { pool->closeIdle(); }, Qt::QueuedConnection);
}

} // namespace corvane
