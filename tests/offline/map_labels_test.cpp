#include "map/mvt_writer.h"
#include "map/vector_labels.h"
#include "offline/map_style.h"
#include "test_country.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontInfo>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace corvane;
using namespace corvane::map;

namespace {

// The 3 x 3 tiles round the capital's centre at level 14, side by side on a 768 px screen.
std::vector<LabelSource> cityTiles(const Theme &theme)
{
    int cx = 0, cy = 0;
    mapgen::cityTile(14, cx, cy);
    std::vector<LabelSource> sources;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const VectorTile tile = decodeVectorTile(mapgen::generateTile(14, cx + dx, cy + dy));
            auto built = std::make_shared<const BuiltVectorTile>(buildVectorTile(tile, theme, 14, 14));
            const QPointF origin((dx + 1) * 256.0, (dy + 1) * 256.0);
            sources.push_back({built, [origin](QPointF p) { return origin + p; }});
        }
    }
    return sources;
}

} // namespace

TEST(MapLabels, DenseTileInBothLanguagesWithoutOverlapOrMissingGlyphs)
{
    const QRectF view(0, 0, 768, 768);
    // The built-in font, not whatever the system offers.
    ASSERT_TRUE(QFile::exists(QStringLiteral(":/corvane/fonts/NotoSans-Regular.ttf")));
    EXPECT_EQ(QFontInfo(labelFont(12)).family(), QStringLiteral("Noto Sans"));
    const QRawFont font = QRawFont::fromFont(labelFont(12));
    ASSERT_TRUE(font.isValid());
    for (const auto &[language, street, place] :
         {std::tuple{"bg", QStringLiteral("ул. "), QStringLiteral("Тестоград")},
          std::tuple{"en", QStringLiteral(" Street "), QStringLiteral("Testograd")}}) {
        SCOPED_TRACE(language);
        const auto theme = offline::offlineTheme(language, false, false);
        const std::vector<PlacedLabel> placed = placeLabels(cityTiles(*theme), *theme, view);
        int streets = 0, places = 0, alongRoads = 0;
        for (size_t i = 0; i < placed.size(); ++i) {
            const PlacedLabel &a = placed[i];
            const QString text = a.lines.join(QLatin1Char(' '));
            streets += text.contains(street);
            places += text == place;
            alongRoads += a.angle != 0;
            EXPECT_TRUE(view.contains(a.box)) << text.toStdString();
            for (const QChar c : text)
                EXPECT_TRUE(font.supportsCharacter(c)) << text.toStdString();
            // Glyph 0 is the font's "missing" box.
            for (const PlacedGlyph &g : a.glyphs)
                EXPECT_NE(g.index, 0u) << text.toStdString();
            EXPECT_EQ(a.glyphs.size(), size_t(text.size() - a.lines.size() + 1)) << text.toStdString();
            for (size_t k = i + 1; k < placed.size(); ++k)
                EXPECT_FALSE(a.box.intersects(placed[k].box)) << text.toStdString() << " / "
                                                               << placed[k].lines.join(' ').toStdString();
            // Upright: never turned past a quarter.
            EXPECT_LE(std::abs(a.angle), 90);
        }
        EXPECT_GT(streets, 10);
        EXPECT_EQ(places, 1);
        EXPECT_GT(alongRoads, 5);
    }
}

TEST(MapLabels, LabelRepeatedInNeighbouringTilesIsPlacedOnce)
{
    const auto theme = offline::offlineTheme("bg", false, false);
    std::vector<LabelSource> sources = cityTiles(*theme);
    const size_t once = placeLabels(sources, *theme, QRectF(0, 0, 768, 768)).size();
    // Every tile given twice, the copy a few pixels off: nothing more is placed.
    const size_t n = sources.size();
    for (size_t i = 0; i < n; ++i) {
        LabelSource copy = sources[i];
        const auto to = copy.toScreen;
        copy.toScreen = [to](QPointF p) { return to(p) + QPointF(3, 2); };
        sources.push_back(copy);
    }
    EXPECT_EQ(placeLabels(sources, *theme, QRectF(0, 0, 768, 768)).size(), once);
}

