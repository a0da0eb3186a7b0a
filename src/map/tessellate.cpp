/*
 * Turns lines and rings into triangles, appended to a mesh or point list the caller owns. The
 * stroke functions drop repeated points first, because a segment without length has no direction,
 * then lay one quad per segment and fill corners and ends with fans or bevels. Dots are full fans
 * placed by distance walked along the line. Rings are cut into horizontal bands and filled by
 * pairing edges from left to right. Simplifying and dashing give back points, not triangles, so
 * their results can be passed on to a stroke function.
 */
#include "map/tessellate.h"
#include "map/vector_tessellate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvane::map {

namespace {

constexpr double kPi = std::numbers::pi;

// A vector without length gives (1, 0), so callers never divide by zero and still get a usable
// direction.
QPointF unit(QPointF d)
{
    const double len = std::hypot(d.x(), d.y());
    return len > 0 ? d / len : QPointF(1, 0);
}

// Turns a vector by a quarter: (1, 0) becomes (0, 1). The corner order of the quads and the sweep
// direction of the caps both rest on this sense of rotation.
QPointF perp(QPointF d) { return {-d.y(), d.x()}; }

// Positive when b turns from a towards perp(a), negative when it turns the other way; the joins
// use the sign to find the outer side.
double cross(QPointF a, QPointF b) { return a.x() * b.y() - a.y() * b.x(); }

// A fan of triangles round `c` from angle a0 to a1 (radians, either direction), its centre and
// rim points shared between its triangles.
void fan(QPointF c, double r, double a0, double a1, TriangleMesh &out)
{
    const double sweep = a1 - a0;
    // One step covers at most an eighth of a half turn: a full circle takes 16 triangles, a
    // quarter turn 4. The minimum of 1 still gives a valid triangle when the sweep is zero.
    const int steps = std::max(1, int(std::ceil(std::abs(sweep) / (kPi / 8))));
    const auto centre = quint32(out.points.size());
    out.points.push_back(c);
    out.points.push_back(c + QPointF(std::cos(a0), std::sin(a0)) * r);
    for (int i = 1; i <= steps; ++i) {
        const double a = a0 + sweep * i / steps;
        out.points.push_back(c + QPointF(std::cos(a), std::sin(a)) * r);
        // Indices count from the start of the whole mesh, so a fan can be appended after other
        // shapes.
        const auto next = quint32(out.points.size() - 1);
        out.indices.insert(out.indices.end(), {centre, next - 1, next});
    }
}

// The same fan whose first and last rim points are the mesh's points `from` and `to`, which lie
// there already (the corners of the quads it joins).
void fanBetween(QPointF c, double r, double a0, double a1, quint32 from, quint32 to, TriangleMesh &out)
{
    const double sweep = a1 - a0;
    const int steps = std::max(1, int(std::ceil(std::abs(sweep) / (kPi / 8))));
    const auto centre = quint32(out.points.size());
    out.points.push_back(c);
    quint32 prev = from;
    for (int i = 1; i <= steps; ++i) {
        // Only the points between the ends are added; the last triangle closes on `to` itself, so
        // fan and quad share that corner without a gap from rounding.
        quint32 next = to;
        if (i < steps) {
            const double a = a0 + sweep * i / steps;
            out.points.push_back(c + QPointF(std::cos(a), std::sin(a)) * r);
            next = quint32(out.points.size() - 1);
        }
        out.indices.insert(out.indices.end(), {centre, prev, next});
        prev = next;
    }
}

double angleOf(QPointF v) { return std::atan2(v.y(), v.x()); }

// Compares each point with the last one kept, not with its neighbour in the input, so a run of
// tiny steps is dropped only until it has moved more than 1e-9 on one axis.
std::vector<QPointF> withoutRepeats(const std::vector<QPointF> &points)
{
    std::vector<QPointF> pts;
    pts.reserve(points.size());
    for (const QPointF &p : points) {
        if (pts.empty() || std::abs(p.x() - pts.back().x()) > 1e-9 || std::abs(p.y() - pts.back().y()) > 1e-9)
            pts.push_back(p);
    }
    return pts;
}

} // namespace

