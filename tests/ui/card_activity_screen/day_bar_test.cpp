/*
 * Checks what the day bar draws and which stretch a pointer position hits, without a window. Most
 * tests build an ActivityDay, paint it into a transparent QImage and read back the alpha or colour
 * of chosen rows, usually at one pixel a minute so that x equals the minute. A second group paints
 * extreme input on a device that counts drawing steps and compares the count with the bar's width.
 * The last group calls hitTest() alone, which needs no painting first.
 */
#include "ui/counting_paint_device.h"
#include "test_support.h"
#include "ui/card_activity_screen/day_bar.h"
#include "ui/theme.h"

#include <QImage>
#include <QPainter>

#include <functional>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::ui::activity;
using tacho::ActivityDay;
using tacho::ActivitySegment;

namespace {

// Neither the kind nor the order of start and end is checked here, which lets the bounds test
// below build crossed and far-off stretches.
ActivitySegment seg(const char *kind, qint64 start, qint64 end, bool manual = false,
                    std::optional<QString> vehicle = std::nullopt)
{
    ActivitySegment s;
    s.kind = QString::fromLatin1(kind);
    s.startMin = start;
    s.endMin = end;
    s.manual = manual;
    s.vehicleLabel = std::move(vehicle);
    return s;
}

// A bar painted on a transparent image of `width` × the mode's height.
class DayBarPixels : public ::testing::Test {
protected:
    QImage paint(const ActivityDay &day, bool detailed, double width, int selected = -1)
    {
        // The size is cut down to whole pixels, so tests pass widths without a fraction when they
        // need exact columns.
        QImage image(int(width), int(DayBarPainter::heightOf(detailed)), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels. The helpers below take alpha as the sign of paint,
        // so the ground must be cleared to transparent first.
        image.fill(Qt::transparent);
        QPainter p(&image);
        DayBarPainter(day, detailed, selected, scheme(), dayBarFont()).paint(p, width);
        // Painting ends before the image is handed out, so no active painter still refers to it.
        p.end();
        return image;
    }
    static const ColorScheme &scheme() { return Theme::instance().scheme(); }
    // Separate runs of painted pixels in row y, from x 0 to `until`.
    static int runsInRow(const QImage &image, int y, int until)
    {
        // Counts the steps from unpainted to painted. Alpha values 0, 255, 255, 0, 255 give 2.
        // Pixels with alpha 40 or less count as gaps, so faint edge smoothing does not join two
        // marks.
        int runs = 0;
        bool inRun = false;
        for (int x = 0; x < until; ++x) {
            const bool painted = qAlpha(image.pixel(x, y)) > 40;
            if (painted && !inRun)
                ++runs;
            inRun = painted;
        }
        return runs;
    }
    // The first and last painted columns between rows y0 and y1 (inclusive); {-1, -1} when none.
    static std::pair<int, int> paintedColumns(const QImage &image, int y0, int y1, int x0 = 0, int x1 = -1)
    {
        if (x1 < 0)
            x1 = image.width() - 1;
        // Columns are visited from left to right, so the first hit fixes `first` and later ones
        // move `last`. One painted pixel is enough for a column, hence the break out of the inner
        // loop.
        int first = -1, last = -1;
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                if (qAlpha(image.pixel(x, y)) > 40) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        return {first, last};
    }
    // Compares the three colour channels separately and ignores alpha. A fully transparent pixel
    // reads as black here, so a caller looking for a dark colour has to test alpha itself.
    static bool near(QRgb a, const QColor &b, int tolerance = 6)
    {
        return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance
               && std::abs(qBlue(a) - b.blue()) <= tolerance;
    }
    test::Sandbox sandbox;
};

TEST_F(DayBarPixels, HourMarksFollowTheLengthOfTheDay)
{
    const int bottom = int(DayBarPainter::kDetailedTop + DayBarPainter::kDetailedBar);
    // Marks stand at the full hours strictly inside the day: 1500 minutes are 25 hours with 24
    // inner marks, 1380 are 23 hours with 22, and 1440 are 24 hours with 23.
    for (const auto &[length, marks] : {std::pair{1500, 24}, std::pair{1380, 22}, std::pair{1440, 23}}) {
        ActivityDay day;
        day.lengthMin = length;
        const QImage image = paint(day, true, length); // one pixel a minute
        // Row bottom + 2 holds only the hour marks (and the final tick at the right edge).
        EXPECT_EQ(runsInRow(image, bottom + 2, length - 4), marks) << length;
    }
}

TEST_F(DayBarPixels, AxisLabelsStayInsideTheBar)
{
    const int bottom = int(DayBarPainter::kDetailedTop + DayBarPainter::kDetailedBar);
    ActivityDay day;
    day.lengthMin = 1440;
    // There is no tick for 24 here; the painter adds that end label itself.
    day.ticks = {{0, QStringLiteral("00")}, {720, QStringLiteral("12")}};
    const QImage image = paint(day, true, 720);
    // The label rows lie below the tick lines: the "00" label starts at 0, "24" ends at the width.
    const auto [first, last] = paintedColumns(image, bottom + 7, int(DayBarPainter::kDetailedHeight) - 1);
    EXPECT_LE(first, 1);
    // The last column of the image is 719, so this leaves a slack of three pixels.
    EXPECT_GE(last, 716);

    // A label wider than the whole bar starts at 0 (and a crossed range is never clamped).
    EXPECT_EQ(DayBarPainter::labelLeft(5, 40, 20), 0.0);
    // The label is centred on its position and then kept inside the bar: 100 - 20/2 = 90 fits, 195
    // - 10 = 185 is pulled back to 200 - 20 = 180, and 2 - 10 = -8 is raised to 0.
    EXPECT_EQ(DayBarPainter::labelLeft(100, 20, 200), 90.0);
    EXPECT_EQ(DayBarPainter::labelLeft(195, 20, 200), 180.0);
    EXPECT_EQ(DayBarPainter::labelLeft(2, 20, 200), 0.0);
}

TEST_F(DayBarPixels, ManualStretchIsHatchedInTheCompactBarAndNoneLeavesTheEmptyColour)
{
    ActivityDay day;
    day.lengthMin = 1440;
    day.segments = {seg("rest", 0, 480), seg("none", 480, 960), seg("rest", 960, 1440, true)};
    const QImage image = paint(day, false, 1440);
    const QColor green = QColor::fromRgba(0xFF2E9E4F);
    const QColor empty = scheme().surfaceContainerHighest;
    EXPECT_TRUE(near(image.pixel(240, 6), green));
    EXPECT_TRUE(near(image.pixel(720, 6), empty));
    // The manual stretch: full-colour stripes on a pale ground, so both appear along its middle row.
    int full = 0, pale = 0;
    // These 400 columns lie well inside the manual stretch of 960 to 1440. Whatever is not close
    // to the full green counts as pale, so the two counters add up to 400.
    for (int x = 1000; x < 1400; ++x) {
        if (near(image.pixel(x, 6), green, 10))
            ++full;
        else
            ++pale;
    }
    EXPECT_GT(full, 40);
    EXPECT_GT(pale, 40);

    ActivityDay allNone;
    allNone.segments = {seg("none", 0, 1440)};
    const QImage blank = paint(allNone, false, 300);
    for (int x : {20, 150, 280})
        EXPECT_TRUE(near(blank.pixel(x, 6), empty)) << x;
}

TEST_F(DayBarPixels, FrameMarksTheSelectedStretchOnly)
{
    ActivityDay day;
    day.lengthMin = 1440;
    day.segments = {seg("driving", 0, 600), seg("rest", 600, 1440)};
    const int above = int(DayBarPainter::kDetailedTop) - 3; // the frame's top edge
    const QColor frame = scheme().onSurface;
    // Counts the columns in the frame's top row that have the frame colour. The alpha test is
    // needed because near() ignores alpha and could take an empty pixel for a dark frame.
    auto framed = [&](const QImage &image, int x0, int x1) {
        int hits = 0;
        for (int x = x0; x < x1; ++x)
            if (near(image.pixel(x, above), frame, 40) && qAlpha(image.pixel(x, above)) > 200)
                ++hits;
        return hits;
    };
    const QImage first = paint(day, true, 1440, 0);
    // 580 columns are looked at and more than 500 must match, which leaves room for gaps. The
    // ranges keep clear of minute 600, where the frame's side edge lies.
    EXPECT_GT(framed(first, 10, 590), 500);
    EXPECT_EQ(framed(first, 620, 1430), 0);
    for (int selected : {-1, 2, 99}) // none, and indexes out of range: no frame, no failure
        EXPECT_EQ(framed(paint(day, true, 1440, selected), 0, 1440), 0) << selected;
}

TEST_F(DayBarPixels, VehicleLabelShowsOnlyWhereItsRunHasRoom)
{
    const int labelRow = int(DayBarPainter::kDetailedTop) - 8; // inside the label, above the run line
    // True if anything is painted in three rows of the label between x0 and x1, at one pixel a
    // minute for a 1440-minute day.
    auto labelled = [&](const ActivityDay &day, int x0, int x1) {
        return paintedColumns(paint(day, true, 1440), labelRow - 2, labelRow, x0, x1).first >= 0;
    };
    const QString truck = QStringLiteral("CB 1234 AB");
    ActivityDay narrow;
    narrow.segments = {seg("driving", 0, 20, false, truck), seg("rest", 20, 1440)};
    EXPECT_FALSE(labelled(narrow, 0, 200));
    // Its line is still drawn.
    EXPECT_GE(paintedColumns(paint(narrow, true, 1440), int(DayBarPainter::kDetailedTop) - 3,
                             int(DayBarPainter::kDetailedTop) - 3, 0, 30).first, 0);

    // Two neighbouring stretches in the same truck form one run, wide enough for the label.
    ActivityDay joined;
    // The kinds differ but the vehicle label is the same, so the run spans both stretches: 80
    // minutes instead of the 20 that were too narrow above.
    joined.segments = {seg("driving", 0, 40, false, truck), seg("work", 40, 80, false, truck),
                       seg("rest", 80, 1440)};
    EXPECT_TRUE(labelled(joined, 0, 80));
}

TEST(DayBarBounds, ExtremeReportValuesDrawNoMoreThanTheWidthAllows)
{
    test::Sandbox sandbox;
    constexpr int kWidth = 1000;
    // With 200,000 items and a limit of 10 * 1000 steps, a painter that draws something for each
    // item fails.
    constexpr int kMany = 200'000;
    const struct {
        const char *name;
        std::function<void(ActivityDay &)> fill;
    } cases[] = {
        {"a manual stretch to minute 1e9", [](ActivityDay &d) { d.segments = {seg("driving", 0, 1'000'000'000, true)}; }},
        {"a manual stretch from minute -1e9", [](ActivityDay &d) { d.segments = {seg("rest", -1'000'000'000, 600, true)}; }},
        {"a crossed stretch", [](ActivityDay &d) { d.segments = {seg("work", 1'000'000'000, -1'000'000'000, true)}; }},
        {"a day 1e9 minutes long", [](ActivityDay &d) {
             d.lengthMin = 1'000'000'000;
             d.segments = {seg("driving", 0, 1'000'000'000, true, QStringLiteral("CB 1234 AB"))};
         }},
        {"a negative day", [](ActivityDay &d) { d.lengthMin = -1'000'000'000; }},
        {"many manual stretches", [](ActivityDay &d) {
             // Starts wrap round after 1440, so the one-minute stretches pile up on the same
             // minutes with alternating kinds.
             for (int i = 0; i < kMany; ++i)
                 d.segments.push_back(seg(i % 2 ? "driving" : "work", i % 1440, i % 1440 + 1, true));
         }},
        {"many overlapping stretches", [](ActivityDay &d) {
             // Every stretch covers minutes 0 to 1440 and reaches further out than the one before,
             // so all of them overlap across the whole day.
             for (int i = 0; i < kMany; ++i)
                 d.segments.push_back(seg("availability", -i, 1440 + i, true));
         }},
        {"many vehicle runs", [](ActivityDay &d) {
             // Labels alternate between "0" and "1", so no two neighbours can be joined into one
             // run.
             for (int i = 0; i < kMany; ++i)
                 d.segments.push_back(seg("driving", 0, 1440, false, QString::number(i % 2)));
         }},
        {"many ticks", [](ActivityDay &d) {
             // Tick minutes run from -1000 to 1999, on both sides of an ordinary day.
             for (int i = 0; i < kMany; ++i)
                 d.ticks.push_back({i % 3000 - 1000, QStringLiteral("%1").arg(i % 24)});
         }},
        {"many places and incidents", [](ActivityDay &d) {
             for (int i = 0; i < kMany; ++i) {
                 // Multiplying by 7919, which shares no factor with 2000, scatters the minutes
                 // over -200 to 1799 instead of sending them in ascending order.
                 d.places.push_back({qint64(i) * 7919 % 2000 - 200, {}, {}, {}, {}, {}, {}});
                 d.incidents.push_back({i % 2 == 0, qint64(i) * 7919 % 2000 - 200, {}, {}, {}, {}});
             }
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ActivityDay day;
        c.fill(day);
        for (const bool detailed : {false, true}) {
            test::CountingPaintDevice device(kWidth, int(DayBarPainter::heightOf(detailed)));
            QPainter p(&device);
            // Stretch 0 is selected, so the frame is part of the cost; in cases without segments
            // the index is out of range.
            DayBarPainter(day, detailed, 0, Theme::instance().scheme(), dayBarFont()).paint(p, kWidth);
            p.end();
            EXPECT_LE(device.steps(), 10 * kWidth) << (detailed ? "detailed" : "compact");
            EXPECT_GE(device.steps(), 2) << "the bar itself is drawn";
        }
    }
}

TEST(DayBarTaps, MapToTheStretchUnderThePointer)
{
    test::Sandbox sandbox;
    ActivityDay day;
    day.lengthMin = 1440;
    day.segments = {seg("driving", 0, 600), seg("none", 600, 720), seg("rest", 720, 1440)};
    const DayBarPainter bar(day, true, -1, Theme::instance().scheme(), dayBarFont());
    // The pointer's x is scaled to a minute: 360 of 720 pixels in a 1440-minute day is minute 720,
    // where stretch 2 starts. The right edge itself is minute 1440, past the last stretch, and
    // gives no hit. A "none" stretch can be hit like the others.
    struct Case {
        double x, width;
        std::optional<int> hit;
    } cases[] = {
        {0, 1440, 0},    {599.9, 1440, 0}, {600, 1440, 1}, // a boundary picks the stretch that starts there
        {650, 1440, 1},  {720, 1440, 2},   {360, 720, 2},  {1440, 1440, std::nullopt},
        {5, 0, std::nullopt}, // no width yet: ignored
    };
    for (const Case &c : cases)
        EXPECT_EQ(bar.hitTest(c.x, c.width), c.hit) << c.x << " of " << c.width;

    ActivityDay zero; // a day of length 0 counts as one minute, as it is drawn
    zero.lengthMin = 0;
    zero.segments = {seg("work", 0, 1)};
    // Pixel 50 of 100 is minute 0.5 of that single minute, inside the stretch from 0 to 1.
    EXPECT_EQ(DayBarPainter(zero, true, -1, Theme::instance().scheme(), dayBarFont()).hitTest(50, 100), 0);
}

} // namespace
