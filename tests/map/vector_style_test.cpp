/*
 * Style expressions are compiled from JSON text and run against small features made by a tile
 * builder, so each rule is checked through the same feature type that tile layers hold. Expected
 * results stand in tables: a truth value, a failure, a width at a zoom, or the layer and item that
 * a refusal names. Whole styles go through readStyle, first ones it must throw on, then ones whose
 * theme is asked which fills may be left out. A feature lives inside its layer, so the layer has
 * to outlast every context that points to it.
 */
#include "map/mvt_writer.h"
#include "map/vector_style.h"

#include <gtest/gtest.h>

using namespace corvane::map;
using StyleJson = nlohmann::ordered_json;

namespace {

// Holds the layer by value and finds the feature inside it on request. A stored pointer or
// reference would be left behind when the struct is returned or copied.
struct Feature {
    TileLayer layer;
    // The reference is valid only as long as this object lives, and front() needs a layer with at
    // least one feature, which the single add() in the helper below provides.
    const TileFeature &feature() const { return layer.features.front(); }
};

// Builds a layer with one feature, whose shape is the same small triangle repeated `outlines`
// times. The shape matters only through its type and count, since the tests read properties and
// geometry type and never coordinates.
Feature feature(GeometryType type, const std::vector<std::pair<std::string, FeatureValue>> &props, int outlines = 1)
{
    TileLayerBuilder b("roads");
    std::vector<std::vector<QPointF>> parts;
    for (int i = 0; i < outlines; ++i)
        parts.push_back({{0, 0}, {10, 0}, {10, 10}});
    b.add(type, parts, props);
    Feature f{b.take()};
    // Checks the helper itself: a ring taken for a hole would leave fewer polygons than asked for,
    // and the multi-polygon test would then test something else.
    if (type == GeometryType::Polygon) {
        EXPECT_EQ(f.feature().polygons.size(), size_t(outlines)); // rings turning alike: all outlines
    }
    return f;
}

} // namespace

// What each operator gives for features of every kind of value, under the format's type rules.
TEST(StyleExpression, TruthTable)
{
    using V = FeatureValue;
    const std::string s = "s";
    struct Row {
        const char *expr;
        std::vector<std::pair<std::string, FeatureValue>> props;
        std::optional<bool> expected; // nullopt: fails, so a filter passes nothing
        // Rows that leave the type out get a line; only the geometry-type rows need to name one.
        GeometryType type = GeometryType::LineString;
    };
    // An absent property or one of another kind does not fail everywhere. "==" simply finds it
    // unequal and "match" falls through to its last value, while "<=", "!" and "all" need operands
    // of the right kind and give no value without them. "has" wants the exact key, so "name:en"
    // does not stand for "name", and "coalesce" takes the first of its operands that is present.
    const std::vector<Row> rows{
        {R"(["==", ["get", "kind"], "highway"])", {{"kind", V(std::string("highway"))}}, true},
        {R"(["==", ["get", "kind"], "highway"])", {{"kind", V(std::string("path"))}}, false},
        {R"(["==", ["get", "kind"], "highway"])", {}, false},
        {R"(["==", ["get", "is_tunnel"], true])", {{"is_tunnel", V(true)}}, true},
        // A number is not a truth value, nor a text a number.
        {R"(["==", ["get", "is_tunnel"], true])", {{"is_tunnel", V(1.0)}}, false},
        {R"(["==", ["get", "kind_detail"], 4])", {{"kind_detail", V(std::string("4"))}}, false},
        {R"(["==", ["get", "kind_detail"], 4])", {{"kind_detail", V(4.0)}}, true},
        // A missing property passes "!=".
        {R"(["!=", ["get", "is_tunnel"], true])", {}, true},
        {R"(["!=", ["get", "is_tunnel"], true])", {{"is_tunnel", V(false)}}, true},
        {R"(["!=", ["get", "is_tunnel"], true])", {{"is_tunnel", V(true)}}, false},
        {R"(["<=", ["get", "kind_detail"], 4])", {{"kind_detail", V(4.0)}}, true},
        {R"(["<=", ["get", "kind_detail"], 4])", {{"kind_detail", V(2.0)}}, true},
        {R"(["<=", ["get", "kind_detail"], 4])", {{"kind_detail", V(6.0)}}, false},
        // "<=" on a text or on nothing fails.
        {R"(["<=", ["get", "kind_detail"], 4])", {{"kind_detail", V(std::string("2"))}}, std::nullopt},
        {R"(["<=", ["get", "kind_detail"], 4])", {}, std::nullopt},
        {R"(["match", ["get", "kind"], ["a", "b"], true, false])", {{"kind", V(std::string("b"))}}, true},
        {R"(["match", ["get", "kind"], ["a", "b"], true, false])", {{"kind", V(std::string("c"))}}, false},
        {R"(["match", ["get", "kind"], ["a", "b"], true, false])", {}, false},
        {R"(["match", ["get", "kind"], ["a", "b"], true, false])", {{"kind", V(true)}}, false},
        {R"(["match", ["get", "n"], 3, true, false])", {{"n", V(3.0)}}, true},
        {R"(["!", ["match", ["get", "kind"], ["a"], true, false]])", {{"kind", V(std::string("a"))}}, false},
        {R"(["!", ["match", ["get", "kind"], ["a"], true, false]])", {}, true},
        // "!" of a non-truth value fails.
        {R"(["!", ["get", "kind"]])", {{"kind", V(std::string("a"))}}, std::nullopt},
        {R"(["has", "name"])", {{"name", V(std::string("x"))}}, true},
        {R"(["has", "name"])", {{"name:en", V(std::string("x"))}}, false},
        {R"(["all", ["has", "ref"], ["==", ["get", "kind"], "highway"]])",
         {{"ref", V(std::string("A1"))}, {"kind", V(std::string("highway"))}}, true},
        {R"(["all", ["has", "ref"], ["==", ["get", "kind"], "highway"]])", {{"kind", V(std::string("highway"))}}, false},
        {R"(["all"])", {}, true},
        {R"(["all", ["get", "kind"]])", {{"kind", V(std::string("a"))}}, std::nullopt},
        {R"(["==", ["geometry-type"], "Polygon"])", {}, true, GeometryType::Polygon},
        {R"(["==", ["geometry-type"], "LineString"])", {}, true, GeometryType::LineString},
        {R"(["==", ["geometry-type"], "LineString"])", {}, false, GeometryType::Polygon},
        {R"(["==", ["coalesce", ["get", "name:en"], ["get", "name"]], "Sofia"])", {{"name", V(std::string("Sofia"))}}, true},
        {R"(["==", ["coalesce", ["get", "name:en"], ["get", "name"]], "Sofia"])",
         {{"name", V(std::string("София"))}, {"name:en", V(std::string("Sofia"))}}, true},
        {R"(["==", ["zoom"], 12])", {}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.expr) + " with " + std::to_string(row.props.size()) + " properties");
        const Expression e = Expression::compile(StyleJson::parse(row.expr), "t", "filter");
        const Feature f = feature(row.type, row.props);
        // The context holds plain pointers into `f`, so `f` must stay alive through both calls
        // below. The zoom of 12 is what the table's last row compares with.
        const StyleContext ctx{12, &f.layer, &f.feature()};
        const auto v = e.evaluate(ctx);
        // A failure shows in two ways: evaluate() gives no value, while test() turns it into
        // false, so a filter that fails drops the feature instead of letting it through.
        if (!row.expected) {
            EXPECT_FALSE(v.has_value());
            EXPECT_FALSE(e.test(ctx));
        } else {
            // Stops the test here if there is no value, because the next line dereferences it.
            ASSERT_TRUE(v.has_value());
            EXPECT_EQ(*v, FeatureValue(*row.expected));
            EXPECT_EQ(e.test(ctx), *row.expected);
        }
    }
}

