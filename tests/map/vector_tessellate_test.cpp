/*
 * Polygons and lines are turned into triangles and judged by area and by counts, not by which
 * triangles come out, so the way of cutting may change freely. The expected area comes from the
 * outline less its holes, or from the line's width and length plus its caps and joins. The mesh
 * variants are then checked for shared corners and for indices that respect what the mesh already
 * held. Dashing and the area of a mesh within a box are checked against values worked out by hand.
 */
#include "map/vector_tessellate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

using namespace corvane::map;

namespace {

using Ring = std::vector<QPointF>;

// Sums the cross products of neighbouring points, starting with the edge from the last point to
// the first. The triangle (0,0), (10,0), (10,10) sums to 100 and gives 50. The absolute value
// makes the turning direction irrelevant, and a repeated closing point adds nothing.
double shoelace(const Ring &r)
{
    double a = 0;
    for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++)
        a += r[j].x() * r[i].y() - r[i].x() * r[j].y();
    return std::abs(a) / 2;
}

// Area of the triangles; with `overlapFree` every triangle must turn the same way.
double covered(const std::vector<QPointF> &tris, bool overlapFree = false)
{
    double sum = 0;
    // Adding 2 to the index, rather than taking 2 from the size, keeps an empty list from wrapping
    // round to a huge unsigned number.
    for (size_t i = 0; i + 2 < tris.size(); i += 3) {
        const QPointF a = tris[i], b = tris[i + 1], c = tris[i + 2];
        const double s = ((b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x())) / 2;
        if (overlapFree) {
            // The small allowance lets flat triangles pass despite rounding. A triangle folded
            // back over its neighbours would turn the other way and fail here, where the sum of
            // absolute areas alone could hide it.
            EXPECT_GE(s, -1e-9);
        }
        sum += std::abs(s);
    }
    return sum;
}

} // namespace

