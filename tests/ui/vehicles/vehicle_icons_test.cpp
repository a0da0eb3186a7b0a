#include "ui/theme.h"
#include "ui/vehicles/vehicle_icons.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace corvane::ui::vehicles;
using corvane::ui::Theme;

namespace {

const VehicleColours kColours{QColor(0x10, 0x10, 0x10), QColor(0xFF, 0x00, 0x00), QColor(0xFF, 0xFF, 0xFF)};

// The picture of `type` (and trailer) at `scale` pixels per drawing unit.
QImage picture(const QString &type, const QString &trailer = {}, double scale = 8, VehicleColours colours = kColours)
{
    const double width = trailer.isEmpty() ? 64 : comboWidth(type, trailer);
    QImage image(int(width * scale), int(40 * scale), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintVehicle(p, type, trailer, 40 * scale, colours);
    return image;
}

QColor at(const QImage &image, double ux, double uy, double scale = 8)
{
    return image.pixelColor(int(ux * scale), int(uy * scale));
}

TEST(VehicleIcons, SizesOfSingleAndCombinedIcons)
{
    struct Case {
        const char *type;
        const char *trailer;
        double size;
        double width;
        double height;
    } cases[] = {
        {"semitrailer", "", 32, 51.2, 32},
        {"tractor", "semitrailer", 36, 85.5, 36},
        {"truck", "trailer", 36, 105.3, 36},
        {"van", "", 36, 57.6, 36},
    };
    for (const Case &c : cases) {
        CombinationIcon icon;
        icon.setType(c.type);
        icon.setTrailerType(c.trailer);
        icon.setSize(c.size);
        EXPECT_NEAR(icon.implicitWidth(), c.width, 1e-9) << c.type << " " << c.trailer;
        EXPECT_DOUBLE_EQ(icon.implicitHeight(), c.height);
    }
}

TEST(VehicleIcons, MotorVehicleStandsWhereItsCouplingMeetsTheTrailer)
{
    struct Case {
        const char *type;
        const char *trailer;
        double at;
    } cases[] = {
        {"tractor", "semitrailer", 43}, {"tractor", "trailer", 53}, {"truck", "trailer", 59},
        {"truck", "semitrailer", 61},   {"van", "trailer", 58},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(motorAt(c.type, c.trailer), c.at) << c.type << " " << c.trailer;
}

TEST(VehicleIcons, TowedKindsAreMirroredSoTheCouplingPointsRight)
{
    const QImage semi = picture("semitrailer");
    EXPECT_EQ(at(semi, 60, 26), kColours.accent); // the king pin, mirrored from 1..7 to 57..63
    EXPECT_NE(at(semi, 4, 26), kColours.accent);
    const QImage trailer = picture("trailer");
    EXPECT_EQ(at(trailer, 62.5, 29.8), kColours.accent); // the coupling eye at the right end

    // In a combination the tractor's coupling plate sits under the semitrailer's king pin.
    const QImage combo = picture("tractor", "semitrailer");
    EXPECT_EQ(at(combo, 43 + 17, 23.5), kColours.accent);
    EXPECT_EQ(at(combo, 43 + 44, 33 + 2.7), kColours.ink); // the tractor's last tyre
}

TEST(VehicleIcons, UnknownKindIsThePlainBoxAndKeepsItsName)
{
    const QImage lorry = picture("lorry");
    EXPECT_EQ(at(lorry, 30, 12), kColours.ink);       // inside the box 6..58 × 8..30
    EXPECT_EQ(at(lorry, 3, 12).alpha(), 0);           // left of it
    EXPECT_EQ(at(lorry, 16, 33 + 2.7), kColours.ink); // a tyre
    EXPECT_EQ(at(lorry, 16, 33 + 4.2), kColours.surface); // its rim
    EXPECT_EQ(VehicleIcon::label("lorry"), "lorry");
    EXPECT_FALSE(VehicleIcon::isTowed("lorry"));
    EXPECT_EQ(VehicleIcon::label("semitrailer"), "Полуремарке");
    EXPECT_TRUE(VehicleIcon::isTowed("trailer"));
}

TEST(VehicleIcons, KindsDrawTheirOwnShapes)
{
    // A window of each motor kind, in the accent colour, where its table puts it.
    EXPECT_EQ(at(picture("tractor"), 30 + 20 - 4, 8 + 5), kColours.accent);
    EXPECT_EQ(at(picture("truck"), 39 + 18 - 4, 10 + 5), kColours.accent);
    EXPECT_EQ(at(picture("van"), 46, 14), kColours.accent);
    EXPECT_EQ(at(picture("car"), 40, 15.5), kColours.accent);
    // The truck's cargo box carries the light stripe.
    const QColor stripe = at(picture("truck"), 20, 9.8);
    EXPECT_NE(stripe, kColours.ink);
    EXPECT_GT(stripe.red(), kColours.ink.red());
}

TEST(VehicleIcons, PaintInTheCurrentThemesColours)
{
    Theme &theme = Theme::instance();
    VehicleIcon icon;
    icon.setType("truck");
    icon.setSize(40);
    icon.setSize(80);
    icon.setWidth(icon.implicitWidth());
    icon.setHeight(icon.implicitHeight());
    const auto paint = [&] {
        QImage image(128, 80, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        icon.paint(&p);
        return image;
    };
    // A rim (surface), a tyre (on-surface) and a window (primary), in dark and in OLED black.
    for (bool oled : {false, true}) {
        theme.setOled(oled);
        const QImage image = paint();
        EXPECT_EQ(image.pixelColor(24, 66 + 8), theme.surface()) << oled;
        EXPECT_EQ(image.pixelColor(24, 71), theme.onSurface()) << oled;
        EXPECT_EQ(image.pixelColor(2 * 53, 2 * 15), theme.primary()) << oled;
    }
    theme.setOled(false);
}

} // namespace
