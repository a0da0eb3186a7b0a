#pragma once

#include "core/json.h"

#include <QString>

namespace corvane::parking {

// The text form of any JSON value: a string as it is, null as "null", anything else as compact JSON.
inline QString textOf(const Json &v)
{
    if (v.is_string())
        return json::qstr(v.get_ref<const std::string &>());
    return json::toQString(v);
}

} // namespace corvane::parking
