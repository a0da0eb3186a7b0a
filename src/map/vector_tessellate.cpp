#include "map/vector_tessellate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace corvane::map {

namespace {

double cross(QPointF a, QPointF b) { return a.x() * b.y() - a.y() * b.x(); }
// The same point, exactly. QPointF's own == compares with a tolerance, which costs a call per
// comparison and would treat two distinct vertices a hair apart as one.
bool same(QPointF a, QPointF b) { return a.x() == b.x() && a.y() == b.y(); }
double cross3(QPointF a, QPointF b, QPointF c) { return cross(b - a, c - b); }

double area(std::span<const QPointF> ring)
{
    double a = 0;
    for (size_t i = 0, j = ring.empty() ? 0 : ring.size() - 1; i < ring.size(); j = i++)
        a += ring[j].x() * ring[i].y() - ring[i].x() * ring[j].y();
    return a / 2;
}

// The ring without repeated points, appended to `out`; returns how many points it kept.
size_t cleanRing(std::span<const QPointF> ring, std::vector<QPointF> &out)
{
    const size_t start = out.size();
    for (const QPointF &p : ring) {
        if (out.size() == start || !same(p, out.back()))
            out.push_back(p);
    }
    while (out.size() > start + 1 && same(out[start], out.back()))
        out.pop_back();
    return out.size() - start;
}

bool inTriangle(QPointF a, QPointF b, QPointF c, QPointF p)
{
    return cross3(a, b, p) >= 0 && cross3(b, c, p) >= 0 && cross3(c, a, p) >= 0;
}

// Inside, or on the side from c to a (the cut an ear makes), but not on the other two sides.
bool blocksEar(QPointF a, QPointF b, QPointF c, QPointF p)
{
    return cross3(a, b, p) > 0 && cross3(b, c, p) > 0 && cross3(c, a, p) >= 0;
}

struct Polygon {
    std::vector<QPointF> pts;
    std::vector<int> prev, next;
};

// Joins a hole into the outline through a bridge from the hole's rightmost point to a point of
// the outline it can see.
void bridge(std::vector<QPointF> &outline, std::span<const QPointF> hole, std::vector<QPointF> &joined)
{
    size_t m = 0;
    for (size_t i = 1; i < hole.size(); ++i) {
        if (hole[i].x() > hole[m].x())
            m = i;
    }
    const QPointF M = hole[m];
    // The nearest crossing of the ray to the right with an edge of the outline.
    double bestX = std::numeric_limits<double>::infinity();
    long best = -1;
    const size_t n = outline.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t following = i + 1 < n ? i + 1 : 0;
        const QPointF a = outline[i], b = outline[following];
        if ((a.y() > M.y()) == (b.y() > M.y()) && !(a.y() == M.y() || b.y() == M.y()))
            continue;
        if (a.y() == b.y())
            continue;
        const double t = (M.y() - a.y()) / (b.y() - a.y());
        if (t < 0 || t > 1)
            continue;
        const double x = a.x() + t * (b.x() - a.x());
        if (x < M.x() || x >= bestX)
            continue;
        bestX = x;
        best = long(a.x() > b.x() ? i : following);
    }
    if (best < 0) {
        // No edge to the right (a hole outside its outline): pick the nearest point.
        double d = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < n; ++i) {
            const QPointF v = outline[i] - M;
            if (v.x() * v.x() + v.y() * v.y() < d) {
                d = v.x() * v.x() + v.y() * v.y();
                best = long(i);
            }
        }
    } else {
        // A point of the outline inside the triangle (M, crossing, candidate) would hide the
        // candidate: take the one closest in angle to the ray instead.
        const QPointF I(bestX, M.y()), P = outline[size_t(best)];
        double bestTan = std::numeric_limits<double>::infinity();
        for (size_t i = 0; i < n && !same(P, I); ++i) {
            const QPointF v = outline[i];
            if (i == size_t(best) || v.x() < M.x() || v.x() > P.x() || same(v, P))
                continue;
            const bool inside = P.y() >= M.y() ? inTriangle(M, P, I, v) || inTriangle(M, I, P, v)
                                               : inTriangle(M, I, P, v) || inTriangle(M, P, I, v);
            if (!inside || same(v, M))
                continue;
            const double tan = std::abs(v.y() - M.y()) / std::max(v.x() - M.x(), 1e-12);
            if (tan < bestTan || (tan == bestTan && v.x() < outline[size_t(best)].x())) {
                bestTan = tan;
                best = long(i);
            }
        }
    }
    joined.clear();
    joined.insert(joined.end(), outline.begin(), outline.begin() + best + 1);
    joined.insert(joined.end(), hole.begin() + long(m), hole.end());
    joined.insert(joined.end(), hole.begin(), hole.begin() + long(m) + 1);
    joined.insert(joined.end(), outline.begin() + best, outline.end());
    outline.swap(joined);
}

