#pragma once

#include "api/answer_decoding.h"
#include "api/api_error.h"
#include "core/json.h"

#include <QByteArray>

#include <optional>

namespace corvane::fuzz {

// A body as the server would send it with status 200, decoded as the client decodes it; none when
// the client would refuse it or find no content.
inline std::optional<Json> answerJson(const QByteArray &body)
{
    HttpAnswer answer;
    answer.status = 200;
    answer.body = body;
    try {
        return decodeAnswer(answer);
    } catch (const ApiError &) {
        return std::nullopt;
    }
}

} // namespace corvane::fuzz
