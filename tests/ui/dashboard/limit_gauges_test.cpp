/*
 * Checks bars that show a used amount against a limit, from the numbers up to the painted pixels.
 * One rule turns used and limit into a share from 0 to 1 and a tone, another turns minute values
 * into mark rectangles inside the bar, and the painter test reads back pixels where those rules
 * place fill, track and marks. The model test shows that text and bar can part ways on the same
 * value.
 */
#include "ui/dashboard/limit_gauges.h"
#include "ui/dashboard/part_models.h"
#include "ui/dashboard/state_colors.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace corvane::ui::dashboard;

namespace {

using Tone = GaugeFill::Tone;
const QColor kPrimary(0, 0, 255);

TEST(GaugeFill, ShareIsClampedAndColourTurnsAtEightyFiveAndNinetyFivePercent)
{
    struct Case {
        int used, limit;
        double share;
        Tone tone;
    };
    // The pairs sit on and just under both bounds, which shows that a bound belongs to the higher
    // tone: 84 is primary and 85 orange, 94 orange and 95 red. 2856 of 3360 is exactly 0.85, so
    // this holds off the scale of 100 too. A limit of 0 or less gives share 0.
    const Case cases[] = {
        {84, 100, 0.84, Tone::primary}, {85, 100, 0.85, Tone::orange}, {94, 100, 0.94, Tone::orange},
        {95, 100, 0.95, Tone::red},     {120, 100, 1.0, Tone::red},    {-10, 100, 0.0, Tone::primary},
        {500, 0, 0.0, Tone::primary},   {500, -5, 0.0, Tone::primary}, {2856, 3360, 0.85, Tone::orange},
    };
    for (const Case &c : cases) {
        const GaugeFill f = gaugeFill(c.used, c.limit);
        EXPECT_DOUBLE_EQ(f.share, c.share) << c.used << "/" << c.limit;
        EXPECT_EQ(f.tone, c.tone) << c.used << "/" << c.limit;
    }
    EXPECT_EQ(gaugeFill(95, 100).color(kPrimary), kRed);
    EXPECT_EQ(gaugeFill(85, 100).color(kPrimary), kOrange);
    EXPECT_EQ(gaugeFill(10, 100).color(kPrimary), kPrimary);
    EXPECT_NEAR(gaugeFill(10, 100).color(kPrimary, 0.8).alphaF(), 0.8, 0.01) << "the slim bar's primary";
    EXPECT_EQ(gaugeFill(90, 100).color(kPrimary, 0.8).alpha(), 255) << "orange stays opaque in the slim bar";
}

TEST(LimitMarks, MarksAboveTheLimitAreLeftOutAndEveryWidthGivesAPlaceInsideTheBar)
{
    const double w = 300;
    // A nine-hour day: only the 9 mark, at the right end.
    auto marks = limitMarks(w, 540, {540, 600}, {"9", "10"});
    // 540 of 540 falls at 300, where a centred line would start at 299 and a centred label at 288.
    // Both are pushed back to end at the bar's edge: 300 - 2 = 298 and 300 - 24 = 276.
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0].label, "9");
    EXPECT_DOUBLE_EQ(marks[0].line.left(), w - 2);
    EXPECT_DOUBLE_EQ(marks[0].labelBox.left(), w - 24);
    EXPECT_EQ(marks[0].line.size(), QSizeF(2, 18));
    EXPECT_DOUBLE_EQ(marks[0].line.top(), 0) << "2 above the track";
    EXPECT_DOUBLE_EQ(marks[0].labelBox.top(), kLimitBarTrackTop + 18);
    EXPECT_DOUBLE_EQ(marks[0].labelBox.bottom(), kLimitBarHeight) << "nothing beyond the bar's 34";

    // A ten-hour day: both, in list order, centred on their places; a missing label is empty.
    marks = limitMarks(w, 600, {540, 600}, {"9"});
    ASSERT_EQ(marks.size(), 2);
    EXPECT_DOUBLE_EQ(marks[0].line.left(), 270 - 1);
    EXPECT_DOUBLE_EQ(marks[0].labelBox.left(), 270 - 12);
    EXPECT_DOUBLE_EQ(marks[1].line.left(), w - 2);
    EXPECT_EQ(marks[1].label, "");

    // Too narrow for a label (20) or even a line (1): both start at the left edge.
    for (const double narrow : {20.0, 1.0, 0.0}) {
        marks = limitMarks(narrow, 600, {540, 600}, {"9", "10"});
        ASSERT_EQ(marks.size(), 2);
        for (const LimitMark &m : marks) {
            EXPECT_DOUBLE_EQ(m.labelBox.left(), 0) << narrow;
            EXPECT_GE(m.line.left(), 0) << narrow;
            // max keeps the bound at 0 when the bar is narrower than the line: width 1 would give
            // -1.
            EXPECT_LE(m.line.left(), std::max(0.0, narrow - 2)) << narrow;
        }
    }
    EXPECT_DOUBLE_EQ(limitMarks(20, 600, {540}, {}).at(0).line.left(), 17) << "a line still fits in 20";
    // The mark 0 is not above the limit 0, so it is the missing limit that drops it.
    EXPECT_TRUE(limitMarks(w, 0, {0}, {"0"}).isEmpty()) << "no limit, no marks";
}

