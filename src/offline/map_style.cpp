/*
 * Builds the style document of the built-in vector map as JSON and has map::readStyle turn it into
 * a theme. offlineTheme calls offlineStyleJson, which picks the day or night palette, drains it if
 * asked, and appends layers to one array. Small helpers make the filters, line layouts and label
 * paints that the layers share. A style's layers are painted in array order, so areas come first,
 * then lines, then labels, and moving a layer changes what covers what. No state is kept between
 * calls: the document follows from the language and the two flags.
 */
#include "offline/map_style.h"

#include "map/vector_style.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace corvane::offline {

using json = nlohmann::ordered_json;

namespace {

// Whole numbers are written whole.
json num(double v)
{
    // Below 1e15 a double holds whole numbers exactly and the cast stays in range. 14.0 is written
    // as 14, while 0.6, infinity and NaN take the other return.
    if (v == std::floor(v) && std::abs(v) < 1e15)
        return json(static_cast<long long>(v));
    return json(v);
}

// Gives 0 for a character that is no hex digit, so a malformed colour still yields a number. 'F'
// gives 'F' - 'A' + 10 = 15.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// coalesce takes the first value that is not null: with "bg" a feature shows its name:bg, and
// falls back to name where that is missing.
json getName(const std::string &language)
{
    return json::array({"coalesce", json::array({"get", "name:" + language}), json::array({"get", "name"})});
}

json eq(const std::string &property, json value) { return json::array({"==", json::array({"get", property}), value}); }
// A missing property reads as null, which differs from the value, so ne("is_tunnel", true) also
// accepts roads that carry no is_tunnel at all.
json ne(const std::string &property, json value) { return json::array({"!=", json::array({"get", property}), value}); }
// A match expression with the whole list as one label: true for a listed value, and the closing
// false covers all others, a missing property included.
json oneOf(const std::string &property, std::initializer_list<const char *> values)
{
    json list = json::array();
    for (const char *v : values)
        list.push_back(v);
    return json::array({"match", json::array({"get", property}), list, true, false});
}
json has(const std::string &property) { return json::array({"has", property}); }
json all(std::initializer_list<json> conditions)
{
    json out = json::array({"all"});
    for (const json &c : conditions)
        out.push_back(c);
    return out;
}

json minorRoads() { return oneOf("kind", {"minor_road", "medium_road", "other"}); }
// Used plain by primaryRoads and negated by secondaryRoads, so a major road lands in exactly one
// of the two; one without kind_detail becomes secondary.
json primaryDetail() { return oneOf("kind_detail", {"trunk", "primary", "trunk_link", "primary_link"}); }
json primaryRoads() { return all({eq("kind", "major_road"), primaryDetail()}); }
json secondaryRoads() { return all({eq("kind", "major_road"), json::array({"!", primaryDetail()})}); }

// Pairs that start with a string make nlohmann build an object from the braces, here and in the
// paint and layout arguments below; json::array is what keeps expressions arrays.
json roundLine() { return {{"line-cap", "round"}, {"line-join", "round"}}; }

json label(const std::string &colour, const _Palette &p, double halo)
{
    return {{"text-color", colour}, {"text-halo-color", p.halo}, {"text-halo-width", num(halo)}};
}

} // namespace

// The values fill the fields by position, in the order _Palette declares them, from background to
// waterLabel. Reordering the fields without reordering both palettes swaps colours with no compile
// error.
_Palette _Palette::day()
{
    return {"#EFEEE9", "#DCE5D2", "#E7E5DF", "#E5E1E6", "#ADC8DB", "#DCD8CF", "#9B8FA8", "#F4A43A", "#C47A17",
            "#FFD970", "#C9A43E", "#FFFFFF", "#C9C6BD", "#D2CEC4", "#B3AFA6", "#3A3C40", "#F7F6F2", "#4C6F8A"};
}

// Same positional order as day(), with light labels (#E6E4DE) on a dark halo (#15171A).
_Palette _Palette::night()
{
    return {"#1E2125", "#1F2A22", "#24272B", "#27262D", "#0F2A3B", "#2D3036", "#6E6480", "#B97528", "#7A4C14",
            "#8F7A3A", "#5E5026", "#4A4E55", "#2E3136", "#3A3E44", "#4B4F56", "#E6E4DE", "#15171A", "#7FA3C0"};
}

