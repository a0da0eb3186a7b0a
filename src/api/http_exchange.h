#pragma once

#include "net/http.h"

namespace corvane {

class ApiError;

using net::HttpAnswer;
using net::RawHeaders;

// The most a JSON answer may hold. A server that declares or sends more gets its connection closed
// and the call fails as an unreadable answer, so no answer can exhaust the app's memory.
inline constexpr qint64 kMaxJsonAnswerBytes = 8 * 1024 * 1024;

// The failure of an answer whose body exceeds `limit` bytes.
ApiError answerTooLarge(qint64 limit);

// A server call's failure for the transport's: an answer over its bound or one that is not HTTP is
// unreadable, a lost or dropped exchange no connection.
ApiError apiErrorOf(const net::HttpError &e);

} // namespace corvane
