#include "map/tile_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace corvane::map;

TEST(TileMath, WrapAndParent)
{
    EXPECT_EQ((TileId{3, -1, 2}.wrappedX()), 7);
    EXPECT_EQ((TileId{3, 8, 2}.wrappedX()), 0);
    EXPECT_EQ((TileId{3, 5, 2}.parent()), (TileId{2, 2, 1}));
    EXPECT_EQ((TileId{3, -1, 3}.parent()), (TileId{2, -1, 1}));
}

TEST(TileMath, ZoomLevelFor)
{
    const struct { double zoom; int min, max, expected; } cases[] = {
        {12.49, 0, 19, 12}, {12.5, 0, 19, 13}, {18.3, 0, 17, 17}, {1.2, 3, 17, 3}, {15.5, 0, 14, 14},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tileZoomFor(c.zoom, c.min, c.max), c.expected) << c.zoom;
}

TEST(TileMath, Urls)
{
    EXPECT_EQ(tileUrl("https://t.example/{z}/{x}/{y}.png", {5, 33, 7})->toString(), "https://t.example/5/1/7.png");
    EXPECT_EQ(tileUrl("http://127.0.0.1:81/t?x={x}&y={y}&z={z}", {2, 1, 3})->toString(),
              "http://127.0.0.1:81/t?x=1&y=3&z=2");
    EXPECT_FALSE(tileUrl("file:///etc/{z}/{x}/{y}", {1, 0, 0}));
    EXPECT_FALSE(tileUrl("/tiles/{z}/{x}/{y}", {1, 0, 0}));
    EXPECT_FALSE(tileUrl("", {1, 0, 0}));
}

TEST(VisibleTiles, FlatViewOnTileEdges)
{
    // 512 x 512 centred on the corner shared by four tiles at a whole zoom: exactly those four.
    const LatLng corner = mercator::unproject({0.5, 0.5});
    const ViewProjection vp({corner, 1, 0, 0}, {512, 512});
    const auto tiles = visibleTiles(vp, 1);
    const std::set<TileId> got(tiles.begin(), tiles.end());
    EXPECT_EQ(got, (std::set<TileId>{{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}}));
    // With a buffer of one tile, rows stop at the world's edge and columns go on into the copies.
    const auto buffered = visibleTiles(vp, 1, 1);
    EXPECT_EQ(buffered.size(), 8u);
}

// For a turned and tilted camera the chosen tiles are those the view shows: every tile under a
// screen pixel is chosen, and every chosen tile has a visible part.
TEST(VisibleTiles, TurnedAndTilted)
{
    const QSizeF size(1280, 720);
    const Camera cameras[] = {
        {{42.7, 23.3}, 14.3, 30, 45},
        {{42.7, 23.3}, 14.6, 30, 45},
        {{0.001, 179.999}, 12, -60, 60},
        {{60, 10}, 9, 135, 20},
    };
    for (const Camera &cam : cameras) {
        const ViewProjection vp(cam, size);
        const int z = tileZoomFor(cam.zoom, 0, 19);
        const auto tiles = visibleTiles(vp, z);
        const std::set<TileId> got(tiles.begin(), tiles.end());
        EXPECT_EQ(got.size(), tiles.size());
        const double tilePx = 256 * std::exp2(cam.zoom - z);

        // Every pixel of a dense grid.
        for (double sy = 0; sy <= 720; sy += 8) {
            for (double sx = 0; sx <= 1280; sx += 8) {
                const auto w = vp.screenToWorld({sx, sy});
                ASSERT_TRUE(w);
                const TileId t{z, int(std::floor(w->x() / tilePx)), int(std::floor(w->y() / tilePx))};
                EXPECT_TRUE(got.count(t)) << "missing " << t.z << "/" << t.x << "/" << t.y << " at " << sx << "," << sy;
            }
        }
        // Every chosen tile: some point of it is on screen.
        for (const TileId &t : tiles) {
            bool seen = false;
            for (int i = 0; i <= 16 && !seen; ++i) {
                for (int j = 0; j <= 16 && !seen; ++j) {
                    const QPointF s = vp.worldToScreen({(t.x + i / 16.0) * tilePx, (t.y + j / 16.0) * tilePx});
                    seen = s.x() >= -1 && s.x() <= 1281 && s.y() >= -1 && s.y() <= 721;
                }
            }
            EXPECT_TRUE(seen) << "unseen " << t.z << "/" << t.x << "/" << t.y;
        }
        // Nearest first.
        const QPointF c = vp.centerWorld() / tilePx;
        EXPECT_EQ(tiles.front(), (TileId{z, int(std::floor(c.x())), int(std::floor(c.y()))}));
    }
}

