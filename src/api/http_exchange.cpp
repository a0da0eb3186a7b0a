#include "api/http_exchange.h"

#include "api/api_error.h"

namespace corvane {

ApiError answerTooLarge(qint64 limit)
{
    return ApiError(ApiFailure::BadAnswer,
                    QStringLiteral("the server's answer could not be read: it is larger than %1 MiB").arg(limit / (1024 * 1024)));
}

ApiError apiErrorOf(const net::HttpError &e)
{
    switch (e.reason()) {
    case net::HttpError::Reason::TimedOut:
        return ApiError(ApiFailure::TimedOut, e.message());
    case net::HttpError::Reason::Unreadable:
        return ApiError(ApiFailure::BadAnswer, QStringLiteral("the server's answer could not be read: %1").arg(e.message()));
    case net::HttpError::Reason::TooLarge:
        return answerTooLarge(kMaxJsonAnswerBytes);
    case net::HttpError::Reason::Refused:
    case net::HttpError::Reason::NoConnection:
    case net::HttpError::Reason::Dropped:
        return ApiError(ApiFailure::NoConnection, e.message(), e.connectFailed());
    }
    return ApiError(ApiFailure::NoConnection, e.message());
}

} // namespace corvane
