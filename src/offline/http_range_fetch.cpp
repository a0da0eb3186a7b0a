#include "offline/http_range_fetch.h"

#include "core/clock.h"
#include "offline/map_error.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace corvane::offline {

namespace {

// Deletes the reply when the request ends, unless its client took it down already.
struct ReplyGuard {
    QPointer<QNetworkReply> reply;
    ~ReplyGuard()
    {
        if (reply)
            reply->deleteLater();
    }
};

// How far Qt's network thread reads a range ahead of this reader. Set on the reply's own thread right
// after get(), the size reaches that thread in order behind the request's start and before any of the
// answer is read, so however long this thread is held, an answer longer than asked waits in the
// server's socket instead of in memory.
constexpr qint64 kRangeWindow = 256 * 1024;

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

QCoro::Task<QByteArray> fetchRange(QPointer<QNetworkAccessManager> client, QUrl url, Clock *clock,
                                   RangeTimeouts timeouts, qint64 offset, qint64 length)
{
    if (!client)
        throw MapError(MapError::Reason::http, QStringLiteral("no HTTP client for %1").arg(url.toString()));
    QNetworkRequest request(url);
    request.setRawHeader("Range", QByteArray("bytes=") + QByteArray::number(offset) + '-'
                                      + QByteArray::number(offset + length - 1));
    // Byte ranges count in the file itself, never in a compressed transfer of it.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply *r = client->get(request);
    r->setReadBufferSize(kRangeWindow);
    ReplyGuard guard{r};

    enum class Stop { none, headersTimeout, bodyTimeout, tooLong };
    auto stop = std::make_shared<Stop>(Stop::none);
    auto abortWith = [r, stop](Stop why) {
        if (*stop == Stop::none)
            *stop = why;
        r->abort();
    };

    Timer *timer = clock->createTimer(r);
    timer->setSingleShot(true);
    QObject::connect(timer, &Timer::timeout, r, [abortWith, r] {
        const bool gotHeaders = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        abortWith(gotHeaders ? Stop::bodyTimeout : Stop::headersTimeout);
    });
    timer->start(timeouts.headers);
    QObject::connect(r, &QNetworkReply::metaDataChanged, timer, [timer, r, timeouts] {
        if (r->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            timer->start(timeouts.body);
    });
    // The body is taken as it comes and may never be larger than the range asked for; a non-206 body
    // is drained unread.
    auto body = std::make_shared<QByteArray>();
    auto take = [r, abortWith, length, body, stop] {
        if (*stop != Stop::none)
            return;
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 206) {
            r->readAll();
            return;
        }
        if (body->size() + r->bytesAvailable() > length) {
            abortWith(Stop::tooLong);
            return;
        }
        body->append(r->readAll());
    };
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [r, abortWith, length] {
        bool declared = false;
        const qint64 size = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&declared);
        if (declared && size > length && r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 206)
            abortWith(Stop::tooLong);
    });
    QObject::connect(r, &QNetworkReply::readyRead, r, take);

    co_await qCoro(r).waitForFinished();
    if (!guard.reply)
        throw MapError(MapError::Reason::http, QStringLiteral("request dropped for %1").arg(url.toString(QUrl::RemoveUserInfo)));
    timer->stop();

    const QString where = url.toString(QUrl::RemoveUserInfo);
    switch (*stop) {
    case Stop::headersTimeout:
        throw MapError(MapError::Reason::timeout, QStringLiteral("no answer within %1 s for a range of %2")
                                                      .arg(timeouts.headers.count() / 1000.0).arg(where));
    case Stop::bodyTimeout:
        throw MapError(MapError::Reason::timeout, QStringLiteral("body not complete within %1 s for a range of %2")
                                                      .arg(timeouts.body.count() / 1000.0).arg(where));
    case Stop::tooLong:
        throw MapError(MapError::Reason::http, QStringLiteral("more bytes than asked for a range of %1").arg(where));
    case Stop::none:
        break;
    }
    const QVariant statusAttr = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusAttr.isValid())
        throw MapError(MapError::Reason::http, QStringLiteral("%1 for a range of %2").arg(r->errorString(), where));
    const int status = statusAttr.toInt();
    if (status != 206)
        throw MapError(MapError::Reason::http, QStringLiteral("HTTP %1 for a range of %2").arg(status).arg(where));
    if (r->error() != QNetworkReply::NoError)
        throw MapError(MapError::Reason::http, QStringLiteral("%1 for a range of %2").arg(r->errorString(), where));
    // A 206 for another start than asked would put the wrong bytes under every tile.
    const auto start = contentRangeStart(r->rawHeader("Content-Range"));
    if (start && *start != offset)
        throw MapError(MapError::Reason::http, QStringLiteral("wrong range answered for %1").arg(where));
    take();
    if (*stop == Stop::tooLong)
        throw MapError(MapError::Reason::http, QStringLiteral("more bytes than asked for a range of %1").arg(where));
    co_return std::move(*body);
}

} // namespace

RangeFetch httpRangeFetch(QNetworkAccessManager *client, QUrl url, Clock &clock, RangeTimeouts timeouts)
{
    QPointer<QNetworkAccessManager> guarded(client);
    Clock *c = &clock;
    return [guarded, url, c, timeouts](qint64 offset, qint64 length) {
        return fetchRange(guarded, url, c, timeouts, offset, length);
    };
}

} // namespace corvane::offline