TEST(VectorTessellate, EarClippingCoversOutlineLessHoles)
{
    struct Case {
        const char *name;
        std::vector<Ring> rings;
    };
    const Ring square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    // A 50 by 40 block with two notches of 10 by 30, so 2000 - 600 = 1400. An ear cut across a
    // notch would make the area too large.
    const Ring comb{{0, 0}, {50, 0}, {50, 40}, {40, 40}, {40, 10}, {30, 10}, {30, 40}, {20, 40},
                    {20, 10}, {10, 10}, {10, 40}, {0, 40}};
    const std::vector<Case> cases{
        {"square", {square}},
        {"square turning the other way", {Ring(square.rbegin(), square.rend())}},
        {"concave comb", {comb}},
        {"one hole", {square, {{20, 20}, {20, 40}, {40, 40}, {40, 20}}}},
        {"hole turning the same way as the outline", {square, {{20, 20}, {40, 20}, {40, 40}, {20, 40}}}},
        {"two holes side by side", {square, {{10, 10}, {10, 30}, {30, 30}, {30, 10}}, {{60, 60}, {60, 90}, {90, 90}, {90, 60}}}},
        {"two holes on one row", {square, {{10, 40}, {10, 60}, {30, 60}, {30, 40}}, {{60, 40}, {60, 60}, {80, 60}, {80, 40}}}},
        {"closing point repeated", {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QPointF> tris;
        earClip(c.rings, tris);
        // The first ring is the outline and the rest are holes: "one hole" expects 10000 - 400 =
        // 9600.
        double expected = shoelace(c.rings[0]);
        for (size_t i = 1; i < c.rings.size(); ++i)
            expected -= shoelace(c.rings[i]);
        EXPECT_NEAR(covered(tris, true), expected, 1e-6);
    }
}

TEST(VectorTessellate, DegenerateRingsEndWithoutAHang)
{
    // In turn: points on one straight line, a ring crossing itself, a single point, no ring at
    // all, and a hole lying outside its outline. None has a prescribed area; the call must return
    // and leave whole triangles only.
    for (const std::vector<Ring> &rings :
         {std::vector<Ring>{{{0, 0}, {10, 0}, {20, 0}}}, std::vector<Ring>{{{0, 0}, {10, 10}, {10, 0}, {0, 10}}},
          std::vector<Ring>{{{0, 0}}}, std::vector<Ring>{}, std::vector<Ring>{{{0, 0}, {10, 0}, {10, 10}}, {{50, 50}, {60, 50}, {60, 60}}}}) {
        std::vector<QPointF> tris;
        earClip(rings, tris);
        EXPECT_EQ(tris.size() % 3, 0u);
    }
}

TEST(VectorTessellate, CapsAndJoins)
{
    const double pi = std::numbers::pi;
    struct Case {
        const char *name;
        std::vector<QPointF> line;
        LineCap cap;
        LineJoin join;
        double area; // of the triangles, overlaps counted twice
        double tolerance;
    };
    // A straight line 100 long and 4 wide; an L of two 100 legs.
    const std::vector<QPointF> straight{{0, 0}, {100, 0}};
    const std::vector<QPointF> ell{{0, 0}, {100, 0}, {100, 100}};
    // Square caps add 2 by 4 at each end, hence 416. Round caps add two half circles of radius 2,
    // and the round join a quarter circle, which is pi. Arcs are drawn as straight steps and fall
    // short of the true circle: 16 steps of 22.5 degrees cover about 12.25 instead of 12.57, which
    // is why the round cases have a wide tolerance.
    const std::vector<Case> cases{
        {"butt", straight, LineCap::Butt, LineJoin::Miter, 400, 1e-9},
        {"square", straight, LineCap::Square, LineJoin::Miter, 416, 1e-9},
        {"round", straight, LineCap::Round, LineJoin::Miter, 400 + pi * 4, 0.7},
        // The bevel adds the triangle (corner, two outer points): 2; the miter the square tip: 2 more.
        {"bevel", ell, LineCap::Butt, LineJoin::Bevel, 800 + 2, 1e-9},
        {"miter", ell, LineCap::Butt, LineJoin::Miter, 800 + 4, 1e-9},
        {"round join", ell, LineCap::Butt, LineJoin::Round, 800 + pi, 0.3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<QPointF> tris;
        strokeLine(c.line, 4, c.cap, c.join, tris);
        EXPECT_NEAR(covered(tris), c.area, c.tolerance);
    }
    // A hairpin's miter would reach far beyond the limit: a bevel instead.
    std::vector<QPointF> tris;
    // The line turns back almost on itself. A bevel keeps its points within half the width of the
    // corner at x = 100, so about 102 at most, well under the bound of 104.
    strokeLine({{0, 0}, {100, 0}, {0, 1}}, 4, LineCap::Butt, LineJoin::Miter, tris);
    for (const QPointF &p : tris)
        EXPECT_LT(p.x(), 104);
}

TEST(VectorTessellate, DashesInLineWidths)
{
    // The middle dash is 3 long, 1 before the corner and 2 after it, and must keep the corner as a
    // point of its own, or it would cut straight across.
    const auto dashes = dashLine({{0, 0}, {6, 0}, {6, 8}}, {3, 2}, 1);
    // On 0-3, off 3-5, on 5-6 and round the corner to (6, 2), off to (6, 4), on to (6, 7), off.
    const std::vector<std::vector<QPointF>> expected{
        {{0, 0}, {3, 0}}, {{5, 0}, {6, 0}, {6, 2}}, {{6, 4}, {6, 7}}};
    ASSERT_EQ(dashes.size(), expected.size());
    for (size_t i = 0; i < dashes.size(); ++i) {
        ASSERT_EQ(dashes[i].size(), expected[i].size()) << i;
        for (size_t k = 0; k < dashes[i].size(); ++k) {
            EXPECT_NEAR(dashes[i][k].x(), expected[i][k].x(), 1e-9);
            EXPECT_NEAR(dashes[i][k].y(), expected[i][k].y(), 1e-9);
        }
    }
    // Twice as wide, twice as long.
    EXPECT_NEAR(dashLine({{0, 0}, {100, 0}}, {3, 2}, 2)[1].front().x(), 10, 1e-9);
}

TEST(VectorTessellate, LineLongerThanAnyTileIsNotCutIntoMillionsOfDashes)
{
    // With a pattern 5 long this would come to 400 million dashes; the line comes back as a single
    // piece instead.
    const auto dashes = dashLine({{0, 0}, {2e9, 0}}, {3, 2}, 1);
    EXPECT_EQ(dashes.size(), 1u);
}

TEST(VectorTessellate, MeshesShareTheirCorners)
{
    // Each shape's triangles index its corners once (a bridged hole adds its bridge's two ends again).
    struct Case {
        const char *name;
        std::function<void(TriangleMesh &)> make;
        size_t points, triangles;
    };
    const Ring comb{{0, 0}, {50, 0}, {50, 40}, {40, 40}, {40, 10}, {30, 10}, {30, 40}, {20, 40},
                    {20, 10}, {10, 10}, {10, 40}, {0, 40}};
    const Ring square{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, hole{{20, 20}, {20, 40}, {40, 40}, {40, 20}};
    // The rings are copied into the returned function because the spans only point at them.
    // Captured by reference, they would be gone once `fill` returned and before earClip reads
    // them.
    const auto fill = [](std::vector<Ring> rings) {
        return [rings](TriangleMesh &m) {
            std::vector<std::span<const QPointF>> spans(rings.begin(), rings.end());
            earClip(spans, m);
        };
    };
    // A simple ring of n points gives n - 2 triangles, so the comb's 12 give 10. A hole of 4 joins
    // the square's 4 with 2 bridge points, and those 10 give 8.
    const std::vector<Case> cases{
        {"square", fill({square}), 4, 2},
        {"comb", fill({comb}), 12, 10},
        {"square with a hole", fill({square, hole}), 10, 8},
        {"straight butt line", [](TriangleMesh &m) { strokeLine({{0, 0}, {100, 0}}, 4, LineCap::Butt, LineJoin::Miter, m); }, 4, 2},
        // Two quads, the bevel's triangle and the miter's tip on the bevel's outer points.
        {"mitred corner", [](TriangleMesh &m) { strokeLine({{0, 0}, {100, 0}, {100, 100}}, 4, LineCap::Butt, LineJoin::Miter, m); }, 12, 6},
        // A half circle of 8 steps round each end: the centre and 9 rim points.
        {"round caps", [](TriangleMesh &m) { strokeLine({{0, 0}, {100, 0}}, 4, LineCap::Round, LineJoin::Miter, m); }, 4 + 2 * 10, 2 + 2 * 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TriangleMesh mesh;
        mesh.points.push_back({-1, -1}); // what the mesh held before stays, and is not indexed
        c.make(mesh);
        EXPECT_EQ(mesh.points.size(), 1 + c.points);
        ASSERT_EQ(mesh.indices.size(), 3 * c.triangles);
        for (const quint32 i : mesh.indices) {
            // Indices count from the start of the mesh, not of the new shape. One that forgot the
            // point already there would reach 0 and fail here.
            EXPECT_GE(i, 1u);
            EXPECT_LT(i, mesh.points.size());
        }
    }
}

TEST(VectorTessellate, AreaOfAMeshWithinABox)
{
    // A 10 by 10 square from two triangles of 50 each, and a lone triangle of 50 standing apart.
    const TriangleMesh mesh{{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {20, 20}, {30, 20}, {20, 30}},
                            {0, 1, 2, 0, 2, 3, 4, 5, 6}};
    struct Case {
        const char *what;
        // A position in the index list, not a triangle number, so it goes in steps of three: 3
        // skips the first triangle and 6 leaves only the lone one.
        size_t from;
        QRectF box;
        double area;
    };
    // QRectF takes a width and height, so the box at (5, 5) ends at 15 and shares 5 by 5 with the
    // square. The 5 by 5 box at (20, 20) only touches the lone triangle's slanted side with its
    // far corner, so all 25 count.
    const Case cases[] = {
        {"all inside", 0, QRectF(-1, -1, 40, 40), 100 + 50},
        {"the square's left half", 0, QRectF(-5, -5, 10, 20), 50},
        {"a corner of the square", 0, QRectF(5, 5, 10, 10), 25},
        {"from the second triangle", 3, QRectF(0, 0, 10, 10), 50},
        {"the lone triangle cut across", 6, QRectF(20, 20, 5, 5), 25},
        {"nothing in the box", 0, QRectF(11, 0, 8, 8), 0},
        {"a box edge along the triangles' edge", 6, QRectF(10, 20, 10, 10), 0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(meshAreaWithin(mesh, c.from, c.box), c.area, 1e-9) << c.what;
}
