#pragma once

#include "core/clock.h"
#include "core/json.h"
#include "map/geo.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace corvane::nav {

// The outline of one country as the ban maps draw it: polygons of rings (the first ring the
// outline, the others holes), with the point where its code is written and an even-odd hit test.
// Built only by parse(); the label is worked out on first use and kept.
class BanCountryShape {
public:
    using Ring = map::Path;
    using Polygon = std::vector<Ring>;

    QString code;
    std::vector<Polygon> polys;

    // The shapes of {"countries": [{"code", "polys"}]} in their order. A missing or null
    // "countries" gives none; a member of the wrong kind raises json::JsonError. A ring is a flat
    // list [lat1, lng1, lat2, lng2, ...]; a trailing odd number is ignored.
    static std::vector<BanCountryShape> parse(const Json &json);

    // The centre of the bounding box of the largest outline (by the box's size in degrees; the
    // earlier polygon on a tie). None for a shape without polygons or whose first polygon has no ring.
    std::optional<map::LatLng> label() const;
    // Inside any polygon, each polygon's rings taken by the even-odd rule (holes are out).
    bool contains(map::LatLng point) const;

private:
    mutable std::optional<std::optional<map::LatLng>> m_label;
};

// The country-outline file "ban-borders.json" directly in the application-support folder: the JSON
// text of the last borders answer, written whole and atomically. Its age is its modification time
// against the clock; it is fetched again once 30 days old. Event-loop thread only.
class BanBordersFile {
public:
    static constexpr std::chrono::seconds kMaxAge{30 * 24 * 3600};
    // Gives the borders answer, an object; raises on any failure.
    using Fetch = std::function<QCoro::Task<Json>()>;

    explicit BanBordersFile(QString path = defaultPath(), const Clock &clock = Clock::instance());
    static QString defaultPath();
    const QString &path() const { return m_path; }

    // The file exists and was modified less than 30 days ago; raises when its time cannot be read.
    bool young() const;
    bool exists() const;
    // The shapes in the file; raises when it cannot be read, is no JSON object or fails to parse.
    std::vector<BanCountryShape> read() const;
    // Replaces the file with the JSON text of `answer` in one step; false when that failed (logged
    // with the reason, the old file then as it was).
    bool write(const Json &answer) const;

    // The ban map's order: a young file is read and nothing is fetched; otherwise the answer of
    // `fetch` is written over the file and parsed. A young file that cannot be used is fetched
    // again but left as it is. Errors of `fetch` pass on.
    QCoro::Task<std::vector<BanCountryShape>> load(Fetch fetch) const;

    // Gives the borders answer or none; may raise. An empty function counts as no answer.
    using FetchMaybe = std::function<QCoro::Task<std::optional<Json>>()>;
    // The travel map's order: a young file is read and nothing is fetched; otherwise an answer that
    // is an object is written over the file and parsed, and anything else (none, not an object, an
    // error) gives the file's shapes, or none. A file that cannot be used is never written over.
    QCoro::Task<std::vector<BanCountryShape>> loadOrKeep(FetchMaybe fetch) const;

private:
    QString m_path;
    const Clock &m_clock;
};

} // namespace corvane::nav
