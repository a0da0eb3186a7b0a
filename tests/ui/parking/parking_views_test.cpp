/*
 * Pins the words, icons, colours and outgoing reports that the parking screens derive from plain
 * data. Records start as JSON, become ParkingInfo values and go into the process-wide
 * ParkingCache, where the details model and the occupancy dot look them up by stop id. The tests
 * of free functions and of the "where were you" sheet pass their data in directly and leave the
 * cache alone. Because the cache outlives a test, the fixture empties it before and after each
 * one, and ages are measured on the sandbox's clock.
 */
#include "parking/parking_cache.h"
#include "core/iso_time.h"
#include "test_support.h"
#include "ui/parking/parking_details_model.h"
#include "ui/parking/parking_ui.h"
#include "ui/parking/where_were_you_model.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::parking;
using namespace corvane::ui::parking;
using namespace std::chrono_literals;

namespace {

TEST(ParkingWords, StayLengthDistanceAndStayLine)
{
    test::Sandbox sandbox;
    // Hours are cut down, so 9 h 40 min is still 9, while days are rounded to the nearest: 50 h is
    // 2.08 days and gives 2, 60 h is 2.5 and gives 3.
    struct Hours {
        std::chrono::seconds length;
        const char *text;
    } hours[] = {{9h + 40min, "9 ч"}, {47h + 59min, "47 ч"}, {50h, "2 дни"}, {60h, "3 дни"}};
    for (const Hours &h : hours)
        EXPECT_EQ(hoursText(h.length), h.text) << h.length.count();

    // The unit is chosen before rounding: 999 is below 1000, stays in metres and rounds to tens as
    // 1000 м, while 1000 itself becomes 1.0 км. A missing distance gives an empty text, unlike a
    // distance of zero.
    struct Dist {
        std::optional<std::int64_t> metres;
        const char *text;
    } dists[] = {{1260, "1.3 км"}, {999, "1000 м"}, {994, "990 м"}, {1000, "1.0 км"}, {0, "0 м"}, {std::nullopt, ""}};
    for (const Dist &d : dists)
        EXPECT_EQ(distanceText(d.metres), d.text) << d.metres.value_or(-1);

    // From 20:00 to 05:10 is 9 h 10 min, which the line shows as 9 ч.
    const QTimeZone zone(2 * 3600);
    LongStop stop{42.5, 23.25, QDateTime(QDate(2026, 3, 5), QTime(20, 0), zone),
                  QDateTime(QDate(2026, 3, 6), QTime(5, 10), zone), true};
    EXPECT_EQ(stayText(stop), "Камионът стои тук 9 ч (от 05.03 20:00).");
    // Only the tense follows this flag; length and start stay as they were.
    stop.current = false;
    EXPECT_EQ(stayText(stop), "Камионът стоя 9 ч на едно място (от 05.03 20:00).");
    EXPECT_EQ(nearPlaceWords("company"), "фирма / склад");
    // A kind without words of its own falls back to the general word and icon.
    EXPECT_EQ(nearPlaceWords("castle"), "място");
    EXPECT_EQ(nearPlaceIcon("castle"), "place");
}

// The members are built before the constructor's body and destroyed after the destructor's, so the
// model already exists, and still exists, at both resets.
class Details : public ::testing::Test {
protected:
    Details() { ParkingCache::instance().reset(); }
    ~Details() override { ParkingCache::instance().reset(); }
    void remember(const char *json) { ParkingInfo::remember(Json::array({Json::parse(json)})); }
    test::Sandbox sandbox;
    ParkingDetailsModel model;
};

TEST_F(Details, FactsOfAParkingAsShown)
{
    // The record carries two ids: "id" is the stop the model looks up, "parking_id" is what the
    // edit report names.
    remember(R"({"id": "s1", "parking_id": 5, "name": "Паркинг Запад", "fee": true, "charge": "в брой",
        "capacity": 40, "opening_hours": "24/7", "road": "A1", "direction": "София", "data_by": ["osm", "drivers"],
        "amenities": ["wifi", "toilets"], "reported": true})");
    model.setStopId("s1");
    EXPECT_TRUE(model.present());
    EXPECT_EQ(model.factsLine(), "Платен · в брой · 40 места за камиони · денонощно");
    EXPECT_EQ(model.factsIcon(), "euro");
    EXPECT_EQ(model.roadText(), "A1 → София");
    // The model puts amenities in its own order; the record has wifi first. The report below uses
    // the same order.
    EXPECT_EQ(model.amenities(), QStringList({"toilets", "wifi"}));
    EXPECT_EQ(model.dataByText(), "Данни: osm, drivers");
    EXPECT_TRUE(model.canEdit());
    EXPECT_FALSE(model.noDataShown());
    EXPECT_EQ(model.editText(), "Поправи удобствата и цената");
    EXPECT_EQ(model.editTitle(), "Паркинг Запад");
    // The edit report holds just the parking's id and the facts that can be edited, without name
    // or position.
    EXPECT_EQ(json::dump(model.editReport().toJson()), R"({"parking_id":5,"fee":true,"amenities":["toilets","wifi"]})");

