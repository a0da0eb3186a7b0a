/*
 * Checks the allowance card's two pictures: a row of coins and a strip of seven day cells. What
 * coinsFor and dayStrip return is compared as plain values, case by case, while the coin's painter
 * draws into an image whose pixels are then sampled. The strip tests pass in a fixed now and zone,
 * so the machine's clock and zone have no say in the results.
 */
#include "ui/dashboard/allowance.h"
#include "ui/dashboard/state_colors.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace corvane::ui::dashboard;

namespace {

using Kind = DayCell::Kind;
using Accent = DayStripView::Accent;

// A coin row written as "+" for an available coin, "-" for a spent one without a label, else the label.
QStringList row(const QList<CoinView> &coins)
{
    QStringList out;
    // A label on an available coin would not show up in this form.
    for (const CoinView &c : coins)
        out << (c.available ? QStringLiteral("+") : c.usedOn.value_or(QStringLiteral("-")));
    return out;
}

TEST(Coins, SpentCoinsTakeTheNewestLabelsInOrder)
{
    struct Case {
        int count, left;
        QStringList used, expected;
    };
    // With 3 coins and 1 left, two are spent and take the last two of a to d, in their given
    // order. Spent coins beyond the labels come after the labelled ones, and a count below zero
    // spends them all: 2 coins with -1 left show b and c.
    const Case cases[] = {
        {3, 1, {"a", "b", "c", "d"}, {"+", "c", "d"}},
        {3, 3, {"a", "b"}, {"+", "+", "+"}},
        {3, 0, {"a"}, {"a", "-", "-"}},
        {2, 0, {"пн", "ср"}, {"пн", "ср"}},
        {2, 0, {}, {"-", "-"}},
        {0, 0, {"a"}, {}},
        {2, 5, {"a"}, {"+", "+"}}, // more left than coins: all available
        {2, -1, {"a", "b", "c"}, {"b", "c"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(row(coinsFor(c.count, c.left, c.used)), c.expected) << c.count << "/" << c.left;
}

// A coin painted on a transparent 68 × 68 image: the 48 disc with the glow's 10 round it.
QImage paintCoin(bool available)
{
    QImage image(68, 68, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The glow is drawn outside the size passed to paint, so the origin moves in by its width;
    // otherwise its left and top would be cut off.
    painter.translate(CoinPainter::kGlow, CoinPainter::kGlow);
    // Pure blue, green and red, so that a single channel tells which colour a pixel got: blue for
    // the available coin, green for the spent fill, red for the spent border.
    CoinPainter{available, QColor(0, 0, 255), QColor(0, 255, 0), QColor(255, 0, 0)}.paint(painter, QSizeF(48, 48));
    return image;
}

// Samples a point given by its distance and angle from the centre at (34, 34). As y grows
// downward, the default 90 degrees points straight down: radius 23 reads pixel (34, 57).
QColor at(const QImage &image, double radius, double degrees = 90)
{
    const double a = degrees * M_PI / 180;
    return image.pixelColor(int(std::floor(34 + radius * std::cos(a))), int(std::floor(34 + radius * std::sin(a))));
}

TEST(CoinPainter, AvailableGlowsInPrimaryAndSpentIsFlatWithoutGlow)
{
    const QImage coin = paintCoin(true);
    // The disc's radius is 24 and its border is 2 wide, so 18 lies in the fill, 23 on the border,
    // and 27 and 32 in the glow, which ends at 34.
    const QColor centre = at(coin, 0), inner = at(coin, 18), rim = at(coin, 23);
    EXPECT_GT(centre.blue(), 250) << "full primary at the centre";
    EXPECT_GT(centre.alpha(), 250);
    EXPECT_LT(inner.alpha(), 250) << "fading toward the rim";
    EXPECT_GT(inner.alpha(), 200);
    EXPECT_GT(rim.blue(), 200);
    EXPECT_GT(rim.alpha(), 220) << "the 2-wide border";
    // Several directions, as the glow has to go all the way round.
    for (const double deg : {0.0, 90.0, 200.0}) {
        const QColor glow = at(coin, 27, deg);
        EXPECT_GT(glow.alpha(), 20) << deg;
        // 30 % of 255 is about 77, which leaves some room below 90.
        EXPECT_LT(glow.alpha(), 90) << "the glow is 30 % at most";
        EXPECT_GT(glow.blue(), 200);
    }
    EXPECT_GT(at(coin, 27).alpha(), at(coin, 32).alpha()) << "the glow fades outward";
    // The corner is about 48 from the centre, well past the glow's edge at 34.
    EXPECT_EQ(coin.pixelColor(0, 0).alpha(), 0);

    const QImage spent = paintCoin(false);
    EXPECT_EQ(at(spent, 0), QColor(0, 255, 0));
    EXPECT_GT(at(spent, 23).red(), 200) << "the border in outline-variant";
    EXPECT_EQ(at(spent, 27).alpha(), 0) << "no glow";
    EXPECT_EQ(at(spent, 30, 45).alpha(), 0);
}

class DayStrip : public ::testing::Test {
protected:
    const QTimeZone sofia{"Europe/Sofia"};
    QDateTime local(int y, int m, int d, int h, int min = 0) const { return QDateTime(QDate(y, m, d), QTime(h, min), sofia); }
    static QList<Kind> kinds(const DayStripView &v)
    {
        QList<Kind> out;
        for (const DayCell &c : v.cells)
            out << c.kind;
        return out;
    }
};

TEST_F(DayStrip, DeadlineCellAndAccentFollowTheTimeLeft)
{
    const QDateTime now = local(2025, 3, 12, 2); // a Wednesday, 02:00
    const Kind B = Kind::before, D = Kind::deadline, A = Kind::after;
    struct Case {
        const char *what;
        QDateTime deadline;
        Accent accent;
        QList<Kind> kinds;
    };
    // The seven cells run from 12 to 18 March. A deadline on the 14th is the third cell, one on
    // the 18th the last, and one on the 20th lies past the strip, so every cell comes before it.
    // Once the deadline has passed, even today's cell is after it.
    const Case cases[] = {
        {"5 h ahead", now.addSecs(5 * 3600), Accent::red, {D, A, A, A, A, A, A}},
        {"20 h ahead", now.addSecs(20 * 3600), Accent::orange, {D, A, A, A, A, A, A}},
        {"in two days", local(2025, 3, 14, 9), Accent::green, {B, B, D, A, A, A, A}},
        {"on the seventh day", local(2025, 3, 18, 23, 59), Accent::green, {B, B, B, B, B, B, D}},
        {"8 days ahead", now.addDays(8), Accent::green, {B, B, B, B, B, B, B}},
        {"passed yesterday", local(2025, 3, 11, 20), Accent::red, {A, A, A, A, A, A, A}},
    };
    for (const Case &c : cases) {
        const DayStripView v = dayStrip(now, c.deadline, sofia);
        EXPECT_EQ(v.accent, c.accent) << c.what;
        EXPECT_EQ(kinds(v), c.kinds) << c.what;
        // The strip starts with today even when the deadline is already over.
        EXPECT_EQ(v.cells.first().date, QDate(2025, 3, 12)) << c.what;
    }
    // The deadline in another zone is placed by its date in the local zone.
    EXPECT_EQ(kinds(dayStrip(now, QDateTime(QDate(2025, 3, 13), QTime(23, 30), QTimeZone::utc()), sofia)).indexOf(D), 2);
}

TEST_F(DayStrip, MinutesAreCutTowardZeroAtTheAccentsEdges)
{
    const QDateTime now = local(2025, 3, 12, 2);
    struct Case {
        qint64 secs;
        int minutes;
        Accent accent;
    };
    // Red goes up to 360 minutes and orange up to 1440. Seconds are dropped first, so 360 min 59 s
    // is still red. Below zero the cut goes toward zero too: -59 s gives 0, where rounding down
    // would give -1.
    const Case cases[] = {
        {360 * 60 + 59, 360, Accent::red},     {361 * 60, 361, Accent::orange},
        {1440 * 60 + 59, 1440, Accent::orange}, {1441 * 60, 1441, Accent::green},
        {-59, 0, Accent::red},                  {-61, -1, Accent::red},
    };
    for (const Case &c : cases) {
        const DayStripView v = dayStrip(now, now.addSecs(c.secs), sofia);
        EXPECT_EQ(v.minutesLeft, c.minutes) << c.secs;
        EXPECT_EQ(v.accent, c.accent) << c.secs;
    }
    EXPECT_EQ(accentColor(Accent::orange), kOrange);
}

TEST_F(DayStrip, CellsAreCalendarDaysAcrossTheClockChange)
{
    // Summer time starts on 30 March 2025 at 03:00 in Sofia.
    const QDateTime now = local(2025, 3, 28, 10);
    const DayStripView v = dayStrip(now, local(2025, 4, 1, 0, 30), sofia);
    // Only 85.5 hours lie between the two times, since one hour is skipped. Counting full 24-hour
    // days would give 3; by the calendar 1 April is the fifth cell, index 4.
    EXPECT_EQ(kinds(v).indexOf(Kind::deadline), 4);
    QList<QDate> dates;
    for (const DayCell &c : v.cells)
        dates << c.date;
    EXPECT_EQ(dates, (QList<QDate>{{2025, 3, 28}, {2025, 3, 29}, {2025, 3, 30}, {2025, 3, 31}, {2025, 4, 1},
                                   {2025, 4, 2}, {2025, 4, 3}}));
    // And back to winter time on 26 October, just after midnight.
    const DayStripView autumn = dayStrip(local(2025, 10, 25, 0, 10), local(2025, 10, 27, 0, 5), sofia);
    // 26 October has 25 hours here. Cells stepped by 24 hours from 00:10 on the 25th would reach
    // 23:10 on the 26th and show that date twice, and the deadline on the 27th would slip to index
    // 3.
    EXPECT_EQ(kinds(autumn).indexOf(Kind::deadline), 2);
}

} // namespace
