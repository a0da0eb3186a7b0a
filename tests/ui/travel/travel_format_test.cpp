/*
 * Pins the texts and colours the travel screen builds from numbers, dates, days and points. The
 * functions are called directly with hand-made values, with no store or server, and time zones are
 * passed in where a moment is shown. Most groups also feed in broken input, since the formatters
 * must return a dash, the text as it came or an empty string instead of failing.
 */
#include "ui/travel_screen/travel_format.h"

#include <gtest/gtest.h>

#include <limits>

namespace corvane::ui::travel {
namespace {

using tacho::TravelDay;
using tacho::TravelReport;

// The narrow no-break space between groups of three digits; it looks like a plain space in a
// failure message but doesn't compare equal to one.
const QString nnbsp(QChar(0x202F));

TEST(TravelFormat, NumbersKilometresAndDays)
{
    EXPECT_EQ(_n(1500000), "1" + nnbsp + "500" + nnbsp + "000");
    EXPECT_EQ(_n(0), "0");
    EXPECT_EQ(_n(999), "999");
    EXPECT_EQ(_n(1000), "1" + nnbsp + "000");
    // The minus sign doesn't count as a digit: nine digits make three groups and no separator
    // follows the sign.
    EXPECT_EQ(_n(-999'999'999), "-999" + nnbsp + "999" + nnbsp + "999");
    // The smallest qint64 has no positive counterpart, so it can't simply be negated for grouping.
    // Both extremes are shown as a dash.
    EXPECT_EQ(_n(std::numeric_limits<qint64>::min()), "—");
    EXPECT_EQ(_n(std::numeric_limits<qint64>::max()), "—");
    EXPECT_EQ(_km(-1500), "-1" + nnbsp + "500 км");
    EXPECT_EQ(_days(1), "1 ден");
    EXPECT_EQ(_days(0), "0 дни");
    EXPECT_EQ(_days(2), "2 дни");
    // Just 1 takes the singular here; 21 is plural although it ends in 1.
    EXPECT_EQ(_days(21), "21 дни");
}

TEST(TravelFormat, DatesAndRanges)
{
    // One day gives one date, two days in the same year drop the first year, and days in different
    // years keep both. A text of 2 characters becomes a dash, while "2025-3" is kept as it is.
    struct Case {
        QString a, b, range;
    } cases[] = {
        {"2025-03-14", "2025-03-14", "14.03.2025"},
        {"2024-12-30", "2025-01-02", "30.12.2024 – 02.01.2025"},
        {"2025-03-01", "2025-03-04", "01.03 – 04.03.2025"},
        {"", "2025-03-04", "— – 04.03.2025"}, // a missing or short day is a dash
        {"2025-03-04", "20", "04.03.2025 – —"},
        {"2025-03-01", "2025-3", "01.03 – 2025-3"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(_range(c.a, c.b), c.range) << c.a.toStdString() << " " << c.b.toStdString();
    EXPECT_EQ(_dmy("2025-03"), "2025-03");
    EXPECT_EQ(_dayName("2025-03-14"), "пет 14.03.2025");
    // 30 February matches the pattern but is no date, so it has no weekday and comes back
    // unchanged.
    EXPECT_EQ(_dayName("2025-02-30"), "2025-02-30");
    EXPECT_EQ(monthTitle("2025-03"), "Март 2025");
    EXPECT_EQ(monthTitle("2025-12"), "Декември 2025");
    // Month 13 has no name, so the text is returned as given, like the malformed ones below.
    EXPECT_EQ(monthTitle("2025-13"), "2025-13");
    EXPECT_EQ(monthTitle("2025-x1"), "2025-x1");
    EXPECT_EQ(monthTitle("2025"), "2025");
    EXPECT_EQ(_day(QDate(2025, 3, 7)), "2025-03-07");
    // Sofia is two hours ahead of UTC in mid-March, before summer time starts, so 06:05 becomes
    // 08:05.
    EXPECT_EQ(_local(QDateTime(QDate(2025, 3, 14), QTime(6, 5), QTimeZone::utc()), QTimeZone("Europe/Sofia")),
              "14.03 08:05");
}

TEST(TravelFormat, CountriesOfADay)
{
    TravelReport report;
    report.names = {{"BG", "България"}, {"RO", "Румъния"}};
    // The date is the same throughout, because the cases differ just in countries, recorded, maybe
    // and gap.
    const auto day = [](QStringList countries, QStringList recorded, std::optional<QStringList> maybe, bool gap) {
        TravelDay d;
        d.date = "2025-03-14";
        d.countries = countries;
        d.recorded = recorded;
        d.maybe = maybe;
        d.gap = gap;
        return d;
    };
    // Known countries are joined with arrows, and the note about no record appears when recorded
    // is empty, not when one country is missing from it. Without countries the text comes from
    // maybe, where a gap folds RO and RO into one name. HU has no entry in names, so its code is
    // shown.
    struct Case {
        TravelDay day;
        QString text;
    } cases[] = {
        {day({}, {}, QStringList{"BG", "RO"}, false), "Неизвестно: България или Румъния"},
        {day({}, {}, QStringList{"BG", "RO"}, true), "Дълго без запис (напр. отпуск) – между България и Румъния"},
        {day({}, {}, QStringList{"BG"}, false), "последно в България"},
        {day({}, {}, QStringList{"RO", "RO"}, false), "Неизвестно: Румъния или Румъния"},
        {day({}, {}, QStringList{"RO", "RO"}, true), "Дълго без запис (напр. отпуск) – последно в Румъния"},
        {day({"BG", "RO"}, {"BG"}, std::nullopt, false), "България → Румъния"},
        {day({"BG", "HU"}, {}, std::nullopt, false), "България → HU (без запис)"},
        {day({}, {}, std::nullopt, false), ""},
        {day({}, {}, QStringList{}, true), ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(_dayCountries(report, c.day), c.text);
}

TEST(TravelFormat, PointKindsAndLines)
{
    // An unknown kind is shown by its own code in the default blue. The match is case-sensitive,
    // so "Border" is unknown while "border" is not.
    struct Case {
        QString kind, name;
        QRgb colour;
    } cases[] = {
        {"begin", "Начало на деня", 0xFF66BB6A},  {"end", "Край на деня", 0xFFEF5350},
        {"gnss", "GNSS – на 3 ч шофиране", 0xFF4FC3F7}, {"border", "Граница", 0xFFFFD54F},
        {"load", "Товарене", 0xFFBA68C8},          {"unload", "Разтоварване", 0xFFBA68C8},
        {"load_unload", "Товарене и разтоварване", 0xFFBA68C8},
        {"ferry_begin", "Ферибот / влак – начало", 0xFF4FC3F7}, {"ferry_end", "Ферибот / влак – край", 0xFF4FC3F7},
        {"xyz", "xyz", 0xFF4FC3F7},               {"Border", "Border", 0xFF4FC3F7},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(travelKind(c.kind), c.name);
        EXPECT_EQ(_kindColor(c.kind).rgba(), c.colour) << c.kind.toStdString();
    }

    TravelReport report;
    report.names = {{"BG", "България"}, {"RO", "Румъния"}};
    tacho::TravelPoint p;
    p.at = QDateTime(QDate(2025, 3, 14), QTime(6, 30), QTimeZone::utc());
    p.kind = "border";
    p.country = "BG";
    p.countryLeft = "RO";
    p.region = "Русе";
    p.odometerKm = 120000;
    p.manual = true;
    const QTimeZone utc = QTimeZone::utc();
    // pointLine() puts everything on one line, including the manual mark and the region.
    // pointInfo() leaves those two out and spreads the rest over separate lines.
    EXPECT_EQ(pointLine(report, p, utc), "14.03 06:30 Граница (ръчно) · Румъния → България · Русе · 120" + nnbsp + "000 км");
    EXPECT_EQ(pointInfo(report, p, utc), "14.03 06:30 · Граница\nРумъния → България\nкилометраж 120" + nnbsp + "000 км");
    // countryLeft stays set to RO, yet neither text may show it once the point is a gnss one
    // without a country.
    p.kind = "gnss";
    p.country.reset();
    p.region.reset();
    p.odometerKm.reset();
    p.manual = false;
    EXPECT_EQ(pointLine(report, p, utc), "14.03 06:30 GNSS – на 3 ч шофиране");
    EXPECT_EQ(pointInfo(report, p, utc), "14.03 06:30 · GNSS – на 3 ч шофиране");
}

} // namespace
} // namespace corvane::ui::travel
