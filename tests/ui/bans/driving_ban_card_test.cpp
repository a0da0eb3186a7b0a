// The banner and sheet of the bans on a route, over a real session on the fake server.
#include "bans_fixture.h"
#include "nav_test_support.h"

#include "ui/bans/driving_ban_card.h"

using namespace corvane;
using namespace corvane::ui::bans;
using namespace std::chrono_literals;
using fakes::Reply;

namespace {

// 400 km at 25 m/s: the vehicle is at 90 km in one hour.
class RouteBanner : public test::BansFixture {
protected:
    RouteBanner() { startReady(); }

    // Builds one entry of the server's answer, with distances in metres from the start of the
    // route. The sheet test depends on these fixed texts: title and first ref show up together as
    // "Забрана I-1", and the vehicle text in "(ако е над 12 т)".
    Json stretch(const char *code, double fromM, double toM, TimePoint from, TimePoint to)
    {
        return Json{{"code", code},     {"title", "Забрана"}, {"country", "BG"}, {"refs", Json::array({"I-1"})},
                    {"from_m", fromM},  {"to_m", toM},        {"windows", Json::array({window(from, to)})},
                    {"vehicle", "над 12 т"}};
    }
    void answer(Json bans) { server.on("POST", "/v1/maps/bans-along", Reply::json(Json{{"bans", std::move(bans)}})); }
    void waitForAnswer(RouteBansBannerModel &banner)
    {
        // A failed ASSERT here leaves only this helper, and the calling test goes on. The store is
        // tested first because the banner may have none yet.
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return banner.store() && banner.store()->fetchedAt; }));
    }

    // 2001 points 200 m apart make 2000 gaps, 400 km; 16,000 s for them is 25 m/s.
    nav::RoutePtr route = nav::navtest::routeOver(nav::navtest::straightLine(2001, 200.0), 1.0, 16'000);
};

} // namespace

TEST_F(RouteBanner, CompactShowsALineOnlyForABanWithinThreeHours)
{
    // Entered after one hour and left after 4 h 20 min; the window starts in between and the ban
    // applies from its start.
    answer(Json::array({stretch("a", 90'000, 390'000, start + 3h + 30min, start + 8h)}));
    RouteBansBannerModel banner(*session, sandbox.clock);
    banner.setProperty("compact", true);
    banner.setRoute(route);
    waitForAnswer(banner);
    // The hit is there, so the empty mode comes from the time limit alone: the ban begins to apply
    // after 3 h 30 min.
    ASSERT_EQ(banner.store()->hits(start, 0).size(), 1u);
    EXPECT_EQ(banner.mode(), "");

    // The store asks again after half an hour, on the banner's minute timer.
    const TimePoint later = start + 31min;
    // Counted from `later` with the vehicle still at 0 m, all three fall within three hours: "a"
    // applies after 2 h 59 min, "b" is reached after 220,000 / 25 = 8,800 s (about 2 h 27 min) and
    // "c" after 9,600 s (2 h 40 min).
    answer(Json::array({stretch("a", 90'000, 390'000, later + 2h + 59min, later + 8h),
                        stretch("b", 220'000, 230'000, later, later + 20h),
                        stretch("c", 240'000, 250'000, later, later + 20h)}));
    sandbox.clock.advance(31min);
    // Waiting for `fetchedAt` would not do here, as the first answer has already set it; the
    // number of bans tells the second answer apart.
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return banner.store()->bans.size() == 3; }));
    EXPECT_EQ(banner.mode(), "line");
    // The line describes one hit, and both the suffix and `more()` count the rest: 3 - 1 = 2.
    EXPECT_TRUE(banner.detail().endsWith("  (+2)")) << banner.detail().toStdString();
    EXPECT_EQ(banner.more(), 2);
}

