/*
 * Holds the generated map style to golden documents, then checks how its variants relate to each
 * other. Language, muting and night mode go into offlineStyleJson, and offlineTheme is read with
 * the same three arguments. Two helpers walk a document recursively: one lists its colours in
 * order, the other replaces them so that only the structure is left to compare. Both rely on
 * ordered_json, which keeps keys in the order they were inserted.
 */
#include "map/vector_style.h"
#include "offline/map_style.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace corvane::offline;
using StyleJson = nlohmann::ordered_json;

namespace {

// A golden file that cannot be opened gives an empty string, so the comparison fails and nothing
// is skipped.
std::string golden(const std::string &name)
{
    std::ifstream in(std::string(CORVANE_GOLDEN_DIR) + "/" + name + ".json");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every colour text in a document, in order.
void colours(const StyleJson &j, std::vector<std::string> &out)
{
    // A colour is recognised by form alone: seven characters beginning with '#'. The helper below
    // uses the same test, so both see the same set.
    if (j.is_string() && j.get<std::string>().size() == 7 && j.get<std::string>()[0] == '#')
        out.push_back(j.get<std::string>());
    if (j.is_structured()) {
        for (const auto &v : j)
            colours(v, out);
    }
}

// The document with every colour and the id blanked.
StyleJson shape(StyleJson j)
{
    if (j.is_string() && j.get<std::string>().size() == 7 && j.get<std::string>()[0] == '#')
        return "colour";
    if (j.is_structured()) {
        // The document was taken by value, so replacing its members leaves the caller's copy
        // alone.
        for (auto &v : j)
            v = shape(v);
    }
    return j;
}

} // namespace

TEST(MapStyle, GoldenDocuments)
{
    for (const auto &[name, language, muted, night] :
         {std::tuple{"corvane-day-bg", "bg", false, false}, std::tuple{"corvane-night-en-muted", "en", true, true}}) {
        const StyleJson doc = offlineStyleJson(language, muted, night);
        EXPECT_EQ(doc["id"], name);
        // Comparing the dumped text also checks key order and number formatting, which comparing
        // parsed documents could miss. The golden files end with a newline that dump does not
        // write.
        EXPECT_EQ(doc.dump(2) + "\n", golden(name)) << name;
    }
}

TEST(MapStyle, VariantsDifferOnlyInColoursAndId)
{
    const StyleJson day = offlineStyleJson("bg", false, false);
    for (const auto &[language, muted, night] : {std::tuple{"bg", true, false}, std::tuple{"bg", false, true},
                                                 std::tuple{"bg", true, true}}) {
        StyleJson other = offlineStyleJson(language, muted, night);
        EXPECT_EQ(other["id"], std::string("corvane-") + (night ? "night" : "day") + "-bg" + (muted ? "-muted" : ""));
        // Id and name may differ between variants and are not colours, so they are evened out
        // before the structures are compared.
        other["id"] = day["id"];
        other["name"] = day["name"];
        EXPECT_EQ(shape(other), shape(day));
    }
    EXPECT_EQ(offlineStyleJson("en", false, false)["layers"][22]["layout"]["text-field"],
              StyleJson::parse(R"(["coalesce", ["get", "name:en"], ["get", "name"]])"));
    // The muted document holds exactly the muted colours of the plain one.
    std::vector<std::string> plain, muted;
    colours(offlineStyleJson("bg", false, true), plain);
    colours(offlineStyleJson("bg", true, true), muted);
    // The lists are paired by position, which means something only when both have the same length.
    ASSERT_EQ(plain.size(), muted.size());
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(_mute(plain[i]), muted[i]);
}

TEST(MapStyle, Mute)
{
    struct Case {
        const char *in, *out;
    };
    // White and black come back unchanged, and lower-case input gives upper-case output.
    for (const Case c : {Case{"#F4A43A", "#C6AA85"}, Case{"#FFFFFF", "#FFFFFF"}, Case{"#6E6480", "#6A6770"},
                         Case{"#000000", "#000000"}, Case{"#ff0000", "#7C2323"}})
        EXPECT_EQ(_mute(c.in), c.out) << c.in;
}

TEST(MapStyle, ThemeReadsEveryLayer)
{
    const auto theme = offlineTheme("bg", false, false);
    ASSERT_EQ(theme->layers.size(), 29u);
    EXPECT_EQ(theme->background, QColor("#EFEEE9"));
    const auto &minor = theme->layers[14];
    // Layers are fetched by position, so the id is checked first: a layer added or moved shows up
    // here before the properties are blamed.
    EXPECT_EQ(minor.id, "minor");
    EXPECT_EQ(minor.cap, corvane::map::LineCap::Round);
    EXPECT_NEAR(minor.width.number({13}, 0), 1.13846, 1e-5);
    EXPECT_EQ(theme->layers[10].dashes, (std::vector<double>{3, 2}));
    EXPECT_EQ(theme->layers[21].cap, corvane::map::LineCap::Butt);
    EXPECT_TRUE(theme->layers[23].alongLine);
    EXPECT_EQ(offlineTheme("en", true, true)->background, QColor(QString::fromStdString(_mute("#1E2125"))));
}
