/*
 * Sends tachograph fixes through the position service and a real session to a fake server, and
 * checks when uploads happen and what they hold. The test clock decides when an upload is due, but
 * the request and its answer travel in real time, so awaitUploads() waits for them before the
 * clock moves on. The session has to be ready, through startReady(), before the first upload falls
 * due.
 */
#include "api/session_test_kit.h"
#include "position_kit.h"

using namespace corvane;
using namespace corvane::test;
using fakes::Reply;

namespace {

// The position service uploading through a ready session to the fake company server.
class PositionUpload : public SessionFixture {
protected:
    PositionUpload()
    {
        sandbox.clock.setNow(morning());
        service = std::make_unique<PositionService>(&geo, &tacho, nullptr, &sandbox.clock);
        // Counts the call before the request leaves, so `uploads` is right as soon as the clock
        // has moved. The session is looked up at each call, which lets the service be built before
        // startReady().
        service->setUploader([this](Json rows) {
            ++uploads;
            return session->uploadPositions(std::move(rows));
        });
    }

    TimePoint now() const { return sandbox.clock.now(); }
    void advance(Micros d) { sandbox.clock.advance(d); }
    // The GNSS time is the clock's, so two polls without an advance() between them give one fix.
    void poll(double metresNorth)
    {
        tacho.poll(fakes::FakeTachoGps::fix(northM(metresNorth), kLng, toDateTime(now())));
    }
    // Waits until the server has had `n` uploads and the last one has come back.
    void awaitUploads(int n)
    {
        // The call must already have been made; the request and its answer may take a while. Rows
        // leave the buffer once confirmed, so an empty buffer means the answer is in.
        ASSERT_EQ(uploads, n);
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return server.count("POST", "/v1/positions") == n; }));
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return service->buffer().empty(); }));
    }
    std::vector<double> latsOfUpload(int i)
    {
        std::vector<double> lats;
        const auto body = server.requestsTo("POST", "/v1/positions").at(i).json().value_or(Json());
        for (const auto &row : body["positions"])
            lats.push_back(row["lat"].get<double>());
        return lats;
    }

    // The service points to both sources, so it is declared after them and destroyed first.
    fakes::FakeGeoSource geo{sandbox.clock};
    fakes::FakeTachoGps tacho;
    std::unique_ptr<PositionService> service;
    int uploads = 0;
};

TEST_F(PositionUpload, SendsEveryMinuteAndEveryTenSecondsWhileLive)
{
    startReady();
    server.on("POST", "/v1/positions", Reply::empty());
    const TimePoint t0 = now();
    test::run(service->start());
    poll(0);

    advance(60s - 1ms);
    EXPECT_EQ(uploads, 0);
    advance(1ms);
    awaitUploads(1);
    EXPECT_EQ(json::dump(server.requestsTo("POST", "/v1/positions")[0].json().value()),
              R"({"positions":[{"lat":42.6977,"lng":23.3219,"speed_kmh":0.0,"heading":90.0,"accuracy_m":5.0,)"
              R"("source":"tacho","recorded_at":"2026-03-01T08:15:30.250Z"}]})");

    // Live for 25 s: one upload at once, then every 10 s while it lasts.
    advance(1s);
    poll(100);
    service->setLiveUntil(now() + 25s); // until t0 + 86 s
    EXPECT_TRUE(service->live());
    awaitUploads(2);
    // Fixes at t0 + 70 s and t0 + 80 s go out at t0 + 71 s and t0 + 81 s, ten seconds apart from
    // the start of live tracking.
    for (int i = 0; i < 2; ++i) {
        advance(9s);
        poll(200 + 100 * i);
        advance(1s);
        awaitUploads(3 + i);
    }
    EXPECT_EQ(latsOfUpload(3), std::vector<double>{northM(300)});

    // Live tracking is over: the next fix waits for the minute.
    advance(9s); // t0 + 90 s
    EXPECT_FALSE(service->live());
    poll(400);
    // The minutes still count from the start, not from the last live upload at t0 + 81 s, so the
    // next one is due at t0 + 120 s.
    advance(t0 + 120s - now() - 1ms);
    EXPECT_EQ(uploads, 4);
    advance(1ms);
    awaitUploads(5);
    EXPECT_EQ(latsOfUpload(4), std::vector<double>{northM(400)});
}

TEST_F(PositionUpload, AFailedUploadKeepsThePositionsForTheNextMinute)
{
    startReady();
    test::run(service->start());
    poll(0);
    poll(0); // the same GNSS time: one fix
    advance(1s);
    poll(100);

    server.once("POST", "/v1/positions", Reply::json(Json{{"message", "Грешка на сървъра"}}, 500));
    server.on("POST", "/v1/positions", Reply::empty());
    LogCapture log;
    advance(59s);
    // The failure has to be back before the next fix and the next minute, or the second upload
    // would meet one still in flight.
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return log.starting(QStringLiteral("positions upload: ")) == 1; }))
        << log.text();
    EXPECT_EQ(service->buffer().size(), 2u);

    poll(200);
    advance(60s);
    // Two uploads in all: the failed one is not repeated before the next minute, which then sends
    // the kept rows first and in order.
    awaitUploads(2);
    EXPECT_EQ(latsOfUpload(1), (std::vector<double>{northM(0), northM(100), northM(200)}));
}

} // namespace
