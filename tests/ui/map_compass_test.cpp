/*
 * Tests the map compass at three levels: its angle and easing functions, the model that follows a
 * camera, and the pixels of the painted needle. The model tests turn the camera, advance a fake
 * clock by hand and read back the camera's rotation, so animation steps are exact and need no real
 * waiting. Visibility reports are queued, so events must be processed before they are counted.
 */
#include "core/fake_clock.h"
#include "map/map_camera.h"
#include "test_support.h"
#include "ui/map/map_compass.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QSignalSpy>

#include <cmath>

using namespace corvane;
using namespace std::chrono_literals;
using ui::MapCompassModel;

namespace {

TEST(MapCompass, OffNorthIsTheAngleToNorth)
{
    // Any angle folds into 0 to 180, whatever its sign or number of full turns: 190 is 170 away
    // going the other way, and 720 is north again.
    const struct {
        double degrees, off;
    } cases[] = {{350, 10}, {-10, 10}, {180, 180}, {0.4, 0.4}, {-350, 10}, {720, 0}, {190, 170}};
    for (const auto &c : cases)
        EXPECT_NEAR(MapCompassModel::offNorth(c.degrees), c.off, 1e-9) << c.degrees;
}

TEST(MapCompass, TheTurnEasesOnTheCubicBezier)
{
    // A quarter of the way through the time, about 60% of a 90 degree turn is done, leaving 35.97
    // degrees.
    EXPECT_NEAR(90 * (1 - MapCompassModel::ease(0.25)), 35.97, 0.005);
    EXPECT_EQ(MapCompassModel::ease(0), 0);
    EXPECT_EQ(MapCompassModel::ease(1), 1);
    double last = 0;
    for (int i = 1; i <= 20; ++i) { // rising, and never past the end
        const double c = MapCompassModel::ease(i / 20.0);
        EXPECT_GE(c, last);
        EXPECT_LE(c, 1.0);
        last = c;
    }
}

class MapCompassTest : public ::testing::Test {
protected:
    MapCompassTest()
    {
        camera.setViewSize({800, 600});
        compass.setClock(&clock);
        compass.setCamera(&camera);
    }
    void turnTo(double rotation)
    {
        // Rotation and bearing have opposite signs, so turnTo(40) sets a bearing of -40.
        map::Camera c = camera.camera();
        c.bearing = -rotation;
        camera.move(c, map::MoveSource::MultiFinger);
    }
    // Lets the queued visibility report through.
    void frame() { QCoreApplication::processEvents(); }

    // The order matters: camera takes the clock's address, and compass, declared last, is
    // destroyed before the two objects it points to.
    FakeClock clock;
    map::MapCamera camera{nullptr, &clock};
    MapCompassModel compass;
};

TEST_F(MapCompassTest, ShowsFromHalfADegreeOffNorthAndReportsEachChangeOnce)
{
    QSignalSpy reports(&compass, &MapCompassModel::shownReported);
    frame();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_FALSE(reports.takeFirst().at(0).toBool());
    turnTo(0.4);
    EXPECT_FALSE(compass.shown());
    // offNorth of a difference compares two angles without regard to full turns, so -90 and 270
    // count as equal.
    EXPECT_NEAR(MapCompassModel::offNorth(compass.rotation() - 0.4), 0, 1e-9);
    turnTo(0.5);
    frame();
    EXPECT_TRUE(compass.shown());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_TRUE(reports.takeFirst().at(0).toBool());
    turnTo(5);
    turnTo(5.2); // less than 0.3 from the last: the needle stays
    EXPECT_NEAR(MapCompassModel::offNorth(compass.rotation() - 5), 0, 1e-9);
    frame();
    EXPECT_EQ(reports.count(), 0);
    compass.setAlwaysShow(true);
    turnTo(0);
    EXPECT_TRUE(compass.shown());
}

TEST_F(MapCompassTest, ATapWithoutTurnNorthOnlyTells)
{
    compass.setTurnNorth(false);
    turnTo(40);
    QSignalSpy taps(&compass, &MapCompassModel::tapped);
    compass.tap();
    // Longer than the 380 ms of a full turn, so a turn started by the tap would have shown in the
    // rotation.
    clock.advance(500ms);
    EXPECT_EQ(taps.count(), 1);
    EXPECT_NEAR(MapCompassModel::offNorth(camera.camera().rotation() - 40), 0, 1e-9);
}

TEST_F(MapCompassTest, TurnsToNorthTheShortWayIn380MsAndStaysShownThroughout)
{
    const struct {
        double from;
        double signedStart; // where the turn starts, within −180..180
    } cases[] = {{90, 90}, {270, -90}, {-100, -100}};
    for (const auto &c : cases) {
        turnTo(c.from);
        compass.tap();
        // The loop ends at 368 ms; the 20 ms after it lead to 388, just past the end of the turn.
        for (int ms = 16; ms < 380; ms += 16) {
            clock.advance(16ms);
            const double expected = c.signedStart * (1 - MapCompassModel::ease(ms / 380.0));
            EXPECT_NEAR(MapCompassModel::offNorth(camera.camera().rotation() - expected), 0, 1e-6)
                << c.from << " at " << ms;
            EXPECT_TRUE(compass.shown()) << c.from << " at " << ms;
        }
        clock.advance(20ms);
        EXPECT_FALSE(compass.turning());
        EXPECT_NEAR(MapCompassModel::offNorth(camera.camera().rotation()), 0, 1e-9);
        EXPECT_FALSE(compass.shown()) << c.from;
    }
}

TEST(CompassNeedle, RedNorthGreySouthAndAWhiteDisc)
{
    QImage image(52, 52, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ui::paintNeedle(painter, image.size());
    painter.end();
    // The two needle samples lie 14 pixels above and below the centre at 26. The tip reaches 18.72
    // pixels up, to about y = 7.3, so y = 4 must be transparent.
    EXPECT_EQ(image.pixelColor(26, 12), QColor(0xFFE53935));
    EXPECT_EQ(image.pixelColor(26, 40), QColor(0xFF9E9E9E));
    EXPECT_EQ(image.pixelColor(26, 26), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0);
    EXPECT_EQ(image.pixelColor(26, 4).alpha(), 0); // above the tip (r = 0.36 × 52)
}

} // namespace
