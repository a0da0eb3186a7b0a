#include "map/vector_tessellate.h"

#include <algorithm>
#include <cmath>

namespace corvane::map {

namespace {

double cross(QPointF a, QPointF b) { return a.x() * b.y() - a.y() * b.x(); }
double cross3(QPointF a, QPointF b, QPointF c) { return cross(b - a, c - b); }

double area(const std::vector<QPointF> &ring)
{
    double a = 0;
    for (size_t i = 0, j = ring.empty() ? 0 : ring.size() - 1; i < ring.size(); j = i++)
        a += ring[j].x() * ring[i].y() - ring[i].x() * ring[j].y();
    return a / 2;
}

std::vector<QPointF> cleanRing(const std::vector<QPointF> &ring)
{
    std::vector<QPointF> out;
    out.reserve(ring.size());
    for (const QPointF &p : ring) {
        if (out.empty() || p != out.back())
            out.push_back(p);
    }
    while (out.size() > 1 && out.front() == out.back())
        out.pop_back();
    return out;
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
void bridge(std::vector<QPointF> &outline, const std::vector<QPointF> &hole)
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
        const QPointF a = outline[i], b = outline[(i + 1) % n];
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
        best = long(a.x() > b.x() ? i : (i + 1) % n);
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
        for (size_t i = 0; i < n && P != I; ++i) {
            const QPointF v = outline[i];
            if (i == size_t(best) || v.x() < M.x() || v.x() > P.x() || v == P)
                continue;
            const bool inside = P.y() >= M.y() ? inTriangle(M, P, I, v) || inTriangle(M, I, P, v)
                                               : inTriangle(M, I, P, v) || inTriangle(M, P, I, v);
            if (!inside || v == M)
                continue;
            const double tan = std::abs(v.y() - M.y()) / std::max(v.x() - M.x(), 1e-12);
            if (tan < bestTan || (tan == bestTan && v.x() < outline[size_t(best)].x())) {
                bestTan = tan;
                best = long(i);
            }
        }
    }
    std::vector<QPointF> joined;
    joined.reserve(n + hole.size() + 2);
    joined.insert(joined.end(), outline.begin(), outline.begin() + best + 1);
    for (size_t k = 0; k <= hole.size(); ++k)
        joined.push_back(hole[(m + k) % hole.size()]);
    joined.insert(joined.end(), outline.begin() + best, outline.end());
    outline = std::move(joined);
}

} // namespace

void earClip(const std::vector<std::vector<QPointF>> &rings, std::vector<QPointF> &out)
{
    if (rings.empty())
        return;
    std::vector<QPointF> outline = cleanRing(rings[0]);
    if (outline.size() < 3)
        return;
    if (area(outline) < 0)
        std::reverse(outline.begin(), outline.end());
    std::vector<std::vector<QPointF>> holes;
    for (size_t r = 1; r < rings.size(); ++r) {
        std::vector<QPointF> h = cleanRing(rings[r]);
        if (h.size() < 3 || area(h) == 0)
            continue;
        if (area(h) > 0)
            std::reverse(h.begin(), h.end());
        holes.push_back(std::move(h));
    }
    std::sort(holes.begin(), holes.end(), [](const auto &a, const auto &b) {
        const auto maxX = [](const std::vector<QPointF> &r) {
            return std::max_element(r.begin(), r.end(), [](QPointF p, QPointF q) { return p.x() < q.x(); })->x();
        };
        return maxX(a) > maxX(b);
    });
    for (const auto &h : holes)
        bridge(outline, h);

    const int n = int(outline.size());
    std::vector<int> prev(static_cast<size_t>(n)), next(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        prev[size_t(i)] = (i + n - 1) % n;
        next[size_t(i)] = (i + 1) % n;
    }
    const auto &p = outline;
    const auto isEar = [&](int b) {
        const int a = prev[size_t(b)], c = next[size_t(b)];
        const QPointF A = p[size_t(a)], B = p[size_t(b)], C = p[size_t(c)];
        if (cross3(A, B, C) <= 0)
            return false;
        for (int v = next[size_t(c)]; v != a; v = next[size_t(v)]) {
            const QPointF V = p[size_t(v)];
            if (V == A || V == B || V == C)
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
            out.insert(out.end(), {p[size_t(a)], p[size_t(b)], p[size_t(c)]});
        next[size_t(a)] = c;
        prev[size_t(c)] = a;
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

} // namespace corvane::map
