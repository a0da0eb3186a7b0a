/*
 * Checks how stops and their occupancy are read from JSON, how long an occupancy counts as fresh
 * and which stops the cache keeps. Missing members fall back to defaults, but a wrong type may
 * throw, be dropped or be converted, depending on the member. The cache test writes through
 * ParkingInfo::remember and ParkingInfo::update into the shared singleton, so it resets it at its
 * start and end.
 */
#include "parking/parking_cache.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::parking;

TEST(ParkingInfo, ReadsEveryMember)
{
    const auto p = ParkingInfo::fromJson(Json::parse(R"({
        "id": 1234, "parking_id": 77.9, "name": "Паркинг Вакарел", "kind": "rest_area", "source": "own",
        "lat": 42.5, "lng": 23.7, "amenities": ["wifi", "sauna", "toilets", 5], "fee": true,
        "price": {"amount": 15, "currency": "BGN", "per": "day"}, "charge": "в брой", "capacity": 40,
        "opening_hours": "24/7", "pending": "yes", "unconfirmed": true, "reported": 1, "distance_m": 1500,
        "road": "A1", "direction": "Бургас", "occupancy": {"status": "free", "free": 12, "at": "2025-01-01T00:00:00Z"},
        "data_by": ["operator", 3]})"));
    // A numeric id is kept as text, which is why lookups such as forStop("5") find a stop sent
    // with id 5.
    EXPECT_EQ(p.id, "1234");
    // The fraction is cut off, not rounded: 77.9 gives 77.
    EXPECT_EQ(p.parkingId, 77);
    EXPECT_EQ(p.kind, "rest_area");
    // The unknown "sauna" and the number 5 are dropped without failing the stop.
    EXPECT_EQ(p.amenities, (Amenities{Amenity::toilets, Amenity::wifi}));
    // Iteration follows the set's own order, not that of the JSON, where wifi comes first.
    EXPECT_EQ(*p.amenities.begin(), Amenity::toilets);
    ASSERT_TRUE(p.price);
    EXPECT_EQ(p.price->currency, "BGN");
    EXPECT_EQ(p.price->per, "day");
    // Only a JSON true sets these flags: "yes" here and the 1 of reported below both read as
    // false, and neither throws.
    EXPECT_FALSE(p.pending);
    EXPECT_TRUE(p.unconfirmed);
    EXPECT_FALSE(p.reported);
    EXPECT_EQ(p.roadText(), QString("A1 → Бургас"));
    ASSERT_TRUE(p.occupancy);
    EXPECT_EQ(p.occupancy->free, 12);
    // A number in this list is turned into text, where the amenities drop it.
    EXPECT_EQ(p.dataBy, QStringList({"operator", "3"}));
    EXPECT_TRUE(p.official());
    EXPECT_TRUE(p.hasDetails());
}

TEST(ParkingInfo, DefaultsAndTypeErrors)
{
    // An amount given as text and an unknown status cost only the price and the occupancy; the
    // stop itself is still read.
    const auto p = ParkingInfo::fromJson(Json::parse(R"({"price": {"amount": "15"}, "occupancy": {"status": "busy"}})"));
    EXPECT_EQ(p.id, "");
    EXPECT_EQ(p.kind, "truck_parking");
    EXPECT_EQ(p.source, "osm");
    EXPECT_EQ(p.price, std::nullopt);
    EXPECT_EQ(p.occupancy, std::nullopt);
    EXPECT_FALSE(p.official());
    EXPECT_FALSE(p.hasDetails());
    EXPECT_EQ(p.roadText(), std::nullopt);
    // These members may be missing, but when present with the wrong type they fail the whole stop.
    for (const char *bad : {R"({"name": 5})", R"({"capacity": "40"})", R"({"amenities": "wifi"})",
                            R"({"fee": "yes"})", R"({"lat": "42.1"})", R"({"data_by": {}})"})
        EXPECT_THROW(ParkingInfo::fromJson(Json::parse(bad)), json::JsonError) << bad;
}

