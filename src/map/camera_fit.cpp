#include "map/camera_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace corvane::map {

namespace {

// A half-plane a0*v0 + a1*v1 + a2*v2 <= c over three unknowns.
struct Row {
    double a[3];
    double c;
};

bool feasible(const std::vector<Row> &rows, const double v[3])
{
    for (const Row &r : rows) {
        const double lhs = r.a[0] * v[0] + r.a[1] * v[1] + r.a[2] * v[2];
        if (lhs > r.c + 1e-7 * (std::abs(r.c) + 1))
            return false;
    }
    return true;
}

// The largest v0 within the rows (a small linear programme: the best lies on a corner where three
// rows meet, so every corner is tried). Nullopt when no corner is feasible.
std::optional<std::array<double, 3>> maximiseFirst(const std::vector<Row> &rows)
{
    std::optional<std::array<double, 3>> best;
    const size_t n = rows.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            for (size_t k = j + 1; k < n; ++k) {
                const Row &p = rows[i], &q = rows[j], &r = rows[k];
                const auto det = [](const double m[3][3]) {
                    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
                        - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
                        + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
                };
                const double m[3][3] = {{p.a[0], p.a[1], p.a[2]}, {q.a[0], q.a[1], q.a[2]}, {r.a[0], r.a[1], r.a[2]}};
                const double d = det(m);
                if (std::abs(d) < 1e-12)
                    continue;
                double v[3];
                for (int col = 0; col < 3; ++col) {
                    double mc[3][3];
                    for (int row = 0; row < 3; ++row)
                        for (int c = 0; c < 3; ++c)
                            mc[row][c] = c == col ? (row == 0 ? p.c : row == 1 ? q.c : r.c) : m[row][c];
                    v[col] = det(mc) / d;
                }
                if (feasible(rows, v) && (!best || v[0] > (*best)[0]))
                    best = std::array<double, 3>{v[0], v[1], v[2]};
            }
    return best;
}

// The fit of a tilted camera. The padded screen area seen on the ground is a convex quad fixed
// relative to the camera centre (in turned world pixels at any zoom), and the box at zoom z is its
// zoom-0 outline scaled by 2^z and moved: the largest scale that fits is a small linear programme.
// Nullopt when the padded area reaches the horizon.
std::optional<Camera> fitTilted(const QPointF (&box)[4], QSizeF viewSize, const FitOptions &options,
                                const Camera &base)
{
    const ViewProjection vp(base, viewSize);
    const Padding &pad = options.padding;
    const QPointF screen[4] = {{pad.left, pad.top},
                               {viewSize.width() - pad.right, pad.top},
                               {viewSize.width() - pad.right, viewSize.height() - pad.bottom},
                               {pad.left, viewSize.height() - pad.bottom}};
    QPointF quad[4];
    for (int i = 0; i < 4; ++i) {
        const auto p = vp.screenToPlane(screen[i]);
        if (!p)
            return std::nullopt;
        quad[i] = *p;
    }
    const QPointF middle = (quad[0] + quad[1] + quad[2] + quad[3]) / 4;
    // Outward normals n and offsets c of the quad's edges: inside is n.p <= c.
    struct Edge {
        QPointF n;
        double c;
    };
    std::vector<Edge> edges;
    for (int i = 0; i < 4; ++i) {
        const QPointF e = quad[(i + 1) % 4] - quad[i];
        QPointF n(e.y(), -e.x());
        const double len = std::hypot(n.x(), n.y());
        if (len < 1e-9)
            continue;
        n /= len;
        if (QPointF::dotProduct(n, middle - quad[i]) > 0)
            n = -n;
        edges.push_back({n, QPointF::dotProduct(n, quad[i])});
    }
    if (edges.size() < 3)
        return std::nullopt;

    // The scale s = 2^zoom and the shift t: every corner b as s*b + t inside every edge.
    std::vector<Row> rows;
    for (const QPointF &b : box)
        for (const Edge &e : edges)
            rows.push_back({{QPointF::dotProduct(e.n, b), e.n.x(), e.n.y()}, e.c});
    double zoom = options.maxZoom;
    const bool point = box[0] == box[1] && box[1] == box[2] && box[2] == box[3];
    if (!point) {
        if (const auto best = maximiseFirst(rows); best && (*best)[0] > 0)
            zoom = std::log2((*best)[0]);
    }
    zoom = std::clamp(zoom, options.minZoom, std::max(options.minZoom, options.maxZoom));
    const double s = std::exp2(zoom);

    // The shift at that scale: the middle of the shifts that fit (the corners of the 2-D region
    // left by the rows, averaged); when none fits (zoom held up by its minimum), the one that
    // leaves the largest margin, however negative.
    std::vector<QPointF> corners;
    for (size_t i = 0; i < rows.size(); ++i)
        for (size_t j = i + 1; j < rows.size(); ++j) {
            const Row &p = rows[i], &q = rows[j];
            const double d = p.a[1] * q.a[2] - p.a[2] * q.a[1];
            if (std::abs(d) < 1e-12)
                continue;
            const double cp = p.c - s * p.a[0], cq = q.c - s * q.a[0];
            const double v[3] = {s, (cp * q.a[2] - p.a[2] * cq) / d, (p.a[1] * cq - cp * q.a[1]) / d};
            if (!feasible(rows, v))
                continue;
            const QPointF t(v[1], v[2]);
            const bool seen = std::any_of(corners.begin(), corners.end(), [&](const QPointF &o) {
                return std::hypot(o.x() - t.x(), o.y() - t.y()) < 1e-6;
            });
            if (!seen)
                corners.push_back(t);
        }
    QPointF shift;
    if (!corners.empty()) {
        for (const QPointF &c : corners)
            shift += c;
        shift /= double(corners.size());
    } else {
        std::vector<Row> margin;
        for (const QPointF &b : box)
            for (const Edge &e : edges)
                margin.push_back({{1, e.n.x(), e.n.y()}, e.c - s * QPointF::dotProduct(e.n, b)});
        // Bounded below so the programme has corners.
        margin.push_back({{-1, 0, 0}, 1e12});
        const auto best = maximiseFirst(margin);
        if (!best)
            return std::nullopt;
        shift = QPointF((*best)[1], (*best)[2]);
    }
    // The centre is the plane origin: its zoom-0 turned position is -t / s.
    Camera flat = base;
    flat.tilt = 0;
    flat.zoom = 0;
    const ViewProjection zero(flat, viewSize);
    Camera out = base;
    out.zoom = zoom;
    out.center = zero.unproject(zero.planeToWorldOffset(-shift / s));
    return out;
}

} // namespace

