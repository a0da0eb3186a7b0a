/*
 * Checks the Bulgarian texts shown for occupancy, prices and fees, and the lookups from server
 * words to amenities and place kinds. Unknown words mostly get a fallback instead of an error.
 */
#include "parking/parking_texts.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::parking;

namespace {
// Passed in as the current time, so the ages in the texts do not depend on the machine's clock.
const QDateTime noon(QDate(2025, 3, 12), QTime(12, 0), QTimeZone::utc());
}

TEST(ParkingTexts, OccupancyText)
{
    test::Sandbox sandbox;
    EXPECT_EQ(occupancyText({"free", 12, noon.addSecs(-7 * 60)}, noon), "Има места · ~12 свободни · преди 7 мин");
    // The number of free places is shown only for "free"; the 5 here is left out.
    EXPECT_EQ(occupancyText({"full", 5, noon}, noon), "Пълен · току-що");
    // Ages under a minute, and times ahead of now as in the next check, read as "just now".
    EXPECT_EQ(occupancyText({"almost_full", 0, noon.addSecs(-59)}, noon), "Почти пълен · току-що");
    EXPECT_EQ(occupancyText({"free", std::nullopt, noon.addSecs(120)}, noon), "Има места · току-що");
    EXPECT_EQ(occupancyLabel("other"), "Пълен");
}

TEST(ParkingTexts, PriceAndFee)
{
    test::Sandbox sandbox;
    EXPECT_EQ(priceText({15, "EUR", "night"}), "15 EUR на нощ");
    // Whole amounts carry no decimals, others get two.
    EXPECT_EQ(priceText({12.5, "EUR", "day"}), "12.50 EUR на ден");
    // An unknown period falls back to the night.
    EXPECT_EQ(priceText({3, "BGN", "weekly"}), "3 BGN на нощ");
    EXPECT_EQ(pricePerLabel("hour"), "на час");
    EXPECT_EQ(pricePerLabel("visit"), "еднократно");

    ParkingInfo p;
    EXPECT_EQ(feeText(p), std::nullopt);
    p.fee = false;
    EXPECT_EQ(feeText(p), QString("Безплатен"));
    p.fee = true;
    EXPECT_EQ(feeText(p), QString("Платен"));
    p.charge = "само в брой";
    EXPECT_EQ(feeText(p), QString("Платен · само в брой"));
    p.price = ParkingPrice{20, "EUR", "night"};
    // The charge text is still set from above, but a known price takes its place.
    EXPECT_EQ(feeText(p), QString("Платен · 20 EUR на нощ"));
}

TEST(ParkingTexts, VocabularyLabelsAndKinds)
{
    test::Sandbox sandbox;
    EXPECT_EQ(amenityLabel(Amenity::drinkingWater), "Питейна вода");
    EXPECT_EQ(placeKindLabel(placeKindOf("truck_stop")), "Аутохоф");
    // An unknown kind becomes an ordinary truck parking, while an unknown amenity gives no value.
    EXPECT_EQ(placeKindOf("motel"), PlaceKind::truckParking);
    EXPECT_FALSE(isParking(placeKindOf("company_yard")));
    EXPECT_EQ(amenityOf("drinking_water"), Amenity::drinkingWater);
    EXPECT_EQ(amenityOf("sauna"), std::nullopt);
}