// The vertices of a polygon being clipped, by cells of a grid over its bounds: an ear is tested
// only against the vertices whose cells its box touches, instead of against all of them.
class EarClipGrid {
public:
    explicit EarClipGrid(const std::vector<QPointF> &pts)
    {
        const auto [minX, maxX] = std::minmax_element(pts.begin(), pts.end(), [](QPointF a, QPointF b) { return a.x() < b.x(); });
        const auto [minY, maxY] = std::minmax_element(pts.begin(), pts.end(), [](QPointF a, QPointF b) { return a.y() < b.y(); });
        m_x0 = minX->x();
        m_y0 = minY->y();
        m_side = std::max(1, int(std::sqrt(double(pts.size()) / 2)));
        m_cellW = std::max((maxX->x() - m_x0) / m_side, 1e-9);
        m_cellH = std::max((maxY->y() - m_y0) / m_side, 1e-9);
        m_start.assign(size_t(m_side * m_side + 1), 0);
        std::vector<int> cellOf(pts.size());
        for (size_t i = 0; i < pts.size(); ++i) {
            cellOf[i] = cell(pts[i]);
            ++m_start[size_t(cellOf[i]) + 1];
        }
        for (size_t c = 1; c < m_start.size(); ++c)
            m_start[c] += m_start[c - 1];
        m_items.resize(pts.size());
        std::vector<int> fill(m_start.begin(), m_start.end() - 1);
        for (size_t i = 0; i < pts.size(); ++i)
            m_items[size_t(fill[size_t(cellOf[i])]++)] = int(i);
    }

    // Calls `f(vertex)` for every vertex in the cells the box touches, until it returns false.
    template<typename F>
    bool all(QPointF lo, QPointF hi, F &&f) const
    {
        const int x0 = column(lo.x()), x1 = column(hi.x()), y0 = row(lo.y()), y1 = row(hi.y());
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const size_t c = size_t(y * m_side + x);
                for (int k = m_start[c]; k < m_start[c + 1]; ++k) {
                    if (!f(m_items[size_t(k)]))
                        return false;
                }
            }
        }
        return true;
    }

private:
    int column(double x) const { return std::clamp(int((x - m_x0) / m_cellW), 0, m_side - 1); }
    int row(double y) const { return std::clamp(int((y - m_y0) / m_cellH), 0, m_side - 1); }
    int cell(QPointF p) const { return row(p.y()) * m_side + column(p.x()); }

    double m_x0 = 0, m_y0 = 0, m_cellW = 1, m_cellH = 1;
    int m_side = 1;
    std::vector<int> m_start, m_items;
};

} // namespace

void TriangleMesh::appendTrianglesTo(std::vector<QPointF> &out) const
{
    out.reserve(out.size() + indices.size());
    for (const quint32 i : indices)
        out.push_back(points[i]);
}

void earClip(const std::vector<std::vector<QPointF>> &rings, std::vector<QPointF> &out)
{
    std::vector<std::span<const QPointF>> spans(rings.begin(), rings.end());
    earClip(spans, out);
}

