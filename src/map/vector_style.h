#pragma once

#include "map/mvt.h"

#include <QColor>

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::map {

// A style document the renderer cannot draw: names the layer and the item.
class StyleError : public std::runtime_error {
public:
    StyleError(const std::string &layer, const std::string &item, const std::string &why);
    std::string layer, item;
};

// What an expression sees: the zoom of the style, and the feature (null for layer-wide values).
struct StyleContext {
    double zoom = 0;
    const TileLayer *layer = nullptr;
    const TileFeature *feature = nullptr;
};

// A compiled style expression. Evaluation gives nullopt where the expression fails at run time
// (a value of the wrong kind): a filter that fails passes nothing.
class Expression {
public:
    enum class Op { Literal, Get, Has, Coalesce, Zoom, GeometryType, Interpolate, Eq, Ne, Le, Match, Not, All };

    static Expression compile(const nlohmann::ordered_json &json, const std::string &layer, const std::string &item);
    static Expression literal(FeatureValue v);

    std::optional<FeatureValue> evaluate(const StyleContext &ctx) const;
    // A filter: true only for the truth value true.
    bool test(const StyleContext &ctx) const;
    // A number, or `fallback` where the expression gives none.
    double number(const StyleContext &ctx, double fallback) const;
    // Whether the value depends on the feature (else it is the same for every feature of a zoom).
    bool featureDependent() const;

private:
    Op m_op = Op::Literal;
    FeatureValue m_value;
    std::string m_key;
    double m_base = 1;
    std::vector<Expression> m_args;
    std::vector<double> m_stops;                    // interpolate: zoom, value, ...
    std::vector<std::vector<FeatureValue>> m_labels; // match: the labels of each branch
};

enum class StyleLayerType { Background, Fill, Line, Symbol };
enum class LineCap { Butt, Round, Square };
enum class LineJoin { Miter, Round, Bevel };

// One layer of a style as the renderer draws it.
struct StyleLayer {
    std::string id;
    StyleLayerType type = StyleLayerType::Fill;
    std::string sourceLayer;
    double minzoom = 0;
    double maxzoom = 24;
    std::optional<Expression> filter;
    QColor color;             // background-, fill-, line- or text-color
    double opacity = 1;       // fill- or line-opacity
    Expression width = Expression::literal(1.0);
    std::vector<double> dashes; // in line widths
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
    // Symbols.
    bool alongLine = false;
    Expression textField = Expression::literal(std::monostate{});
    Expression textSize = Expression::literal(16.0);
    QColor haloColor = Qt::transparent;
    double haloWidth = 0;

    // Whether a feature of a tile at `zoom` is drawn by this layer.
    bool accepts(const StyleContext &ctx) const;
};

// A style ready for drawing.
struct Theme {
    std::string id;
    QColor background = Qt::white;
    std::vector<StyleLayer> layers;
};

// The fill layers that change no pixel: opaque fills in the colour of an opaque background with
// only the background, or other such fills, under them (a land layer over a ground of the land's
// colour). True at the index of each; they are neither built nor drawn.
std::vector<bool> groundColouredFills(const Theme &theme);

// Reads a style document. Only what the renderer draws is accepted; anything else is a StyleError.
Theme readStyle(const nlohmann::ordered_json &style);

} // namespace corvane::map