    // The limit itself belongs to the roomy layout: 499 is compact, 500 is not.
    model.setScreenHeight(499);
    EXPECT_TRUE(model.compact());
    model.setScreenHeight(500);
    EXPECT_FALSE(model.compact());
}

TEST_F(Details, WhatShowsForThinRecords)
{
    // One row is one record and what may show for it. A stop without a parking_id can be present
    // yet not editable, and "no data" needs a known parking without details.
    struct Case {
        const char *name;
        const char *json;
        bool present;
        bool canEdit;
        bool noData;
        const char *line;
        const char *icon;
        const char *editText;
    } cases[] = {
        {"no record", R"({"id": "other"})", false, false, false, "", "info", "Кажи какво има тук"},
        {"no parking id", R"({"id": "s1", "opening_hours": "6-22"})", true, false, false, "6-22", "info", ""},
        {"known, no details", R"({"id": "s1", "parking_id": 3, "kind": "rest_parking"})", true, true, true, "", "info",
         "Кажи какво има тук"},
        {"free, pending", R"({"id": "s1", "parking_id": 3, "fee": false, "pending": true})", true, true, false,
         "Безплатен", "money_off", "Поправи удобствата и цената"},
    };
    for (const Case &c : cases) {
        // Rows reuse the id s1, so a record left from the row before would answer for this one.
        ParkingCache::instance().reset();
        remember(c.json);
        ParkingDetailsModel m;
        m.setStopId("s1");
        EXPECT_EQ(m.present(), c.present) << c.name;
        EXPECT_EQ(m.canEdit(), c.canEdit) << c.name;
        EXPECT_EQ(m.noDataShown(), c.noData) << c.name;
        EXPECT_EQ(m.factsLine(), c.line) << c.name;
        EXPECT_EQ(m.factsIcon(), c.icon) << c.name;
        // The button's text matters only where editing is offered; the texts in the other rows are
        // not compared.
        if (c.canEdit) {
            EXPECT_EQ(m.editText(), c.editText) << c.name;
        }
    }
    // A known parking without a name is titled by its kind.
    EXPECT_EQ(model.editTitle(), "");
    // The cache still holds the last row's record, which has neither name nor kind, so the general
    // title appears.
    ParkingDetailsModel m;
    m.setStopId("s1");
    EXPECT_EQ(m.editTitle(), "Паркинг за камиони");
}

TEST_F(Details, FollowsTheCacheAndItsOccupancy)
{
    int updates = 0;
    QObject::connect(&model, &ParkingDetailsModel::updated, [&] { ++updates; });
    model.setStopId("s2");
    EXPECT_FALSE(model.present());
    ParkingInfo info = ParkingInfo::fromJson(Json::parse(R"({"id": "s2", "parking_id": 8})"));
    // The age comes from the sandbox's clock, which makes "преди 5 мин" exact.
    info.occupancy = ParkingOccupancy{"almost_full", 3, sandbox.clock.nowUtc().addSecs(-5 * 60)};
    ParkingInfo::update(info);
    EXPECT_TRUE(model.present());
    EXPECT_TRUE(model.occupancyShown());
    EXPECT_EQ(model.occupancyText(), "Почти пълен · ~3 свободни · преди 5 мин");
    EXPECT_EQ(model.occupancyColor(), QColor("#EF6C00"));
    // A lower bound, so further notifications do no harm: one may come from choosing the stop, one
    // from the cache.
    EXPECT_GE(updates, 2);

    OccupancyDotModel dot;
    dot.setStopId("s2");
    EXPECT_TRUE(dot.shown());
    EXPECT_EQ(dot.color(), QColor("#EF6C00"));
    sandbox.clock.advance(40min); // 45 minutes old: no longer shown
    // The same record is published again, so its age alone makes the occupancy disappear from both
    // models.
    ParkingInfo::update(info);
    EXPECT_FALSE(dot.shown());
    EXPECT_FALSE(model.occupancyShown());
    // An unknown status gets the colour of a full parking, not that of a free one.
    for (auto [status, colour] : {std::pair{"free", "#2E7D32"}, {"full", "#C62828"}, {"what", "#C62828"}})
        EXPECT_EQ(occupancyColor(status), QColor(colour)) << status;
}

