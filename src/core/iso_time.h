#pragma once

#include "core/clock.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace corvane::iso {

// "2025-03-12T08:30:00.000Z": the form of every time written to files and uploads.
QString writeUtc(const QDateTime &t);
QString writeUtc(TimePoint t);
// A local wall time without a zone designator: "2025-03-12T10:30:00.000".
QString writeLocal(const QDateTime &t);

// Lenient ISO 8601: a date alone, a time with or without seconds, any number of fraction digits
// ("." or ","), and no zone, "Z" or "±hh:mm" / "±hhmm" / "±hh". A text without a zone is a wall
// time in `naiveZone` (the machine's zone when not given). Nullopt for anything else.
std::optional<QDateTime> parse(const QString &text);
std::optional<QDateTime> parse(const QString &text, const QTimeZone &naiveZone);

} // namespace corvane::iso