// The bar painted on a transparent image, 300 × 34.
QImage paintBar(int value, int limit)
{
    QImage image(300, 34, QImage::Format_ARGB32);
    // On a clear ground an alpha of 0 proves that nothing was painted at a pixel.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    LimitBarPainter{value, limit, {540, 600}, {"9", "10"}, kPrimary, QColor(0, 255, 0), QColor(255, 255, 255),
                    QColor(255, 0, 255)}
        .paint(painter, image.size());
    return image;
}

TEST(LimitBarPainter, FillBrightensToItsEndOverTheTrackWithTheMarksAboveAndUnder)
{
    const QImage half = paintBar(270, 540); // half full, primary; only the 9 mark
    const int mid = int(kLimitBarTrackTop + kLimitBarTrackHeight / 2);
    // Half of 300 ends the fill at 150, so 8 and 145 lie near its two ends and 200 is bare track.
    // At 60 % opacity blue is about 153 and green about 102, well past the bounds below.
    const QColor start = half.pixelColor(8, mid), end = half.pixelColor(145, mid), past = half.pixelColor(200, mid);
    EXPECT_GT(start.blue(), 120);
    EXPECT_GT(start.green(), 60) << "the fill's start is 60 % opaque over the track";
    EXPECT_GT(end.blue(), 240);
    EXPECT_LT(end.green(), 20) << "its end is the full fill colour";
    EXPECT_EQ(past, QColor(0, 255, 0)) << "the track beyond the fill";
    EXPECT_EQ(half.pixelColor(150, 0).alpha(), 0) << "nothing above the track but the marks";

    // The 9 mark's line at the right end, above the track, at half opacity.
    const QColor line = half.pixelColor(299, 0);
    EXPECT_NEAR(line.alpha(), 128, 3);
    EXPECT_EQ(half.pixelColor(297, 0).alpha(), 0);
    // Its label under the track, in the label colour, inside the last 24 px.
    bool label = false;
    for (int y = 20; y < 34; ++y)
        for (int x = 0; x < 300; ++x)
            if (half.pixelColor(x, y).alpha() > 100) {
                EXPECT_GE(x, 276) << "label pixel outside its box at " << x;
                // Green under 60 rules out white and the track's green, so the flag needs the
                // label's magenta.
                label = label || (half.pixelColor(x, y).red() > 200 && half.pixelColor(x, y).green() < 60);
            }
    EXPECT_TRUE(label);

    const QImage over = paintBar(700, 600); // more than the limit: full red, both marks
    // 700 of 600 is clamped to a full bar, so 295 is close to the fill's opaque end; the tolerance
    // of 4 takes up the little track that still shows through.
    const QColor head = over.pixelColor(295, mid);
    EXPECT_NEAR(head.red(), kRed.red(), 4);
    EXPECT_NEAR(head.green(), kRed.green(), 4);
    EXPECT_NEAR(head.blue(), kRed.blue(), 4);
    EXPECT_NEAR(over.pixelColor(269, 0).alpha(), 128, 3) << "the 9 mark at 540 of 600";
    const QImage none = paintBar(300, 0); // no limit: the bare track, no mark
    EXPECT_EQ(none.pixelColor(5, mid), QColor(0, 255, 0));
    EXPECT_EQ(none.pixelColor(299, 0).alpha(), 0);
}

TEST(GaugeModel, TextsUseTheMinuteFormWhileTheBarUsesTheRawValue)
{
    GaugeModel slim;
    slim.setPrimary(kPrimary);
    slim.setPrimaryOpacity(0.8);
    slim.setUsed(65535);
    slim.setLimit(720);
    // 65535 prints as a dash but still counts in the bar: 65535 / 720 is clamped to 1, which is
    // red, and red ignores the opacity of 0.8.
    EXPECT_EQ(slim.usedText(), "—");
    EXPECT_EQ(slim.limitText(), "12:00");
    EXPECT_DOUBLE_EQ(slim.share(), 1.0);
    EXPECT_EQ(slim.color(), kRed);
    slim.setUsed(300);
    EXPECT_EQ(slim.usedText() + " / " + slim.limitText(), "5:00 / 12:00");
    EXPECT_NEAR(slim.color().alphaF(), 0.8, 0.01);
    slim.setLimit(-1);
    EXPECT_EQ(slim.limitText(), "—");
    EXPECT_DOUBLE_EQ(slim.share(), 0.0);
}

} // namespace