TEST(WhereChoices, ReportsTheChoicesLeadTo)
{
    test::Sandbox sandbox;
    const LongStop stop{42.5, 23.25, {}, {}, true};
    // A known parking needs no question about its kind. Its id and facts go into the report, the
    // position comes from the stop, and the nested price is flattened into price, currency and
    // price_per.
    WhereChoice parkingChoice;
    parkingChoice.kind = WhereChoice::Kind::parking;
    parkingChoice.parking = ParkingInfo::fromJson(Json::parse(
        R"({"id": 1, "parking_id": 77, "kind": "truck_stop", "fee": true, "price": {"amount": 20, "currency": "HUF", "per": "hour"},
            "amenities": ["shower"]})"));
    ReportRequest r = reportFor(parkingChoice, stop);
    EXPECT_FALSE(r.askKind);
    EXPECT_EQ(r.title, "Аутохоф");
    EXPECT_EQ(json::dump(r.report.toJson()),
              R"({"parking_id":77,"lat":42.5,"lng":23.25,"fee":true,"price":20,"currency":"HUF","price_per":"hour","amenities":["shower"]})");

    // A nearby place only suggests a kind, so the driver is still asked; kinds without a
    // counterpart, such as fuel, start as truck parking.
    struct Case {
        const char *kind;
        PlaceKind expected;
    } cases[] = {{"rest_area", PlaceKind::restParking}, {"company", PlaceKind::companyYard},
                 {"fuel", PlaceKind::truckParking}, {"other", PlaceKind::truckParking}};
    for (const Case &c : cases) {
        WhereChoice place;
        place.kind = WhereChoice::Kind::place;
        place.place = NearPlace{"Място X", c.kind, 100};
        r = reportFor(place, stop);
        EXPECT_TRUE(r.askKind);
        EXPECT_EQ(r.report.kind, c.expected) << c.kind;
        EXPECT_EQ(r.report.name, QString("Място X"));
        EXPECT_EQ(r.title, "Място X");
    }
    WhereChoice fresh;
    fresh.kind = WhereChoice::Kind::fresh;
    r = reportFor(fresh, stop);
    EXPECT_EQ(r.title, "Ново място");
    // With nothing known, the report still writes the fee as null and the amenities as an empty
    // list.
    EXPECT_EQ(json::dump(r.report.toJson()), R"({"lat":42.5,"lng":23.25,"kind":"truck_parking","fee":null,"amenities":[]})");
}

TEST(WhereChoices, SheetRowsOfParkingsAndPlaces)
{
    test::Sandbox sandbox;
    WhereWereYouModel model(LongStop{42.5, 23.25, {}, {}, false});
    EXPECT_EQ(model.title(), "Къде беше паркиран?");
    model.load(
        []() -> QCoro::Task<std::vector<ParkingInfo>> {
            co_return std::vector<ParkingInfo>{
                ParkingInfo::fromJson(Json::parse(R"({"name": "", "kind": "rest_parking", "distance_m": 994})")),
                ParkingInfo::fromJson(Json::parse(
                    R"({"name": "Паркинг X", "distance_m": 1260, "unconfirmed": true, "reported": true, "amenities": ["wifi"]})"))};
        },
        []() -> QCoro::Task<std::vector<NearPlace>> { throw std::runtime_error("refused"); });
    // No event loop is needed before this check: the first source finishes without suspending, and
    // the second is a plain function that throws while being called.
    EXPECT_FALSE(model.parkingsLoading());
    EXPECT_FALSE(model.placesLoading());
    const QVariantList rows = model.parkings();
    ASSERT_EQ(rows.size(), 2);
    // A parking without a name takes its kind as title, and the line then does not repeat it. A
    // named one has the kind in its line, after the distance.
    EXPECT_EQ(rows[0].toMap()["title"], "Място за почивка");
    EXPECT_EQ(rows[0].toMap()["line"], "990 м");
    EXPECT_EQ(rows[1].toMap()["title"], "Паркинг X");
    EXPECT_EQ(rows[1].toMap()["line"], "1.3 км · Паркинг за камиони · добавен от шофьор – потвърди го");
    EXPECT_EQ(rows[1].toMap()["amenities"], QStringList{"wifi"});
    EXPECT_EQ(rows[1].toMap()["reported"], true);
    EXPECT_TRUE(model.places().isEmpty()); // a failed request shows nothing
}

} // namespace
