#pragma once

#include <QPointF>
#include <QRectF>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

namespace corvane::map {

// A geographic position in degrees (WGS 84).
struct LatLng {
    double lat = 0;
    double lng = 0;
    friend bool operator==(const LatLng &, const LatLng &) = default;
};

using Path = std::vector<LatLng>;

// A polyline that several lines are drawn along, with a box around each run of its steps, so that
// the part of a long route within a window is found without reading all of its points.
class SharedPath {
public:
    static constexpr std::size_t kRun = 64; // steps a box

    explicit SharedPath(Path points);
    const Path &points() const { return m_points; }
    // Run r: the steps from point r·kRun to point min((r + 1)·kRun, size − 1).
    struct Box {
        double south, north, west, east;
    };
    const std::vector<Box> &boxes() const { return m_boxes; }
    // Whether a step crosses the antimeridian; the boxes are then left empty.
    bool crossesAntimeridian() const { return m_crosses; }

private:
    Path m_points;
    std::vector<Box> m_boxes;
    bool m_crosses = false;
};

// The points of a drawn line: a stretch of a polyline that several lines share (a route, and the
// parts of it driven and ahead), with a point of the line's own before and after it (where the
// route is split). Copies share the polyline, and two stretches of one polyline compare by their
// ends, so a long route split anew at each fix is neither copied nor read through.
class LinePoints {
public:
    LinePoints() = default;
    // A polyline of its own, whole.
    explicit LinePoints(Path path);
    // The points [first, last) of `shared` (clamped to it), `head` before them, `tail` after.
    LinePoints(std::shared_ptr<const SharedPath> shared, std::size_t first, std::size_t last,
               std::optional<LatLng> head = std::nullopt, std::optional<LatLng> tail = std::nullopt);

    std::size_t size() const { return (m_head ? 1 : 0) + (m_last - m_first) + (m_tail ? 1 : 0); }
    bool empty() const { return size() == 0; }
    LatLng operator[](std::size_t i) const;
    LatLng front() const { return (*this)[0]; }
    LatLng back() const { return (*this)[size() - 1]; }
    Path toPath() const;
    // Calls f(point) for every point in order.
    template <typename F>
    void forEach(F &&f) const
    {
        if (m_head)
            f(*m_head);
        for (std::size_t i = m_first; i < m_last; ++i)
            f(m_shared->points()[i]);
        if (m_tail)
            f(*m_tail);
    }

    friend bool operator==(const LinePoints &a, const LinePoints &b);

    // The shared polyline and the stretch of it, between the line's own ends.
    const SharedPath *shared() const { return m_shared.get(); }
    std::size_t first() const { return m_first; }
    std::size_t last() const { return m_last; }
    const std::optional<LatLng> &head() const { return m_head; }
    const std::optional<LatLng> &tail() const { return m_tail; }

private:
    std::shared_ptr<const SharedPath> m_shared;
    std::size_t m_first = 0, m_last = 0;
    std::optional<LatLng> m_head, m_tail;
};

// A box of latitudes and longitudes. When `west` > `east` the box crosses the antimeridian.
struct LatLngBounds {
    double south = 0;
    double west = 0;
    double north = 0;
    double east = 0;

    bool crossesAntimeridian() const { return west > east; }
    // The smallest box around the points (never across the antimeridian); nullopt-like empty
    // input gives a zero box at 0/0.
    static LatLngBounds around(const Path &points);
};

// Longitude brought into [-180, 180).
double wrapLng(double lng);

// Web Mercator (EPSG:3857) in "unit" coordinates: x in [0, 1) from 180 W eastwards, y in [0, 1]
// from the northern latitude limit southwards. Multiply by worldSize(zoom) for pixels.
namespace mercator {

constexpr double kMaxLat = 85.051128779806592;
constexpr double kTileSize = 256;

double clampLat(double lat);
// The unit point of a position; the longitude is not wrapped, so 190 E gives x > 1.
QPointF project(LatLng p);
// The position of a unit point: latitude clamped to the limit, longitude wrapped.
LatLng unproject(QPointF unit);
// Pixels across the whole world at `zoom` (256 at zoom 0).
double worldSize(double zoom);
// The unit points of a path whose steps go the short way across the antimeridian (x may leave
// 0..1). The first point is moved by whole worlds to lie nearest `nearX` when one is given.
std::vector<QPointF> projectPath(const Path &path, std::optional<double> nearX = std::nullopt);
// The runs of projectPath(path) whose steps reach into `window` (unit coordinates), each with the
// points on both sides of the window. Only the points of the runs are projected; the others are
// passed over by their latitudes and longitudes, so a long route costs little where it is not seen.
std::vector<std::vector<QPointF>> projectRunsIn(const LinePoints &path, const QRectF &window);

} // namespace mercator
} // namespace corvane::map
