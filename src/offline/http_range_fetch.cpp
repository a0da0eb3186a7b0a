/*
 * Turns a URL into a function that reads byte ranges of it over HTTP. Each call starts one
 * coroutine that sends a GET with a Range header and inspects the answer's head before the body is
 * taken. The head callback and the error handler share a flag in the coroutine's frame, which
 * tells failures before the head from failures after it. Transport errors leave as MapError, so
 * callers deal with one error type.
 */
#include "offline/http_range_fetch.h"

#include "core/clock.h"
#include "net/transport.h"
#include "offline/map_error.h"

#include <QPointer>

#include <memory>

namespace corvane::offline {

namespace {


// "bytes 100-199/5000" gives 100.
std::optional<qint64> contentRangeStart(const QByteArray &header)
{
    const QByteArray h = header.trimmed();
    if (!h.startsWith("bytes "))
        return std::nullopt;
    const qsizetype dash = h.indexOf('-');
    if (dash < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 start = h.mid(6, dash - 6).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(start) : std::nullopt;
}

QCoro::Task<QByteArray> fetchRange(QPointer<QObject> client, QUrl url, Clock *clock,
                                   RangeTimeouts timeouts, std::function<void()> headRead, qint64 offset, qint64 length)
{
    // The owner may have gone between the making of the fetch function and this call.
    if (!client)
        throw MapError(MapError::Reason::http, QStringLiteral("no HTTP client for %1").arg(url.toString()));
    const QString where = url.toString(QUrl::RemoveUserInfo);
    net::HttpRequest request{"GET", url, {}, {}, {}};
    // The end of an HTTP range is inclusive, hence the minus one: offset 100 and length 50 ask for
    // "bytes=100-149".
    request.headers = {
        {"Range", QByteArray("bytes=") + QByteArray::number(offset) + '-' + QByteArray::number(offset + length - 1)},
        // Byte ranges count in the file itself, never in a compressed transfer of it.
        {"Accept-Encoding", "identity"},
    };
    // Only a 206 for the start asked is read on; any other answer ends the request at its head.
    bool headIn = false;
    net::Watch watch;
    // Returning an exception ends the request. It is a MapError, not an HttpError, so the handler
    // below does not reword it.
    watch.headRead = [&headIn, &headRead, offset, where](const net::HttpAnswer &head) -> std::exception_ptr {
        headIn = true;
        if (headRead)
            headRead();
        if (head.status != 206)
            return std::make_exception_ptr(
                MapError(MapError::Reason::http, QStringLiteral("HTTP %1 for a range of %2").arg(head.status).arg(where)));
        // A 206 for another start than asked would put the wrong bytes under every tile.
        const auto start = contentRangeStart(head.header("Content-Range"));
        if (start && *start != offset)
            return std::make_exception_ptr(
                MapError(MapError::Reason::http, QStringLiteral("wrong range answered for %1").arg(where)));
        return {};
    };
    // The request is dropped with its owner.
    watch.context = client.data();
    net::Limits limits;
    limits.timeout = timeouts.headers;
    limits.afterHead = timeouts.body;
    limits.maxBody = length;
    limits.maxRedirects = 5;
    const QString label = QStringLiteral("GET range of ") + url.path();
    net::HttpAnswer answer;
    try {
        answer = co_await net::HttpTransport::instance().fetch(*clock, std::move(request), limits, std::move(watch), label);
    } catch (const net::HttpError &e) {
        switch (e.reason()) {
        case net::HttpError::Reason::TimedOut:
            // The flag tells which of the two limits ran out, so the message names the right one.
            if (headIn)
                throw MapError(MapError::Reason::timeout, QStringLiteral("body not complete within %1 s for a range of %2")
                                                              .arg(timeouts.body.count() / 1000.0).arg(where));
            throw MapError(MapError::Reason::timeout, QStringLiteral("no answer within %1 s for a range of %2")
                                                          .arg(timeouts.headers.count() / 1000.0).arg(where));
        case net::HttpError::Reason::TooLarge:
            if (headIn)
                throw MapError(MapError::Reason::http, QStringLiteral("more bytes than asked for a range of %1").arg(where));
            [[fallthrough]];
        default:
            throw MapError(MapError::Reason::http, QStringLiteral("%1 for a range of %2").arg(e.message(), where));
        }
    }
    co_return std::move(answer.body);
}

} // namespace

RangeFetch httpRangeFetch(QObject *owner, QUrl url, Clock &clock, RangeTimeouts timeouts, std::function<void()> headRead)
{
    QPointer<QObject> guarded(owner);
    Clock *c = &clock;
    // A plain lambda calling a coroutine that takes its arguments by value: each read owns its
    // copies and does not depend on this function object staying alive. The clock is held by
    // pointer and must outlive the reads.
    return [guarded, url, c, timeouts, headRead](qint64 offset, qint64 length) {
        return fetchRange(guarded, url, c, timeouts, headRead, offset, length);
    };
}

} // namespace corvane::offline