TEST(MapLabels, PointLabelsWrapAtTenEm)
{
    TileLayerBuilder places("places");
    places.add(GeometryType::Point, {{{2048, 2048}}},
               {{"kind_detail", std::string("village")},
                {"name", std::string("Горно Нагорнище над Голямата Река при Старата Воденица")}});
    VectorTile tile;
    tile.layers.push_back(places.take());
    const auto theme = offline::offlineTheme("bg", false, false);
    auto built = std::make_shared<const BuiltVectorTile>(buildVectorTile(tile, *theme, 14, 14));
    const auto placed = placeLabels({{built, [](QPointF p) { return p; }}}, *theme, QRectF(0, 0, 256, 256));
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_GT(placed[0].lines.size(), 1);
    EXPECT_LE(placed[0].box.width(), 10 * 12 + 2 * 1.6 + 1e-9);
}

// A road name follows a gentle bend glyph by glyph: each glyph sits on the road, turned with the
// stretch under it, and the name reads from left to right whichever way the road was drawn.
TEST(MapLabels, RoadNamesFollowTheirBendsAndReadUpright)
{
    const auto theme = offline::offlineTheme("bg", false, false);
    // An arc turning 40° over its length, across the middle of a tile shown 4 times enlarged.
    std::vector<QPointF> arc;
    for (int i = 0; i <= 20; ++i) {
        const double a = (-20 + 2.0 * i) * std::numbers::pi / 180;
        arc.push_back(QPointF(2048 + 5000 * std::sin(a), 2048 - 5000 * (1 - std::cos(a)) + 600));
    }
    const QString name = QStringLiteral("ул. Дълга Извита Улица");
    for (const bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "drawn right to left" : "drawn left to right");
        std::vector<QPointF> points;
        for (const QPointF &p : arc)
            points.push_back(QPointF(std::round(p.x()), std::round(p.y())));
        if (backwards)
            std::reverse(points.begin(), points.end());
        TileLayerBuilder roads("roads");
        roads.add(GeometryType::LineString, {points}, {{"kind", std::string("medium_road")}, {"name", name.toStdString()}});
        VectorTile tile;
        tile.layers.push_back(roads.take());
        auto built = std::make_shared<const BuiltVectorTile>(buildVectorTile(tile, *theme, 14, 14));
        const auto toScreen = [](QPointF p) { return p * 4 - QPointF(0, 300); };
        const double toTile = built->tilePx / 4096;
        const auto placed = placeLabels({{built, toScreen}}, *theme, QRectF(0, 0, 1024, 1024));
        ASSERT_FALSE(placed.empty());
        const PlacedLabel &label = placed.front();
        ASSERT_EQ(label.glyphs.size(), size_t(name.size()));
        // On the road: within a pixel of the arc as drawn on the screen.
        for (const PlacedGlyph &g : label.glyphs) {
            double nearest = 1e9;
            for (size_t i = 1; i < arc.size(); ++i) {
                const QPointF a = toScreen(arc[i - 1] * toTile), b = toScreen(arc[i] * toTile);
                const QPointF ab = b - a;
                const double t = std::clamp(QPointF::dotProduct(g.at - a, ab) / QPointF::dotProduct(ab, ab), 0.0, 1.0);
                const QPointF d = g.at - (a + ab * t);
                nearest = std::min(nearest, std::hypot(d.x(), d.y()));
            }
            EXPECT_LT(nearest, 1.0);
            EXPECT_LE(std::abs(g.angle), 90);
        }
        // Reading order left to right, and the glyphs turn with the bend (on the screen the arc
        // falls, then climbs: its angle lessens from left to right).
        for (size_t i = 1; i < label.glyphs.size(); ++i)
            EXPECT_GT(label.glyphs[i].at.x(), label.glyphs[i - 1].at.x());
        EXPECT_GT(label.glyphs.front().angle - label.glyphs.back().angle, 3);
        for (size_t k = 0; k < placed.size(); ++k)
            EXPECT_TRUE(QRectF(0, 0, 1024, 1024).contains(placed[k].box));
    }
}