_Palette _Palette::muted() const
{
    _Palette m = *this;
    // Lists the fields by hand: a colour added to _Palette must be added here too, or it keeps its
    // full strength in the muted look.
    for (std::string *c : {&m.background, &m.green, &m.urban, &m.industrial, &m.water, &m.building, &m.boundary,
                           &m.highway, &m.highwayCase, &m.primary, &m.majorCase, &m.road, &m.roadCase, &m.path,
                           &m.rail, &m.label, &m.halo, &m.waterLabel})
        *c = _mute(*c);
    return m;
}

// Each factor is 0.65 times a luma weight (0.2126, 0.7152, 0.0722), plus 0.35 on the channel's own
// term. The factors of a row add up to 1, so greys keep their value. #ADC8DB is 173, 200, 219 with
// a luma share of 127.16; adding 60.55, 70 and 76.65 gives 188, 197, 204, which is #BCC5CC.
std::string _mute(const std::string &colour)
{
    // The offset skips the '#'. A text too short for the channel counts as 0 instead of being read
    // past its end.
    const auto channel = [&](size_t at) {
        return colour.size() >= at + 2 ? hexDigit(colour[at]) * 16 + hexDigit(colour[at + 1]) : 0;
    };
    const double r = channel(1), g = channel(3), b = channel(5);
    const auto out = [](double v) { return std::clamp(static_cast<int>(std::round(v)), 0, 255); };
    // Room for '#', six digits and the closing zero; the clamp in out keeps each channel at two
    // digits.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", out(0.48819 * r + 0.46488 * g + 0.04693 * b),
                  out(0.13819 * r + 0.81488 * g + 0.04693 * b), out(0.13819 * r + 0.46488 * g + 0.39693 * b));
    return text;
}

// The stops must come in pairs with rising zooms. For {14, 0.6, 18, 2.5} zoom 16 is (1.6^2 - 1) /
// (1.6^4 - 1) = 0.28 of the way, so the width is about 1.13 and not the linear 1.55. Most of the
// growth falls near the upper stop.
json _w(std::initializer_list<double> stops)
{
    json e = json::array({"interpolate", json::array({"exponential", 1.6}), json::array({"zoom"})});
    for (double s : stops)
        e.push_back(num(s));
    return e;
}

// A null filter, layout or minzoom leaves its key out of the layer altogether, rather than writing
// a null that the style's reader would meet.
json _layer(const std::string &id, const std::string &type, const std::string &sourceLayer, json paint, json filter,
            json layout, json minzoom)
{
    json l = json::object();
    l["id"] = id;
    l["type"] = type;
    // Must equal the key under "sources" in offlineStyleJson, since a layer finds its tiles by
    // that name.
    l["source"] = "protomaps";
    l["source-layer"] = sourceLayer;
    if (!filter.is_null())
        l["filter"] = std::move(filter);
    l["paint"] = std::move(paint);
    if (!layout.is_null())
        l["layout"] = std::move(layout);
    if (!minzoom.is_null())
        l["minzoom"] = std::move(minzoom);
    return l;
}

