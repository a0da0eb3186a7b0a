/*
 * Tests how requests for parking occupancy are collected, sent in batches and held back.
 * wantOccupancy() only notes a parking and starts a short delay; when the fake clock has passed
 * it, the fetcher gets the ids and its answer appears in forStop(). The cache is one object for
 * the whole process, so the fixture resets it before and after each test, and the fetcher must be
 * installed before the first want that should count.
 */
#include "parking/parking_cache.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::parking;
using namespace std::chrono_literals;

namespace {

// Official parkings 1..n at stops "s1".."sn", and a fetcher that records its batches.
class OccupancyRequests : public ::testing::Test {
protected:
    OccupancyRequests()
    {
        cache().reset();
        Json stops = Json::array();
        for (int i = 1; i <= 80; ++i)
            stops.push_back(Json{{"id", "s" + std::to_string(i)}, {"parking_id", i}, {"data_by", {"operator"}}});
        // These two stops each lack one half of what makes a parking official: the first has no
        // "data_by", the second no "parking_id".
        stops.push_back(Json{{"id", "private"}, {"parking_id", 500}});
        stops.push_back(Json{{"id", "no-parking"}, {"data_by", {"operator"}}});
        ParkingInfo::remember(stops);
    }
    // Runs before the members go, so the sandbox and its clock still exist while the cache is
    // reset.
    ~OccupancyRequests() override { cache().reset(); }

    static ParkingCache &cache() { return ParkingCache::instance(); }

    void install()
    {
        ParkingInfo::setOccupancyFetcher([this](std::vector<std::int64_t> ids) -> QCoro::Task<OccupancyMap> {
            // Recorded before the possible failure, so failed requests show up in `batches` too.
            // `failNext` spoils one request only.
            batches.push_back(ids);
            if (failNext) {
                failNext = false;
                throw std::runtime_error("no connection");
            }
            OccupancyMap answer;
            // Parking 2 is answered without a value, the case of a parking whose occupancy is not
            // known.
            for (auto id : ids)
                answer[id] = id == 2 ? std::nullopt : std::optional(free);
            co_return answer;
        });
    }

    test::Sandbox sandbox;
    std::vector<std::vector<std::int64_t>> batches;
    bool failNext = false;
    ParkingOccupancy free{"free", 12, QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc())};
};

} // namespace

TEST_F(OccupancyRequests, NothingIsAskedWithoutAFetcherOrAnOfficialParking)
{
    ParkingInfo::wantOccupancy("s1"); // no fetcher yet
    install();
    for (const char *stop : {"unknown", "private", "no-parking"})
        ParkingInfo::wantOccupancy(stop);
    EXPECT_EQ(sandbox.clock.pendingTimers(), 0);
    // Longer than the 600 ms delay, so a want made before the fetcher was installed is shown to be
    // dropped and not kept for later.
    sandbox.clock.advance(1s);
    EXPECT_TRUE(batches.empty());
}

TEST_F(OccupancyRequests, WantsAreDebouncedAndAskedOncePerMaxAge)
{
    install();
    ParkingInfo::wantOccupancy("s1");
    ParkingInfo::wantOccupancy("s1");
    ParkingInfo::wantOccupancy("s2");
    sandbox.clock.advance(599ms);
    EXPECT_TRUE(batches.empty());
    sandbox.clock.advance(1ms);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0], (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(ParkingInfo::forStop("s1")->occupancy, free);
    EXPECT_EQ(ParkingInfo::forStop("s2")->occupancy, std::nullopt);
    // One change is reported for the whole batch, not one for each parking.
    EXPECT_EQ(ParkingInfo::changes().count(), 1);

    // Within 300 s nothing is asked again; a want of 60 s asks after 60 s.
    sandbox.clock.advance(59s);
    ParkingInfo::wantOccupancy("s1");
    ParkingInfo::wantOccupancy("s1", 60s);
    // At the wants above the answer was 59 s old, too young even for the 60 s limit. This second
    // makes it exactly 60 s, which is old enough for the next want.
    sandbox.clock.advance(1s);
    EXPECT_EQ(batches.size(), 1u);
    ParkingInfo::wantOccupancy("s1", 60s);
    sandbox.clock.advance(600ms);
    EXPECT_EQ(batches.size(), 2u);
}

TEST_F(OccupancyRequests, SeventyParkingsGoInTwoBatches)
{
    install();
    for (int i = 1; i <= 70; ++i)
        ParkingInfo::wantOccupancy(QStringLiteral("s%1").arg(i));
    sandbox.clock.advance(600ms);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].size(), 60u);
    EXPECT_EQ(batches[0].front(), 1);
    // The ten parkings over the limit of 60 wait for a further full delay of 600 ms; nobody has to
    // want them again.
    sandbox.clock.advance(599ms);
    EXPECT_EQ(batches.size(), 1u);
    sandbox.clock.advance(1ms);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[1], (std::vector<std::int64_t>{61, 62, 63, 64, 65, 66, 67, 68, 69, 70}));
}

TEST_F(OccupancyRequests, AFailedRequestIsNotRepeatedBeforeMaxAge)
{
    install();
    failNext = true;
    ParkingInfo::wantOccupancy("s3");
    sandbox.clock.advance(600ms);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(ParkingInfo::forStop("s3")->occupancy, std::nullopt);
    ParkingInfo::wantOccupancy("s3");
    sandbox.clock.advance(1s);
    EXPECT_EQ(batches.size(), 1u);
    // A failure counts as asked, so the wait is the same 300 s as after an answer. By now 301 s
    // have passed since the failed request.
    sandbox.clock.advance(300s);
    ParkingInfo::wantOccupancy("s3");
    sandbox.clock.advance(600ms);
    EXPECT_EQ(batches.size(), 2u);
    EXPECT_EQ(ParkingInfo::forStop("s3")->occupancy, free);
}
