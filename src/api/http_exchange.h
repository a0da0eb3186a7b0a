#pragma once

#include "core/clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

class QNetworkReply;

namespace corvane {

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
};

// Waits for `reply` (taking ownership) to deliver a complete answer within `limits`.
// Raises ApiError(TimedOut) after aborting the reply when the bound passes, and ApiError(NoConnection)
// when no complete answer came (refused, reset, cut mid-answer, TLS failure).
// `label` ("GET /me") names the exchange in errors and logs.
QCoro::Task<HttpAnswer> awaitAnswer(Clock &clock, QNetworkReply *reply, ExchangeLimits limits, QString label);

} // namespace corvane