json offlineStyleJson(const std::string &language, bool muted, bool night)
{
    const _Palette base = night ? _Palette::night() : _Palette::day();
    const _Palette p = muted ? base.muted() : base;
    const json name = getName(language);
    // Stands in for a skipped filter or layout, so that the minzoom after it can still be given by
    // position.
    const json none = nullptr;

    json layers = json::array();
    json background = json::object();
    background["id"] = "background";
    background["type"] = "background";
    background["paint"] = {{"background-color", p.background}};
    layers.push_back(background);
    // Has the backdrop's own colour, so land with no finer fill looks the same as the background
    // layer.
    layers.push_back(_layer("earth", "fill", "earth", {{"fill-color", p.background}}));
    // Partly transparent, so the ground colour shows through and landcover looks paler than the
    // parks of landuse-green.
    layers.push_back(_layer("landcover", "fill", "landcover", {{"fill-color", p.green}, {"fill-opacity", 0.6}},
                            oneOf("kind", {"forest", "grassland", "scrub", "farmland"})));
    layers.push_back(_layer("landcover-urban", "fill", "landcover", {{"fill-color", p.urban}}, eq("kind", "urban_area")));
    layers.push_back(_layer("landuse-green", "fill", "landuse", {{"fill-color", p.green}},
                            oneOf("kind", {"park", "forest", "wood", "grass", "nature_reserve", "national_park",
                                           "cemetery", "golf_course", "recreation_ground", "garden"}),
                            none, 11));
    layers.push_back(_layer("landuse-urban", "fill", "landuse", {{"fill-color", p.urban}},
                            oneOf("kind", {"residential", "commercial", "retail", "school", "university", "hospital",
                                           "kindergarten", "pedestrian"}),
                            none, 9));
    layers.push_back(_layer("landuse-industrial", "fill", "landuse", {{"fill-color", p.industrial}},
                            oneOf("kind", {"industrial", "railway", "quarry", "military", "aerodrome", "airport",
                                           "port", "platform"}),
                            none, 11));
    // One source layer holds both lakes and streams; the geometry type sends polygons to this fill
    // and lines to the stroke in water-line.
    layers.push_back(_layer("water", "fill", "water", {{"fill-color", p.water}},
                            json::array({"==", json::array({"geometry-type"}), "Polygon"})));
    layers.push_back(_layer("water-line", "line", "water", {{"line-color", p.water}, {"line-width", _w({9, 0.5, 14, 2, 18, 6})}},
                            json::array({"==", json::array({"geometry-type"}), "LineString"})));
    layers.push_back(_layer("buildings", "fill", "buildings", {{"fill-color", p.building}}, none, none, 14));
    // Here kind_detail is compared as a number, unlike the texts it holds for roads and places.
    // Dashes are measured in line widths: at zoom 10 the width is 1.6, so a dash is 4.8 long and a
    // gap 3.2.
    layers.push_back(_layer("boundaries", "line", "boundaries",
                            {{"line-color", p.boundary},
                             {"line-width", _w({3, 0.6, 10, 1.6, 16, 2.5})},
                             {"line-dasharray", json::array({3, 2})}},
                            json::array({"<=", json::array({"get", "kind_detail"}), 4})));
    layers.push_back(_layer("rail", "line", "roads", {{"line-color", p.rail}, {"line-width", _w({12, 0.6, 18, 2.5})}},
                            eq("kind", "rail"), none, 12));
    layers.push_back(_layer("path", "line", "roads", {{"line-color", p.path}, {"line-width", _w({14, 0.6, 18, 2.5})}},
                            eq("kind", "path"), none, 14));
    // A road is two layers with the same filter and minzoom: a wide case, then a narrower line on
    // top. At zoom 16 the widths 8 and 6 leave a rim of 1 on each side. With the order turned
    // round, the case would hide the road.
    layers.push_back(_layer("minor-case", "line", "roads",
                            {{"line-color", p.roadCase}, {"line-width", _w({12, 1.2, 14, 3, 16, 8, 18, 20})}},
                            minorRoads(), roundLine(), 12));
    layers.push_back(_layer("minor", "line", "roads",
                            {{"line-color", p.road}, {"line-width", _w({12, 0.6, 14, 2, 16, 6, 18, 17})}}, minorRoads(),
                            roundLine(), 12));
    // Each higher road class comes after the lower ones, so at a crossing the more important road
    // lies on top.
    layers.push_back(_layer("secondary-case", "line", "roads",
                            {{"line-color", p.majorCase}, {"line-width", _w({8, 1, 12, 3, 14, 5, 16, 11, 18, 26})}},
                            secondaryRoads(), roundLine(), 8));
    layers.push_back(_layer("secondary", "line", "roads",
                            {{"line-color", p.road}, {"line-width", _w({8, 0.6, 12, 2, 14, 3.6, 16, 9, 18, 22})}},
                            secondaryRoads(), roundLine(), 8));
    layers.push_back(_layer("primary-case", "line", "roads",
                            {{"line-color", p.majorCase}, {"line-width", _w({6, 1, 10, 2.5, 14, 6, 16, 13, 18, 30})}},
                            primaryRoads(), roundLine(), 6));
    layers.push_back(_layer("primary", "line", "roads",
                            {{"line-color", p.primary}, {"line-width", _w({6, 0.6, 10, 1.6, 14, 4.4, 16, 10.5, 18, 26})}},
                            primaryRoads(), roundLine(), 6));
    // Highways appear first, from zoom 4, and are painted over the other classes. At zoom 18 the
    // widths 34 and 29 leave a rim of 2.5 on each side.
    layers.push_back(_layer("highway-case", "line", "roads",
                            {{"line-color", p.highwayCase}, {"line-width", _w({4, 0.8, 8, 2, 12, 4, 14, 7, 16, 15, 18, 34})}},
                            eq("kind", "highway"), roundLine(), 4));
    layers.push_back(_layer("highway", "line", "roads",
                            {{"line-color", p.highway}, {"line-width", _w({4, 0.5, 8, 1.4, 12, 3, 14, 5.4, 16, 12, 18, 29})}},
                            eq("kind", "highway"), roundLine(), 4));
    // Veils tunnels that are already painted: the background colour at 0.55 fades them without
    // hiding them. It has to follow the road layers to have anything to cover. Rails in tunnels
    // fade too; paths are left out.
    layers.push_back(_layer("tunnels", "line", "roads",
                            {{"line-color", p.background},
                             {"line-opacity", 0.55},
                             {"line-width", _w({12, 1, 14, 3, 16, 8, 18, 20})}},
                            all({eq("is_tunnel", true), ne("kind", "path")}), none, 12));
    layers.push_back(_layer("water-names", "symbol", "water", label(p.waterLabel, p, 1.4), has("name"),
                            {{"text-field", name}, {"text-size", 12}}, 11));
    // Highways are not in the list; they are marked by their ref in road-refs. Roads in tunnels
    // get no name.
    layers.push_back(_layer("road-names", "symbol", "roads", label(p.label, p, 1.6),
                            all({has("name"), ne("is_tunnel", true), oneOf("kind", {"major_road", "minor_road", "medium_road"})}),
                            {{"symbol-placement", "line"}, {"text-field", name}, {"text-size", _w({14, 11, 18, 15})}}, 14));
    // Refs are read straight from the feature, without the language fallback, and show from zoom
    // 8, well before road names at 14.
    layers.push_back(_layer("road-refs", "symbol", "roads", label(p.label, p, 2.2),
                            all({has("ref"), oneOf("kind", {"highway", "major_road"})}),
                            {{"symbol-placement", "line"}, {"text-field", json::array({"get", "ref"})}, {"text-size", 11}}, 8));
    layers.push_back(_layer("places-small", "symbol", "places", label(p.label, p, 1.6),
                            oneOf("kind_detail", {"village", "suburb", "quarter", "neighbourhood", "hamlet"}),
                            {{"text-field", name}, {"text-size", 12}}, 11));
    layers.push_back(_layer("places-towns", "symbol", "places", label(p.label, p, 1.8), eq("kind_detail", "town"),
                            {{"text-field", name}, {"text-size", _w({7, 11, 12, 14})}}, 7));
    layers.push_back(_layer("places-cities", "symbol", "places", label(p.label, p, 2), eq("kind_detail", "city"),
                            {{"text-field", name}, {"text-size", _w({4, 11, 10, 16})}}, 4));
    // Picked by kind, where the other places go by kind_detail, and shown at any zoom because no
    // minzoom is passed.
    layers.push_back(_layer("places-countries", "symbol", "places", label(p.boundary, p, 2), eq("kind", "country"),
                            {{"text-field", name}, {"text-size", _w({2, 11, 6, 16})}}));

    json style = json::object();
    style["version"] = 8;
    // Differs for each combination of arguments, for example "corvane-night-bg-muted" or
    // "corvane-day-en"; the name below tells only day from night.
    style["id"] = std::string("corvane-") + (night ? "night" : "day") + "-" + language + (muted ? "-muted" : "");
    style["metadata"] = {{"version", "3"}};
    style["name"] = night ? "Corvane night" : "Corvane day";
    style["sources"] = {{"protomaps", {{"type", "vector"}}}};
    style["layers"] = std::move(layers);
    return style;
}

// Builds and reads the document anew on each call, so a caller that needs the theme often should
// hold on to the pointer.
std::shared_ptr<const map::Theme> offlineTheme(const std::string &language, bool muted, bool night)
{
    return std::make_shared<const map::Theme>(map::readStyle(offlineStyleJson(language, muted, night)));
}

} // namespace corvane::offline
