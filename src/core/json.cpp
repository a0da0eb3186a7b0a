/*
 * Wraps the JSON library for Qt text and reads members in layers. member() finds a member that is
 * present and not null, the opt functions check its kind, the Or functions put a fallback in place
 * of an absent result, and the require functions throw through fail() instead. Pointers and
 * references handed out by these readers point into the caller's value, so they must not outlive
 * it or be kept across changes to it.
 */
#include "core/json.h"

#include <cmath>
#include <limits>

namespace corvane::json {

namespace {

// Whether the text opens more than kMaxDepth arrays or objects one inside the other. Brackets in
// texts do not count. The text need not be well-formed: the parser judges that.
bool nestedTooDeep(const QByteArray &bytes)
{
    int depth = 0;
    bool inText = false;
    const char *p = bytes.constData();
    const char *const end = p + bytes.size();
    for (; p < end; ++p) {
        const char c = *p;
        if (inText) {
            // Steps over the escaped character, so an escaped quote does not end the text.
            if (c == '\\')
                ++p;
            else if (c == '"')
                inText = false;
        } else if (c == '"') {
            inText = true;
        } else if (c == '[' || c == '{') {
            // Level 256 still passes; opening level 257 ends the scan.
            if (++depth > kMaxDepth)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace

std::optional<Json> parse(const QByteArray &bytes)
{
    // Checked on the raw bytes, before any nested value is built.
    if (nestedTooDeep(bytes))
        return std::nullopt;
    // With exceptions off, a syntax error comes back as a discarded value.
    Json j = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded())
        return std::nullopt;
    return j;
}

Json parseOrThrow(const QByteArray &bytes)
{
    auto j = parse(bytes);
    if (!j)
        throw JsonError("malformed JSON");
    return std::move(*j);
}

QByteArray dump(const Json &j)
{
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default one would
    // throw.
    const std::string s = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

QString textOf(const Json &j)
{
    return j.is_string() ? qstr(j.get_ref<const std::string &>()) : toQString(j);
}

QString toQString(const Json &j) { return QString::fromUtf8(dump(j)); }

QString quoted(const QString &text) { return toQString(Json(str(text))); }

std::string str(const QString &s) { return s.toStdString(); }

QString qstr(const std::string &s) { return QString::fromStdString(s); }

Json number(double v)
{
    // Below 9.0e15 a double holds whole numbers exactly and the cast fits. So 3.0 becomes 3, while
    // 2.5 stays a double. NaN and infinity stay doubles too, and the library writes those as null.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.0e15)
        return Json(static_cast<std::int64_t>(v));
    return Json(v);
}

const Json *member(const Json &j, std::string_view key)
{
    if (!j.is_object())
        return nullptr;
    auto it = j.find(key);
    if (it == j.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<QString> optString(const Json &j, std::string_view key)
{
    const Json *m = member(j, key);
    if (!m || !m->is_string())
        return std::nullopt;
    return qstr(m->get_ref<const std::string &>());
}

std::optional<bool> optBool(const Json &j, std::string_view key)
{
    const Json *m = member(j, key);
    if (!m || !m->is_boolean())
        return std::nullopt;
    return m->get<bool>();
}

std::optional<std::int64_t> optInt(const Json &j, std::string_view key)
{
    const Json *m = member(j, key);
    if (!m || !m->is_number_integer())
        return std::nullopt;
    // The parser stores non-negative integers as unsigned. One above the signed maximum, such as
    // 9223372036854775808, counts as absent instead of wrapping to a negative number.
    if (m->is_number_unsigned()) {
        const auto u = m->get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return std::int64_t(u);
    }
    return m->get<std::int64_t>();
}

std::optional<double> optNumber(const Json &j, std::string_view key)
{
    const Json *m = member(j, key);
    if (!m || !m->is_number())
        return std::nullopt;
    return m->get<double>();
}

std::optional<std::int64_t> optNumberAsInt(const Json &j, std::string_view key)
{
    // The integer route comes first because a double loses low digits of large values:
    // 9007199254740993 would turn into 9007199254740992.
    if (auto i = optInt(j, key))
        return i;
    auto d = optNumber(j, key);
    // The limit lies just under 2^63, about 9.22e18, so the cast cannot overflow; -2.7 gives -2.
    if (!d || !std::isfinite(*d) || std::fabs(*d) >= 9.2e18)
        return std::nullopt;
    return std::int64_t(std::trunc(*d));
}

const Json *optObject(const Json &j, std::string_view key)
{
    const Json *m = member(j, key);
    return m && m->is_object() ? m : nullptr;
}

const Json *optArray(const Json &j, std::string_view key)
{
    const Json *m = member(j, key);
    return m && m->is_array() ? m : nullptr;
}

QString stringOr(const Json &j, std::string_view key, const QString &fallback)
{
    // The fallback also covers a member of the wrong kind, here and in the three readers below.
    return optString(j, key).value_or(fallback);
}

bool boolOr(const Json &j, std::string_view key, bool fallback) { return optBool(j, key).value_or(fallback); }

std::int64_t intOr(const Json &j, std::string_view key, std::int64_t fallback)
{
    return optInt(j, key).value_or(fallback);
}

double numberOr(const Json &j, std::string_view key, double fallback)
{
    return optNumber(j, key).value_or(fallback);
}

namespace {
// Being noreturn lets the require functions end without a return. A missing member and one of the
// wrong kind give the same message.
[[noreturn]] void fail(std::string_view key, const char *kind)
{
    throw JsonError("member \"" + std::string(key) + "\" must be " + kind);
}
} // namespace

QString requireString(const Json &j, std::string_view key)
{
    if (auto v = optString(j, key))
        return *v;
    fail(key, "a string");
}

bool requireBool(const Json &j, std::string_view key)
{
    if (auto v = optBool(j, key))
        return *v;
    fail(key, "a truth value");
}

// A value written as 3.0 is stored as a floating-point number, so it is refused.
std::int64_t requireInt(const Json &j, std::string_view key)
{
    if (auto v = optInt(j, key))
        return *v;
    fail(key, "a whole number");
}

double requireNumber(const Json &j, std::string_view key)
{
    if (auto v = optNumber(j, key))
        return *v;
    fail(key, "a number");
}

const Json &requireObject(const Json &j, std::string_view key)
{
    if (auto v = optObject(j, key))
        return *v;
    fail(key, "an object");
}

const Json &requireArray(const Json &j, std::string_view key)
{
    if (auto v = optArray(j, key))
        return *v;
    fail(key, "a list");
}

} // namespace corvane::json
