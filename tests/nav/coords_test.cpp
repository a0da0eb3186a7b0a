/*
 * Feeds text to parseCoordinates and checks the position that comes back, or that none does. A
 * table of literals covers typed pairs, map links and degree notation along with text to be
 * refused, and a second test ties the degree form to its decimal rounding.
 */
#include "nav/coords.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane::nav;

namespace {

// `found` decides whether lat and lng count: rows that expect no position carry 0, 0 there, and
// those zeros are never compared.
struct CoordCase {
    const char *text;
    bool found;
    double lat;
    double lng;
};

TEST(ParseCoordinates, ReadsTypedAndPastedForms)
{
    const CoordCase cases[] = {
        {"42.6977, 23.3219", true, 42.6977, 23.3219},
        {"42.6977 23.3219", true, 42.6977, 23.3219},
        {"  42,6977 23,3219 ", true, 42.6977, 23.3219},
        {"42.6977;23.3219", true, 42.6977, 23.3219},
        {"42,6977; 23,3219", true, 42.6977, 23.3219},
        {"-33.8688,151.2093", true, -33.8688, 151.2093},
        {"https://maps.example.com/?q=42.6977,23.3219&z=15", true, 42.6977, 23.3219},
        {"https://example.com/place/@42.6977/23.3219,17z", true, 42.6977, 23.3219},
        {"42°41'52\"N 23°19'19\"E", true, 42 + 41 / 60.0 + 52 / 3600.0, 23 + 19 / 60.0 + 19 / 3600.0},
        {"42º41′52″N 23º19′19″E", true, 42 + 41 / 60.0 + 52 / 3600.0, 23 + 19 / 60.0 + 19 / 3600.0},
        {"n 42° 41' 52'' e 23° 19' 19''", true, 42 + 41 / 60.0 + 52 / 3600.0, 23 + 19 / 60.0 + 19 / 3600.0},
        {"151.2093 E 33.8688 S", true, -33.8688, 151.2093},
        {"33.8688 S 151.2093 E", true, -33.8688, 151.2093},
        {"N 42,5 W 8,25", true, 42.5, -8.25}, // a letter between the values marks the second
        {"42°30' 23°15'", true, 42.5, 23.25},
        {"", false, 0, 0},
        {"0 0", false, 0, 0},
        {"0.000, 0.000", false, 0, 0},
        {"95 23", false, 0, 0},
        {"42 190", false, 0, 0},
        {"Sofia", false, 0, 0},
        {"Stara Zagora 6000", false, 0, 0},
        {"42.6977 23.3219 17", false, 0, 0},
        {"https://maps.example.com/?q=42.69,23.32", false, 0, 0}, // two decimals only
        {"https://maps.example.com/search/Sofia", false, 0, 0},
    };
    for (const auto &c : cases) {
        const auto p = parseCoordinates(QString::fromUtf8(c.text));
        // ASSERT_EQ leaves the test at the first mismatch, so later rows stay unrun; it also means
        // the skip below is reached only by rows that expect no position.
        ASSERT_EQ(p.has_value(), c.found) << c.text;
        if (!p)
            continue;
        EXPECT_NEAR(p->lat, c.lat, 1e-9) << c.text;
        EXPECT_NEAR(p->lng, c.lng, 1e-9) << c.text;
    }
}

TEST(ParseCoordinates, SecondsRoundToTheFourthDecimal)
{
    const auto p = parseCoordinates(QString::fromUtf8("42°41'52\"N 23°19'19\"E"));
    ASSERT_TRUE(p);
    // 52 seconds make 42.697778, 2.2e-5 from the value here, and 19 seconds make 23.321944, 4.4e-5
    // away, so both fit half a unit of the fourth decimal.
    EXPECT_NEAR(p->lat, 42.6978, 5e-5);
    EXPECT_NEAR(p->lng, 23.3219, 5e-5);
}

} // namespace
