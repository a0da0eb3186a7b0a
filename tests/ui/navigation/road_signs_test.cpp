/*
 * Draws road signs into small transparent images and checks the colour of chosen pixels, with no
 * stored reference pictures. paint() supplies the canvas, and each test picks points from the
 * sign's geometry, well inside an area, so that smoothed edges do not disturb exact comparison.
 * Icons and figures, whose shapes depend on glyphs or fonts, are checked by counting matching
 * pixels with within() against a loose minimum.
 */
#include "ui/navscreen/road_signs.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <functional>

using namespace corvane;

namespace {

// Compared exactly. That works on a premultiplied image because fully opaque pixels keep their
// channel values.
const QColor kRed(0xFFD32F2F);
const QColor kBlue(0xFF1565C0);
const QColor kWhite(Qt::white);
const QColor kBlack(Qt::black);

QImage paint(QSize size, const std::function<void(QPainter &)> &draw)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory; without this the alpha checks outside the signs
    // would read garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter);
    painter.end();
    return image;
}

// Full opacity is required so that a translucent dark shadow does not count as a figure.
bool dark(const QColor &c) { return c.alpha() == 255 && c.red() < 90 && c.green() < 90 && c.blue() < 90; }
bool white(const QColor &c) { return c == kWhite; }

// Pixels within `radius` of `centre` that pass `test`.
int within(const QImage &image, QPointF centre, double radius, bool (*test)(const QColor &))
{
    // Scans the bounding square and lets the distance test cut it to a disc. The square must lie
    // inside the image, because pixelColor() has no valid result beyond it: centre 117 with radius
    // 12 spans 105 to 129 of 160.
    int n = 0;
    for (int y = int(centre.y() - radius); y <= int(centre.y() + radius); ++y)
        for (int x = int(centre.x() - radius); x <= int(centre.x() + radius); ++x)
            if (std::hypot(x - centre.x(), y - centre.y()) <= radius && test(image.pixelColor(x, y)))
                ++n;
    return n;
}

// The no-overtaking sign 200 px wide at (20, 20): a unit of its 100-unit square is 2 px. The
// vehicles are drawn 1.15 times larger about the centre; `vehicle` maps their own units.
struct NoOvertaking {
    QImage image;
    QColor unit(double x, double y) const { return image.pixelColor(int(20 + 2 * x), int(20 + 2 * y)); }
    // Vehicle point (35, 33) becomes unit (32.75, 30.45) and then, cut to whole pixels, (85, 80).
    QColor vehicle(double x, double y) const { return unit(50 + (x - 50) * 1.15, 50 + (y - 50) * 1.15); }
};

NoOvertaking noOvertaking(bool hgv)
{
    return {paint({240, 240}, [hgv](QPainter &p) { ui::paintNoOvertakingSign(p, QRectF(20, 20, 200, 200), hgv); })};
}

} // namespace

TEST(RoadSigns, NoOvertakingRingAndDisc)
{
    const NoOvertaking sign = noOvertaking(true);
    // The ring: radius 44.5 stroked 11 wide, so red from 39 to the disc's edge; white inside it.
    for (const auto &[x, y] : {std::pair{50.0, 5.5}, {94.5, 50.0}, {50.0, 94.5}, {5.5, 50.0}, {81.5, 18.5}, {50.0, 0.6}})
        EXPECT_EQ(sign.unit(x, y), kRed) << x << "," << y;
    // Both points are 38 units from the centre, just within the ring's inner edge at 39.
    for (const auto &[x, y] : {std::pair{50.0, 12.0}, {88.0, 50.0}})
        EXPECT_EQ(sign.unit(x, y), kWhite) << x << "," << y;
    EXPECT_EQ(sign.image.pixelColor(22, 22).alpha(), 0) << "outside the disc";
    // The disc ends at y = 220, so this pixel lies just under its lowest point.
    const QColor shadow = sign.image.pixelColor(120, 221);
    EXPECT_GT(shadow.alpha(), 0) << "a light shadow under the disc";
    EXPECT_LT(shadow.alpha(), 128);
}

