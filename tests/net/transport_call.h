#pragma once

#include "core/clock.h"
#include "net/transport.h"

#include <QElapsedTimer>

#include <memory>
#include <optional>

namespace corvane::test {

// One request sent through a transport by a test, its outcome filled in as it comes.
struct TransportCall {
    std::optional<net::HttpAnswer> answer;
    std::optional<net::HttpError> error;
    bool done = false;
    qint64 ms = -1; // from the request handed over to its end
};

// Sends `method` to `url` (a body goes as JSON) on the real clock, bounded by `timeout`.
inline std::shared_ptr<TransportCall> sendThrough(net::HttpTransport &transport, QByteArray method, QUrl url,
                                                  QByteArray body, Millis timeout, qint64 maxBody = 16 * 1024 * 1024)
{
    auto outcome = std::make_shared<TransportCall>();
    auto run = [](net::HttpTransport *transport, std::shared_ptr<TransportCall> out, net::HttpRequest request,
                  net::Limits limits) -> QCoro::Task<void> {
        QElapsedTimer since;
        since.start();
        net::Watch watch;
        const QString label = QString::fromLatin1(request.method) + u' ' + request.url.path();
        try {
            out->answer = co_await transport->fetch(Clock::instance(), std::move(request), limits, watch, label);
        } catch (const net::HttpError &e) {
            out->error = e;
        }
        out->ms = since.elapsed();
        out->done = true;
    };
    net::Limits limits;
    limits.timeout = timeout;
    limits.maxBody = maxBody;
    net::HttpRequest request{method, url, {}, std::move(body), {}};
    if (!request.body.isEmpty())
        request.headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
    run(&transport, outcome, std::move(request), limits);
    return outcome;
}

} // namespace corvane::test
