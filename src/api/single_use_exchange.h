#pragma once

#include "api/http_exchange.h"
#include "core/clock.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace corvane {

using RawHeaders = QList<QPair<QByteArray, QByteArray>>;

// One HTTP/1.1 exchange on a connection of its own that is closed afterwards and never reused, and
// a request that is sent at most once: when the connection ends before a complete answer, the call
// fails and nothing is resent. For calls the server must not see twice (the token calls, whose
// refresh tokens rotate). https is checked like every other call; plain http only where the caller
// allows it.
// Raises ApiError(TimedOut) when `timeout` passes on the Clock and ApiError(NoConnection) when no
// complete answer came. `label` ("POST /auth/refresh") names the exchange in errors and logs.
QCoro::Task<HttpAnswer> exchangeOnce(Clock &clock, QByteArray method, QUrl url, RawHeaders headers, QByteArray body,
                                     Millis timeout, QString label);

// Reads an HTTP/1.1 answer from the bytes received so far; nullopt while it is incomplete.
// `closed`: the peer has closed, so an answer without a length ends here. Raises
// ApiError(NoConnection) for bytes that are not an HTTP answer.
std::optional<HttpAnswer> readHttpAnswer(const QByteArray &received, bool closed);

} // namespace corvane
