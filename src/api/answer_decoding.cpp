#include "api/answer_decoding.h"

#include "api/api_error.h"

namespace corvane {

namespace {

[[noreturn]] void refuse(const HttpAnswer &answer)
{
    // A refusal is an ApiException whatever its body: HTML from a proxy, or nothing at all.
    throw ApiException(answer.status, answer.body.isEmpty() ? std::nullopt : json::parse(answer.body));
}

ApiError notJson(const HttpAnswer &answer, const char *expected)
{
    return ApiError(ApiFailure::BadAnswer,
                    QStringLiteral("the server's answer (status %1) is not %2").arg(answer.status).arg(QLatin1String(expected)));
}

} // namespace

std::optional<Json> decodeAnswer(const HttpAnswer &answer)
{
    if (answer.status >= 400)
        refuse(answer);
    if (answer.status == 204 || answer.body.isEmpty())
        return std::nullopt;
    auto value = json::parse(answer.body);
    if (!value)
        throw notJson(answer, "JSON");
    if (value->is_null())
        return std::nullopt;
    return value;
}

Json decodeTokenAnswer(const HttpAnswer &answer)
{
    if (answer.status >= 400)
        refuse(answer);
    if (answer.body.isEmpty())
        return Json::object();
    auto value = json::parse(answer.body);
    if (!value || !value->is_object())
        throw notJson(answer, "a JSON object");
    return std::move(*value);
}

} // namespace corvane
