#include "ui/navigation/lane_geometry.h"
#include "ui/navscreen/lane_view.h"
#include "ui/theme.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

using namespace corvane;
using namespace corvane::ui;

namespace {

nav::LaneChoice choice(QStringList arrows, QList<bool> allowed, QList<bool> preferred)
{
    return {std::move(arrows), std::move(allowed), std::move(preferred)};
}

double frac(double x) { return x - std::floor(x); }

// The dash phase at height fraction m, written out again from the drawing's rule.
double phaseAt(double m, double along) { return frac(m / (1 - 0.62 * m) * 3.2 + along / 9); }

TEST(LaneView, IconsAndWidths)
{
    const struct {
        const char *indication;
        const char *icon;
    } icons[] = {{"left", "turn_left"},
                 {"slight_left", "turn_slight_left"},
                 {"merge_to_left", "turn_slight_left"},
                 {"sharp_left", "turn_sharp_left"},
                 {"right", "turn_right"},
                 {"slight_right", "turn_slight_right"},
                 {"merge_to_right", "turn_slight_right"},
                 {"sharp_right", "turn_sharp_right"},
                 {"reverse", "u_turn_left"},
                 {"through", "straight"},
                 {"none", "straight"},
                 {"", "straight"}};
    for (const auto &c : icons)
        EXPECT_EQ(navlanes::laneIcon(c.indication), c.icon) << c.indication;
    EXPECT_EQ(navlanes::laneViewWidth(2), 170);
    EXPECT_EQ(navlanes::laneViewWidth(3), 180);
    EXPECT_EQ(navlanes::laneViewWidth(4), 240);
    EXPECT_EQ(navlanes::laneViewWidth(7), 400);
    EXPECT_EQ(navlanes::laneViewWidth(8), 400);
}

TEST(LaneView, CurvesLinesAndArrowsOfTwoLanes)
{
    // A left lane beside a straight one on 170 × 66: the road is 162 wide at the bottom (4 to 166)
    // and 74.8 at the top (47.6 to 122.4); the left lane bends 0.9 of its 37.4 top width to the left.
    const double w = 170, h = 66;
    const auto g = navlanes::laneGeometry(choice({"left", "through"}, {true, false}, {true, false}), 0, {w, h});
    ASSERT_EQ(g.fills.size(), 2u);
    ASSERT_EQ(g.lines.size(), 3u);
    ASSERT_EQ(g.arrows.size(), 2u);
    const double bend = -37.4 * 0.9;

    // The left lane's outline: up its left edge bent, back down the middle line bent alike.
    const QPolygonF &left = g.fills[0].outline;
    ASSERT_EQ(left.size(), 50);
    EXPECT_NEAR(left.first().x(), 4, 1e-9);
    EXPECT_NEAR(left.first().y(), h, 1e-9);
    EXPECT_NEAR(left[24].x(), 47.6 + bend, 1e-9);
    EXPECT_NEAR(left[24].y(), 0, 1e-9);
    EXPECT_NEAR(left[25].x(), 85 + bend, 1e-9);
    EXPECT_NEAR(left.last().x(), 85, 1e-9);
    // Halfway up, the quadratic curve from (4, 66) by (34.52, 19.8) to (13.94, 0).
    EXPECT_NEAR(left[12].x(), 0.25 * 4 + 0.5 * (4 + 0.7 * 43.6) + 0.25 * (47.6 + bend), 1e-9);
    EXPECT_NEAR(left[12].y(), 0.25 * h + 0.5 * 0.3 * h, 1e-9);
    // Colours by role: the lane to take full blue, the other grey.
    EXPECT_EQ(g.fills[0].top, QColor(0xFF64B5F6));
    EXPECT_EQ(g.fills[0].bottom, QColor(0xFF1E88E5));
    EXPECT_EQ(g.fills[1].top, QColor(0xFF6A717A));
    EXPECT_EQ(g.fills[1].bottom, QColor(0xFF474C53));

    // Outer edges one solid curve each; the middle line two solid curves that part toward the top.
    for (int i : {0, 2}) {
        EXPECT_FALSE(g.lines[std::size_t(i)].dashed);
        EXPECT_EQ(g.lines[std::size_t(i)].curves.size(), 1u) << i;
    }
    const navlanes::LaneLine &middle = g.lines[1];
    EXPECT_FALSE(middle.dashed);
    ASSERT_EQ(middle.curves.size(), 2u);
    ASSERT_EQ(middle.curves[0].size(), 24u);
    EXPECT_EQ(middle.curves[0].front().from, middle.curves[1].front().from);
    EXPECT_NEAR(middle.curves[0].back().to.x(), 85 + bend, 1e-9); // the left lane's bend first
    EXPECT_NEAR(middle.curves[1].back().to.x(), 85, 1e-9);
    // Thicker near the viewer: 3.6 at the bottom step, 1.4 at the top.
    EXPECT_NEAR(middle.curves[1].front().width, 2.2 * middle.curves[1].front().to.y() / h + 1.4, 1e-9);
    EXPECT_GT(middle.curves[1].front().width, 3.4);
    EXPECT_NEAR(middle.curves[1].back().width, 1.4, 1e-9);

    // Arrows at 0.3 of the way up, between the lane's bent edges.
    const auto point = [&](double xb, double xt, double s, double t) {
        const QPointF p0(xb, h), c = p0 + 0.7 * (QPointF(xt, 0) - p0), p2(xt + s, 0);
        return (1 - t) * (1 - t) * p0 + 2 * (1 - t) * t * c + t * t * p2;
    };
    const QPointF a = point(4, 47.6, bend, 0.3), b = point(85, 85, bend, 0.3);
    EXPECT_NEAR(g.arrows[0].centre.x(), (a.x() + b.x()) / 2, 1e-9);
    EXPECT_NEAR(g.arrows[0].centre.y(), (a.y() + b.y()) / 2, 1e-9);
    EXPECT_NEAR(g.arrows[0].size, std::min(0.7 * (b.x() - a.x()), 34.0), 1e-9);
    EXPECT_EQ(g.arrows[0].icon, "turn_left");
    EXPECT_EQ(g.arrows[0].color, QColor(Qt::white));
    EXPECT_EQ(g.arrows[1].icon, "straight");
    EXPECT_EQ(g.arrows[1].color.alphaF(), 0.4f);

    // A lane that only allows the turn: the blue at 45 %, a pale arrow.
    const auto allowed = navlanes::laneGeometry(choice({"through", "through"}, {true, true}, {false, true}), 0, {w, h});
    EXPECT_EQ(allowed.fills[0].top.rgb(), QColor(0xFF64B5F6).rgb());
    EXPECT_NEAR(allowed.fills[0].top.alphaF(), 0.45, 0.003);
    EXPECT_NEAR(allowed.fills[0].bottom.alphaF(), 0.45, 0.003);
    EXPECT_EQ(allowed.arrows[0].color, QColor(0xFFE3F2FD));
    // Small views keep the arrows within their lanes; wide lanes cap them at 34.
    const auto wide = navlanes::laneGeometry(choice({"through", "through"}, {true, false}, {true, false}), 0, {400, 92});
    EXPECT_EQ(wide.arrows[0].size, 34);
}

TEST(LaneView, StraightLanesAreDashedInsideAndTheDashesMoveWithTheVehicle)
{
    const nav::LaneChoice straight = choice({"through", "through", "through", "through"}, {false, true, true, false},
                                            {false, true, true, false});
    const QSizeF size(240, 92);
    const auto g = navlanes::laneGeometry(straight, 0, size);
    ASSERT_EQ(g.lines.size(), 5u);
    EXPECT_FALSE(g.lines[0].dashed);
    EXPECT_FALSE(g.lines[4].dashed);
    EXPECT_EQ(g.lines[0].curves.size(), 1u);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(g.lines[std::size_t(i)].dashed) << i;
        EXPECT_EQ(g.lines[std::size_t(i)].curves.size(), 1u);
    }
    // Each drawn dash step lies in the first 55 % of its period; each left out in the rest.
    const auto drawn = [&](double along) {
        std::vector<bool> out;
        const auto dashes = navlanes::laneGeometry(straight, along, size).lines[2].curves[0];
        std::size_t next = 0;
        for (int k = 0; k < 60; ++k) {
            // Line 2 of four lanes is the road's middle, straight up at x = 120.
            const double t0 = k / 60.0, t1 = (k + 1) / 60.0;
            const auto y = [&](double t) { return (1 - t) * (1 - t) * 92 + 2 * (1 - t) * t * 0.3 * 92; };
            const double m = 1 - (y(t0) + y(t1)) / 2 / 92;
            const bool on = phaseAt(m, along) < 0.55;
            const bool there = next < dashes.size() && std::abs(dashes[next].to.y() - y(t1)) < 1e-9;
            EXPECT_EQ(on, there) << "step " << k << " at " << along << " m";
            if (there) {
                EXPECT_NEAR(dashes[next].width, y(t1) / 92 * 2.2 + 1.2, 1e-9);
                EXPECT_NEAR(dashes[next].from.x(), 120, 1e-9);
                ++next;
            }
            out.push_back(on);
        }
        EXPECT_EQ(next, dashes.size());
        return out;
    };
    const auto at0 = drawn(0);
    EXPECT_EQ(drawn(9), at0);
    EXPECT_EQ(drawn(90), at0);
    EXPECT_NE(drawn(4.5), at0);
    EXPECT_NEAR(navlanes::dashPhase(0.3, 4.5), frac(navlanes::dashPhase(0.3, 0) + 0.5), 1e-12);
}

