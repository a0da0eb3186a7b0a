#pragma once

#include "core/json.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// Paths, query texts and bodies of the map, route and upload calls, apart from the transport.
namespace corvane {

// A point in degrees.
struct GeoPoint {
    double lat = 0;
    double lng = 0;
    friend bool operator==(const GeoPoint &, const GeoPoint &) = default;
};

struct RouteOptions {
    int alternatives = 0; // sent only when 1 or more
    std::optional<double> endHeading;
    std::vector<GeoPoint> vias;
};

namespace maprequest {

// The shortest decimal that reads back as the same number; whole numbers keep one decimal ("42.0").
QString shortestDecimal(double v);
// Exactly six decimals ("42.100000").
QString sixDecimals(double v);
// A form-encoded query component: a blank becomes "+", all but A-Z a-z 0-9 - . _ ~ percent-encoded.
QString formComponent(const QString &text);
// Rounded to whole degrees (halves away from zero) and brought into 0..359.
int laneBearing(double bearing);

QString lanesPath(double bearing, double lat, double lng);
QString geocodePath(const QString &query, std::optional<double> lat, std::optional<double> lng);
QString reversePath(double lat, double lng);
QString occupancyPath(const std::vector<std::int64_t> &ids);

Json routeBody(GeoPoint from, GeoPoint to, std::optional<double> heading, const QString &purpose,
               const RouteOptions &options, std::optional<std::int64_t> vehicleId,
               std::optional<std::int64_t> trailerId);
Json pointsBody(const Json &points);
Json stopsAlongBody(const Json &points, bool light);
// The ban map of the 8 days from `first`: "/maps/bans/map?date=2025-03-07&days=8&vehicle_id=5&trailer_id=9".
QString banMapPath(QDate first, std::optional<std::int64_t> vehicleId, std::optional<std::int64_t> trailerId);
// {"points": rows of four reals, "vehicle_id"?, "trailer_id"?}.
Json bansAlongBody(const Json &points, std::optional<std::int64_t> vehicleId, std::optional<std::int64_t> trailerId);

// One batch of tachograph history rows, split into what "/tacho/snapshots" and "/tacho/link-events" take.
struct TachoUpload {
    Json snapshots = Json::array();
    Json events = Json::array();
};
TachoUpload splitTachoRows(const Json &rows);

// {"vehicle_id"?, key: items}: the body of the background uploads.
Json uploadBody(std::optional<std::int64_t> vehicleId, const char *key, Json items);

} // namespace maprequest
} // namespace corvane
