#include "api/answer_decoding.h"

#include "api/api_error.h"

#include <QCoroFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace corvane {

namespace {

// Bodies up to this size are parsed on the event loop: a few milliseconds at most.
constexpr qsizetype kParseOnLoop = 256 * 1024;

// The parsed body; nullopt for an empty body or one that is not JSON.
using Parsed = std::optional<Json>;

Parsed parseBody(const QByteArray &body)
{
    return body.isEmpty() ? std::nullopt : json::parse(body);
}

QCoro::Task<Parsed> parseBodyAside(QByteArray body)
{
    if (body.size() <= kParseOnLoop)
        co_return parseBody(body);
    // The worker leaves the value in a slot it shares with this task, and the value is moved out
    // of it: a future hands back copies, and a large value costs a large copy.
    auto slot = std::make_shared<Parsed>();
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> parsed = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, slot, body = std::move(body)] {
        *slot = parseBody(body);
        promise->finish();
    });
    co_await parsed;
    co_return std::move(*slot);
}

[[noreturn]] void refuse(const HttpAnswer &answer, Parsed parsed)
{
    // A refusal is an ApiException whatever its body: HTML from a proxy, or nothing at all.
    throw ApiException(answer.status, std::move(parsed));
}

// An answer whose status is neither a success nor a refusal (a redirect, which the client does not
// follow, or an informational status) carries no result of the call: taken as one, an empty redirect
// would pass for "no answer" and the call for done.
void refuseNonFinal(const HttpAnswer &answer)
{
    if (answer.status < 200 || answer.status >= 300)
        throw ApiError(ApiFailure::BadAnswer,
                       QStringLiteral("the server's answer (status %1) is not an answer to the call").arg(answer.status));
}

ApiError notJson(const HttpAnswer &answer, const char *expected)
{
    return ApiError(ApiFailure::BadAnswer,
                    QStringLiteral("the server's answer (status %1) is not %2").arg(answer.status).arg(QLatin1String(expected)));
}

std::optional<Json> decodeParsed(const HttpAnswer &answer, Parsed parsed)
{
    if (answer.status >= 400)
        refuse(answer, std::move(parsed));
    refuseNonFinal(answer);
    if (answer.status == 204 || answer.body.isEmpty())
        return std::nullopt;
    if (!parsed)
        throw notJson(answer, "JSON");
    if (parsed->is_null())
        return std::nullopt;
    return parsed;
}

Json decodeParsedToken(const HttpAnswer &answer, Parsed parsed)
{
    if (answer.status >= 400)
        refuse(answer, std::move(parsed));
    refuseNonFinal(answer);
    if (answer.body.isEmpty())
        return Json::object();
    if (!parsed || !parsed->is_object())
        throw notJson(answer, "a JSON object");
    return std::move(*parsed);
}

} // namespace

std::optional<Json> decodeAnswer(const HttpAnswer &answer) { return decodeParsed(answer, parseBody(answer.body)); }

Json decodeTokenAnswer(const HttpAnswer &answer) { return decodeParsedToken(answer, parseBody(answer.body)); }

QCoro::Task<std::optional<Json>> decodeAnswerAside(HttpAnswer answer)
{
    Parsed parsed = co_await parseBodyAside(answer.body);
    co_return decodeParsed(answer, std::move(parsed));
}

QCoro::Task<Json> decodeTokenAnswerAside(HttpAnswer answer)
{
    Parsed parsed = co_await parseBodyAside(answer.body);
    co_return decodeParsedToken(answer, std::move(parsed));
}

} // namespace corvane
