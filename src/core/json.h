#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace corvane {

// Project-wide JSON value: members keep the order they were written in.
using Json = nlohmann::ordered_json;

namespace json {

// A document or member that does not have the shape a strict reader requires.
class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The deepest nesting of arrays and objects a parsed value may have. No answer, frame or stored
// file comes near it; a deeper text counts as malformed, as copying, writing or comparing its
// value would recurse once per level.
inline constexpr int kMaxDepth = 256;

// Parsing. parse() returns nullopt for malformed text, or text nested deeper than kMaxDepth;
// parseOrThrow() raises JsonError.
std::optional<Json> parse(const QByteArray &bytes);
Json parseOrThrow(const QByteArray &bytes);

QByteArray dump(const Json &j);   // compact
QString toQString(const Json &j); // compact, as text
// A string as it is, anything else as compact JSON.
QString textOf(const Json &j);
// A text from outside (a server, a peer, a device, a file) for a log line: in quotes, with its
// quotes, backslashes and control characters escaped as in a JSON string, so that it can neither
// start a line of its own nor drive a terminal.
QString quoted(const QString &text);

std::string str(const QString &s);
QString qstr(const std::string &s);

// A number as JSON: whole values are written without a fraction (3, not 3.0).
Json number(double v);

// Lenient readers: a missing member, null, or a member of the wrong kind counts as absent.
// `j` may be any value; a non-object has no members.
const Json *member(const Json &j, std::string_view key);
std::optional<QString> optString(const Json &j, std::string_view key);
std::optional<bool> optBool(const Json &j, std::string_view key);
// Integers only (a number with a fraction counts as absent).
std::optional<std::int64_t> optInt(const Json &j, std::string_view key);
// Any number, as double.
std::optional<double> optNumber(const Json &j, std::string_view key);
// Any number, truncated toward zero to a whole number.
std::optional<std::int64_t> optNumberAsInt(const Json &j, std::string_view key);
const Json *optObject(const Json &j, std::string_view key);
const Json *optArray(const Json &j, std::string_view key);

QString stringOr(const Json &j, std::string_view key, const QString &fallback = {});
bool boolOr(const Json &j, std::string_view key, bool fallback);
std::int64_t intOr(const Json &j, std::string_view key, std::int64_t fallback);
double numberOr(const Json &j, std::string_view key, double fallback);

// Strict readers: raise JsonError naming the member when it is missing or of the wrong kind.
QString requireString(const Json &j, std::string_view key);
bool requireBool(const Json &j, std::string_view key);
std::int64_t requireInt(const Json &j, std::string_view key);
double requireNumber(const Json &j, std::string_view key);
const Json &requireObject(const Json &j, std::string_view key);
const Json &requireArray(const Json &j, std::string_view key);

} // namespace json
} // namespace corvane