// Keeps the point farthest from the segment between two kept points if it is beyond the tolerance,
// then treats both halves the same way. The spans wait on an explicit stack, so a long line can't
// exhaust the call stack. With (0,0), (5,0.5), (10,0) the middle is 0.5 off: it goes at tolerance
// 1 and stays at 0.4.
std::vector<QPointF> simplifyPolyline(const std::vector<QPointF> &points, double tolerance)
{
    if (points.size() < 3)
        return points;
    std::vector<char> keep(points.size(), 0);
    keep.front() = keep.back() = 1;
    std::vector<std::pair<std::size_t, std::size_t>> spans{{0, points.size() - 1}};
    // Distances are compared squared, which saves a square root per point.
    const double limit = tolerance * tolerance;
    while (!spans.empty()) {
        const auto [a, b] = spans.back();
        spans.pop_back();
        // Neighbouring points have nothing between them to test.
        if (b <= a + 1)
            continue;
        const QPointF from = points[a], d = points[b] - from;
        const double len2 = d.x() * d.x() + d.y() * d.y();
        double worst = -1;
        std::size_t at = a;
        for (std::size_t i = a + 1; i < b; ++i) {
            // The projection is clamped to the segment, so a point that overshoots an end is
            // measured from that end. When both ends coincide, as in a closed loop, the distance
            // is taken from that one place.
            const QPointF v = points[i] - from;
            // Distance to the segment a..b, squared.
            const double t = len2 > 0 ? std::clamp((v.x() * d.x() + v.y() * d.y()) / len2, 0.0, 1.0) : 0.0;
            const QPointF off = v - d * t;
            const double dist2 = off.x() * off.x() + off.y() * off.y();
            if (dist2 > worst) {
                worst = dist2;
                at = i;
            }
        }
        if (worst > limit) {
            // The kept point becomes an end of both new spans, which may be pushed in either order
            // since the marks alone decide the result.
            keep[at] = 1;
            spans.push_back({a, at});
            spans.push_back({at, b});
        }
    }
    std::vector<QPointF> out;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (keep[i])
            out.push_back(points[i]);
    return out;
}

