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
#include <set>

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

namespace {

// Two placements the same in all the drawing uses, to the last bit.
void expectSamePlacement(const std::vector<PlacedLabel> &got, const std::vector<PlacedLabel> &fresh)
{
    ASSERT_EQ(got.size(), fresh.size());
    const auto same = [](QPointF a, QPointF b) { return a.x() == b.x() && a.y() == b.y(); };
    for (size_t i = 0; i < got.size(); ++i) {
        const PlacedLabel &a = got[i], &b = fresh[i];
        SCOPED_TRACE(b.lines.join(QLatin1Char('|')).toStdString());
        EXPECT_EQ(a.lines, b.lines);
        EXPECT_TRUE(same(a.at, b.at));
        EXPECT_EQ(a.angle, b.angle);
        EXPECT_EQ(a.size, b.size);
        EXPECT_EQ(a.color, b.color);
        EXPECT_EQ(a.halo, b.halo);
        EXPECT_EQ(a.haloWidth, b.haloWidth);
        EXPECT_TRUE(same(a.box.topLeft(), b.box.topLeft()) && same(a.box.bottomRight(), b.box.bottomRight()));
        ASSERT_EQ(a.glyphs.size(), b.glyphs.size());
        for (size_t g = 0; g < a.glyphs.size(); ++g) {
            EXPECT_EQ(a.glyphs[g].index, b.glyphs[g].index);
            EXPECT_TRUE(same(a.glyphs[g].at, b.glyphs[g].at));
            EXPECT_EQ(a.glyphs[g].angle, b.glyphs[g].angle);
        }
    }
}

LabelSource shifted(std::shared_ptr<const BuiltVectorTile> tile, QPointF by)
{
    return {std::move(tile), [by](QPointF p) { return p + by; }};
}

} // namespace

// Shaped texts kept from frame to frame change no placement: one text at sizes of one pixel size
// wrapped at different widths, at two pixel sizes, as a place and as a road name; frames that
// move, that show other texts, and a cache emptied past its bound and filled again.
TEST(MapLabels, KeptCachePlacesAsAFreshPlacement)
{
    Theme theme;
    StyleLayer places;
    places.type = StyleLayerType::Symbol;
    places.color = Qt::black;
    places.haloColor = Qt::white;
    places.haloWidth = 1.5;
    StyleLayer roads = places;
    roads.alongLine = true;
    roads.haloWidth = 1;
    theme.layers = {places, roads};

    // Both sizes take the 12 px font; the name's first two words, 122 px long in it, fit within
    // 10 em of the wide size only.
    const std::string name = "Горно Александрово над Реката";
    constexpr double kNarrow = 11.6, kWide = 12.4;
    // A place at `at`, or a road from `at` as long as `length`, bending a little half way.
    const auto label = [](const std::string &text, double size, QPointF at, double length = 0) {
        VectorLabel l;
        l.styleLayer = length > 0 ? 1 : 0;
        l.text = text;
        l.size = size;
        l.at = at;
        l.alongLine = length > 0;
        if (l.alongLine)
            l.line = {at, at + QPointF(length / 2, length / 30), at + QPointF(length, 0)};
        return l;
    };
    // Road names of one text are kept apart by more than the 200 px within which they would count
    // as repeated.
    auto town = std::make_shared<BuiltVectorTile>();
    town->labels = {label(name, kNarrow, {150, 100}),         label(name, kWide, {150, 260}),
                    label(name, 20, {520, 120}),              label(name, 12, {20, 380}, 800),
                    label(name, 16, {20, 640}, 800),          label("ул. Дълга", 12, {20, 500}, 300),
                    label("ул. Дълга", 16, {620, 500}, 300)};
    auto other = std::make_shared<BuiltVectorTile>();
    other->labels = {label("Горно", 12, {100, 100}), label("Долно", 12, {300, 100}), label("Средно", 14, {500, 100}),
                     label("бул. Широк", 14, {20, 300}, 600)};
    {
        // The case is the one meant: the narrow size wraps the name otherwise than the wide one.
        const auto fresh = placeLabels({shifted(town, {})}, theme, QRectF(0, 0, 1024, 768));
        const auto linesAt = [&](QPointF at) {
            const auto it = std::find_if(fresh.begin(), fresh.end(), [&](const PlacedLabel &l) { return l.at == at; });
            return it == fresh.end() ? QStringList() : it->lines;
        };
        ASSERT_EQ(linesAt({150, 100}).size(), 3);
        ASSERT_EQ(linesAt({150, 260}).size(), 2);
        // Every label placed, each road name at least once.
        std::set<std::pair<QString, double>> shown;
        for (const PlacedLabel &l : fresh)
            shown.insert({l.lines.join(QLatin1Char(' ')), l.size});
        EXPECT_EQ(shown.size(), town->labels.size());
    }
    const std::vector<std::vector<LabelSource>> frames{
        {shifted(town, {})},
        {shifted(town, {5, 3})},
        {shifted(other, {0, 0}), shifted(town, {-7, 40})},
        {shifted(other, {2, 2})},
        {shifted(town, {})},
    };
    for (const size_t bound : {size_t(3), LabelCache::kDefaultBound}) {
        SCOPED_TRACE(testing::Message() << "bound " << bound);
        LabelCache cache(bound);
        for (int round = 0; round < 2; ++round) {
            for (size_t f = 0; f < frames.size(); ++f) {
                SCOPED_TRACE(testing::Message() << "frame " << f << " round " << round);
                const QRectF view(0, 0, 1024, 768);
                expectSamePlacement(placeLabels(frames[f], theme, view, cache), placeLabels(frames[f], theme, view));
            }
        }
        if (bound == 3)
            EXPECT_GE(cache.clears(), 3);
        else
            EXPECT_EQ(cache.clears(), 0);
    }
}

// The test city panned frame by frame through one cache, a small one emptied again and again and
// one that keeps everything, places as fresh placements do.
TEST(MapLabels, PanningCityWithKeptCachePlacesAsFresh)
{
    const auto theme = offline::offlineTheme("bg", false, false);
    const std::vector<LabelSource> city = cityTiles(*theme);
    for (const size_t bound : {size_t(20), LabelCache::kDefaultBound}) {
        SCOPED_TRACE(testing::Message() << "bound " << bound);
        LabelCache cache(bound);
        for (int frame = 0; frame < 12; ++frame) {
            SCOPED_TRACE(testing::Message() << "frame " << frame);
            std::vector<LabelSource> sources;
            for (const LabelSource &s : city) {
                const auto to = s.toScreen;
                const QPointF by(-9.5 * frame, 4.25 * frame);
                sources.push_back({s.tile, [to, by](QPointF p) { return to(p) + by; }});
            }
            const QRectF view(0, 0, 768, 600);
            expectSamePlacement(placeLabels(sources, *theme, view, cache), placeLabels(sources, *theme, view));
        }
        EXPECT_EQ(cache.clears() > 0, bound == 20);
    }
}
