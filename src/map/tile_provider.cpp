#include "map/tile_provider.h"

#include "core/bounded_reply.h"
#include "core/clock.h"
#include "map/map_log.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <coroutine>
#include <memory>

namespace corvane::map {

namespace {

bool transient(int status, QNetworkReply::NetworkError error)
{
    if (status == 0)
        return error != QNetworkReply::OperationCanceledError;
    return status == 408 || status == 429 || status >= 500;
}

// Resumes when the reply finishes or is deleted unfinished (with its manager, when the provider
// goes): a load whose reply is gone must still end, or its frame and request are never freed.
struct ReplyEnd {
    QNetworkReply *reply;
    bool await_ready() const { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> h)
    {
        auto links = std::make_shared<std::pair<QMetaObject::Connection, QMetaObject::Connection>>();
        auto resume = [h, links] {
            QObject::disconnect(links->first);
            QObject::disconnect(links->second);
            h.resume();
        };
        links->first = QObject::connect(reply, &QNetworkReply::finished, resume);
        links->second = QObject::connect(reply, &QObject::destroyed, resume);
    }
    void await_resume() const {}
};

// How far Qt's network thread reads a tile ahead of this reader. Set on the reply's own thread right
// after get(), the size reaches that thread in order behind the request's start and before any of the
// answer is read, so however long this thread is held, a tile over its bound waits in the server's
// socket instead of in memory.
constexpr qint64 kTileWindow = 256 * 1024;

// A tile's body, bounded, with the read window set: right after get(), and again behind the new
// request that a followed redirect starts on Qt's thread, which knows nothing of the window.
// Event-loop thread only.
class BoundedTile : public BoundedReplyBody {
public:
    BoundedTile(QNetworkReply *reply, qint64 limit) : BoundedReplyBody(reply, limit)
    {
        reply->setReadBufferSize(kTileWindow);
        QObject::connect(reply, &QNetworkReply::redirected, reply, [reply] {
            QMetaObject::invokeMethod(reply, [reply] { reply->setReadBufferSize(kTileWindow); }, Qt::QueuedConnection);
        });
    }
};

} // namespace

NetworkTileProvider::NetworkTileProvider(QNetworkAccessManager *network, int retries, QObject *parent)
    : TileProvider(parent), m_network(network), m_retries(retries)
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
}

QCoro::Task<std::optional<TileData>> NetworkTileProvider::load(TileRequest request)
{
    QPointer<NetworkTileProvider> self(this);
    for (int attempt = 0; attempt <= m_retries; ++attempt) {
        if (attempt > 0) {
            co_await Clock::instance().sleep(Millis(250 * attempt));
            if (!self)
                co_return std::nullopt;
        }
        QNetworkRequest req(request.url);
        if (!request.userAgent.isEmpty())
            req.setHeader(QNetworkRequest::UserAgentHeader, request.userAgent);
        req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        req.setTransferTimeout(15000);
        if (!self || !m_network)
            co_return std::nullopt;
        QPointer<QNetworkReply> reply = m_network->get(req);
        BoundedTile body(reply.get(), kMaxTileBytes);
        co_await ReplyEnd{reply.get()};
        // The reply goes with its manager when the provider is deleted meanwhile.
        if (!self || !reply)
            co_return std::nullopt;
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        emit responded(status);
        if (body.tooLarge()) {
            qCDebug(lcMap) << "tile" << request.url.path() << "is larger than" << kMaxTileBytes << "bytes";
            co_return std::nullopt;
        }
        if (status == 200) {
            TileData data;
            data.bytes = body.body();
            co_return data;
        }
        if (!transient(status, reply->error())) {
            qCDebug(lcMap) << "tile" << request.url.path() << "status" << status;
            co_return std::nullopt;
        }
    }
    co_return std::nullopt;
}

} // namespace corvane::map
