/*
 * Reads single members out of JSON records, separating an absent member from one of the wrong
 * kind. The readers look the member up through json::member and treat a null pointer as absent;
 * those that demand a kind report a mismatch through malformed(), while the two yes-or-no tests
 * just answer false.
 */
#include "nav/ban_json.h"

namespace corvane::nav::banjson {

using json::JsonError;

// For a record "ban" and key "code" the message reads: ban: "code" is not a text. Since it does
// not return, callers use the member right after the check.
[[noreturn]] void malformed(const char *record, std::string_view key, const char *what)
{
    throw JsonError(std::string(record) + ": \"" + std::string(key) + "\" " + what);
}

// A text member: empty when missing or null.
QString text(const Json &j, std::string_view key, const char *record)
{
    const Json *m = json::member(j, key);
    if (!m)
        return {};
    if (!m->is_string())
        malformed(record, key, "is not a text");
    return json::qstr(m->get_ref<const std::string &>());
}

// Tests for absence first, so that an empty text in the answer stays distinct from no text.
std::optional<QString> optText(const Json &j, std::string_view key, const char *record)
{
    if (!json::member(j, key))
        return std::nullopt;
    return text(j, key, record);
}

// A list of texts: empty when missing or null; numbers and other values are turned into text.
QStringList texts(const Json &j, std::string_view key, const char *record)
{
    QStringList out;
    const Json *m = json::member(j, key);
    if (!m)
        return out;
    if (!m->is_array())
        malformed(record, key, "is not a list");
    for (const Json &e : *m)
        out.append(e.is_string() ? json::qstr(e.get_ref<const std::string &>()) : json::toQString(e));
    return out;
}

bool isText(const Json &j, std::string_view key, const char *value)
{
    const Json *m = json::member(j, key);
    return m && m->is_string() && m->get_ref<const std::string &>() == value;
}

bool isTrue(const Json &j, std::string_view key)
{
    const Json *m = json::member(j, key);
    return m && m->is_boolean() && m->get<bool>();
}

const Json *list(const Json &j, std::string_view key, const char *record)
{
    const Json *m = json::member(j, key);
    if (m && !m->is_array())
        malformed(record, key, "is not a list");
    return m;
}

} // namespace corvane::nav::banjson
