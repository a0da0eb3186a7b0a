/*
 * Paints the ring, the sweep and the RingGauge item into images and checks single pixels by angle
 * and radius. The helpers paint on a transparent image and return a Picture, whose predicates tell
 * track, fill and empty apart by colour channel. The same tests check when a painter asks for a
 * repaint and when the item reports a change.
 */
#include "ui/dashboard/gauge_items.h"
#include "ui/dashboard/gauge_painters.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace corvane::ui::dashboard;

namespace {

// Pure blue and pure red share no channel, so the amount of red in a pixel shows how much fill
// lies over the track.
const QColor kTrack(0, 0, 255);
const QColor kFill(255, 0, 0);

// A painter's picture on a transparent image, read by angle (degrees clockwise from the top) and
// radius from the painted square's centre.
struct Picture {
    QImage image;
    QPointF centre;

    // Sine gives x and minus cosine gives y, because image rows grow downwards. With the centre at
    // 120, angle 0 and radius 90 read pixel (120, 30).
    QColor at(double degrees, double radius) const
    {
        const double a = degrees * std::numbers::pi / 180.0;
        return image.pixelColor(int(std::floor(centre.x() + radius * std::sin(a))),
                                int(std::floor(centre.y() - radius * std::cos(a))));
    }
    // The limits leave some room for blending at edges and for the faint start of a fade.
    bool isTrack(double degrees, double radius) const
    {
        const QColor c = at(degrees, radius);
        return c.alpha() > 200 && c.blue() > 200 && c.red() < 40;
    }
    bool isFill(double degrees, double radius) const
    {
        const QColor c = at(degrees, radius);
        return c.alpha() > 200 && c.red() > 200 && c.blue() < 60;
    }
    bool isEmpty(double degrees, double radius) const { return at(degrees, radius).alpha() < 30; }
    // Works as a test for "no arc" because the track colour has no red at all.
    bool anyRed() const
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).red() > 0)
                    return true;
        return false;
    }
};

// The ring painted on a 200 × 200 square with a margin of 20 round it for the ticks.
Picture paintRing(const RingPainter &ring)
{
    // The centre is the margin of 20 plus half of the 200 square.
    Picture p{QImage(240, 240, QImage::Format_ARGB32), QPointF(120, 120)};
    // A new QImage holds undefined pixels, so the emptiness checks need this fill.
    p.image.fill(Qt::transparent);
    QPainter painter(&p.image);
    painter.translate(20, 20);
    ring.paint(painter, QSizeF(200, 200));
    return p;
}

// No margin is needed: the sweep's stroke ends at radius 97, inside the square's half width of
// 100.
Picture paintSweep(double phase)
{
    Picture p{QImage(200, 200, QImage::Format_ARGB32), QPointF(100, 100)};
    p.image.fill(Qt::transparent);
    QPainter painter(&p.image);
    SweepPainter{phase, kFill, kTrack}.paint(painter, QSizeF(200, 200));
    return p;
}

// With a stroke of 16 on a 200 square the ring's stroke spans radii 82 to 98 and the ticks 102 to 108.
constexpr double kRing = 90;
// The middle of the ticks' span, as 90 is the middle of the stroke's.
constexpr double kTick = 105;

TEST(RingPainter, ZeroProgressDrawsOnlyTheTrackAndNineTicksFromTheTop)
{
    const Picture p = paintRing({0.0, 16, kFill, kTrack, 9});
    EXPECT_FALSE(p.anyRed()) << "no arc at progress 0";
    for (int deg = 0; deg < 360; deg += 15)
        EXPECT_TRUE(p.isTrack(deg, kRing)) << deg;
    for (int i = 0; i < 9; ++i) {
        // Nine ticks stand 360 / 9 = 40° apart, so 20° further on is the middle of a gap.
        const double deg = 40.0 * i;
        EXPECT_TRUE(p.isTrack(deg, kTick)) << "tick " << i;
        EXPECT_TRUE(p.isEmpty(deg + 20, kTick)) << "between ticks " << i;
        EXPECT_TRUE(p.isEmpty(deg, 100.5)) << "ticks start 2 px outside the square";
        EXPECT_TRUE(p.isEmpty(deg, 109.5)) << "ticks end 8 px outside the square";
    }
    // The first tick is at the top: straight above the centre.
    EXPECT_GT(p.image.pixelColor(120, 120 - 105).alpha(), 200);
    // Ten pixels to the side is already empty, so the tick is a narrow mark and not part of a
    // band.
    EXPECT_LT(p.image.pixelColor(120 - 10, 120 - 105).alpha(), 30);
}

