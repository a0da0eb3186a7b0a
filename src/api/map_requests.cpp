/*
 * Builds the URL paths and JSON bodies of the map, route and upload requests as plain values. The
 * functions share no state and need no order of calls. Coordinates in paths go through one of two
 * formatters, sixDecimals for lanes and shortestDecimal for geocoding, while the bodies for
 * points, stops and bans all grow from pointsBody. An absent vehicle or trailer id leaves its key
 * out rather than sending null.
 */
#include "api/map_requests.h"

#include "core/url_text.h"

#include <QStringList>

#include <charconv>
#include <cmath>

namespace corvane::maprequest {

QString shortestDecimal(double v)
{
    // Returned early so that an infinity or NaN never gets ".0" appended below.
    if (!std::isfinite(v))
        return QString::number(v);
    // Fixed notation can outgrow 64 characters: 1e300 needs 301 digits. to_chars then reports an
    // error, and the fallback gives 17 significant digits, possibly with an exponent.
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    if (ec != std::errc())
        return QString::number(v, 'g', 17);
    QString s = QString::fromLatin1(buf, int(end - buf));
    if (!s.contains(QLatin1Char('.')))
        s += QStringLiteral(".0");
    return s;
}

QString sixDecimals(double v) { return QString::number(v, 'f', 6); }

QString formComponent(const QString &text) { return corvane::formComponent(text); }

int laneBearing(double bearing)
{
    if (!std::isfinite(bearing))
        return 0;
    // fmod comes first so that a huge bearing cannot overflow llround.
    const long long whole = std::llround(std::fmod(bearing, 360.0));
    // Rounding can still reach 360 (359.6 becomes 360, then 0), and % keeps the sign, so -90 needs
    // the added 360 to become 270.
    return int(((whole % 360) + 360) % 360);
}

QString lanesPath(double bearing, double lat, double lng)
{
    return QStringLiteral("/maps/lanes?lat=%1&lng=%2&bearing=%3")
        .arg(sixDecimals(lat), sixDecimals(lng), QString::number(laneBearing(bearing)));
}

QString geocodePath(const QString &query, std::optional<double> lat, std::optional<double> lng)
{
    // The encoded query is joined with + because arg() would take an escape such as "%2C" for its
    // marker %2.
    QString q = QStringLiteral("q=") + formComponent(query);
    // lat alone decides whether a position is sent; a lng without it is left out.
    if (lat)
        q += QStringLiteral("&lat=%1&lng=%2").arg(shortestDecimal(*lat), shortestDecimal(lng.value_or(0)));
    return QStringLiteral("/maps/geocode?") + q;
}

QString reversePath(double lat, double lng)
{
    return QStringLiteral("/maps/reverse?lat=%1&lng=%2").arg(shortestDecimal(lat), shortestDecimal(lng));
}

QString occupancyPath(const std::vector<std::int64_t> &ids)
{
    // Ids keep their order and duplicates: 3 and 7 give "ids=3,7", and an empty list leaves "ids="
    // with nothing after it.
    QStringList parts;
    for (auto id : ids)
        parts << QString::number(id);
    return QStringLiteral("/maps/parkings/occupancy?ids=") + parts.join(QLatin1Char(','));
}

namespace {
Json point(GeoPoint p) { return Json{{"lat", json::number(p.lat)}, {"lng", json::number(p.lng)}}; }
} // namespace

Json routeBody(GeoPoint from, GeoPoint to, std::optional<double> heading, const QString &purpose,
               const RouteOptions &options, std::optional<std::int64_t> vehicleId,
               std::optional<std::int64_t> trailerId)
{
    // The order is the route's order: start, vias as given, destination.
    Json points = Json::array();
    points.push_back(point(from));
    for (const auto &via : options.vias)
        points.push_back(point(via));
    points.push_back(point(to));

    Json body = Json::object();
    body["points"] = std::move(points);
    if (vehicleId)
        body["vehicle_id"] = *vehicleId;
    if (trailerId)
        body["trailer_id"] = *trailerId;
    body["navigation"] = true;
    if (options.alternatives >= 1)
        body["alternatives"] = options.alternatives;
    if (heading)
        body["heading"] = json::number(*heading);
    if (options.endHeading)
        body["end_heading"] = json::number(*options.endHeading);
    body["purpose"] = json::str(purpose);
    return body;
}

Json pointsBody(const Json &points)
{
    Json body = Json::object();
    body["points"] = points;
    return body;
}

Json stopsAlongBody(const Json &points, bool light)
{
    Json body = pointsBody(points);
    body["vehicle"] = light ? "car" : "truck";
    return body;
}

QString banMapPath(QDate first, std::optional<std::int64_t> vehicleId, std::optional<std::int64_t> trailerId)
{
    // Month and day are zero-padded to two digits.
    QString path = QStringLiteral("/maps/bans/map?date=%1-%2-%3&days=8")
                       .arg(first.year())
                       .arg(first.month(), 2, 10, QLatin1Char('0'))
                       .arg(first.day(), 2, 10, QLatin1Char('0'));
    if (vehicleId)
        path += QStringLiteral("&vehicle_id=") + QString::number(*vehicleId);
    if (trailerId)
        path += QStringLiteral("&trailer_id=") + QString::number(*trailerId);
    return path;
}

Json bansAlongBody(const Json &points, std::optional<std::int64_t> vehicleId, std::optional<std::int64_t> trailerId)
{
    // Input that is not an array yields an empty "points" list.
    Json rows = Json::array();
    if (points.is_array()) {
        for (const Json &p : points) {
            Json row = Json::array();
            // Integers become doubles, so 48 is written as 48.0; other values pass unchanged. A
            // point that is not an array becomes an empty row, which keeps later rows at their
            // index.
            if (p.is_array())
                for (const Json &v : p)
                    row.push_back(v.is_number() ? Json(v.get<double>()) : v);
            rows.push_back(std::move(row));
        }
    }
    Json body = pointsBody(rows);
    if (vehicleId)
        body["vehicle_id"] = *vehicleId;
    if (trailerId)
        body["trailer_id"] = *trailerId;
    return body;
}

TachoUpload splitTachoRows(const Json &rows)
{
    TachoUpload up;
    if (!rows.is_array())
        return up;
    for (const Json &row : rows) {
        // The "event" member decides: without it the row goes whole to the snapshots, with it a
        // new object is built from selected members, "event" renamed to "kind". Each list keeps
        // the input order.
        const Json *event = json::member(row, "event");
        if (!event) {
            up.snapshots.push_back(row);
            continue;
        }
        Json e = Json::object();
        // Checked first because operator[] on a const object must not be given a missing key; "at"
        // is then sent as null.
        e["at"] = row.is_object() && row.contains("at") ? row["at"] : Json();
        e["kind"] = *event;
        if (const Json *reason = json::member(row, "reason"))
            e["reason"] = *reason;
        if (const Json *tacho = json::member(row, "tachograph"))
            e["tachograph"] = *tacho;
        up.events.push_back(std::move(e));
    }
    return up;
}

Json uploadBody(std::optional<std::int64_t> vehicleId, const char *key, Json items)
{
    Json body = Json::object();
    if (vehicleId)
        body["vehicle_id"] = *vehicleId;
    // Written last, so a key of "vehicle_id" would replace the id.
    body[key] = std::move(items);
    return body;
}

} // namespace corvane::maprequest
