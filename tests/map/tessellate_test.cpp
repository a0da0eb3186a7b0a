#include "map/tessellate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace corvane::map;

namespace {

double area(const std::vector<QPointF> &triangles)
{
    double sum = 0;
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        const QPointF a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
        sum += std::abs((b.x() - a.x()) * (c.y() - a.y()) - (c.x() - a.x()) * (b.y() - a.y())) / 2;
    }
    return sum;
}

double ringArea(const std::vector<QPointF> &ring)
{
    double s = 0;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++)
        s += ring[j].x() * ring[i].y() - ring[i].x() * ring[j].y();
    return std::abs(s) / 2;
}

} // namespace

TEST(FillRings, AreaIsOutlineLessHoles)
{
    const struct Case {
        const char *name;
        std::vector<std::vector<QPointF>> rings;
    } cases[] = {
        {"square", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}},
        {"square with a square hole", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{2, 2}, {2, 5}, {5, 5}, {5, 2}}}},
        {"concave with two holes",
         {{{0, 0}, {20, 0}, {20, 20}, {10, 8}, {0, 20}},
          {{2, 1}, {4, 1}, {4, 3}, {2, 3}},
          {{15, 2}, {18, 3}, {16, 6}}}},
        {"hole with the same winding", {{{0, 0}, {8, 0}, {8, 8}, {0, 8}}, {{1, 1}, {3, 1}, {3, 3}, {1, 3}}}},
    };
    for (const Case &c : cases) {
        std::vector<QPointF> tris;
        fillRings(c.rings, tris);
        double expected = ringArea(c.rings[0]);
        for (size_t i = 1; i < c.rings.size(); ++i)
            expected -= ringArea(c.rings[i]);
        EXPECT_NEAR(area(tris), expected, 1e-9) << c.name;
        EXPECT_EQ(tris.size() % 3, 0u);
    }
}

TEST(FillRings, ContainsHonoursHoles)
{
    const std::vector<std::vector<QPointF>> rings = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{2, 2}, {2, 5}, {5, 5}, {5, 2}}};
    EXPECT_TRUE(ringsContain(rings, {1, 1}));
    EXPECT_FALSE(ringsContain(rings, {3, 3}));
    EXPECT_TRUE(ringsContain(rings, {8, 8}));
    EXPECT_FALSE(ringsContain(rings, {11, 5}));
    EXPECT_FALSE(ringsContain({}, {0, 0}));
}

TEST(FillRings, DegenerateInputDrawsNothing)
{
    std::vector<QPointF> tris;
    fillRings({{{0, 0}, {1, 1}}}, tris);
    fillRings({{}}, tris);
    fillRings({{{0, 0}, {5, 0}, {9, 0}}}, tris); // all on one line
    EXPECT_NEAR(area(tris), 0, 1e-12);
}

TEST(StrokePolyline, StraightLineWithRoundCaps)
{
    std::vector<QPointF> tris;
    strokePolyline({{0, 0}, {100, 0}}, 10, false, tris);
    // The body plus two half discs drawn as 8-step fans (a little less than the true circle).
    const double fanDisc = 16 * 0.5 * 25 * std::sin(2 * std::numbers::pi / 16);
    EXPECT_NEAR(area(tris), 100 * 10 + fanDisc, 1e-6);
    for (const QPointF &p : tris) {
        EXPECT_GE(p.x(), -5 - 1e-9);
        EXPECT_LE(p.x(), 105 + 1e-9);
        EXPECT_LE(std::abs(p.y()), 5 + 1e-9);
    }
}

