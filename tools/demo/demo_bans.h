#pragma once

#include "core/json.h"

#include <QDate>
#include <QDateTime>

// The demo server's driving-ban answers: Europe's outlines, an 8-day ban map with every kind of
// ban the app shows, and bans along whatever route the app sends.
namespace corvane::demo {

// The borders answer: the European outlines made by make_europe_outlines.py.
Json banBorders();
// The ban map of the 8 days from `first`, relative to `now` where a ban is to start soon.
Json banMap(QDate first, const QDateTime &now);
// Bans along the rows [lat, lng, along, seconds] of a bans-along request: one that applies within
// 3 hours, one later on the route and one for certain goods only.
Json bansAlong(const Json &body, const QDateTime &now);

} // namespace corvane::demo