TEST(ParkingOccupancy, ValidOnlyWithKnownStatusAndTime)
{
    EXPECT_TRUE(ParkingOccupancy::fromJson(Json::parse(R"({"status": "full", "at": "2025-01-01T10:00:00+02:00"})")));
    const auto o = ParkingOccupancy::fromJson(Json::parse(R"({"status": "almost_full", "free": null,
                                                              "vehicles": 30, "percent": 91.5, "at": "2025-01-01T08:00:00Z"})"));
    ASSERT_TRUE(o);
    // A null count means unknown and leaves the occupancy valid, while the text "3" in the last
    // case below makes the whole reading empty.
    EXPECT_EQ(o->free, std::nullopt);
    EXPECT_EQ(o->at, QDateTime(QDate(2025, 1, 1), QTime(8, 0), QTimeZone::utc()));
    for (const char *bad : {R"({"status": "busy", "at": "2025-01-01T08:00:00Z"})", R"({"status": "free"})",
                            R"({"status": "free", "at": "soon"})", R"("free")",
                            R"({"status": "free", "free": "3", "at": "2025-01-01T08:00:00Z"})"})
        EXPECT_FALSE(ParkingOccupancy::fromJson(Json::parse(bad))) << bad;
}

TEST(ParkingOccupancy, FreshForLessThan45Minutes)
{
    const QDateTime at(QDate(2025, 1, 1), QTime(8, 0), QTimeZone::utc());
    const ParkingOccupancy o{"free", 3, at};
    EXPECT_TRUE(o.fresh(at.addSecs(44 * 60)));
    // The limit itself is excluded: 2,699,999 ms old is still fresh, 2,700,000 ms is not.
    EXPECT_TRUE(o.fresh(at.addSecs(45 * 60).addMSecs(-1)));
    EXPECT_FALSE(o.fresh(at.addSecs(45 * 60)));
}

TEST(ParkingCache, KeepsTheNewest3000ByFirstInsertion)
{
    ParkingCache::instance().reset();
    Json stops = Json::array();
    for (int i = 0; i < 3005; ++i)
        stops.push_back(Json{{"id", i}, {"name", "p"}});
    // A stop without an id must not be stored. Ids 0 to 3004 overfill the cache by five, so 0 to 4
    // leave and 5 is the oldest; one more entry would push out 5 as well.
    stops.push_back(Json{{"name", "no id"}});
    ParkingInfo::remember(stops);
    EXPECT_EQ(ParkingCache::instance().size(), 3000);
    EXPECT_FALSE(ParkingInfo::forStop("4"));
    EXPECT_TRUE(ParkingInfo::forStop("5"));

    // Refreshing stop 5 does not move it to the back: it is the next to leave.
    ParkingInfo::remember(Json::parse(R"([{"id": 5, "name": "renamed"}, {"id": "new"}])"));
    // "new" is entry 3001, so the oldest by first insertion leaves, although it was renamed a
    // moment ago.
    EXPECT_FALSE(ParkingInfo::forStop("5"));
    EXPECT_TRUE(ParkingInfo::forStop("6"));
    EXPECT_TRUE(ParkingInfo::forStop("new"));

    const int before = ParkingInfo::changes().count();
    ParkingInfo::remember(Json::parse(R"([{"id": 6, "name": "x"}])"));
    // remember stores without announcing a change; update announces one even when, as below, it
    // writes back the same value.
    EXPECT_EQ(ParkingInfo::changes().count(), before);
    ParkingInfo::update(*ParkingInfo::forStop("6"));
    EXPECT_EQ(ParkingInfo::changes().count(), before + 1);

    // A malformed stop is left out and the rest of the answer kept.
    ParkingInfo::remember(Json::parse(R"([{"id": 6, "name": "y"}, {"id": "bad", "name": 3}, {"id": 7, "name": "z"}])"));
    EXPECT_EQ(ParkingInfo::forStop("6")->name, "y");
    EXPECT_FALSE(ParkingInfo::forStop("bad"));
    EXPECT_EQ(ParkingInfo::forStop("7")->name, "z");
    ParkingCache::instance().reset();
}
