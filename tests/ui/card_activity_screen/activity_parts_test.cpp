/*
 * Checks the small pieces the card activity screen is built from: text formatting of dates,
 * minutes and kilometres, the colour and icon chosen for a kind, and the striped fill of manual
 * entries. The formatters are plain calls compared with exact text, mostly Bulgarian. The fill is
 * painted into an image and judged by single pixels, first through the shared paint function and
 * then through the swatch item, which must give the same pattern. Language, clock zone and the TZ
 * variable are state outside the tests, so a test that changes the language or TZ puts it back.
 */
#include "i18n/lang.h"
#include "test_support.h"
#include "ui/card_activity_screen/activity_format.h"
#include "ui/card_activity_screen/activity_look.h"
#include "ui/card_activity_screen/activity_swatch.h"
#include "ui/theme.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <ctime>
#include <limits>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::ui::activity;

namespace {

TEST(ActivityFormat, DatesTimesAndDistances)
{
    test::Sandbox sandbox;
    // Each row pairs a formatter with an input and its exact output. Input that does not fit comes
    // back unchanged: "2025-03-1" is too short for a day and "2025-13" has no thirteenth month. A
    // date and time may be joined by a space or a T, and seconds are dropped.
    struct Case {
        QString (*format)(const QString &);
        const char *in, *out;
    } cases[] = {
        {dm, "2025-03-12", "12.03"},          {dm, "2025-03-1", "2025-03-1"},
        {dmy, "2025-03-12T08:30", "12.03.2025"}, {dmy, "2025-03", "2025-03"},
        {shortDateTime, "2025-03-12 08:30", "12.03 08:30"}, {shortDateTime, "2025-03-12T08:30:59", "12.03 08:30"},
        {shortDateTime, "2025-03-12 08:3", "2025-03-12 08:3"},
        {monthName, "2025-01", "Януари 2025"}, {monthName, "2025-12-31", "Декември 2025"},
        {monthName, "2025-13", "2025-13"},     {monthName, "2025-00", "2025-00"},
        {monthName, "2025", "2025"},           {monthName, "2025-xx", "2025-xx"},
        {weekday, "2025-03-30", "нд"},         {weekday, "2025-03-31", "пн"},
        {weekday, "30.03.2025", "30.03.2025"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.format(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    // Negative minutes (a malformed report) keep their sign in front of the whole value.
    const std::pair<qint64, const char *> hms[] = {{0, "0:00"},    {75, "1:15"},    {1500, "25:00"},
                                                   {-75, "-1:15"}, {-5, "-0:05"},   {-60, "-1:00"},
                                                   {qint64(3'000'000'000), "50000000:00"}};
    // 3,000,000,000 minutes do not fit in 32 bits, so this row fails if the value is narrowed on
    // the way to 50000000 hours.
    for (const auto &[minutes, text] : hms)
        EXPECT_EQ(hm(minutes), QString::fromUtf8(text)) << minutes;
    // The lowest 64-bit value has no positive counterpart, so negating it before dividing by 60
    // would overflow.
    EXPECT_TRUE(hm(std::numeric_limits<qint64>::min()).startsWith("-153722867280912930:")) << "one sign, no overflow";
    // Figures beyond any distance are a dash, never a doubled sign.
    const std::pair<qint64, const char *> kms[] = {
        {0, "0"}, {999, "999"}, {1000, "1 000"}, {1234567, "1 234 567"}, {-12345, "-12 345"},
        {999'999'999, "999 999 999"}, {-999'999'999, "-999 999 999"}, {1'000'000'000, "—"},
        {std::numeric_limits<qint64>::min(), "—"}, {std::numeric_limits<qint64>::max(), "—"}};
    for (const auto &[n, text] : kms)
        EXPECT_EQ(km(n), QString::fromUtf8(text)) << n;
    // Pins the separator to U+0020, because a no-break space would look the same in the table
    // above.
    EXPECT_EQ(km(1000)[1], QChar(0x20)) << "an ordinary space";

    // With the clock's zone two hours ahead, 22:30 UTC becomes 00:30, so the date must move on to
    // the 13th as well.
    sandbox.clock.setLocalZone(QTimeZone(2 * 3600));
    EXPECT_EQ(phoneTime(QDateTime(QDate(2025, 3, 12), QTime(22, 30), QTimeZone::utc())), "13.03.2025 00:30");

    test::run(Lang::instance().set("en"));
    EXPECT_EQ(monthName("2025-01"), "January 2025");
    EXPECT_EQ(weekday("2025-03-30"), "Sun");
    // The language belongs to one shared instance, so later tests would get English text without
    // this.
    test::run(Lang::instance().set("bg"));
}

TEST(ActivityFormat, WeekdayDoesNotDependOnTheComputersZone)
{
    const QByteArray saved = qgetenv("TZ");
    // One zone lies far ahead of UTC and one behind it. A date read as midnight in one zone and
    // shown in another would slip to the neighbouring weekday.
    for (const char *zone : {"Pacific/Auckland", "America/Los_Angeles", "UTC"}) {
        qputenv("TZ", zone);
        // The C library picks up a changed TZ for certain only after this call.
        tzset();
        EXPECT_EQ(weekday("2025-03-30"), "нд") << zone;
        EXPECT_EQ(weekday("2025-01-01"), "ср") << zone;
    }
    // A null array means TZ was not set at all, so it is removed again and not left as an empty
    // value.
    if (saved.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    tzset();
}

TEST(ActivityLook, ColoursAndIconsOfTheKinds)
{
    const ColorScheme &scheme = Theme::instance().scheme();
    struct Case {
        const char *kind;
        QRgb colour;
        const char *icon;
    } cases[] = {
        {"driving", 0xFF1E6FD9, "local_shipping"}, {"work", 0xFFF08C00, "construction"},
        {"availability", 0xFFF2C200, "hourglass_empty"}, {"rest", 0xFF2E9E4F, "hotel"},
        {"unknown", 0xFF9AA0A6, "credit_card_off"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(activityColor(c.kind, scheme), QColor::fromRgba(c.colour)) << c.kind;
        EXPECT_EQ(activityIcon(c.kind), c.icon) << c.kind;
    }
    // A kind without a look of its own, the empty one included, falls back to the surface colour
    // and the "remove" icon.
    for (const char *kind : {"none", "ferry", ""}) {
        EXPECT_EQ(activityColor(kind, scheme), scheme.surfaceContainerHighest) << kind;
        EXPECT_EQ(activityIcon(kind), "remove") << kind;
    }
    EXPECT_NE(activityColor("none", scheme), activityColor("unknown", scheme));
}

TEST(ActivityLook, ManualRestSwatchHasGreenStripesSevenApartOnPaleGreen)
{
    const QColor green = QColor::fromRgba(0xFF2E9E4F);
    // Three steps of tolerance per channel absorb rounding from blending and from turning
    // premultiplied colour back.
    auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
    auto isStripe = [&](QColor c) {
        return c.alpha() >= 250 && near(c.red(), green.red()) && near(c.green(), green.green()) && near(c.blue(), green.blue());
    };
    // The ground is the same green at an alpha of about 89 out of 255. pixelColor gives colour
    // without alpha multiplied in, so the channels still compare with the full green.
    auto isGround = [&](QColor c) { return near(c.alpha(), 89) && near(c.green(), green.green()) && near(c.red(), green.red()); };

    // A 70 × 20 fill: on the middle row the stripes (rising at 45°) are centred at x = 4, 11, 18, ...
    QImage fill(70, 20, QImage::Format_ARGB32);
    fill.fill(Qt::transparent);
    {
        QPainter p(&fill);
        p.setRenderHint(QPainter::Antialiasing);
        fillActivity(p, QRectF(0, 0, 70, 20), green, true);
    }
    // Three pixels on from a stripe's centre is close to half of the seven, which lands between
    // two stripes.
    for (int x = 4; x + 3 < 70; x += 7) {
        EXPECT_TRUE(isStripe(fill.pixelColor(x, 10))) << x;
        EXPECT_TRUE(isGround(fill.pixelColor(x + 3, 10))) << x + 3 << " " << fill.pixelColor(x + 3, 10).name(QColor::HexArgb).toStdString();
    }
    // Seven apart on each row, rising to the right: one row up, one pixel on.
    EXPECT_TRUE(isStripe(fill.pixelColor(5, 9)));
    // Stripe centres lie where x + y is a multiple of 7. Here the sum is 10, three past a stripe.
    EXPECT_TRUE(isGround(fill.pixelColor(4, 6)));

    // The swatch item paints the same inside its rounded outline; a recorded entry is plain.
    test::Sandbox sandbox;
    ActivitySwatch swatch;
    swatch.setKind("rest");
    swatch.setManual(true);
    swatch.setSize(22);
    QImage image(22, 22, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        // Painting straight into an image needs no window or scene.
        swatch.paint(&p);
    }
    // Middle row of a 22 square: stripes centred at x = 3, 10, 17.
    for (int x : {3, 10, 17})
        EXPECT_TRUE(isStripe(image.pixelColor(x, 11))) << x;
    for (int x : {6, 13})
        EXPECT_TRUE(isGround(image.pixelColor(x, 11))) << x;
    swatch.setManual(false);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        swatch.paint(&p);
    }
    // The loop leaves out two pixels at each side, where the rounded outline is. Between them,
    // every pixel must be the solid colour.
    for (int x = 2; x < 20; ++x)
        EXPECT_TRUE(isStripe(image.pixelColor(x, 11))) << x;
}

} // namespace
