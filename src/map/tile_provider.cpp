/*
 * Fetches a tile with an HTTP GET in a coroutine and repeats the request after failures that may
 * pass. Each attempt goes through the shared transport, notes the status when the head arrives and
 * reports it through responded(). The outcome then decides between handing back the body, giving
 * up and another round. Because the provider can be deleted while load() is suspended, its members
 * are used after a wait only once a guard has been checked.
 */
#include "map/tile_provider.h"

#include "core/clock.h"
#include "map/map_log.h"
#include "net/transport.h"

namespace corvane::map {

namespace {

bool transient(int status) { return status == 408 || status == 429 || status >= 500; }

// A tile whose server sends nothing for this long is given up (and tried again).
constexpr Millis kTileSilence{15'000};

} // namespace

NetworkTileProvider::NetworkTileProvider(int retries, QObject *parent) : TileProvider(parent), m_retries(retries) {}

QCoro::Task<std::optional<TileData>> NetworkTileProvider::load(TileRequest request)
{
    QPointer<NetworkTileProvider> self(this);
    // The first request is not counted as a retry: with m_retries at 3 up to four are sent, after
    // pauses of 0, 250, 500 and 750 ms.
    for (int attempt = 0; attempt <= m_retries; ++attempt) {
        if (attempt > 0) {
            co_await Clock::instance().sleep(Millis(250 * attempt));
            if (!self)
                co_return std::nullopt;
        }
        net::HttpRequest get{"GET", request.url, {}, {}, {}};
        if (!request.userAgent.isEmpty())
            get.headers.append({"User-Agent", request.userAgent});
        int status = 0;
        net::Watch watch;
        // Kept apart from the answer, so that the status is still known when fetch() throws after
        // the head, as for a body over the limit.
        watch.headRead = [&status](const net::HttpAnswer &head) {
            status = head.status;
            return std::exception_ptr();
        };
        watch.context = this;
        net::Limits limits;
        limits.timeout = kTileSilence;
        limits.afterHead = kTileSilence;
        limits.sinceLastBytes = true;
        limits.maxBody = kMaxTileBytes;
        limits.maxRedirects = 5;
        const QString label = QStringLiteral("GET tile ") + request.url.path();
        std::optional<net::HttpAnswer> answer;
        bool unusable = false;
        try {
            answer = co_await net::HttpTransport::instance().fetch(Clock::instance(), std::move(get), limits, std::move(watch),
                                                                   label);
        } catch (const net::HttpError &e) {
            // A tile over its bound, or a redirect not followed, is not tried again; a lost
            // connection or a silent server is.
            unusable = e.reason() == net::HttpError::Reason::TooLarge || e.reason() == net::HttpError::Reason::Unreadable;
            if (self)
                qCDebug(lcMap).noquote() << "tile" << request.url.path() << "failed:" << e.message();
        }
        if (!self)
            co_return std::nullopt;
        emit responded(status);
        if (answer && status == 200) {
            TileData data;
            data.bytes = std::move(answer->body);
            co_return data;
        }
        // A 404 ends here at once, while a 503 or a lost connection, which leaves no answer and
        // `unusable` false, goes round again.
        if (unusable || (answer && !transient(status))) {
            qCDebug(lcMap) << "tile" << request.url.path() << "status" << status;
            co_return std::nullopt;
        }
    }
    co_return std::nullopt;
}

} // namespace corvane::map
