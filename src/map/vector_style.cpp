/*
 * Turns a parsed JSON style document into a Theme and evaluates the expressions kept in its
 * layers. Reading starts at readStyle, which hands each entry of the layer list to readLayer; that
 * checks plain values on the spot and compiles filters, line widths, label texts and label sizes
 * into Expression trees. Whatever cannot be drawn throws a StyleError during reading, so the
 * evaluating code relies on operators and argument counts being already checked. Evaluation
 * changes nothing in the tree: it walks it with a StyleContext and reports failure as nullopt,
 * which test and number turn into false and a fallback.
 */
#include "map/vector_style.h"

#include <cmath>

namespace corvane::map {

using json = nlohmann::ordered_json;

// Layer and item go both into the message and into fields callers can read. An empty layer name
// stands for an error in the document itself or in a layer whose id is not known.
StyleError::StyleError(const std::string &l, const std::string &i, const std::string &why)
    : std::runtime_error("style layer \"" + l + "\", " + i + ": " + why), layer(l), item(i)
{
}

namespace {

// Every JSON number, whole or not, becomes a double, the one numeric kind that asNumber and the
// comparisons look for. Null is a value too and becomes monostate; objects and lists are refused.
FeatureValue literalValue(const json &j, const std::string &layer, const std::string &item)
{
    if (j.is_null())
        return std::monostate{};
    if (j.is_boolean())
        return j.get<bool>();
    if (j.is_number())
        return j.get<double>();
    if (j.is_string())
        return j.get<std::string>();
    throw StyleError(layer, item, "a value of a kind the renderer does not take: " + j.dump());
}

// These spellings are what a style's filter compares "geometry-type" with, so changing one changes
// which features pass.
const char *geometryName(GeometryType t)
{
    switch (t) {
    case GeometryType::Point:
        return "Point";
    case GeometryType::LineString:
        return "LineString";
    case GeometryType::Polygon:
        return "Polygon";
    case GeometryType::Unknown:
        return "Unknown";
    }
    return "Unknown";
}

// Gives a pointer into `v`, good only while `v` lives, and null for any other kind. Nothing is
// converted: the text "12" is not a number.
const double *asNumber(const FeatureValue &v) { return std::get_if<double>(&v); }

} // namespace

// The operator stays at its default, Literal, so evaluate simply gives the stored value back.
Expression Expression::literal(FeatureValue v)
{
    Expression e;
    e.m_value = std::move(v);
    return e;
}

// Works recursively, one node per operator: ["==", ["get", "kind"], "park"] becomes an Eq node
// with a Get and a Literal under it. Argument counts are checked here because evaluate indexes its
// arguments without looking at how many there are.
Expression Expression::compile(const json &j, const std::string &layer, const std::string &item)
{
    // A bare text is the text itself, not a property name; reading a property needs ["get", name].
    if (!j.is_array())
        return literal(literalValue(j, layer, item));
    if (j.empty() || !j[0].is_string())
        throw StyleError(layer, item, "an expression must start with its operator: " + j.dump());
    const std::string op = j[0].get<std::string>();
    // The list counts the operator as well, so n arguments make n + 1 entries.
    const auto argc = [&](size_t n) {
        if (j.size() != n + 1)
            throw StyleError(layer, item, "\"" + op + "\" takes " + std::to_string(n) + " argument(s)");
    };
    const auto key = [&]() {
        // The count comes first: indexing a constant JSON list past its end is not checked by the
        // library.
        argc(1);
        if (!j[1].is_string())
            throw StyleError(layer, item, "\"" + op + "\" takes a property name");
        return j[1].get<std::string>();
    };
    Expression e;
    if (op == "get") {
        e.m_op = Op::Get;
        e.m_key = key();
    } else if (op == "has") {
        e.m_op = Op::Has;
        e.m_key = key();
    } else if (op == "zoom") {
        argc(0);
        e.m_op = Op::Zoom;
    } else if (op == "geometry-type") {
        argc(0);
        e.m_op = Op::GeometryType;
    } else if (op == "coalesce" || op == "all") {
        // Any number of arguments is taken, even none: an empty "all" is true and an empty
        // "coalesce" is null.
        e.m_op = op == "all" ? Op::All : Op::Coalesce;
        for (size_t i = 1; i < j.size(); ++i)
            e.m_args.push_back(compile(j[i], layer, item));
    } else if (op == "==" || op == "!=" || op == "<=") {
        argc(2);
        e.m_op = op == "==" ? Op::Eq : op == "!=" ? Op::Ne : Op::Le;
        e.m_args = {compile(j[1], layer, item), compile(j[2], layer, item)};
    } else if (op == "!") {
        argc(1);
        e.m_op = Op::Not;
        e.m_args = {compile(j[1], layer, item)};
    } else if (op == "match") {
        // input, (label or labels, output)..., fallback
        if (j.size() < 5 || j.size() % 2 != 1)
            throw StyleError(layer, item, "\"match\" takes an input, label and output pairs and a fallback");
        // Labels and outputs are split into two lists. ["match", in, "a", 1, ["b", "c"], 2, 0]
        // gives the labels {a}, {b, c} and the arguments in, 1, 2, 0, so the output of branch b is
        // argument 1 + b and the fallback is the last.
        e.m_op = Op::Match;
        e.m_args.push_back(compile(j[1], layer, item));
        for (size_t i = 2; i + 1 < j.size(); i += 2) {
            std::vector<FeatureValue> labels;
            const json &l = j[i];
            // A single label is wrapped in a list so that both forms take the same path; the loop
            // keeps the temporary list alive.
            for (const json &one : l.is_array() ? l : json::array({l})) {
                if (!one.is_string() && !one.is_number())
                    throw StyleError(layer, item, "\"match\" labels are texts or numbers: " + one.dump());
                labels.push_back(literalValue(one, layer, item));
            }
            e.m_labels.push_back(std::move(labels));
            e.m_args.push_back(compile(j[i + 1], layer, item));
        }
        e.m_args.push_back(compile(j.back(), layer, item));
    } else if (op == "interpolate") {
        // Operator, kind and input make three entries and each stop adds two, so the length is odd
        // and at least five with one stop.
        if (j.size() < 5 || j.size() % 2 != 1 || !j[1].is_array() || j[1].empty() || !j[1][0].is_string())
            throw StyleError(layer, item, "\"interpolate\" takes a kind, an input and stops");
        const std::string kind = j[1][0].get<std::string>();
        // Linear is kept as base 1, which evaluate must treat apart: the exponential formula would
        // divide 0 by 0 there.
        if (kind == "linear" && j[1].size() == 1)
            e.m_base = 1;
        else if (kind == "exponential" && j[1].size() == 2 && j[1][1].is_number())
            e.m_base = j[1][1].get<double>();
        else
            throw StyleError(layer, item, "interpolation \"" + j[1].dump() + "\" is not drawn");
        e.m_op = Op::Interpolate;
        e.m_args.push_back(compile(j[2], layer, item));
        for (size_t i = 3; i < j.size(); ++i) {
            if (!j[i].is_number())
                throw StyleError(layer, item, "\"interpolate\" stops are numbers");
            e.m_stops.push_back(j[i].get<double>());
            // Stop inputs sit at odd i, and the previous one lies two entries before the newest.
            // With stops 10, 1, 14, 5 the 14 arrives at i = 5 and is compared with the 10.
            // Strictly rising inputs keep the width of a segment, a divisor in evaluate, above
            // zero.
            if (i % 2 == 1 && i > 3 && e.m_stops.back() <= e.m_stops[e.m_stops.size() - 3])
                throw StyleError(layer, item, "\"interpolate\" stops must rise");
        }
    } else {
        throw StyleError(layer, item, "the operator \"" + op + "\" is not drawn");
    }
    return e;
}

// Null (monostate) and failure (nullopt) are different results. A missing property is null and can
// be compared, so ["==", ["get", "x"], null] is true where x is absent, while a failure spreads
// through the comparisons and "!".
std::optional<FeatureValue> Expression::evaluate(const StyleContext &ctx) const
{
    switch (m_op) {
    case Op::Literal:
        return m_value;
    case Op::Get:
        if (ctx.feature && ctx.layer) {
            if (const FeatureValue *v = ctx.layer->property(*ctx.feature, m_key))
                return *v;
        }
        return std::monostate{};
    case Op::Has:
        return ctx.feature && ctx.layer && ctx.layer->property(*ctx.feature, m_key) != nullptr;
    case Op::Coalesce:
        for (const Expression &a : m_args) {
            const auto v = a.evaluate(ctx);
            // An argument that fails is passed over like a null one, so "coalesce" itself never
            // fails.
            if (v && !std::holds_alternative<std::monostate>(*v))
                return v;
        }
        return std::monostate{};
    case Op::Zoom:
        return ctx.zoom;
    case Op::GeometryType:
        if (!ctx.feature)
            return std::monostate{};
        return std::string(geometryName(ctx.feature->type));
    case Op::Interpolate: {
        const auto in = m_args[0].evaluate(ctx);
        // The pointer looks into `in`, which has to stay in scope as long as `x` is used.
        const double *x = in ? asNumber(*in) : nullptr;
        if (!x)
            return std::nullopt;
        const size_t n = m_stops.size() / 2;
        // At or beyond the end stops the end values hold; nothing is extrapolated.
        if (*x <= m_stops[0])
            return m_stops[1];
        if (*x >= m_stops[2 * (n - 1)])
            return m_stops[2 * n - 1];
        // Finds the last stop at or below the input: with stops at 10, 12 and 14 and an input of
        // 13, i ends at 1.
        size_t i = 0;
        while (i + 1 < n && m_stops[2 * (i + 1)] <= *x)
            ++i;
        const double z0 = m_stops[2 * i], z1 = m_stops[2 * i + 2];
        const double v0 = m_stops[2 * i + 1], v1 = m_stops[2 * i + 3];
        const double d = z1 - z0, p = *x - z0;
        // With base 2 and stops 10 to 1 and 14 to 16, an input of 12 gives t = (4 - 1) / (16 - 1)
        // = 0.2 and a value of 4; linear would give t = 0.5 and 8.5.
        const double t = m_base == 1 ? p / d : (std::pow(m_base, p) - 1) / (std::pow(m_base, d) - 1);
        return v0 + t * (v1 - v0);
    }
    case Op::Eq:
    case Op::Ne: {
        const auto a = m_args[0].evaluate(ctx), b = m_args[1].evaluate(ctx);
        // A failed operand fails both operators, so "!=" is not the plain opposite of "==": as a
        // filter, neither passes the feature.
        if (!a || !b)
            return std::nullopt;
        // Values of different kinds are never equal.
        const bool same = *a == *b;
        return m_op == Op::Eq ? same : !same;
    }
    case Op::Le: {
        const auto a = m_args[0].evaluate(ctx), b = m_args[1].evaluate(ctx);
        if (!a || !b)
            return std::nullopt;
        // Only two numbers or two texts have an order; mixed kinds fail. Texts compare character
        // by character, so "10" <= "9" is true.
        if (asNumber(*a) && asNumber(*b))
            return *asNumber(*a) <= *asNumber(*b);
        const auto *sa = std::get_if<std::string>(&*a), *sb = std::get_if<std::string>(&*b);
        if (sa && sb)
            return *sa <= *sb;
        return std::nullopt;
    }
    case Op::Match: {
        const auto in = m_args[0].evaluate(ctx);
        // A failed, null or boolean input goes to the fallback instead of failing the whole match.
        if (in && (std::holds_alternative<std::string>(*in) || std::holds_alternative<double>(*in))) {
            // The first branch holding the label wins, so a label repeated later has no effect.
            // Kinds must agree: the number 1 does not match the label "1".
            for (size_t b = 0; b < m_labels.size(); ++b) {
                for (const FeatureValue &l : m_labels[b]) {
                    if (l == *in)
                        return m_args[1 + b].evaluate(ctx);
                }
            }
        }
        return m_args.back().evaluate(ctx);
    }
    case Op::Not: {
        const auto v = m_args[0].evaluate(ctx);
        // Negating a failure stays a failure; otherwise a filter would pass features whose inner
        // test could not be decided.
        if (!v || !std::holds_alternative<bool>(*v))
            return std::nullopt;
        return !std::get<bool>(*v);
    }
    case Op::All:
        // Stops at the first false, so a failing argument after it does not count, while one
        // before it fails the whole. The order therefore matters under "!", which turns false into
        // true but leaves a failure failed.
        for (const Expression &a : m_args) {
            const auto v = a.evaluate(ctx);
            if (!v || !std::holds_alternative<bool>(*v))
                return std::nullopt;
            if (!std::get<bool>(*v))
                return false;
        }
        return true;
    }
    return std::nullopt;
}

// There is no truthiness: null, numbers and texts all count as not passing, as does a failure.
bool Expression::test(const StyleContext &ctx) const
{
    const auto v = evaluate(ctx);
    return v && std::holds_alternative<bool>(*v) && std::get<bool>(*v);
}

double Expression::number(const StyleContext &ctx, double fallback) const
{
    const auto v = evaluate(ctx);
    const double *n = v ? asNumber(*v) : nullptr;
    return n ? *n : fallback;
}

// Looks at the whole tree, including branches that may never be chosen. Labels and stops are
// constants and need no look.
bool Expression::featureDependent() const
{
    if (m_op == Op::Get || m_op == Op::Has || m_op == Op::GeometryType)
        return true;
    for (const Expression &a : m_args) {
        if (a.featureDependent())
            return true;
    }
    return false;
}

bool StyleLayer::accepts(const StyleContext &ctx) const
{
    // The range takes in minzoom but not maxzoom: a layer from 10 to 14 is drawn at 13.9 and not
    // at 14, so another starting at 14 follows without both being drawn. The source layer's name
    // is not compared here.
    if (ctx.zoom < minzoom || ctx.zoom >= maxzoom)
        return false;
    return !filter || filter->test(ctx);
}

namespace {

// Takes plain texts only, so a colour cannot be an expression. Qt reads eight hex digits with the
// alpha first, as #AARRGGBB.
QColor colour(const json &j, const std::string &layer, const std::string &item)
{
    const QColor c = j.is_string() ? QColor::fromString(QString::fromStdString(j.get<std::string>())) : QColor();
    if (!c.isValid())
        throw StyleError(layer, item, "not a colour: " + j.dump());
    return c;
}

// Used for properties that hold one fixed number; those that may vary with zoom or feature go
// through Expression::compile instead.
double numberOf(const json &j, const std::string &layer, const std::string &item)
{
    if (!j.is_number())
        throw StyleError(layer, item, "not a number: " + j.dump());
    return j.get<double>();
}

std::string textOf(const json &j, const std::string &layer, const std::string &item)
{
    if (!j.is_string())
        throw StyleError(layer, item, "not a text: " + j.dump());
    return j.get<std::string>();
}

// Id and type are read before the other keys, whatever their order in the document: errors name
// the id, and which paint and layout properties are allowed depends on the type.
StyleLayer readLayer(const json &l)
{
    StyleLayer out;
    if (!l.is_object())
        throw StyleError("", "layers", "a layer must be an object");
    // A missing id and one that is not a text both end up empty and share the error below.
    out.id = l.contains("id") && l["id"].is_string() ? l["id"].get<std::string>() : std::string();
    const std::string &id = out.id;
    if (id.empty())
        throw StyleError("", "id", "a layer needs an id");
    const std::string type = l.contains("type") ? textOf(l["type"], id, "type") : std::string();
    if (type == "background")
        out.type = StyleLayerType::Background;
    else if (type == "fill")
        out.type = StyleLayerType::Fill;
    else if (type == "line")
        out.type = StyleLayerType::Line;
    else if (type == "symbol")
        out.type = StyleLayerType::Symbol;
    else
        throw StyleError(id, "type", "the layer type \"" + type + "\" is not drawn");

    for (const auto &[key, value] : l.items()) {
        // "source" is accepted but not kept.
        if (key == "id" || key == "type" || key == "source")
            continue;
        if (key == "source-layer") {
            out.sourceLayer = textOf(value, id, key);
        } else if (key == "minzoom") {
            out.minzoom = numberOf(value, id, key);
        } else if (key == "maxzoom") {
            out.maxzoom = numberOf(value, id, key);
        } else if (key == "filter") {
            out.filter = Expression::compile(value, id, key);
        } else if (key == "paint" || key == "layout") {
            if (!value.is_object())
                throw StyleError(id, key, "must be an object");
            for (const auto &entry : value.items()) {
                const std::string name = entry.key();
                const json &v = entry.value();
                const bool paint = key == "paint";
                // Ties a property to its layer type and its section, so "line-width" on a fill, or
                // "line-cap" under paint, falls through to the error at the end of the chain.
                const auto is = [&](StyleLayerType t, const char *n, bool inPaint) {
                    return out.type == t && name == n && paint == inPaint;
                };
                using T = StyleLayerType;
                // A layer has one type, so the four colour properties can share one field.
                if (is(T::Background, "background-color", true) || is(T::Fill, "fill-color", true)
                    || is(T::Line, "line-color", true) || is(T::Symbol, "text-color", true)) {
                    out.color = colour(v, id, name);
                } else if (is(T::Fill, "fill-opacity", true) || is(T::Line, "line-opacity", true)) {
                    out.opacity = numberOf(v, id, name);
                } else if (is(T::Line, "line-width", true)) {
                    out.width = Expression::compile(v, id, name);
                } else if (is(T::Line, "line-dasharray", true)) {
                    // The lengths alternate between drawn and left out, so they must come in
                    // pairs; an empty list is refused too.
                    if (!v.is_array() || v.size() % 2 != 0 || v.empty())
                        throw StyleError(id, name, "an even number of dash lengths");
                    for (const json &d : v) {
                        const double n = numberOf(d, id, name);
                        if (n < 0)
                            throw StyleError(id, name, "dash lengths are not negative");
                        out.dashes.push_back(n);
                    }
                } else if (is(T::Symbol, "text-halo-color", true)) {
                    out.haloColor = colour(v, id, name);
                } else if (is(T::Symbol, "text-halo-width", true)) {
                    out.haloWidth = numberOf(v, id, name);
                } else if (is(T::Line, "line-cap", false)) {
                    const std::string c = textOf(v, id, name);
                    if (c == "butt")
                        out.cap = LineCap::Butt;
                    else if (c == "round")
                        out.cap = LineCap::Round;
                    else if (c == "square")
                        out.cap = LineCap::Square;
                    else
                        throw StyleError(id, name, "unknown cap \"" + c + "\"");
                } else if (is(T::Line, "line-join", false)) {
                    const std::string c = textOf(v, id, name);
                    if (c == "miter")
                        out.join = LineJoin::Miter;
                    else if (c == "round")
                        out.join = LineJoin::Round;
                    else if (c == "bevel")
                        out.join = LineJoin::Bevel;
                    else
                        throw StyleError(id, name, "unknown join \"" + c + "\"");
                } else if (is(T::Symbol, "symbol-placement", false)) {
                    const std::string p = textOf(v, id, name);
                    if (p != "line" && p != "point")
                        throw StyleError(id, name, "unknown placement \"" + p + "\"");
                    out.alongLine = p == "line";
                } else if (is(T::Symbol, "text-field", false)) {
                    out.textField = Expression::compile(v, id, name);
                } else if (is(T::Symbol, "text-size", false)) {
                    out.textSize = Expression::compile(v, id, name);
                } else {
                    throw StyleError(id, key + "." + name, "not drawn by this renderer");
                }
            }
        } else {
            throw StyleError(id, key, "not drawn by this renderer");
        }
    }
    // Checked after the loop because the key may stand anywhere in the layer. A background takes
    // no features from a tile and needs none.
    if (out.type != StyleLayerType::Background && out.sourceLayer.empty())
        throw StyleError(id, "source-layer", "missing");
    return out;
}

} // namespace

Theme readStyle(const json &style)
{
    if (!style.is_object())
        throw StyleError("", "document", "a style is an object");
    // The key's presence is tested first, since reading a missing key of a constant object is not
    // allowed. The number 8 is required; the text "8" is refused.
    if (!style.contains("version") || style["version"] != 8)
        throw StyleError("", "version", "only version 8 is read");
    Theme theme;
    for (const auto &[key, value] : style.items()) {
        if (key == "version" || key == "metadata" || key == "name" || key == "sources")
            continue;
        if (key == "id") {
            theme.id = textOf(value, "", key);
        } else if (key == "layers") {
            if (!value.is_array())
                throw StyleError("", key, "must be a list");
            for (const json &l : value) {
                // Document order is kept, and groundColouredFills relies on it as the order from
                // bottom to top.
                theme.layers.push_back(readLayer(l));
                // The last background layer sets the theme's colour, and it stays in the list as
                // well. Without one the default white remains.
                if (theme.layers.back().type == StyleLayerType::Background)
                    theme.background = theme.layers.back().color;
            }
        } else {
            throw StyleError("", key, "not drawn by this renderer");
        }
    }
    return theme;
}

// The result runs parallel to theme.layers. Over a see-through background no fill can be left out,
// so all entries stay false.
std::vector<bool> groundColouredFills(const Theme &theme)
{
    std::vector<bool> out(theme.layers.size(), false);
    if (theme.background.alpha() < 255)
        return out;
    // Goes up from the bottom and ends at the first layer that may show. With background, land,
    // water and land again, both lands in the ground's colour, only the first land is marked, as
    // the second may cover water. Zoom ranges and filters are not looked at, so a layer that draws
    // nothing at some zoom still ends the run.
    for (size_t i = 0; i < theme.layers.size(); ++i) {
        const StyleLayer &l = theme.layers[i];
        if (l.type == StyleLayerType::Background)
            continue;
        // rgb() leaves the alpha out, so transparency is tested on its own.
        if (l.type != StyleLayerType::Fill || l.opacity < 1 || l.color.alpha() < 255 || l.color.rgb() != theme.background.rgb())
            break; // something is drawn: the fills above it may cover it
        out[i] = true;
    }
    return out;
}

} // namespace corvane::map