// Truck and car variants differ at three of the points, all on the left: above the roof, at the
// window and at the chassis bar. The right-hand car must come out the same in both.
TEST(RoadSigns, NoOvertakingTruckOrCarBesideTheBlackCar)
{
    const NoOvertaking truck = noOvertaking(true);
    const NoOvertaking car = noOvertaking(false);
    const struct {
        const char *where;
        double x, y;
        QColor truck, car;
    } points[] = {
        {"left: the truck's box above the car's roof", 35, 33, kRed, kWhite},
        {"left: the car's window is the truck's box", 35, 43, kRed, kWhite},
        {"left: the body", 35, 55, kRed, kRed},
        {"left: the car's rear wheel below the truck's box", 27, 66, kRed, kRed},
        {"left: between the wheels", 35, 67, kWhite, kWhite},
        {"left: the truck's chassis bar, under the car's body", 35, 62.5, kRed, kWhite},
        {"right: the roof", 65, 38.5, kBlack, kBlack},
        {"right: the window", 65, 43, kWhite, kWhite},
        {"right: the body", 65, 55, kBlack, kBlack},
        {"right: a wheel", 73, 65, kBlack, kBlack},
        {"right: above the roof", 65, 33, kWhite, kWhite},
        {"right: between the wheels", 65, 66, kWhite, kWhite},
    };
    for (const auto &p : points) {
        EXPECT_EQ(truck.vehicle(p.x, p.y), p.truck) << "truck " << p.where;
        EXPECT_EQ(car.vehicle(p.x, p.y), p.car) << "car " << p.where;
    }
}

TEST(RoadSigns, CameraSquareAndItsBadgeOverTheCorner)
{
    // A sign of 100 at (20, 20): the badge, 50 across, reaches 22 beyond the right and bottom edges.
    const QImage badge = paint({160, 160}, [](QPainter &p) { ui::paintCameraSign(p, QRectF(20, 20, 100, 100), false, 90); });
    // The bool differs from the badge image as well, so the shared checks below hold for both of
    // its values.
    const QImage plain = paint({160, 160}, [](QPainter &p) { ui::paintCameraSign(p, QRectF(20, 20, 100, 100), true, std::nullopt); });
    for (const QImage *image : {&badge, &plain}) {
        EXPECT_EQ(image->pixelColor(30, 60), kBlue) << "the square";
        EXPECT_EQ(image->pixelColor(23, 60), kWhite) << "its white border";
        EXPECT_EQ(image->pixelColor(70, 22), kWhite);
        // A disc of radius 15 has about 700 pixels, so the white icon must fill more than a fifth
        // of it.
        EXPECT_GT(within(*image, {70, 70}, 15, white), 150) << "the icon in the middle";
        EXPECT_EQ(image->pixelColor(8, 60).alpha(), 0);
    }
    // The square ends at 120 and the badge 22 further on, at 142; minus its radius of 25 that
    // gives 117. Red then runs from 19 to 25 pixels out, which is why 22 is red and 16 is white.
    const QPointF centre(117, 117);
    // The red border 6 wide at the badge's edge, white inside, black figures in the middle.
    for (const auto &[dx, dy] : {std::pair{22.0, 0.0}, {0.0, 22.0}, {-22.0, 0.0}, {0.0, -22.0}})
        EXPECT_EQ(badge.pixelColor((centre + QPointF(dx, dy)).toPoint()), kRed) << dx << "," << dy;
    EXPECT_EQ(badge.pixelColor((centre + QPointF(0, -16)).toPoint()), kWhite);
    EXPECT_EQ(badge.pixelColor((centre + QPointF(-16, 0)).toPoint()), kWhite);
    EXPECT_GT(within(badge, centre, 12, dark), 20);
    EXPECT_EQ(badge.pixelColor(140, 117), kRed) << "the badge hangs outside the square";
    // Without a limit nothing hangs outside and nothing dark shows.
    EXPECT_EQ(plain.pixelColor(139, 117).alpha(), 0);
    EXPECT_EQ(plain.pixelColor(117, 139).alpha(), 0);
    EXPECT_EQ(within(plain, centre, 12, dark), 0);
}

// The disc has centre 70 and radius 50, so the ring covers distances 39 to 50. Pixel 25 is 45 away
// and red, while 36 and 105 are 34 and 35 away and white, clear of the figures.
TEST(RoadSigns, LimitDiscWithRingAndFigures)
{
    const QImage image = paint({140, 140}, [](QPainter &p) { ui::paintLimitSign(p, QRectF(20, 20, 100, 100), "90"); });
    // The ring 11 wide inside the disc's edge, then white, then the figures.
    EXPECT_EQ(image.pixelColor(70, 25), kRed);
    EXPECT_EQ(image.pixelColor(25, 70), kRed);
    EXPECT_EQ(image.pixelColor(70, 36), kWhite);
    EXPECT_EQ(image.pixelColor(70, 105), kWhite);
    EXPECT_GT(within(image, {70, 70}, 20, dark), 60);
    EXPECT_EQ(image.pixelColor(22, 22).alpha(), 0);
}