TEST(RingPainter, ArcFillsClockwiseFromTheTopAndBrightensToItsHead)
{
    // A quarter of progress puts the head at 90°: 45° and 80° lie inside the arc, 135° and 315°
    // outside.
    const Picture p = paintRing({0.25, 16, kFill, kTrack, 0});
    EXPECT_GT(p.at(45, kRing).red(), p.at(45, kRing).blue());
    EXPECT_TRUE(p.isFill(80, kRing));
    EXPECT_TRUE(p.isTrack(315, kRing)) << "counter-clockwise of the top stays track";
    EXPECT_TRUE(p.isTrack(135, kRing)) << "past the head stays track";
    EXPECT_TRUE(p.isEmpty(0, kTick)) << "no ticks";
    // Half opacity at the start over the track, full at the head.
    const QColor start = p.at(8, kRing), head = p.at(85, kRing);
    // At 8° the opacity is about 0.54, which lets roughly 116 of the track's blue through; at 85°
    // it is about 0.97 and leaves about 7.
    EXPECT_GT(start.blue(), 60);
    EXPECT_LT(head.blue(), 20);
    EXPECT_GT(head.red(), start.red());
}

TEST(RingPainter, GradientStopsKeepATinyArcVisibleAndRepaintFollowsItsLook)
{
    const RingPainter tiny{0.001, 16, kFill, kTrack, 0};
    ASSERT_EQ(tiny.arcStops().size(), 2);
    // The last stop sits at the progress itself but never below 0.01, so 0.001 is raised while 0.6
    // passes unchanged.
    EXPECT_DOUBLE_EQ(tiny.arcStops()[1].first, 0.01);
    EXPECT_NEAR(tiny.arcStops()[0].second.alphaF(), 0.5, 0.01);
    EXPECT_DOUBLE_EQ(RingPainter({0.6, 16, kFill, kTrack, 0}).arcStops()[1].first, 0.6);

    const RingPainter base{0.5, 16, kFill, kTrack, 9};
    EXPECT_FALSE(base.needsRepaint(base));
    // Each variant differs from `base` in one field, so a field left out of the comparison fails
    // here.
    for (RingPainter next : {RingPainter{0.6, 16, kFill, kTrack, 9}, RingPainter{0.5, 12, kFill, kTrack, 9},
                             RingPainter{0.5, 16, kTrack, kTrack, 9}, RingPainter{0.5, 16, kFill, kFill, 9},
                             RingPainter{0.5, 16, kFill, kTrack, 0}})
        EXPECT_TRUE(next.needsRepaint(base));
}

TEST(SweepPainter, TailAtTheTopAndHead162DegreesOnAtPhaseZero)
{
    // The sweep's circle has radius 92 on a 200 square; its stroke spans 87 to 97.
    const Picture p = paintSweep(0.0);
    // Opacity grows with the angle from the tail: 4° is about 0.02 and still looks like track,
    // while 150 / 162 is about 0.93 and passes as fill.
    EXPECT_TRUE(p.isTrack(4, 92)) << "the tail is transparent";
    EXPECT_TRUE(p.isFill(150, 92)) << "the head is full colour";
    EXPECT_TRUE(p.isTrack(172, 92)) << "nothing past the head";
    EXPECT_TRUE(p.isTrack(345, 92)) << "nothing behind the tail";
    EXPECT_GT(p.at(150, 92).red(), p.at(90, 92).red()) << "fades in from tail to head";

    // A quarter turn on, everything has moved 90° clockwise.
    const Picture q = paintSweep(0.25);
    // The samples keep their distance from the tail, now at 90°: 94° is 4° past it, 240° is 150°
    // past it, and 60° lies behind it.
    EXPECT_TRUE(q.isTrack(94, 92));
    EXPECT_TRUE(q.isFill(240, 92));
    EXPECT_TRUE(q.isTrack(60, 92));

    const SweepPainter base{0.1, kFill, kTrack};
    EXPECT_FALSE(base.needsRepaint(base));
    EXPECT_TRUE(SweepPainter({0.2, kFill, kTrack}).needsRepaint(base));
    EXPECT_TRUE(SweepPainter({0.1, kTrack, kTrack}).needsRepaint(base));
}

TEST(RingGauge, ItemLeavesRoomForTheTicksAndRepaintsOnlyOnChange)
{
    // The item reaches its overhang beyond the ring's 200 square, so the ticks stay inside it.
    RingGauge gauge;
    // This must come to 220, the size of the image below, or the centre of 110 would be wrong. The
    // ticks reach radius 108 and so still fit.
    gauge.setSize(QSizeF(200 + 2 * RingGauge::kOverhang, 200 + 2 * RingGauge::kOverhang));
    gauge.setStrokeWidth(16);
    gauge.setTrack(kTrack);
    gauge.setColor(kFill);
    gauge.setTicks(9);
    int changes = 0;
    // Connected after the other setters, so the count covers progress alone; setting the same
    // value again must not add to it.
    QObject::connect(&gauge, &RingGauge::changed, [&] { ++changes; });
    gauge.setProgress(0.25);
    gauge.setProgress(0.25);
    EXPECT_EQ(changes, 1);

    Picture p{QImage(220, 220, QImage::Format_ARGB32), QPointF(110, 110)};
    p.image.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&p.image);
        gauge.paint(&painter);
    }
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(p.isTrack(40.0 * i, kTick)) << "tick " << i;
    EXPECT_TRUE(p.isFill(80, kRing));
    EXPECT_TRUE(p.isTrack(315, kRing));
}

} // namespace
