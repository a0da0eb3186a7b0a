#include "api/http_exchange.h"

#include "api/api_error.h"
#include "api/api_log.h"

#include <QNetworkReply>
#include <QPointer>

#include <array>
#include <coroutine>
#include <memory>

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

} // namespace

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
        qCInfo(lcApi).noquote() << label << "dropped: the network manager is gone";
        throw ApiError(ApiFailure::NoConnection, QStringLiteral("%1: the connection was closed").arg(label));
    }
    if (timedOut) {
        reply->disconnect();
        reply->abort();
        qCInfo(lcApi).noquote() << label << "timed out";
        throw ApiError(ApiFailure::TimedOut, QStringLiteral("%1: no answer in time").arg(label));
    }

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportFailure(reply->error()) || !status.isValid()) {
        qCInfo(lcApi).noquote() << label << "failed:" << reply->errorString();
        throw ApiError(ApiFailure::NoConnection, reply->errorString(), isConnectFailure(reply->error()));
    }
    HttpAnswer answer;
    answer.status = status.toInt();
    answer.body = reply->readAll();
    qCDebug(lcApi).noquote() << label << "->" << answer.status;
    co_return answer;
}

} // namespace corvane