TEST_F(RouteBanner, PreviewShowsTheChipWithoutHitsAndNothingBeforeAnAnswer)
{
    server.on("POST", "/v1/maps/bans-along", Reply::json(Json{{"bans", Json::array()}}).after(1s));
    RouteBansBannerModel banner(*session, sandbox.clock);
    banner.setProperty("preview", true);
    banner.setRoute(route);
    // The request has to reach the server before the clock moves, since the reply is held back for
    // one second of the fake clock.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(banner.mode(), "");
    sandbox.clock.advance(1s);
    waitForAnswer(banner);
    EXPECT_EQ(banner.mode(), "chip");
    banner.setProperty("hidden", true);
    EXPECT_EQ(banner.mode(), "");
    banner.setProperty("hidden", false);

    // One hit: the warning with the full detail and no badge.
    answer(Json::array({stretch("a", 90'000, 200'000, start - 1h, start + 8h)}));
    // Same length and driving time as `route`, so only the identity of the object can make the
    // banner start over.
    auto other = nav::navtest::routeOver(nav::navtest::straightLine(2001, 200.0), 1.0, 16'000);
    banner.setRoute(other);
    EXPECT_EQ(banner.mode(), ""); // a new route object clears what is shown
    waitForAnswer(banner);
    EXPECT_EQ(banner.mode(), "warning");
    EXPECT_EQ(banner.more(), 0);
    EXPECT_FALSE(banner.detail().isEmpty());
}

TEST_F(RouteBanner, AnAnswerForAReplacedRouteIsDropped)
{
    server.on("POST", "/v1/maps/bans-along",
              Reply::json(Json{{"bans", Json::array({stretch("a", 90'000, 200'000, start, start + 8h)})}}).after(5s));
    RouteBansBannerModel banner(*session, sandbox.clock);
    banner.setProperty("preview", true);
    banner.setRoute(route);
    // Without a request already under way there would be no late answer to drop.
    ASSERT_TRUE(server.waitForRequests(1));
    // Kept only to compare addresses. It is not read through after the route changes, so the old
    // store need not outlive the change.
    const nav::BansOnRoute *first = banner.store();
    int updates = 0;
    QObject::connect(&banner, &RouteBansBannerModel::updated, [&] { ++updates; });
    banner.setRoute(nullptr);
    // Taking the route away may itself emit `updated`; from here only the late answer could raise
    // the count.
    updates = 0;
    sandbox.clock.advance(5s);
    ASSERT_TRUE(loopbackCaughtUp()); // the late answer has been read
    QCoreApplication::processEvents();
    EXPECT_EQ(updates, 0);
    EXPECT_NE(banner.store(), first);
    EXPECT_EQ(banner.mode(), "");
}

TEST_F(RouteBanner, SheetListsHitsThenOtherBansAheadWithTheLatestCheck)
{
    Json met = stretch("a", 90'000, 200'000, start - 1h, start + 8h);
    met["verified"] = "2025-04-01";
    met["vehicle_fit"] = "maybe";
    Json goods = stretch("g", 100'000, 150'000, start - 1h, start + 8h);
    goods["goods_only"] = true;
    goods["verified"] = "2025-05-30";
    Json behind = stretch("p", 0, 10'000, start - 1h, start + 8h);
    behind["verified"] = "2025-05-30";
    answer(Json::array({met, goods, behind}));
    RouteBansBannerModel banner(*session, sandbox.clock);
    banner.setProperty("preview", true);
    banner.setRoute(route);
    waitForAnswer(banner);
    // At 20 km the stretch from 0 to 10 km is behind the vehicle, while those at 90 and 100 km are
    // still ahead.
    banner.setAlong(20'000);

    const QVariantMap sheet = banner.sheet();
    const QVariantList hits = sheet.value("hits").toList();
    const QVariantList others = sheet.value("others").toList();
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0].toMap().value("tone").toString(), "on");
    EXPECT_EQ(hits[0].toMap().value("flag").toString(), "BG");
    EXPECT_EQ(hits[0].toMap().value("title").toString(), "Забрана I-1");
    // The suffix comes from `vehicle_fit` being "maybe" together with the vehicle text of the
    // stretch.
    EXPECT_TRUE(hits[0].toMap().value("status").toString().endsWith(" (ако е над 12 т)"));
    // The stretch behind the vehicle is neither; goods only is listed with its note.
    ASSERT_EQ(others.size(), 1);
    EXPECT_EQ(others[0].toMap().value("note").toString(), "само за определени стоки");
    EXPECT_EQ(others[0].toMap().value("status").toString(), "");
    // Of the hit's 2025-04-01 and the goods ban's 2025-05-30, the later date is shown.
    EXPECT_TRUE(sheet.value("note").toString().endsWith(" Проверени: 2025-05-30"));
}
