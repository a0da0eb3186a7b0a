#include "map/tile_provider.h"

#include "api/api_error.h"
#include "api/socket_exchange.h"
#include "core/clock.h"
#include "map/map_log.h"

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
    for (int attempt = 0; attempt <= m_retries; ++attempt) {
        if (attempt > 0) {
            co_await Clock::instance().sleep(Millis(250 * attempt));
            if (!self)
                co_return std::nullopt;
        }
        RawHeaders headers;
        if (!request.userAgent.isEmpty())
            headers.append({"User-Agent", request.userAgent});
        int status = 0;
        auto headRead = [&status](const HttpAnswer &head) {
            status = head.status;
            return std::exception_ptr();
        };
        // Named: brace temporaries inside co_await are destroyed twice by GCC 12.
        const SocketLimits limits{kSocketReadWindow, kMaxTileBytes, kTileSilence, kTileSilence, true};
        const SocketWatch watch{{}, headRead, this};
        std::optional<HttpAnswer> answer;
        bool unusable = false;
        try {
            answer = co_await getOnSocket(Clock::instance(), request.url, headers, limits, watch);
        } catch (const ApiError &e) {
            // A tile over its bound, or a redirect not followed, is not tried again; a lost
            // connection or a silent server is.
            unusable = e.reason() == ApiFailure::BadAnswer;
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
        if (unusable || (answer && !transient(status))) {
            qCDebug(lcMap) << "tile" << request.url.path() << "status" << status;
            co_return std::nullopt;
        }
    }
    co_return std::nullopt;
}

} // namespace corvane::map