TEST(StrokePolyline, JoinsFillTheOuterCornerOnly)
{
    // A right-angle turn: the outer corner gets a quarter disc, the inner side nothing extra.
    std::vector<QPointF> tris;
    strokePolyline({{0, 0}, {100, 0}, {100, 100}}, 10, false, tris);
    const double quarter = 4 * 0.5 * 25 * std::sin(std::numbers::pi / 8);
    const double fanDisc = 16 * 0.5 * 25 * std::sin(2 * std::numbers::pi / 16);
    // Two bodies overlap in a 5 x 5 square on the inner side.
    EXPECT_NEAR(area(tris), 2 * 1000 + quarter + fanDisc, 1e-6);
    // Nothing reaches past the outer corner's round.
    for (const QPointF &p : tris)
        EXPECT_LE(std::hypot(std::max(0.0, p.x() - 100), std::min(0.0, p.y())), 5 + 1e-9);
}

TEST(DotPolyline, DotsEndOnBothEnds)
{
    std::vector<QPointF> tris;
    // 100 long, width 6, spacing 1.6 -> 9.6 apart -> 10 gaps stretched to 10 each -> 11 dots.
    dotPolyline({{0, 0}, {60, 0}, {60, 40}}, 6, 1.6, tris);
    const size_t perDot = 16 * 3;
    ASSERT_EQ(tris.size() % perDot, 0u);
    EXPECT_EQ(tris.size() / perDot, 11u);
    // The last dot is centred on the end point.
    EXPECT_EQ(tris[tris.size() - perDot], QPointF(60, 40));
}

// Drawn as meshes, lines and dots share their corners: a segment takes four points instead of
// six, a dot's fan of n triangles n + 2 instead of 3n, and a join's or cap's fan takes the corners
// of the quads it meets for its first and last rim points.
TEST(StrokePolyline, MeshesShareTheCornersOfQuadsAndFans)
{
    struct Case {
        const char *what;
        std::vector<QPointF> points;
        bool closed, dots;
        size_t points_, triangles; // of the mesh
    };
    // Fans: a round cap 8 triangles, a right-angle join 4, a whole dot 16.
    const Case cases[] = {
        {"straight", {{0, 0}, {100, 0}}, false, false, 4 + 2 * 8, 2 + 2 * 8},
        {"one turn", {{0, 0}, {100, 0}, {100, 100}}, false, false, 2 * 4 + 4 + 2 * 8, 2 * 2 + 4 + 2 * 8},
        {"closed square", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, true, false, 4 * 4 + 4 * 4, 4 * 2 + 4 * 4},
        {"a point", {{5, 5}}, false, false, 16 + 2, 16},
        {"dots", {{0, 0}, {60, 0}, {60, 40}}, false, true, 11 * (16 + 2), 11 * 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TriangleMesh mesh;
        if (c.dots)
            dotPolyline(c.points, 6, 1.6, mesh);
        else
            strokePolyline(c.points, 10, c.closed, mesh);
        EXPECT_EQ(mesh.points.size(), c.points_);
        ASSERT_EQ(mesh.indices.size(), 3 * c.triangles);
        for (quint32 i : mesh.indices)
            ASSERT_LT(i, mesh.points.size());
    }
}

TEST(SimplifyPolyline, KeepsTheEndsAndTheBendsThatShow)
{
    // A straight run of many points, a bend, and a wobble smaller than the tolerance.
    std::vector<QPointF> line;
    for (int i = 0; i <= 100; ++i)
        line.push_back({double(i), i % 2 ? 0.05 : 0.0});
    for (int i = 1; i <= 50; ++i)
        line.push_back({100.0, double(i)});
    const std::vector<QPointF> kept = simplifyPolyline(line, 0.2);
    EXPECT_EQ(kept, (std::vector<QPointF>{{0, 0}, {100, 0}, {100, 50}}));
    // A wobble of 0.3 stays at 0.2.
    const std::vector<QPointF> zigzag{{0, 0}, {1, 0.3}, {2, 0}};
    EXPECT_EQ(simplifyPolyline(zigzag, 0.2), zigzag);
    EXPECT_EQ(simplifyPolyline({{0, 0}, {1, 1}}, 0.2).size(), 2u);
}