TEST(StyleExpression, MultiPolygonsArePolygons)
{
    // Three outlines make one feature of three polygons, which must still answer "Polygon" and not
    // a multi-polygon name of its own.
    const Feature f = feature(GeometryType::Polygon, {}, 3);
    const StyleContext ctx{10, &f.layer, &f.feature()};
    EXPECT_TRUE(Expression::compile(StyleJson::parse(R"(["==", ["geometry-type"], "Polygon"])"), "t", "f").test(ctx));
}

TEST(StyleExpression, ExponentialInterpolationOverZoom)
{
    const Expression e = Expression::compile(
        StyleJson::parse(R"(["interpolate", ["exponential", 1.6], ["zoom"], 12, 0.6, 14, 2, 16, 6, 18, 17])"), "minor",
        "line-width");
    // At zoom 13 the share is (1.6 - 1) / (1.6^2 - 1) = 0.6 / 1.56, about 0.385, so the width is
    // 0.6 + 1.4 * 0.385, about 1.14. Zoom 15 has the same share between 2 and 6, about 3.54. The
    // -1 passed along is no width in the table, so getting it back would fail the check.
    struct Case {
        double zoom, width;
    };
    // Below and above the stops the end values hold; between two stops the share of the way is
    // (1.6^(z - z0) - 1) / (1.6^(z1 - z0) - 1).
    for (const Case c : {Case{5, 0.6}, Case{12, 0.6}, Case{13, 0.6 + 1.4 * 0.6 / 1.56}, Case{14, 2},
                         Case{15, 2 + 4 * 0.6 / 1.56}, Case{18, 17}, Case{22, 17}})
        EXPECT_NEAR(e.number({c.zoom}, -1), c.width, 1e-9) << c.zoom;
    const Expression linear
        = Expression::compile(StyleJson::parse(R"(["interpolate", ["linear"], ["zoom"], 0, 0, 10, 100])"), "l", "w");
    // A quarter of the way from 0 to 10 gives a quarter of 100.
    EXPECT_DOUBLE_EQ(linear.number({2.5}, -1), 25);
}

