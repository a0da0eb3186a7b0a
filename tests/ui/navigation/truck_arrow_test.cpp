#include "ui/navscreen/truck_arrow.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

using namespace corvane;

namespace {

TEST(TruckArrow, FillInsideAWhiteThreePixelEdgeAndAShadowBelow)
{
    QImage image(56, 56, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QColor blue(0xFF1565C0);
    ui::paintTruckArrow(painter, image.size(), blue);
    painter.end();

    EXPECT_EQ(image.pixelColor(28, 28), blue);
    // Across the right edge, from (w/2, 0.08h) to (0.86w, 0.88h): white on it, fill 3 px in.
    const QPointF a(28, 0.08 * 56), b(0.86 * 56, 0.88 * 56);
    const QPointF mid = (a + b) / 2;
    const QPointF d = (b - a) / std::hypot(b.x() - a.x(), b.y() - a.y());
    const QPointF inward(-d.y(), d.x());
    const auto at = [&](QPointF p) { return image.pixelColor(int(std::floor(p.x())), int(std::floor(p.y()))); };
    EXPECT_EQ(at(mid), QColor(Qt::white));
    EXPECT_EQ(at(mid + inward * 4), blue);
    EXPECT_EQ(at(mid - inward * 4).alpha(), 0); // well outside
    // The notch at (w/2, 0.68h) is open below: shadow there, neither fill nor white.
    const QColor below = image.pixelColor(28, int(0.68 * 56) + 4);
    EXPECT_LT(below.alpha(), 255);
    const QColor shadow = image.pixelColor(9, 52);
    EXPECT_GT(shadow.alpha(), 0);
    EXPECT_LT(shadow.lightness(), 60);
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
}

} // namespace
