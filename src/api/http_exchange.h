#pragma once

#include "core/clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

class QNetworkReply;

namespace corvane {

class ApiError;

// The most a JSON answer may hold. A server that declares or sends more gets its connection closed
// and the call fails as an unreadable answer, so no answer can exhaust the app's memory.
inline constexpr qint64 kMaxJsonAnswerBytes = 8 * 1024 * 1024;

// The status and complete body of one HTTP answer.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
};

// How long one exchange may take, measured on the Clock from the moment the request is handed over.
struct ExchangeLimits {
    // Bound on the whole exchange, or on the sending phase when `afterSent` is set.
    Millis whole{30000};
    // Once the request body is fully sent, the complete answer must arrive within this.
    std::optional<Millis> afterSent;
    // The largest body read; beyond it the exchange is aborted with ApiError(BadAnswer).
    qint64 maxBody = kMaxJsonAnswerBytes;
};

// The failure of an answer whose body exceeds `limit` bytes.
ApiError answerTooLarge(qint64 limit);

// Waits for `reply` (taking ownership) to deliver a complete answer within `limits`.
// Raises ApiError(TimedOut) after aborting the reply when the bound passes, and ApiError(NoConnection)
// when no complete answer came (refused, reset, cut mid-answer, TLS failure); ApiError(BadAnswer)
// at once, the reply aborted, when the answer declares or brings a body over `limits.maxBody`.
// `label` ("GET /me") names the exchange in errors and logs.
QCoro::Task<HttpAnswer> awaitAnswer(Clock &clock, QNetworkReply *reply, ExchangeLimits limits, QString label);

} // namespace corvane