// Appends all quads first and the joins and caps after them. The fans find their corner points by
// segment number, which works only while the quads lie in one unbroken run from `base` on.
void strokePolyline(const std::vector<QPointF> &points, double width, bool closed, TriangleMesh &out)
{
    std::vector<QPointF> pts = withoutRepeats(points);
    // A ring that repeats its first point at the end would otherwise get a closing segment without
    // length.
    if (closed && pts.size() > 2 && pts.front() == pts.back())
        pts.pop_back();
    const double r = width / 2;
    if (pts.empty() || r <= 0)
        return;
    // A single point becomes a full disc, the two round caps put together.
    if (pts.size() == 1) {
        fan(pts[0], r, 0, 2 * kPi, out);
        return;
    }
    const size_t n = pts.size();
    // A closed line has one segment more, from the last point back to the first, which the modulo
    // below wraps round.
    const size_t segments = closed ? n : n - 1;
    // Segment i's corners: a + off, b + off, b - off, a - off from quad(i) on.
    const auto base = quint32(out.points.size());
    const auto quad = [base](size_t i) { return base + quint32(4 * i); };
    for (size_t i = 0; i < segments; ++i) {
        const QPointF a = pts[i], b = pts[(i + 1) % n];
        const QPointF off = perp(unit(b - a)) * r;
        const quint32 first = quad(i);
        out.points.insert(out.points.end(), {a + off, b + off, b - off, a - off});
        out.indices.insert(out.indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    }
    // Joins: the wedge on the outer side of each turn, from the end corner of the segment before to
    // the start corner of the one after.
    const auto join = [&](size_t before, size_t after) {
        const QPointF prev = pts[before], at = pts[after], next = pts[(after + 1) % n];
        const QPointF d0 = unit(at - prev), d1 = unit(next - at);
        const double turn = cross(d0, d1);
        // Going straight on leaves no wedge to fill. A line that doubles back also has a turn near
        // zero, but its dot product is negative, so it goes on to get a half circle.
        if (std::abs(turn) < 1e-12 && d0.x() * d1.x() + d0.y() * d1.y() > 0)
            return;
        // With a positive turn perp() points to the inner side, so the outer side is the negative
        // one.
        const double side = turn > 0 ? -1 : 1;
        const double a0 = angleOf(perp(d0) * side);
        double a1 = angleOf(perp(d1) * side);
        // Angles from atan2 jump at half a turn. Bringing a1 within half a turn of a0 makes the
        // fan take the short way: from 3.0 to -3.0 it becomes 3.0 to about 3.28.
        while (a1 - a0 > kPi)
            a1 -= 2 * kPi;
        while (a1 - a0 < -kPi)
            a1 += 2 * kPi;
        // On the side of +off the wedge runs from corner 1 of the quad before to corner 0 of the
        // one after; on the side of -off from corner 2 to corner 3.
        fanBetween(at, r, a0, a1, side > 0 ? quad(before) + 1 : quad(before) + 2, side > 0 ? quad(after) : quad(after) + 3, out);
    };
    // Inner points only; segment i starts at point i, so the join at point i lies between segments
    // i - 1 and i.
    for (size_t i = 1; i + 1 < n; ++i)
        join(i - 1, i);
    if (closed) {
        // The two joins that touch the closing segment: at its start, the last point, and at its
        // end, the first point.
        join(n - 2, n - 1);
        join(n - 1, 0);
        return;
    }
    // Round caps, from corner to corner of the end segments.
    const double start = angleOf(perp(unit(pts[1] - pts[0])));
    // From perp of the direction, half a turn forwards passes behind the start of the line; at the
    // far end the sweep goes backwards, so that it passes ahead of the line.
    fanBetween(pts[0], r, start, start + kPi, quad(0), quad(0) + 3, out);
    const double end = angleOf(perp(unit(pts[n - 1] - pts[n - 2])));
    fanBetween(pts[n - 1], r, end, end - kPi, quad(n - 2) + 1, quad(n - 2) + 2, out);
}

void strokePolyline(const std::vector<QPointF> &points, double width, bool closed, std::vector<QPointF> &out)
{
    TriangleMesh mesh;
    strokePolyline(points, width, closed, mesh);
    mesh.appendTrianglesTo(out);
}

// Walks the line once, carrying the distance to the next dot across its corners. A line of length
// 10 with width 2 and spacing 1.5 asks for steps of 3: three gaps fit, the step becomes 3.33 and
// dots land at 0, 3.33, 6.67 and 10.
void dotPolyline(const std::vector<QPointF> &points, double width, double spacing, TriangleMesh &out)
{
    const std::vector<QPointF> pts = withoutRepeats(points);
    if (pts.empty() || width <= 0)
        return;
    double length = 0;
    for (size_t i = 1; i < pts.size(); ++i)
        length += std::hypot(pts[i].x() - pts[i - 1].x(), pts[i].y() - pts[i - 1].y());
    const double r = width / 2;
    // The lower bound keeps the division below valid when the spacing is zero.
    const double step0 = std::max(width * spacing, 1e-6);
    // At least one gap, so a line shorter than one step still gets a dot at both ends.
    const int gaps = std::max(1, int(std::floor(length / step0)));
    const double step = length > 0 ? length / gaps : 0;
    fan(pts[0], r, 0, 2 * kPi, out);
    if (length <= 0)
        return;
    double nextAt = step;
    double walked = 0;
    for (size_t i = 1; i < pts.size(); ++i) {
        const QPointF a = pts[i - 1], b = pts[i];
        const double seg = std::hypot(b.x() - a.x(), b.y() - a.y());
        // The small slack keeps the dot at the far end, which sums rounded steps and may come out
        // a hair past the length.
        while (nextAt <= walked + seg + 1e-9 && nextAt <= length + 1e-9) {
            const double t = seg > 0 ? std::clamp((nextAt - walked) / seg, 0.0, 1.0) : 0;
            fan(a + (b - a) * t, r, 0, 2 * kPi, out);
            nextAt += step;
        }
        walked += seg;
    }
}

void dotPolyline(const std::vector<QPointF> &points, double width, double spacing, std::vector<QPointF> &out)
{
    TriangleMesh mesh;
    dotPolyline(points, width, spacing, mesh);
    mesh.appendTrianglesTo(out);
}

// Cuts the rings at every corner's y. Between two neighbouring cuts no edge starts or ends, so
// each pair of edges bounds a four-sided piece, written as two triangles.
void fillRings(const std::vector<std::vector<QPointF>> &rings, std::vector<QPointF> &out)
{
    struct Edge {
        QPointF top, bottom; // top.y() < bottom.y()
        double xAt(double y) const
        {
            return top.x() + (bottom.x() - top.x()) * (y - top.y()) / (bottom.y() - top.y());
        }
    };
    std::vector<Edge> edges;
    std::vector<double> ys;
    for (const auto &ring : rings) {
        const size_t n = ring.size();
        if (n < 3)
            continue;
        for (size_t i = 0; i < n; ++i) {
            QPointF a = ring[i], b = ring[(i + 1) % n];
            // Taken before horizontal edges are skipped, so every corner of a used ring makes a
            // cut.
            ys.push_back(a.y());
            // A horizontal edge bounds no band from the side, and xAt() would divide by zero on
            // it.
            if (a.y() == b.y())
                continue;
            if (a.y() > b.y())
                std::swap(a, b);
            edges.push_back({a, b});
        }
    }
    if (edges.empty())
        return;
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::sort(edges.begin(), edges.end(), [](const Edge &a, const Edge &b) { return a.top.y() < b.top.y(); });

    // Holds pointers into `edges`, which must not be sorted or grown from here on.
    std::vector<const Edge *> active;
    size_t nextEdge = 0;
    std::vector<std::pair<double, const Edge *>> row;
    for (size_t band = 0; band + 1 < ys.size(); ++band) {
        const double y0 = ys[band], y1 = ys[band + 1];
        // Edges that end at the top of this band are gone before new ones come in; sorted by top,
        // `edges` is walked only once for all bands.
        active.erase(std::remove_if(active.begin(), active.end(), [&](const Edge *e) { return e->bottom.y() <= y0; }),
                     active.end());
        while (nextEdge < edges.size() && edges[nextEdge].top.y() <= y0) {
            if (edges[nextEdge].bottom.y() > y0)
                active.push_back(&edges[nextEdge]);
            ++nextEdge;
        }
        // Edges meeting in a corner have the same x at the band's top or bottom; halfway down
        // their order is clear.
        const double mid = (y0 + y1) / 2;
        row.clear();
        for (const Edge *e : active)
            row.emplace_back(e->xAt(mid), e);
        std::sort(row.begin(), row.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        // Even-odd pairing: an outline from 0 to 10 with a hole from 3 to 7 gives the row 0, 3, 7,
        // 10, so 0 to 3 and 7 to 10 are filled.
        for (size_t i = 0; i + 1 < row.size(); i += 2) {
            const Edge *l = row[i].second, *r = row[i + 1].second;
            const QPointF lt(l->xAt(y0), y0), rt(r->xAt(y0), y0), rb(r->xAt(y1), y1), lb(l->xAt(y1), y1);
            out.insert(out.end(), {lt, rt, rb, lt, rb, lb});
        }
    }
}

// Counts the edges crossed by a ray from p towards larger x; an odd count is inside. For a square
// 0..10 with a hole 3..7, (5,5) crosses at 7 and 10 and is outside, (1,5) crosses at 3, 7 and 10
// and is inside.
bool ringsContain(const std::vector<std::vector<QPointF>> &rings, QPointF p)
{
    bool inside = false;
    for (const auto &ring : rings) {
        const size_t n = ring.size();
        for (size_t i = 0, j = n - 1; i < n; j = i++) {
            const QPointF a = ring[i], b = ring[j];
            // The strict test on one side makes a corner exactly at p's height count once, not
            // twice, and rules out horizontal edges before the division.
            if ((a.y() > p.y()) != (b.y() > p.y())
                && p.x() < (b.x() - a.x()) * (p.y() - a.y()) / (b.y() - a.y()) + a.x())
                inside = !inside;
        }
    }
    return inside;
}

void strokeLine(const std::vector<QPointF> &points, double width, LineCap cap, LineJoin join, std::vector<QPointF> &out)
{
    thread_local TriangleMesh mesh;
    // The mesh outlives the call, one per thread, and the overload below only appends: without
    // this the triangles of the call before would come out again.
    mesh.clear();
    strokeLine(points, width, cap, join, mesh);
    mesh.appendTrianglesTo(out);
}

void strokeLine(const std::vector<QPointF> &points, double width, LineCap cap, LineJoin join, TriangleMesh &out)
{
    std::vector<QPointF> pts;
    pts.reserve(points.size());
    for (const QPointF &q : points) {
        if (pts.empty() || q != pts.back())
            pts.push_back(q);
    }
    const double r = width / 2;
    // Unlike strokePolyline(), a single point draws nothing here.
    if (pts.size() < 2 || r <= 0)
        return;
    const size_t n = pts.size();
    // One direction per segment, found before square caps move the end points and used by quads,
    // joins and caps alike.
    std::vector<QPointF> dirs(n - 1);
    for (size_t i = 0; i + 1 < n; ++i)
        dirs[i] = unit(pts[i + 1] - pts[i]);
    // Square caps reach half a width past the ends.
    if (cap == LineCap::Square) {
        pts.front() -= dirs.front() * r;
        pts.back() += dirs.back() * r;
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        const QPointF off = perp(dirs[i]) * r;
        const QPointF a = pts[i], b = pts[i + 1];
        // A quad: its two triangles share the diagonal.
        const auto first = quint32(out.points.size());
        out.points.insert(out.points.end(), {a + off, b + off, b - off, a - off});
        out.indices.insert(out.indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    }
    for (size_t i = 1; i + 1 < n; ++i) {
        const QPointF d0 = dirs[i - 1], d1 = dirs[i];
        const double turn = cross(d0, d1);
        // Straight on needs no join; a reversal has a negative dot product and is not skipped.
        if (std::abs(turn) < 1e-9 && QPointF::dotProduct(d0, d1) > 0)
            continue;
        // The outer side of the turn.
        const double side = turn > 0 ? -1 : 1;
        const QPointF c = pts[i];
        // The outer corners of the two quads that meet at c; the gap between them is what the join
        // fills.
        const QPointF o0 = c + perp(d0) * r * side, o1 = c + perp(d1) * r * side;
        if (join == LineJoin::Round) {
            const double a0 = std::atan2((o0 - c).y(), (o0 - c).x());
            double a1 = std::atan2((o1 - c).y(), (o1 - c).x());
            while (a1 - a0 > kPi)
                a1 -= 2 * kPi;
            while (a1 - a0 < -kPi)
                a1 += 2 * kPi;
            fan(c, r, a0, a1, out);
            continue;
        }
        const auto first = quint32(out.points.size());
        // This triangle alone is the bevel. A miter adds its tip as the fourth point, first + 3,
        // and a second triangle on the edge o0 to o1.
        out.points.insert(out.points.end(), {c, o0, o1});
        out.indices.insert(out.indices.end(), {first, first + 1, first + 2});
        if (join == LineJoin::Miter) {
            const QPointF bisector = unit(perp(d0) + perp(d1)) * side;
            // The cosine of half the turn. The tip lies r / cosHalf from the corner: 1.41 r for a
            // right angle, and 2 r at the bound of 0.5, a turn of 120 degrees.
            const double cosHalf = QPointF::dotProduct(bisector, perp(d0) * side);
            // Miters longer than twice the width become bevels.
            if (cosHalf >= 0.5) {
                out.points.push_back(c + bisector * (r / cosHalf));
                out.indices.insert(out.indices.end(), {first + 1, first + 3, first + 2});
            }
        }
    }
    if (cap == LineCap::Round) {
        const QPointF s = perp(dirs.front());
        const double a = std::atan2(s.y(), s.x());
        fan(pts.front(), r, a, a + kPi, out);
        const QPointF e = perp(dirs.back());
        const double b = std::atan2(e.y(), e.x());
        fan(pts.back(), r, b, b - kPi, out);
    }
}

namespace {
// Counted in repeats of the whole pattern, not in single dashes.
constexpr double kMaxDashes = 20000;
} // namespace

// Pattern entries are multiples of the width, alternately on and off, starting on. Width 2 with
// pattern 2, 1 on a line of length 10 gives dashes 0 to 4 and 6 to 10. The phase carries on across
// corners, and a dash that passes a corner keeps it as a point.
std::vector<std::vector<QPointF>> dashLine(const std::vector<QPointF> &points, const std::vector<double> &pattern,
                                           double width)
{
    std::vector<std::vector<QPointF>> dashes;
    double total = 0;
    for (double d : pattern)
        total += d;
    double length = 0;
    for (size_t i = 1; i < points.size(); ++i)
        length += std::hypot(points[i].x() - points[i - 1].x(), points[i].y() - points[i - 1].y());
    // A line far longer than any tile (bytes from a broken file) is drawn whole rather than cut
    // into millions of dashes.
    if (points.size() < 2 || pattern.empty() || total <= 0 || width <= 0 || length / (total * width) > kMaxDashes) {
        dashes.push_back(points);
        return dashes;
    }
    size_t k = 0;
    double left = pattern[0] * width; // of the current on or off stretch
    bool on = true;
    std::vector<QPointF> current{points[0]};
    for (size_t i = 1; i < points.size(); ++i) {
        QPointF a = points[i - 1];
        const QPointF b = points[i];
        double seg = std::hypot(b.x() - a.x(), b.y() - a.y());
        while (seg > left) {
            const QPointF cut = a + (b - a) * (left / seg);
            if (on) {
                current.push_back(cut);
                dashes.push_back(std::move(current));
                current.clear();
            } else {
                current = {cut};
            }
            seg -= left;
            a = cut;
            // Switches apart from the pattern index, so a pattern with an odd number of entries
            // swaps its on and off stretches at each repeat.
            on = !on;
            k = (k + 1) % pattern.size();
            left = pattern[k] * width;
            if (left <= 0 && total <= 0)
                break;
        }
        left -= seg;
        if (on)
            current.push_back(b);
    }
    // The end of the line cuts the last dash short.
    if (on && current.size() > 1)
        dashes.push_back(std::move(current));
    return dashes;
}

} // namespace corvane::map
