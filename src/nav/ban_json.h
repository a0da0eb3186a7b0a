#pragma once

#include "core/json.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

// Strict readers of the driving-ban answers: a member of the wrong kind raises json::JsonError
// naming the record and the member; a missing or null member counts as absent.
namespace corvane::nav::banjson {

[[noreturn]] void malformed(const char *record, std::string_view key, const char *what);
// A text member: empty when missing or null.
QString text(const Json &j, std::string_view key, const char *record);
std::optional<QString> optText(const Json &j, std::string_view key, const char *record);
// A list of texts: empty when missing or null; numbers and other values are turned into text.
QStringList texts(const Json &j, std::string_view key, const char *record);
// A list member, or null when missing or null.
const Json *list(const Json &j, std::string_view key, const char *record);
// The member is exactly that text.
bool isText(const Json &j, std::string_view key, const char *value);
// The member is JSON true.
bool isTrue(const Json &j, std::string_view key);

} // namespace corvane::nav::banjson
