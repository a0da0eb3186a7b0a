#include "map/box_grid.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace corvane::map;

namespace {

// Whether `box` overlaps one of `boxes`, each tested.
bool overlapsAny(const std::vector<QRectF> &boxes, const QRectF &box)
{
    return std::any_of(boxes.begin(), boxes.end(), [&](const QRectF &b) { return b.intersects(box); });
}

} // namespace

// The grid answers as testing every box would: boxes touching at an edge, on the cells' borders,
// turned inside out, empty, beyond the area and with edges that are no finite numbers, over areas
// that do not start at the origin, are empty or hold more cells than the grid keeps.
TEST(BoxGrid, AnswersAsTestingEveryBox)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<QRectF> odd{{64, 64, 0, 10},     {128, 0, -64, 64},  {-500, -500, 40, 40}, {1e7, 5, 30, 30},
                                  {nan, 10, 20, 20},   {10, 10, inf, 5},   {-inf, 0, inf, 10},   {0, 64, 64, 64},
                                  {63.999, 0, 1e-9, 700}};
    for (const QRectF &area : {QRectF(0, 0, 1280, 720), QRectF(-100.5, 30.25, 300, 200), QRectF(), QRectF(0, 0, 1e9, 1e9)}) {
        SCOPED_TRACE(testing::Message() << area.x() << " " << area.y() << " " << area.width() << " " << area.height());
        std::mt19937 random(7);
        // On a 16 px lattice, so that edges often meet and fall on the cells' borders.
        std::uniform_int_distribution<int> at(-4, 84), size(0, 12);
        BoxGrid grid;
        grid.reset(QRectF(5, 5, 10, 10)); // used once before: reset must forget it
        grid.add(QRectF(0, 0, 1e6, 1e6));
        grid.reset(area);
        std::vector<QRectF> kept;
        for (int i = 0; i < 3000; ++i) {
            const QRectF box = i % 97 == 0 ? odd[size_t(i / 97) % odd.size()]
                                           : QRectF(at(random) * 16.0, at(random) * 9.0, size(random) * 16.0,
                                                    size(random) * (i % 5 == 0 ? -8.0 : 8.0));
            const bool expected = overlapsAny(kept, box);
            ASSERT_EQ(grid.overlaps(box), expected) << i << ": " << box.x() << " " << box.y() << " " << box.width()
                                                    << " " << box.height();
            // Kept as a placement keeps them, and now and then one that overlaps.
            if (!expected || i % 11 == 0) {
                grid.add(box);
                kept.push_back(box);
            }
        }
        EXPECT_GT(kept.size(), 100u);
    }
}
