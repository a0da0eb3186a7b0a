#pragma once

#include "core/clock.h"

#include <QDateTime>
#include <QTimeZone>

// The place and the evening the long-stop tests start from.
namespace corvane::test::longstop {

constexpr double kLat = 42.5;
constexpr double kLng = 23.25;
constexpr double kDegreeM = 111'195.0;
// The latitude `metres` north of the place.
inline double north(double metres) { return kLat + metres / kDegreeM; }

// A zone two hours ahead of UTC, and 2026-03-05 20:00 there.
inline const QTimeZone kZone(2 * 3600);
inline TimePoint evening() { return fromDateTime(QDateTime(QDate(2026, 3, 5), QTime(20, 0), kZone)); }

} // namespace corvane::test::longstop
