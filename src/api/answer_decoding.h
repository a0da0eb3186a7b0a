#pragma once

#include "api/http_exchange.h"
#include "core/json.h"

#include <QCoroTask>

#include <optional>

namespace corvane {

// Decodes a server answer: status 400 or more raises ApiException (its body kept when it is a JSON
// object), 204, an empty body or JSON null give std::nullopt, otherwise the JSON value; a body that
// is not JSON raises ApiError(BadAnswer).
std::optional<Json> decodeAnswer(const HttpAnswer &answer);

// Decodes the answer of a token call: always a JSON object (an empty body counts as {}); status 400
// or more raises ApiException, a body that is not a JSON object ApiError(BadAnswer).
Json decodeTokenAnswer(const HttpAnswer &answer);

// The same, with a large body parsed on a worker thread while the event loop goes on.
QCoro::Task<std::optional<Json>> decodeAnswerAside(HttpAnswer answer);
QCoro::Task<Json> decodeTokenAnswerAside(HttpAnswer answer);

} // namespace corvane
