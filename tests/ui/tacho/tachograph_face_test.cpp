#include "ui/tacho/tachograph_face.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using corvane::ui::tacho::TachographFace;

namespace {

// The face painted into an image of its implicit size.
QImage paint(TachographFace &face)
{
    face.setSize(QSizeF(face.implicitWidth(), face.implicitHeight()));
    QImage image(face.size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    face.paint(&painter);
    return image;
}

// The colour at the centre-top of key `i`, clear of its label.
QRgb keyColour(const QImage &image, const TachographFace &face, int i)
{
    const QRectF r = face.keyRect(i);
    return image.pixel(int(r.left() + 6), int(r.top() + 6));
}

TEST(TachographFace, KeysArePlainWithoutHighlightAndPulseBetweenTwoGreens)
{
    TachographFace face;
    face.setLines({QStringLiteral("ГЛАВНО МЕНЮ")});
    QImage image = paint(face);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(keyColour(image, face, i), TachographFace::plainKey) << i;

    face.setHighlight(QStringLiteral("down"));
    const struct {
        double pulse;
        QRgb colour;
    } cases[] = {{0, TachographFace::pulseFrom}, {1, TachographFace::pulseTo}};
    for (const auto &c : cases) {
        face.setPulse(c.pulse);
        image = paint(face);
        EXPECT_EQ(keyColour(image, face, 2), c.colour) << c.pulse;
        EXPECT_EQ(keyColour(image, face, 3), TachographFace::plainKey);
    }
}

TEST(TachographFace, AnEmptyDisplayKeepsItsHeight)
{
    TachographFace face;
    const QImage image = paint(face);
    const QRectF lcd = face.displayRect();
    EXPECT_EQ(lcd.height(), 74);
    // LCD green fills the display from top to bottom with no lines.
    const QRgb green = 0xFFB9D7A8;
    EXPECT_EQ(image.pixel(int(lcd.center().x()), int(lcd.top() + 4)), green);
    EXPECT_EQ(image.pixel(int(lcd.center().x()), int(lcd.bottom() - 4)), green);
}

} // namespace
