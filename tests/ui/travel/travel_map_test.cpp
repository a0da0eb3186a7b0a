/*
 * Tests what the travel map works out before drawing: the fill of a country, the points shown, the
 * countries highlighted and the box the camera frames. Small reports are built by hand with
 * country() and point(), and the same report is then read under different selections and zooms. A
 * selection overrides the zoom limit of 5, which holds back points when nothing is picked.
 */
#include "ui/travel_screen/travel_map.h"

#include <gtest/gtest.h>

namespace corvane::ui::travel {
namespace {

using tacho::TravelCountry;
using tacho::TravelPoint;
using tacho::TravelReport;

TravelCountry country(const char *code, qint64 days)
{
    TravelCountry c;
    c.code = code;
    c.days = days;
    return c;
}

// The default position suits tests that don't look at coordinates; pass std::nullopt to make a
// point without a latitude or longitude.
TravelPoint point(const char *at, const char *kind, const char *country, std::optional<double> lat = 45.0,
                  std::optional<double> lng = 25.0)
{
    TravelPoint p;
    // The Z at the end makes the parsed time UTC, so comparisons don't depend on the zone of the
    // machine.
    p.at = QDateTime::fromString(at, Qt::ISODate);
    p.kind = kind;
    p.country = QString(country);
    p.lat = lat;
    p.lng = lng;
    return p;
}

// Shift 0 is blue, 8 green and 16 red, as QRgb is laid out as 0xAARRGGBB.
int channel(QRgb c, int shift) { return int((c >> shift) & 0xFF); }

TEST(TravelFill, ShadesGrowWithTheLogOfTheDays)
{
    TravelReport one;
    one.countries = {country("BG", 1), country("RO", 1)};
    // With a maximum of 1 day the logarithms give 0 / 0, so this case needs an answer of its own:
    // the full shade.
    EXPECT_EQ(_fill(one, "BG", maxDays(one), std::nullopt).rgba(), 0xFF4FC3F7u);

    TravelReport many;
    many.countries = {country("BG", 100), country("RO", 1), country("HU", 10), country("AT", 0)};
    ASSERT_EQ(maxDays(many), 100);
    EXPECT_EQ(_fill(many, "BG", 100, std::nullopt).rgba(), 0xFF4FC3F7u);
    // ln 1 is 0, so one day out of a hundred gets the lowest shade.
    EXPECT_EQ(_fill(many, "RO", 100, std::nullopt).rgba(), 0xFF1F5673u);
    // ln 10 / ln 100 = 0.5: each channel halfway, give or take rounding.
    const QRgb half = _fill(many, "HU", 100, std::nullopt).rgba();
    // Red runs from 31 to 79, so its middle is 55. Green runs from 86 to 195 with a middle of
    // 140.5, which no whole channel can hit, hence the tolerance of 1.
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(channel(half, shift), (channel(0xFF1F5673, shift) + channel(0xFF4FC3F7, shift)) / 2.0, 1.0);
    // No days: the lowest shade, never a colour made of NaN.
    EXPECT_EQ(_fill(many, "AT", 100, std::nullopt).rgba(), 0xFF1F5673u);
    // Not reported: no data.
    EXPECT_EQ(_fill(many, "DE", 100, std::nullopt).rgba(), 0xFF2A3138u);

    TravelReport none;
    // An empty report still gives 1, which keeps the maximum from being a zero under the
    // logarithm.
    EXPECT_EQ(maxDays(none), 1);
}

TEST(TravelFill, AHighlightDimsTheOthersAndShowsMaybeCountries)
{
    TravelReport r;
    r.countries = {country("BG", 100), country("RO", 1)};
    const std::set<QString> day{"RO", "HU"};
    // "HU" has no days but may have been visited: the lowest shade at 60 %.
    const QColor maybe = _fill(r, "HU", 100, day);
    // Just the colour is compared here, since rgb() sets alpha aside; the next check covers the
    // alpha.
    EXPECT_EQ(maybe.rgb(), QColor::fromRgba(0xFF1F5673).rgb());
    EXPECT_NEAR(maybe.alphaF(), 0.6, 0.01);
    EXPECT_EQ(_fill(r, "RO", 100, day).rgba(), 0xFF1F5673u);
    // "BG" lies outside: 65 % no-data grey over 35 % of its own shade.
    const QRgb dim = _fill(r, "BG", 100, day).rgba();
    // For red that is 0.65 x 42 + 0.35 x 79, about 55.
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(channel(dim, shift), 0.65 * channel(0xFF2A3138, shift) + 0.35 * channel(0xFF4FC3F7, shift), 1.0);
    EXPECT_EQ(_fill(r, "DE", 100, day).rgba(), 0xFF2A3138u);
}

TEST(TravelSelection, ShownPointsAndHighlightFollowTheSelection)
{
    TravelReport r;
    r.points = {point("2025-03-14T05:00:00Z", "begin", "BG"), point("2025-03-14T12:00:00Z", "gnss", "RO"),
                point("2025-03-15T23:30:00Z", "border", "HU"), point("2025-03-16T08:00:00Z", "end", "HU")};
    // The border point belongs to two countries: HU, which it enters, and RO, which it leaves.
    r.points[2].countryLeft = "RO";
    tacho::TravelDay day;
    day.date = "2025-03-14";
    day.countries = {"BG", "RO"};
    day.maybe = QStringList{"HU"};
    r.dayList = {day};
    tacho::TravelTrip trip;
    // Both ends of the trip fall exactly on a point's time, so the test shows that the limits are
    // inclusive.
    trip.from = QDateTime::fromString("2025-03-14T12:00:00Z", Qt::ISODate);
    trip.to = QDateTime::fromString("2025-03-15T23:30:00Z", Qt::ISODate);
    trip.countries = {{"RO", 1, 0}, {"HU", 1, 0}};

    // _shown() gives pointers to points, so the report has to stay alive and unchanged while they
    // are read.
    const auto kinds = [&](const TravelSelection &s, double zoom) {
        QStringList out;
        for (const TravelPoint *p : _shown(r, s, zoom))
            out << p->kind;
        return out.join(',');
    };
    // An empty highlight and none at all are different: a day missing from the report gives an
    // empty set, while no pick or a picked country gives nullopt.
    struct Case {
        const char *name;
        TravelSelection selection;
        double zoom;
        QString shown;
        std::optional<std::set<QString>> highlight;
    } cases[] = {
        {"nothing below 5", {}, 4.9, "", std::nullopt},
        {"nothing at 5", {}, 5.0, "begin,gnss,border,end", std::nullopt},
        {"a day", {std::nullopt, QString("2025-03-14"), std::nullopt}, 3, "begin,gnss", std::set<QString>{"BG", "RO", "HU"}},
        {"a day not in the report", {std::nullopt, QString("2025-01-01"), std::nullopt}, 3, "", std::set<QString>{}},
        {"a trip, both ends in", {std::nullopt, std::nullopt, trip}, 3, "gnss,border", std::set<QString>{"RO", "HU"}},
        {"a country, left or entered", {QString("RO"), std::nullopt, std::nullopt}, 3, "gnss,border", std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(kinds(c.selection, c.zoom), c.shown) << c.name;
        EXPECT_EQ(_highlight(r, c.selection), c.highlight) << c.name;
    }
    // The table holds a copy of the trip, so clearing the end here affects just the call below,
    // which now takes in the point on 16 March.
    trip.to.reset();
    EXPECT_EQ(kinds({std::nullopt, std::nullopt, trip}, 3), "gnss,border,end") << "an open trip has no end";
}

TEST(TravelSelection, APickFramesItsPointsAndOutlines)
{
    TravelReport r;
    r.countries = {country("AA", 3)};
    // The second point has a longitude but no latitude, so it has no place on the map.
    r.points = {point("2025-03-14T05:00:00Z", "begin", "AA", 44, 4), point("2025-03-14T06:00:00Z", "gnss", "AA", std::nullopt, 5)};
    const auto shapes = nav::BanCountryShape::parse(Json::parse(
        R"({"countries": [{"code": "AA", "polys": [[[40, 0, 40, 10, 50, 10, 50, 0], [41, 1, 41, 2, 42, 2]]]},
                          {"code": "BB", "polys": [[[40, 10, 40, 20, 50, 20, 50, 10]]]}]})"));
    // The outline of AA sets the box, as the point at 44 N, 4 E lies inside it. BB isn't picked;
    // with it the east edge would be 20.
    const auto box = pickBox(r, {QString("AA"), std::nullopt, std::nullopt}, 3, shapes);
    ASSERT_TRUE(box);
    EXPECT_DOUBLE_EQ(box->south, 40);
    EXPECT_DOUBLE_EQ(box->north, 50);
    EXPECT_DOUBLE_EQ(box->west, 0);
    EXPECT_DOUBLE_EQ(box->east, 10);
    // Nothing picked: all points from zoom 5 (the one without a longitude left out), none below.
    const auto all = pickBox(r, {}, 5, shapes);
    // One usable point is left, so the box shrinks to 44 N, 4 E. Had the incomplete point counted,
    // the east edge would be 5.
    ASSERT_TRUE(all);
    EXPECT_DOUBLE_EQ(all->south, 44);
    EXPECT_DOUBLE_EQ(all->east, 4);
    EXPECT_FALSE(pickBox(r, {}, 4.9, shapes));
}

} // namespace
} // namespace corvane::ui::travel