class LaneViewPixels : public ::testing::Test {
protected:
    LaneViewPixels() { Theme::loadFonts(); }

    static QImage paint(const nav::LaneChoice &c, double along, QSize size)
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        paintLaneView(painter, c, along, size);
        painter.end();
        return image;
    }
};

TEST_F(LaneViewPixels, ALaneToTakeIsFilledWithItsGradient)
{
    const QImage image = paint(choice({"through", "through"}, {true, false}, {true, false}), 0, {170, 66});
    const QColor top(0xFF64B5F6), bottom(0xFF1E88E5), otherTop(0xFF6A717A), otherBottom(0xFF474C53);
    const auto mix = [](QColor a, QColor b, double f) {
        return QColor(int(std::lround(a.red() + (b.red() - a.red()) * f)),
                      int(std::lround(a.green() + (b.green() - a.green()) * f)),
                      int(std::lround(a.blue() + (b.blue() - a.blue()) * f)));
    };
    // Below the arrows, away from the lines: the gradient's colour at that height.
    for (const auto &[x, y] : {std::pair{40, 62}, std::pair{60, 60}, std::pair{50, 12}}) {
        const QColor seen = image.pixelColor(x, y);
        const QColor want = mix(top, bottom, (y + 0.5) / 66);
        EXPECT_NEAR(seen.red(), want.red(), 3) << x << "," << y;
        EXPECT_NEAR(seen.green(), want.green(), 3) << x << "," << y;
        EXPECT_NEAR(seen.blue(), want.blue(), 3) << x << "," << y;
    }
    const QColor grey = image.pixelColor(130, 62);
    const QColor greyWant = mix(otherTop, otherBottom, 62.5 / 66);
    EXPECT_NEAR(grey.red(), greyWant.red(), 3);
    EXPECT_NEAR(grey.blue(), greyWant.blue(), 3);
    // Outside the road the canvas stays as it was.
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::black));
    // The arrow of the lane to take is white on the blue.
    bool white = false;
    for (int y = 25; y < 58 && !white; ++y)
        for (int x = 30; x < 60 && !white; ++x)
            white = image.pixelColor(x, y) == QColor(Qt::white);
    EXPECT_TRUE(white);
}

