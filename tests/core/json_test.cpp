/*
 * Covers the JSON layer: writing, lenient and strict reading of members, and the limit on nesting.
 * Lenient readers answer a missing member or one of the wrong kind with no value, while strict
 * ones throw an error that names the member. Parsing comes in the same two styles, and the last
 * test holds both to the same depth bound.
 */
#include "test_support.h"
#include "core/json.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(Json, WritesMembersInInsertionOrderAndWholeNumbersWhole)
{
    Json j;
    // "zeta" goes in before "alpha", so sorted output would fail the check. Whole doubles are
    // written without a fraction: 3.0 as 3, -4.0 as -4.
    j["zeta"] = 1;
    j["alpha"] = json::number(3.0);
    j["mid"] = json::number(2.5);
    j["list"] = Json::array({json::number(-4.0), "x"});
    EXPECT_EQ(json::dump(j), R"({"zeta":1,"alpha":3,"mid":2.5,"list":[-4,"x"]})");
}

TEST(Json, LenientReadersTreatWrongKindsAsAbsent)
{
    const Json j = json::parseOrThrow(R"({"s":"a","n":3,"f":2.7,"b":true,"nul":null,"o":{},"a":[1]})");
    EXPECT_EQ(json::optString(j, "s"), QString("a"));
    EXPECT_EQ(json::optString(j, "n"), std::nullopt);
    EXPECT_EQ(json::optInt(j, "n"), 3);
    // optInt refuses 2.7, whereas optNumberAsInt cuts it to 2; callers choose between the two by
    // whether a fraction is acceptable.
    EXPECT_EQ(json::optInt(j, "f"), std::nullopt);
    EXPECT_EQ(json::optNumberAsInt(j, "f"), 2);
    EXPECT_EQ(json::optNumber(j, "n"), 3.0);
    EXPECT_EQ(json::optBool(j, "b"), true);
    EXPECT_EQ(json::optBool(j, "s"), std::nullopt);
    EXPECT_EQ(json::optString(j, "nul"), std::nullopt);
    EXPECT_EQ(json::optString(j, "missing"), std::nullopt);
    EXPECT_NE(json::optObject(j, "o"), nullptr);
    EXPECT_EQ(json::optObject(j, "a"), nullptr);
    EXPECT_NE(json::optArray(j, "a"), nullptr);
    // A root that is not an object has no members, so the lookup gives no value instead of
    // throwing.
    EXPECT_EQ(json::optString(Json::array({1}), "s"), std::nullopt);
    EXPECT_EQ(json::intOr(j, "s", -1), -1);
}

TEST(Json, StrictReadersNameTheMember)
{
    const Json j = json::parseOrThrow(R"({"id":"x"})");
    EXPECT_EQ(json::requireString(j, "id"), "x");
    try {
        json::requireInt(j, "id");
        // Reached only if nothing was thrown, which would otherwise let the test pass unnoticed.
        FAIL();
    } catch (const json::JsonError &e) {
        EXPECT_STREQ(e.what(), "member \"id\" must be a whole number");
    }
    EXPECT_THROW(json::requireObject(j, "none"), json::JsonError);
    EXPECT_EQ(json::parse("{bad"), std::nullopt);
    EXPECT_THROW(json::parseOrThrow(""), json::JsonError);
}

namespace {
// `depth` arrays or objects one inside the other, around a number.
QByteArray nested(int depth, bool objects = false)
{
    QByteArray text;
    // An object level takes six bytes, five to open and one to close, and an array level two; the
    // last byte is the number. Depth 2 gives [[1]] or {"a":{"a":1}}.
    text.reserve(depth * (objects ? 6 : 2) + 1);
    for (int i = 0; i < depth; ++i)
        text.append(objects ? "{\"a\":" : "[");
    text.append('1');
    for (int i = 0; i < depth; ++i)
        text.append(objects ? '}' : ']');
    return text;
}
} // namespace

// No value read from outside may be nested deeper than the bound: copying, writing or comparing
// such a value recurses once per level. Brackets inside texts do not count.
TEST(Json, TextNestedDeeperThanTheBoundIsUnreadable)
{
    // In "deep inside a member" the outer object adds a level to a value already at the bound. The
    // text with brackets also holds an escaped quote, after which the braces are still text. The
    // shallow values open over 100,000 arrays but never go deeper than two, so a closing bracket
    // has to lower the count.
    const struct {
        const char *name;
        QByteArray text;
        bool readable;
    } cases[] = {
        {"arrays at the bound", nested(json::kMaxDepth), true},
        {"objects at the bound", nested(json::kMaxDepth, true), true},
        {"arrays one deeper", nested(json::kMaxDepth + 1), false},
        {"objects one deeper", nested(json::kMaxDepth + 1, true), false},
        {"arrays 300,000 deep", nested(300'000), false},
        {"objects 100,000 deep", nested(100'000, true), false},
        {"opened 300,000 deep, never closed", QByteArray(300'000, '['), false},
        {"deep inside a member", "{\"data\":" + nested(json::kMaxDepth) + "}", false},
        {"brackets in a text", "[\"" + QByteArray(100'000, '[') + "\\\"{{{\"]", true},
        {"many shallow values side by side", "[" + QByteArray("[1],").repeated(100'000) + "[]]", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = json::parse(c.text);
        EXPECT_EQ(parsed.has_value(), c.readable);
        if (c.readable) {
            // Only values within the bound are written out, as dumping recurses once per level.
            EXPECT_EQ(json::dump(*parsed), json::dump(json::parseOrThrow(c.text)));
        } else {
            EXPECT_THROW(json::parseOrThrow(c.text), json::JsonError);
        }
    }
}
