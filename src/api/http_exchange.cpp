#include "api/http_exchange.h"

#include "api/api_error.h"
#include "api/api_log.h"

#include <QNetworkReply>
#include <QPointer>

#include <array>
#include <coroutine>
#include <memory>
#include <optional>

namespace corvane {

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

// Takes the answer's body from the reply as it arrives, into a buffer sized by the declared length,
// and aborts the reply as soon as the declared or received length exceeds the bound: Qt then holds
// no more than what one read brings.
class BoundedBody {
public:
    BoundedBody(QNetworkReply *reply, qint64 limit) : m_reply(reply), m_limit(limit)
    {
        m_connections[0] = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] { sized(); });
        m_connections[1] = QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { take(); });
    }
    ~BoundedBody() { stopTaking(); }
    BoundedBody(const BoundedBody &) = delete;
    BoundedBody &operator=(const BoundedBody &) = delete;

    bool tooLarge() const { return m_tooLarge; }
    // The whole body once the reply has finished.
    QByteArray body()
    {
        take();
        return std::move(m_bytes);
    }

private:
    void sized()
    {
        const QVariant declared = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (!declared.isValid())
            return;
        const qint64 length = declared.toLongLong();
        if (length > m_limit)
            refuse();
        else if (length > m_bytes.capacity())
            m_bytes.reserve(length);
    }

    void take()
    {
        if (m_tooLarge)
            return;
        const qint64 available = m_reply->bytesAvailable();
        if (available <= 0)
            return;
        if (m_bytes.size() + available > m_limit) {
            refuse();
            return;
        }
        m_bytes.append(m_reply->read(available));
    }

    void refuse()
    {
        m_tooLarge = true;
        m_bytes = QByteArray();
        stopTaking();
        // Ends the wait at once: abort() finishes the reply.
        m_reply->abort();
    }

    void stopTaking()
    {
        for (auto &c : m_connections)
            QObject::disconnect(c);
    }

    QNetworkReply *m_reply;
    qint64 m_limit;
    QByteArray m_bytes;
    bool m_tooLarge = false;
    std::array<QMetaObject::Connection, 2> m_connections;
};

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
        if (limits.afterSent) {
            const Millis answerLimit = *limits.afterSent;
            Timer *t = timer.get();
            auto restarted = std::make_shared<bool>(false);
            QObject::connect(reply, &QNetworkReply::uploadProgress, t, [t, answerLimit, restarted](qint64 sent, qint64 total) {
                if (!*restarted && total > 0 && sent >= total) {
                    *restarted = true;
                    t->start(answerLimit);
                }
            });
        }
        co_await FinishedOrTimedOut{reply, timer.get(), &timedOut};
    }
    timer->stop();

    if (!release.reply) {
        // The reply is gone: nothing may touch it any more.
        body.reset();
        qCInfo(lcApi).noquote() << label << "dropped: the network manager is gone";
        throw ApiError(ApiFailure::NoConnection, QStringLiteral("%1: the connection was closed").arg(label));
    }
    if (timedOut) {
        reply->disconnect();
        reply->abort();
        qCInfo(lcApi).noquote() << label << "timed out";
        throw ApiError(ApiFailure::TimedOut, QStringLiteral("%1: no answer in time").arg(label));
    }

    if (body->tooLarge()) {
        qCInfo(lcApi).noquote() << label << "aborted: the answer exceeds" << limits.maxBody << "bytes";
        throw answerTooLarge(limits.maxBody);
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportFailure(reply->error()) || !status.isValid()) {
        qCInfo(lcApi).noquote() << label << "failed:" << reply->errorString();
        throw ApiError(ApiFailure::NoConnection, reply->errorString(), isConnectFailure(reply->error()));
    }
    HttpAnswer answer;
    answer.status = status.toInt();
    answer.body = body->body();
    if (body->tooLarge())
        throw answerTooLarge(limits.maxBody);
    qCDebug(lcApi).noquote() << label << "->" << answer.status;
    co_return answer;
}

} // namespace corvane