void earClip(std::span<const std::span<const QPointF>> rings, std::vector<QPointF> &out)
{
    thread_local TriangleMesh mesh;
    mesh.clear();
    earClip(rings, mesh);
    mesh.appendTrianglesTo(out);
}

void earClip(std::span<const std::span<const QPointF>> rings, TriangleMesh &out)
{
    if (rings.empty())
        return;
    // Buffers kept from polygon to polygon: most are small and many.
    thread_local struct {
        std::vector<QPointF> outline, holePoints, joined;
        std::vector<std::pair<size_t, size_t>> holes; // first point and count
        std::vector<int> prev, next;
        std::vector<char> removed;
    } work;
    std::vector<QPointF> &outline = work.outline;
    outline.clear();
    if (cleanRing(rings[0], outline) < 3)
        return;
    if (area(outline) < 0)
        std::reverse(outline.begin(), outline.end());
    std::vector<QPointF> &holePoints = work.holePoints;
    auto &holes = work.holes;
    holePoints.clear();
    holes.clear();
    for (size_t r = 1; r < rings.size(); ++r) {
        const size_t start = holePoints.size();
        const size_t count = cleanRing(rings[r], holePoints);
        const std::span<QPointF> h(holePoints.data() + start, count);
        const double a = count < 3 ? 0 : area(h);
        if (a == 0) {
            holePoints.resize(start);
            continue;
        }
        if (a > 0)
            std::reverse(h.begin(), h.end());
        holes.emplace_back(start, count);
    }
    const auto maxX = [&holePoints](std::pair<size_t, size_t> h) {
        double x = -std::numeric_limits<double>::infinity();
        for (size_t i = h.first; i < h.first + h.second; ++i)
            x = std::max(x, holePoints[i].x());
        return x;
    };
    std::sort(holes.begin(), holes.end(), [&](const auto &a, const auto &b) { return maxX(a) > maxX(b); });
    for (const auto &h : holes)
        bridge(outline, std::span<const QPointF>(holePoints.data() + h.first, h.second), work.joined);

    const int n = int(outline.size());
    // The corners as they stand once the holes are joined in; triangles index them.
    const auto base = quint32(out.points.size());
    out.points.insert(out.points.end(), outline.begin(), outline.end());
    std::vector<int> &prev = work.prev, &next = work.next;
    prev.resize(size_t(n));
    next.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        prev[size_t(i)] = i - 1;
        next[size_t(i)] = i + 1;
    }
    prev[0] = n - 1;
    next[size_t(n - 1)] = 0;
    const auto &p = outline;
    // Large polygons look up the vertices near an ear in a grid; removed ones are marked.
    constexpr int kGridFrom = 48;
    std::optional<EarClipGrid> grid;
    std::vector<char> &removed = work.removed;
    if (n >= kGridFrom) {
        grid.emplace(p);
        removed.assign(size_t(n), 0);
    }
    const auto isEar = [&](int b) {
        const int a = prev[size_t(b)], c = next[size_t(b)];
        const QPointF A = p[size_t(a)], B = p[size_t(b)], C = p[size_t(c)];
        if (cross3(A, B, C) <= 0)
            return false;
        // Only a vertex within the ear's box can block it (the box a little larger, so that
        // rounding at its edges loses none).
        const double pad = 1e-9 * (1 + std::abs(A.x()) + std::abs(A.y()));
        const QPointF lo(std::min({A.x(), B.x(), C.x()}) - pad, std::min({A.y(), B.y(), C.y()}) - pad);
        const QPointF hi(std::max({A.x(), B.x(), C.x()}) + pad, std::max({A.y(), B.y(), C.y()}) + pad);
        const auto outside = [&lo, &hi](QPointF V) {
            return V.x() < lo.x() || V.x() > hi.x() || V.y() < lo.y() || V.y() > hi.y();
        };
        if (grid) {
            return grid->all(lo, hi, [&](int v) {
                if (removed[size_t(v)] || v == a || v == b || v == c)
                    return true;
                const QPointF V = p[size_t(v)];
                return outside(V) || same(V, A) || same(V, B) || same(V, C) || !blocksEar(A, B, C, V);
            });
        }
        for (int v = next[size_t(c)]; v != a; v = next[size_t(v)]) {
            const QPointF V = p[size_t(v)];
            if (outside(V) || same(V, A) || same(V, B) || same(V, C))
                continue;
            if (blocksEar(A, B, C, V))
                return false;
        }
        return true;
    };
    int left = n, at = 0, misses = 0;
    // Takes the corner at `b` off as a triangle (none when it turns the wrong way).
    const auto cut = [&](int b) {
        const int a = prev[size_t(b)], c = next[size_t(b)];
        if (cross3(p[size_t(a)], p[size_t(b)], p[size_t(c)]) > 0)
            out.indices.insert(out.indices.end(), {base + quint32(a), base + quint32(b), base + quint32(c)});
        next[size_t(a)] = c;
        prev[size_t(c)] = a;
        if (grid)
            removed[size_t(b)] = 1;
        --left;
        at = c;
        misses = 0;
    };
    while (left > 3) {
        if (isEar(at)) {
            cut(at);
            continue;
        }
        at = next[size_t(at)];
        // No ear left (self-touching or degenerate rings): cut the next corner anyway.
        if (++misses > left)
            cut(at);
    }
    cut(at);
}