TEST(StyleReader, RefusesWhatItCannotDrawNamingLayerAndItem)
{
    struct Case {
        const char *layer;
        const char *layerName;
        const char *item;
    };
    // The item tells two kinds of refusal apart. A property the layer type does not take is named
    // with its section, as "paint.line-blur", while a known property with an unusable value is
    // named alone, as "line-width". The last row is refused for its stops, which go from zoom 5
    // back to 3.
    const std::vector<Case> cases{
        {R"({"id": "a", "type": "fill-extrusion", "source-layer": "b"})", "a", "type"},
        {R"({"id": "a", "type": "fill", "source-layer": "b", "filter": ["in", "kind", "x"]})", "a", "filter"},
        {R"({"id": "a", "type": "line", "source-layer": "b", "paint": {"line-blur": 2}})", "a", "paint.line-blur"},
        {R"({"id": "a", "type": "line", "source-layer": "b", "paint": {"line-width": ["step", ["zoom"], 1, 5, 2]}})", "a", "line-width"},
        {R"({"id": "a", "type": "fill", "source-layer": "b", "paint": {"fill-color": "not a colour"}})", "a", "fill-color"},
        {R"({"id": "a", "type": "fill", "source-layer": "b", "paint": {"line-color": "#FFFFFF"}})", "a", "paint.line-color"},
        {R"({"id": "a", "type": "symbol", "source-layer": "b", "layout": {"icon-image": "x"}})", "a", "layout.icon-image"},
        {R"({"id": "a", "type": "fill"})", "a", "source-layer"},
        {R"({"id": "a", "type": "line", "source-layer": "b", "paint": {"line-width": ["interpolate", ["exponential", 1.6], ["zoom"], 5, 1, 3, 2]}})", "a", "line-width"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layer);
        StyleJson style = {{"version", 8}, {"layers", StyleJson::array({StyleJson::parse(c.layer)})}};
        try {
            readStyle(style);
            // Reached only if nothing was thrown. It records the failure without leaving the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const StyleError &e) {
            EXPECT_EQ(e.layer, c.layerName);
            EXPECT_EQ(e.item, c.item);
            EXPECT_NE(std::string(e.what()).find(c.layerName), std::string::npos);
        }
    }
}

// Fills in the ground's own colour with nothing but the ground under them change no pixel: they
// are left out. Anything else drawn, a see-through fill or a see-through ground keeps them.
TEST(StyleGroundFills, OnlyOpaqueFillsOfTheGroundsColourOnTheGround)
{
    // Every fill gets the same id, so the expected results below can only be matched by position.
    const auto fill = [](const char *colour, double opacity = 1) {
        return StyleJson{{"id", "f"}, {"type", "fill"}, {"source-layer", "earth"},
                         {"paint", {{"fill-color", colour}, {"fill-opacity", opacity}}}};
    };
    // Drawn in the ground's own colour on purpose: a line still counts as something drawn, and the
    // fill above it must stay.
    const StyleJson line = {{"id", "l"}, {"type", "line"}, {"source-layer", "roads"}, {"paint", {{"line-color", "#EEE8D5"}}}};
    const StyleJson background = {{"id", "bg"}, {"type", "background"}, {"paint", {{"background-color", "#EEE8D5"}}}};
    // The leading 80 is the alpha, as Qt writes colours with eight digits, so this ground is about
    // half see-through.
    const StyleJson seeThroughGround = {{"id", "bg"}, {"type", "background"}, {"paint", {{"background-color", "#80EEE8D5"}}}};
    struct Row {
        const char *what;
        std::vector<StyleJson> layers;
        std::vector<bool> unseen; // by layer
    };
    // A fill that is left out changes nothing, so the next one still lies on bare ground: in "two
    // in a row" both go. The first fill that shows ends the run, and a later fill in the ground's
    // colour must stay because it hides what was drawn before it. The background has an entry of
    // its own, always false here; with no background layer the first entry belongs to the first
    // fill.
    const std::vector<Row> rows = {
        {"land on a land-coloured ground", {background, fill("#EEE8D5"), fill("#1E88E5")}, {false, true, false}},
        {"two in a row", {background, fill("#EEE8D5"), fill("#EEE8D5"), fill("#1E88E5")}, {false, true, true, false}},
        {"the first fill is another colour", {background, fill("#1E88E5"), fill("#EEE8D5")}, {false, false, false}},
        {"a line under it", {background, line, fill("#EEE8D5")}, {false, false, false}},
        {"a see-through fill", {background, fill("#EEE8D5", 0.6)}, {false, false}},
        {"a see-through ground", {seeThroughGround, fill("#EEE8D5")}, {false, false}},
        {"no ground layer: white", {fill("#FFFFFF"), fill("#EEE8D5")}, {true, false}},
    };
    for (const Row &row : rows) {
        const Theme theme = readStyle({{"version", 8}, {"layers", row.layers}});
        EXPECT_EQ(groundColouredFills(theme), row.unseen) << row.what;
    }
}
