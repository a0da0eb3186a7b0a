/*
 * Checks the body a ParkingReport writes and how a NearPlace is read. A report with a parkingId
 * identifies the place by that alone, and one without it sends position, kind and name. The price,
 * its currency and its period go in together or not at all.
 */
#include "parking/parking_report.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::parking;

namespace {

TEST(ParkingReport, BodyOfAKnownParkingAndOfANewPlace)
{
    ParkingReport known;
    known.parkingId = 77;
    known.fee = true;
    known.price = 12.5;
    known.per = "day";
    known.amenities = {Amenity::wifi, Amenity::toilets};
    // The currency was never set, so EUR is the default, and the amenities come out in their own
    // order, not as listed above.
    EXPECT_EQ(json::dump(known.toJson()),
              R"({"parking_id":77,"fee":true,"price":12.5,"currency":"EUR","price_per":"day","amenities":["toilets","wifi"]})");

    ParkingReport fresh;
    fresh.lat = 42.5;
    fresh.lng = 23.25;
    fresh.name = "  Паркинг X ";
    EXPECT_EQ(json::dump(fresh.toJson()),
              R"({"lat":42.5,"lng":23.25,"kind":"truck_parking","name":"Паркинг X","fee":null,"amenities":[]})");
}

TEST(ParkingReport, PriceOnlyForAPaidPlaceWithAnAmountAndNameOnlyWhenNotBlank)
{
    // An amount of 0 counts as no amount, and a price left on a free place or one with an unknown
    // fee is not sent.
    struct Case {
        std::optional<bool> fee;
        std::optional<double> price;
        bool priced;
    } cases[] = {{true, 12.5, true}, {true, 0, false}, {true, std::nullopt, false}, {false, 10, false},
                 {std::nullopt, 10, false}};
    for (const Case &c : cases) {
        ParkingReport r;
        r.fee = c.fee;
        r.price = c.price;
        // Set in every case, so its absence from a body shows that it depends on the price and not
        // on its own value.
        r.currency = "RON";
        r.name = "   ";
        const Json body = r.toJson();
        EXPECT_EQ(body.contains("price"), c.priced);
        EXPECT_EQ(body.contains("currency"), c.priced);
        EXPECT_EQ(body.contains("price_per"), c.priced);
        EXPECT_FALSE(body.contains("name"));
    }
}

TEST(NearPlace, ReadsWithDefaultsAndNeedsItsPosition)
{
    // The distance is cut to whole metres: 120.9 gives 120.
    EXPECT_EQ(NearPlace::fromJson(Json::parse(R"({"lat":1,"lng":2.5,"name":"OMV","kind":"fuel","distance_m":120.9})")),
              (NearPlace{"OMV", "fuel", 120}));
    EXPECT_EQ(NearPlace::fromJson(Json::parse(R"({"lat":1,"lng":2})")), (NearPlace{"", "other", 0}));
    // Name, kind and distance have defaults, but the position has none and must be numeric.
    for (const char *bad : {R"({"lng":2})", R"({"lat":"1","lng":2})", R"([1,2])"})
        EXPECT_THROW(NearPlace::fromJson(Json::parse(bad)), json::JsonError) << bad;
}

} // namespace
