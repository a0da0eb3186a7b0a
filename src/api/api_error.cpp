/*
 * Gives failed server calls their exception types, with a reason, a text and, for refusals, a
 * status and code. ApiException works out its text and code once, at construction, from the status
 * and the JSON object in the body. The client then branches on these: isTransient() and code()
 * decide whether a failed refresh keeps the session.
 */
#include "api/api_error.h"

namespace corvane {

namespace {
const char *const kNoConnection = "Няма връзка със сървъра";

QString textOf(const Json &value)
{
    if (value.is_string())
        return json::qstr(value.get_ref<const std::string &>());
    return json::toQString(value);
}
} // namespace

QString toString(ApiFailure failure)
{
    switch (failure) {
    case ApiFailure::NoConnection: return QStringLiteral("no_connection");
    case ApiFailure::TimedOut: return QStringLiteral("timed_out");
    case ApiFailure::BadAnswer: return QStringLiteral("bad_answer");
    case ApiFailure::InsecureServer: return QStringLiteral("insecure_server");
    case ApiFailure::UnreadableFile: return QStringLiteral("unreadable_file");
    case ApiFailure::Refused: return QStringLiteral("refused");
    case ApiFailure::SignedOut: return QStringLiteral("signed_out");
    case ApiFailure::PinRequired: return QStringLiteral("pin_required");
    }
    return QString();
}

// what() carries the same text as UTF-8, for handlers that catch only std::exception.
ApiError::ApiError(ApiFailure reason, const QString &message, bool connectFailed)
    : std::runtime_error(message.toStdString()), m_reason(reason), m_message(message), m_connectFailed(connectFailed)
{
}

// Order matters: the base reads `body` before m_body takes it by move, and m_code then reads
// m_body, so m_body must stay declared before m_code.
ApiException::ApiException(int status, std::optional<Json> body)
    : ApiError(ApiFailure::Refused, messageOf(status, body && body->is_object() ? body : std::nullopt)),
      m_status(status),
      m_body(body && body->is_object() ? std::move(body) : std::nullopt),
      m_code(codeOf(status, m_body))
{
}

ApiException ApiException::noAnswer()
{
    // With no "error" in this body, code() gives "http_0".
    return ApiException(0, Json{{"message", kNoConnection}});
}

bool ApiException::isTransient() const
{
    // A 503 to a refresh keeps the tokens; a 401 clears them.
    return m_status == 0 || m_status == 408 || m_status == 429 || m_status >= 500;
}

QString ApiException::codeOf(int status, const std::optional<Json> &body)
{
    if (body) {
        if (auto error = json::optString(*body, "error"))
            return *error;
    }
    return QStringLiteral("http_%1").arg(status);
}

QString ApiException::messageOf(int status, const std::optional<Json> &body)
{
    if (body && body->is_object()) {
        // Field errors: {"errors": {"pin": ["..."], ...}} gives the first entry of the first field, as text.
        if (const Json *errors = json::optObject(*body, "errors"); errors && !errors->empty()) {
            // {"errors": {"pin": ["Too short"]}} gives "Too short"; an empty list or a null entry
            // falls through to "message".
            const Json &first = errors->begin().value();
            if (first.is_array() && !first.empty() && !first.front().is_null())
                return textOf(first.front());
        }
        if (const Json *message = json::member(*body, "message"))
            return textOf(*message);
    }
    if (status == 0)
        return QString::fromUtf8(kNoConnection);
    return QStringLiteral("HTTP %1").arg(status);
}

// The base formats `reason` before the member moves it away.
SignedOut::SignedOut(QString reason)
    : ApiError(ApiFailure::SignedOut, QStringLiteral("signed out (%1)").arg(reason)), m_reasonCode(std::move(reason))
{
}

PinRequired::PinRequired() : ApiError(ApiFailure::PinRequired, QStringLiteral("PIN required")) {}

} // namespace corvane