// The tiles under a part of the view (a leaned view seen through a window shows a trapezoid of
// itself): every tile under a point of the part, and none that shows nothing of it.
TEST(VisibleTiles, UnderAPartOfTheView)
{
    const QSizeF size(1280, 720);
    const Camera cameras[] = {{{42.7, 23.3}, 14.3, 30, 0}, {{42.7, 23.3}, 14.6, 30, 45}, {{0.001, 179.999}, 12, -60, 60}};
    const std::vector<QPointF> parts[] = {
        {{300, 0}, {980, 0}, {1280, 720}, {0, 720}}, // the whole bottom, narrowed towards the top
        {{0, 0}, {640, 0}, {640, 360}, {0, 360}},    // a quarter
        {{-200, -100}, {1500, -100}, {1500, 900}, {-200, 900}}, // more than the view
        {{1300, 0}, {1400, 0}, {1400, 720}},         // beside it
    };
    const auto inside = [](const std::vector<QPointF> &poly, QPointF p) {
        bool in = false;
        for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
            if ((poly[i].y() > p.y()) != (poly[j].y() > p.y())
                && p.x() < poly[i].x() + (poly[j].x() - poly[i].x()) * (p.y() - poly[i].y()) / (poly[j].y() - poly[i].y()))
                in = !in;
        return in;
    };
    for (const Camera &cam : cameras) {
        const ViewProjection vp(cam, size);
        const int z = tileZoomFor(cam.zoom, 0, 19);
        const double tilePx = 256 * std::exp2(cam.zoom - z);
        for (size_t k = 0; k < std::size(parts); ++k) {
            SCOPED_TRACE(k);
            const auto tiles = tilesSeenIn(vp, parts[k], z);
            const std::set<TileId> got(tiles.begin(), tiles.end());
            std::set<TileId> under;
            for (double sy = 0; sy <= 720; sy += 4) {
                for (double sx = 0; sx <= 1280; sx += 4) {
                    const auto w = vp.screenToWorld({sx, sy});
                    if (w && inside(parts[k], {sx, sy}))
                        under.insert({z, int(std::floor(w->x() / tilePx)), int(std::floor(w->y() / tilePx))});
                }
            }
            for (const TileId &t : under)
                EXPECT_TRUE(got.count(t)) << "missing " << t.z << "/" << t.x << "/" << t.y;
            // A tile chosen but under no grid point must at least touch the part.
            for (const TileId &t : got) {
                if (under.count(t))
                    continue;
                bool touches = false;
                for (int i = 0; i <= 32 && !touches; ++i) {
                    for (int j = 0; j <= 32 && !touches; ++j) {
                        const QPointF s = vp.worldToScreen({(t.x + i / 32.0) * tilePx, (t.y + j / 32.0) * tilePx});
                        touches = s.x() >= -2 && s.x() <= 1282 && s.y() >= -2 && s.y() <= 722
                            && (inside(parts[k], s) || inside(parts[k], s + QPointF(4, 4)) || inside(parts[k], s - QPointF(4, 4)));
                    }
                }
                EXPECT_TRUE(touches) << "unseen " << t.z << "/" << t.x << "/" << t.y;
            }
            if (k == 3) {
                EXPECT_TRUE(tiles.empty());
            }
        }
        // The whole view as a part: the same tiles as the view's.
        const std::vector<QPointF> whole{{0, 0}, {1280, 0}, {1280, 720}, {0, 720}};
        const auto all = tilesSeenIn(vp, whole, z), view = visibleTiles(vp, z);
        EXPECT_EQ(std::set<TileId>(all.begin(), all.end()), std::set<TileId>(view.begin(), view.end()));
    }
}

// Under a strong tilt the distance takes coarser levels: still every screen point has a tile, the
// level under a point is never finer than needed nor more than one level coarser than the ground
// there asks for, and fewer tiles are loaded than with one level. Flat and slightly tilted views
// keep one level.
TEST(VisibleTiles, CoarserInTheDistance)
{
    const QSizeF size(1280, 720);
    const struct Case {
        Camera camera;
        bool coarser;
    } cases[] = {
        {{{42.7, 23.3}, 14.0, 30, 60}, true},
        {{{0.001, 179.999}, 12.0, -60, 58}, true},
        {{{42.7, 23.3}, 14.3, 30, 0}, false},
        {{{42.7, 23.3}, 14.3, 30, 20}, false},
    };
    for (const Case &c : cases) {
        const ViewProjection vp(c.camera, size);
        const int z = tileZoomFor(c.camera.zoom, 0, 19);
        const auto tiles = visibleTilesByDistance(vp, 0, 19);
        const std::set<TileId> got(tiles.begin(), tiles.end());
        EXPECT_EQ(got.size(), tiles.size());
        EXPECT_EQ(tiles.front().z, z);
        const auto single = visibleTiles(vp, z);
        if (!c.coarser) {
            EXPECT_EQ(tiles, single);
            continue;
        }
        EXPECT_LT(tiles.size(), single.size());
        int coarse = 0;
        for (const TileId &t : tiles)
            coarse += t.z < z;
        EXPECT_GT(coarse, 0);
        for (double sy = vp.groundTop(); sy <= 720; sy += 8) {
            for (double sx = 0; sx <= 1280; sx += 8) {
                const auto w = vp.screenToWorld({sx, sy});
                ASSERT_TRUE(w);
                const double wanted = c.camera.zoom + std::log2(vp.scaleAt({sx, sy}));
                bool covered = false;
                for (int level = z; level >= z - 3 && !covered; --level) {
                    const double tilePx = 256 * std::exp2(c.camera.zoom - level);
                    const TileId t{level, int(std::floor(w->x() / tilePx)), int(std::floor(w->y() / tilePx))};
                    if (got.count(t)) {
                        covered = true;
                        EXPECT_GE(level, std::min(z, int(std::floor(wanted + 0.5))) - 1) << sx << "," << sy;
                    }
                }
                EXPECT_TRUE(covered) << "uncovered " << sx << "," << sy;
            }
        }
    }
}
