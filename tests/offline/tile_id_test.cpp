/*
 * Checks the conversion between a tile's zoom, x and y and its single 64-bit id, in both
 * directions. Ids run through the zooms one after another, so the id range of a zoom follows from
 * the tile counts of the zooms below it. The tests go from fixed ids to the corners of zooms 0 to
 * 15, a full walk of zooms 1 to 7, and the zoom limit.
 */
#include "offline/map_error.h"
#include "offline/tile_id.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using namespace corvane::offline;

namespace {
// Zoom i has 4^i tiles, so the first id of a zoom is the sum over the lower ones: 1 + 4 = 5 for
// zoom 2. For zoom 0 the loop does not run and the id is 0.
quint64 firstIdOfZoom(int z)
{
    quint64 sum = 0;
    for (int i = 0; i < z; ++i)
        sum += quint64(1) << (2 * i);
    return sum;
}
} // namespace

TEST(TileId, KnownIds)
{
    struct Case {
        int z;
        quint32 x, y;
        quint64 id;
    } cases[] = {
        {0, 0, 0, 0}, {1, 0, 0, 1}, {1, 0, 1, 2}, {1, 1, 1, 3}, {1, 1, 0, 4},
        {2, 0, 0, 5}, {12, 3423, 1763, 19078479},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(zxyToTileId(c.z, c.x, c.y), c.id) << c.z << "/" << c.x << "/" << c.y;
        EXPECT_EQ(tileIdToZxy(c.id), (TileXyz{c.z, c.x, c.y})) << c.id;
    }
}

TEST(TileId, CornersOfEveryZoomRoundTrip)
{
    for (int z = 0; z <= 15; ++z) {
        const quint32 last = (quint32(1) << z) - 1;
        const quint64 lo = firstIdOfZoom(z);
        const quint64 hi = firstIdOfZoom(z + 1);
        std::set<quint64> seen;
        for (auto [x, y] : {std::pair{0u, 0u}, {last, 0u}, {0u, last}, {last, last}}) {
            const quint64 id = zxyToTileId(z, x, y);
            EXPECT_GE(id, lo);
            EXPECT_LT(id, hi);
            EXPECT_EQ(tileIdToZxy(id), (TileXyz{z, x, y})) << z << "/" << x << "/" << y;
            seen.insert(id);
        }
        EXPECT_EQ(zxyToTileId(z, 0, 0), lo) << "the curve starts in the top-left corner";
        // At zoom 0 `last` is 0, so all four corners are the same tile and the set holds one id.
        EXPECT_EQ(seen.size(), z == 0 ? 1u : 4u);
        EXPECT_EQ(tileIdToZxy(hi - 1)->z, z);
    }
}

TEST(TileId, EachZoomIsOneUnbrokenCurve)
{
    // Every tile of a zoom gets its own id, and consecutive ids are edge neighbours.
    for (int z = 1; z <= 7; ++z) {
        const quint64 lo = firstIdOfZoom(z);
        const quint64 hi = firstIdOfZoom(z + 1);
        TileXyz prev = *tileIdToZxy(lo);
        for (quint64 id = lo + 1; id < hi; ++id) {
            const TileXyz t = *tileIdToZxy(id);
            ASSERT_EQ(t.z, z);
            // The coordinates are cast before subtracting, because 0 - 1 in quint32 would wrap
            // instead of giving -1.
            ASSERT_EQ(std::abs(int(t.x) - int(prev.x)) + std::abs(int(t.y) - int(prev.y)), 1) << "id " << id;
            ASSERT_EQ(zxyToTileId(z, t.x, t.y), id);
            prev = t;
        }
    }
}

TEST(TileId, ZoomAbove26IsAnArgumentError)
{
    EXPECT_NO_THROW(zxyToTileId(26, 0, 0));
    try {
        zxyToTileId(27, 0, 0);
        FAIL() << "no error";
    } catch (const MapError &e) {
        EXPECT_EQ(e.reason(), MapError::Reason::argument);
        EXPECT_EQ(e.message(), QStringLiteral("zoom 27"));
    }
}