Camera fitBounds(const LatLngBounds &bounds, QSizeF viewSize, const FitOptions &options, const Camera &base)
{
    Camera flat = base;
    flat.tilt = 0;
    flat.zoom = 0;
    const double east = bounds.crossesAntimeridian() ? bounds.east + 360 : bounds.east;
    const ViewProjection zero(flat, viewSize);
    const LatLng corners[4] = {{bounds.north, bounds.west}, {bounds.north, east},
                               {bounds.south, east}, {bounds.south, bounds.west}};
    // The box as the turned map shows it, at zoom 0.
    double minX = std::numeric_limits<double>::max(), minY = minX;
    double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
    for (const LatLng &c : corners) {
        const QPointF w = zero.project(c);
        const QPointF p = zero.worldOffsetToPlane(w);
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    if (base.tilt > 0) {
        QPointF box[4];
        for (int i = 0; i < 4; ++i)
            box[i] = zero.worldOffsetToPlane(zero.project(corners[i]));
        if (const auto tilted = fitTilted(box, viewSize, options, base))
            return *tilted;
    }
    const Padding &pad = options.padding;
    const double availW = std::max(1.0, viewSize.width() - pad.left - pad.right);
    const double availH = std::max(1.0, viewSize.height() - pad.top - pad.bottom);
    const double boxW = maxX - minX, boxH = maxY - minY;
    double zoom = options.maxZoom;
    if (boxW > 0 || boxH > 0) {
        const double scale = std::min(boxW > 0 ? availW / boxW : std::numeric_limits<double>::max(),
                                      boxH > 0 ? availH / boxH : std::numeric_limits<double>::max());
        zoom = std::log2(scale);
    }
    zoom = std::clamp(zoom, options.minZoom, std::max(options.minZoom, options.maxZoom));

    // The middle of the box goes to the middle of the padded area.
    const QPointF boxMiddle = zero.planeToWorldOffset({(minX + maxX) / 2, (minY + maxY) / 2});
    const QPointF target(pad.left + availW / 2, pad.top + availH / 2);
    Camera out = base;
    out.zoom = zoom;
    flat.zoom = zoom;
    const ViewProjection at(flat, viewSize);
    const QPointF offset = target - QPointF(viewSize.width() / 2, viewSize.height() / 2);
    const QPointF centre = boxMiddle * at.worldSize() / zero.worldSize() - at.planeToWorldOffset(offset);
    out.center = at.unproject(centre);
    return out;
}

std::optional<LatLng> centerFor(LatLng point, QPointF screen, const Camera &camera, QSizeF viewSize)
{
    const ViewProjection vp(camera, viewSize);
    const auto plane = vp.screenToPlane(screen);
    if (!plane)
        return std::nullopt;
    const QPointF world = vp.project(point) - vp.planeToWorldOffset(*plane);
    return vp.unproject(world);
}

} // namespace corvane::map