namespace {

double triangleArea(QPointF a, QPointF b, QPointF c)
{
    return std::abs((b.x() - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (b.y() - a.y())) / 2;
}

// The part of a convex polygon on the inner side of one edge of a box.
template <typename Inside, typename Cross>
void clipEdge(std::vector<QPointF> &poly, std::vector<QPointF> &scratch, Inside inside, Cross cross)
{
    scratch.clear();
    for (size_t i = 0; i < poly.size(); ++i) {
        const QPointF a = poly[i], b = poly[(i + 1) % poly.size()];
        const bool ia = inside(a), ib = inside(b);
        if (ia)
            scratch.push_back(a);
        if (ia != ib)
            scratch.push_back(cross(a, b));
    }
    poly.swap(scratch);
}

} // namespace

std::vector<QPointF> clipConvexToBox(std::vector<QPointF> polygon, const QRectF &box)
{
    const double l = box.left(), r = box.right(), t = box.top(), b = box.bottom();
    const auto atX = [](QPointF p, QPointF q, double x) {
        return QPointF(x, p.y() + (q.y() - p.y()) * (x - p.x()) / (q.x() - p.x()));
    };
    const auto atY = [](QPointF p, QPointF q, double y) {
        return QPointF(p.x() + (q.x() - p.x()) * (y - p.y()) / (q.y() - p.y()), y);
    };
    std::vector<QPointF> scratch;
    clipEdge(polygon, scratch, [l](QPointF p) { return p.x() >= l; }, [&](QPointF p, QPointF q) { return atX(p, q, l); });
    clipEdge(polygon, scratch, [r](QPointF p) { return p.x() <= r; }, [&](QPointF p, QPointF q) { return atX(p, q, r); });
    clipEdge(polygon, scratch, [t](QPointF p) { return p.y() >= t; }, [&](QPointF p, QPointF q) { return atY(p, q, t); });
    clipEdge(polygon, scratch, [b](QPointF p) { return p.y() <= b; }, [&](QPointF p, QPointF q) { return atY(p, q, b); });
    return polygon;
}

double meshAreaWithin(const TriangleMesh &mesh, size_t from, const QRectF &box)
{
    double sum = 0;
    for (size_t i = from; i + 2 < mesh.indices.size(); i += 3) {
        const std::vector<QPointF> part = clipConvexToBox(
            {mesh.points[mesh.indices[i]], mesh.points[mesh.indices[i + 1]], mesh.points[mesh.indices[i + 2]]}, box);
        for (size_t k = 1; k + 1 < part.size(); ++k)
            sum += triangleArea(part[0], part[k], part[k + 1]);
    }
    return sum;
}

} // namespace corvane::map