TEST_F(LaneViewPixels, DashesMoveOnePeriodEveryNineMetres)
{
    // Two straight grey lanes: the middle line runs straight up at x = 85.
    const nav::LaneChoice c = choice({"through", "through"}, {false, false}, {false, false});
    const QSize size(170, 66);
    const QImage at0 = paint(c, 0, size), at45 = paint(c, 4.5, size), at9 = paint(c, 9, size);
    EXPECT_EQ(at0, at9);
    const auto lit = [](const QImage &image, int y) {
        const int line = std::max(qGray(image.pixel(84, y)), qGray(image.pixel(85, y)));
        return line - qGray(image.pixel(75, y)) > 40;
    };
    int dashRows = 0, gapRows = 0;
    for (int y = 16; y < 64; ++y) {
        // Rows lying, with half a pixel around them, well inside a dash at 0 m (its middle part,
        // clear of the round caps), or well inside a gap.
        const double hi = phaseAt(1 - (y - 0.5) / 66, 0), lo = phaseAt(1 - (y + 1.5) / 66, 0);
        const bool inDash = lo < hi && lo >= 0.15 && hi <= 0.4;
        const bool inGap = lo < hi && lo >= 0.65 && hi <= 0.9;
        if (inDash) {
            ++dashRows;
            EXPECT_TRUE(lit(at0, y)) << y;
            EXPECT_FALSE(lit(at45, y)) << y; // half a period on: a gap
        }
        if (inGap) {
            ++gapRows;
            EXPECT_FALSE(lit(at0, y)) << y;
            EXPECT_TRUE(lit(at45, y)) << y;
        }
    }
    EXPECT_GE(dashRows, 3);
    EXPECT_GE(gapRows, 3);
}

} // namespace
