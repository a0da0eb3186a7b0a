#include "map/mvt_writer.h"
#include "map/vector_labels.h"
#include "offline/map_style.h"
#include "test_country.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFontInfo>
#include <QRawFont>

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
