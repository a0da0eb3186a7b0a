/*
 * Runs the position service on a clock moved by hand, with fake phone and tachograph sources, and
 * checks which positions become the current fix, what enters the upload buffer and when the phone
 * stream is open. A position comes in through geo.send(), tachoFix() or tacho.poll() at the time
 * set by advance(), and the outcome is read back from fix(), buffer(), mode() and problem(). A
 * mode change shows at once but the stream opens or closes a little later, so tests call settle()
 * before counting streams. The service looks again every 15 s from its start, and some tests stop
 * 1 ms before such a tick and then step onto it.
 */
#include "fake_server.h"
#include "i18n/tr.h"
#include "platform/qt_geo_source.h"
#include "position_kit.h"

#include <QGeoPositionInfoSource>
#include <QTimeZone>
#include <QTimer>

#include <functional>
#include <set>
#include <stdexcept>

using namespace corvane;
using namespace corvane::test;

namespace {

// Compares accuracy and time as well as the source, because after a refusal the older phone fix is
// still in place and would otherwise pass for the new one. With a 10 m fix followed by a refused
// 120 m position, the source is Phone either way; the accuracy and the 30 s between them tell the
// two apart.
bool isPhoneFix(const PositionService &s, std::optional<double> accuracyM, TimePoint at)
{
    return s.fix() && s.fix()->source == FixSource::Phone && s.fix()->accuracyM == accuracyM
        && s.fix()->recordedAt == at;
}

// --- Which phone positions are taken -----------------------------------------------------------

struct PhoneCase {
    const char *name;
    // Runs after start() and setNavigating(), so it may send positions and move the clock.
    std::function<void(PositionFixture &)> before;
    bool navigating;
    double accuracyM;
    // Whether the position becomes the current fix; lastPhone() must take it in both cases.
    bool accepted;
};

class PhoneChoice : public PositionFixture, public ::testing::WithParamInterface<PhoneCase> {};

TEST_P(PhoneChoice, TakesAPositionOnlyWhenItIsFineEnoughOrBetter)
{
    const auto &c = GetParam();
    start();
    service->setNavigating(c.navigating);
    settle();
    c.before(*this);
    // Sent 500 m from where the hooks put theirs and without moving the clock again, so an
    // accepted fix bears exactly now().
    geo.send(phone(500, c.accuracyM));
    EXPECT_EQ(isPhoneFix(*service, c.accuracyM, now()), c.accepted);
    ASSERT_TRUE(service->lastPhone());
    EXPECT_EQ(service->lastPhone()->accuracyM, c.accuracyM) << "every phone position is kept as the last one";
}

void nothing(PositionFixture &) {}
void finePhoneFix(PositionFixture &f)
{
    f.geo.send(PositionFixture::phone(0, 10));
    f.advance(30s);
}
void coarsePhoneFix(PositionFixture &f)
{
    f.geo.send(PositionFixture::phone(0, 150));
    f.advance(30s);
}
// One second past the 120 s after which a coarse position may replace a finer one.
void oldFineFix(PositionFixture &f)
{
    f.geo.send(PositionFixture::phone(0, 10));
    f.advance(121s);
}
// The stream closes while the tachograph is fresh; a slow platform still sends meanwhile.
void freshTacho(PositionFixture &f)
{
    f.geo.cancelLatency = 1min;
    f.tachoFix(0);
    f.advance(10s);
}
// 30 s is past the 25 s for which a tachograph fix counts as fresh.
void staleTacho(PositionFixture &f)
{
    f.tachoFix(0);
    f.advance(30s);
}

// Fine depends on navigation: 80 m will do without it, while with it 40 m is fine and 60 m already
// coarse. In these cases a coarse position is taken when there is no fix, when the fix is older
// than 120 s or when the phone fix before it was at least as coarse. A stale tachograph fix gives
// way to 80 m but not to 120 m, and navigating lets a fine phone position win even over a fresh
// tachograph.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhoneChoice,
    ::testing::Values(
        PhoneCase{"Fine80mWhileTheTachographIsStale", staleTacho, false, 80, true},
        PhoneCase{"Fine80mRefusedWhileTheTachographIsFresh", freshTacho, false, 80, false},
        PhoneCase{"Coarse120mWithNoFix", nothing, false, 120, true},
        PhoneCase{"Coarse120mAfterAFinerPhoneFix", finePhoneFix, false, 120, false},
        PhoneCase{"Coarse120mWhenTheFixIsOlderThan120s", oldFineFix, false, 120, true},
        PhoneCase{"Coarse120mAfterAPhoneFixAtLeastAsCoarse", coarsePhoneFix, false, 120, true},
        PhoneCase{"Coarse120mAfterAStaleTachographFix", staleTacho, false, 120, false},
        PhoneCase{"NavigatingFine40mWhileTheTachographIsFresh", freshTacho, true, 40, true},
        PhoneCase{"NavigatingCoarse60mAfterAFinerPhoneFix", finePhoneFix, true, 60, false},
        PhoneCase{"NavigatingCoarse60mWithNoFix", nothing, true, 60, true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PositionFixture, WhileNavigatingAFreshPhoneHoldsOffTheTachographForThreeSeconds)
{
    start();
    geo.cancelLatency = 1min; // the stream still sends after the tachograph closed it
    service->setNavigating(true);
    tachoFix(0);
    ASSERT_EQ(service->fix()->source, FixSource::Tacho);
    // Counted from the first tachograph fix, the phone comes at 1 s. The tachograph is refused at
    // 3 s, when the phone fix is 2 s old, and taken at 4 s, when it is exactly 3 s old, so the
    // hold-off ends at three seconds sharp.
    advance(1s);
    geo.send(phone(5, 40));
    ASSERT_TRUE(isPhoneFix(*service, 40, now()));

    advance(2s);
    tachoFix(10);
    EXPECT_EQ(service->fix()->source, FixSource::Phone) << "within 3 s of a fine phone fix";
    advance(1s);
    tachoFix(20);
    EXPECT_EQ(service->fix()->source, FixSource::Tacho);

    // Not navigating, the tachograph is taken whatever the phone says.
    service->setNavigating(false);
    // Fine and one second old when the next tachograph fix arrives, which while navigating would
    // be enough to hold that fix off.
    geo.send(phone(25, 40));
    advance(1s);
    tachoFix(30);
    EXPECT_EQ(service->fix()->source, FixSource::Tacho);
}

// --- Building fixes ----------------------------------------------------------------------------

TEST_F(PositionFixture, TachographFixesAreTakenOncePerGnssTimeWithAccuracyFromHdop)
{
    start();
    const QDateTime gnss = toDateTime(now());
    // HDOP 1.2 times 5 m gives the 6.0 m expected below, and 50 km/h counts as movement, which
    // sets lastMovedAt().
    tacho.poll(fakes::FakeTachoGps::fix(northM(0), kLng, gnss, 50.0, 1.2, 180));
    ASSERT_TRUE(service->fix());
    EXPECT_EQ(service->fix()->source, FixSource::Tacho);
    EXPECT_DOUBLE_EQ(*service->fix()->accuracyM, 6.0);
    EXPECT_EQ(service->fix()->speedKmh, 50.0);
    EXPECT_EQ(service->fix()->heading, 180.0);
    EXPECT_EQ(service->lastMovedAt(), now());

    // The same GNSS time again (a poll that found the same record) gives nothing.
    advance(10s);
    // Moved 100 m, far enough to be buffered, so the repeated GNSS time is what keeps this record
    // out.
    tacho.poll(fakes::FakeTachoGps::fix(northM(100), kLng, gnss, 50.0, 1.2));
    EXPECT_EQ(service->buffer().size(), 1u);
    EXPECT_EQ(service->fix()->recordedAt, now() - 10s);

    // Without HDOP there is no accuracy; without a time the fix counts as read now.
    tacho.poll(fakes::FakeTachoGps::fix(northM(100), kLng, std::nullopt, 50.0, std::nullopt));
    ASSERT_EQ(service->buffer().size(), 2u);
    EXPECT_FALSE(service->fix()->accuracyM);
    EXPECT_EQ(service->lastTachoTime(), now());
    EXPECT_EQ(json::dump(service->buffer().back().row["accuracy_m"]), "null");

    // Records that are not valid or carry no position are passed over.
    auto invalid = fakes::FakeTachoGps::fix(northM(300), kLng, toDateTime(now() + 5s));
    invalid.valid = false;
    auto noPosition = fakes::FakeTachoGps::fix(northM(300), kLng, toDateTime(now() + 6s));
    noPosition.lat.reset();
    tacho.poll(invalid);
    tacho.poll(noPosition);
    tacho.poll(std::nullopt);
    EXPECT_EQ(service->buffer().size(), 2u);
}

TEST_F(PositionFixture, AFixFarFromTheLastOrFromTheClockStartsAfreshInsteadOfStoppingTheTachograph)
{
    const auto far = QDateTime(QDate(2099, 6, 1), QTime(12, 0), QTimeZone::utc());
    const struct {
        const char *name;
        QDateTime first;       // the GNSS time of the fix before the current ones
        std::chrono::seconds step; // between the GNSS times of the current fixes
    } cases[] = {
        {"a fix dated 2099", far, 10s},
        {"a clock stepped back an hour", toDateTime(morning() + 1h), 10s},
        {"an earlier record", toDateTime(morning() + 15s), 10s},
    };
    // In the third case the first fix is dated 15 s after morning() and the next one about 10 s
    // after it, so a record some 5 s older than the last must still be taken.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sandbox.clock.setNow(morning());
        // A new service for each case, since the last GNSS time and the buffer would carry over
        // from the one before.
        service = std::make_unique<PositionService>(&geo, &tacho, &lifecycle, &sandbox.clock);
        LogCapture log;
        start();
        tacho.poll(fakes::FakeTachoGps::fix(northM(0), kLng, c.first, 0.0));
        ASSERT_TRUE(service->fix());
        for (int i = 0; i < 6; ++i) {
            advance(c.step);
            const QDateTime gnss = toDateTime(now());
            tacho.poll(fakes::FakeTachoGps::fix(northM(100.0 * (i + 1)), kLng, gnss, 0.0));
            // Checked for all six fixes, as taking just the first one after the jump would still
            // leave the tachograph stuck.
            EXPECT_EQ(service->lastTachoTime(), fromDateTime(gnss)) << i;
            EXPECT_EQ(service->fix()->recordedAt, now()) << i;
            EXPECT_EQ(service->fix()->lat, northM(100.0 * (i + 1))) << i;
        }
        const bool jumped = QString::fromLatin1(c.name) != QLatin1String("an earlier record");
        // A jump is logged once and not again for the fixes that follow it; a record a few seconds
        // older than the last is ordinary and leaves no line.
        EXPECT_EQ(log.starting(QStringLiteral("tacho gps: ")), jumped ? 1 : 0) << log.text();
    }

    // Fixes without a GNSS time count as read now: the device clock stepped back an hour does
    // not hold them off for that hour.
    tacho.poll(fakes::FakeTachoGps::fix(northM(0), kLng, std::nullopt, 0.0));
    sandbox.clock.setNow(now() - 1h);
    tacho.poll(fakes::FakeTachoGps::fix(northM(500), kLng, std::nullopt, 0.0));
    EXPECT_EQ(service->lastTachoTime(), now());
    EXPECT_EQ(service->fix()->lat, northM(500));
}

TEST_F(PositionFixture, PhoneSpeedAndHeadingBelowZeroAreAbsent)
{
    start();
    auto p = phone(0, 12, -1);
    p.headingDeg = -1;
    geo.send(p);
    ASSERT_TRUE(service->fix());
    EXPECT_FALSE(service->fix()->speedKmh);
    EXPECT_FALSE(service->fix()->heading);
    EXPECT_EQ(service->lastMovedAt(), TimePoint{}) << "no speed counts as standing";

    advance(5s);
    geo.send(phone(50, 12, 2.0));
    // 2.0 m/s times 3.6 is 7.2 km/h, above the 5 km/h that counts as movement, so lastMovedAt()
    // leaves its initial value.
    EXPECT_DOUBLE_EQ(*service->fix()->speedKmh, 7.2);
    EXPECT_EQ(service->fix()->heading, 45.0);
    EXPECT_EQ(service->lastMovedAt(), now());
}

// --- Thinning and the buffer -------------------------------------------------------------------

TEST_F(PositionFixture, AStandingTruckBuffersOnePositionAMinuteAndEveryFourSecondsWhileLive)
{
    start();
    const TimePoint t0 = now();
    std::vector<TimePoint> buffered;
    // Sends a position at once and then at each interval up to and including the end of the span,
    // noting when the buffer grew. Comparing sizes works only below the limit of 500 rows, because
    // a full buffer drops one row for each new one and keeps its size.
    auto feed = [&](std::chrono::seconds every, std::chrono::seconds span) {
        const TimePoint from = now();
        for (int i = 0; now() - from <= span; ++i) {
            const std::size_t before = service->buffer().size();
            geo.send(phone((i % 5) * 4.0)); // wanders within 20 m
            if (service->buffer().size() > before)
                buffered.push_back(now());
            advance(every);
        }
    };
    // 27 positions, at 0, 5 and so on to 130 s, leave three rows. The wander of at most 16 m is
    // too short to count as moving, so the time since the last buffered row decides.
    feed(5s, 130s);
    EXPECT_EQ(buffered, (std::vector<TimePoint>{t0, t0 + 60s, t0 + 120s}));

    buffered.clear();
    service->setLiveUntil(now() + 10min);
    settle();
    const TimePoint t1 = now();
    // The first one goes in at once because the last buffered row, from t0 + 120 s, is already
    // more than 4 s old.
    feed(1s, 10s);
    EXPECT_EQ(buffered, (std::vector<TimePoint>{t1, t1 + 4s, t1 + 8s}));

    // Moving 40 m at a time, every position goes in.
    buffered.clear();
    // Ending live tracking brings back the one-minute rule, so three rows within three seconds can
    // be due to the distance alone.
    service->setLiveUntil(now());
    const std::size_t before = service->buffer().size();
    for (int i = 1; i <= 3; ++i) {
        geo.send(phone(1000 + 40.0 * i));
        advance(1s);
    }
    EXPECT_EQ(service->buffer().size(), before + 3);
}

TEST_F(PositionFixture, TheBufferKeepsTheNewest500)
{
    start();
    // One position more than the buffer holds: number 0 at 0 m drops out and number 1 at 40 m
    // becomes the front. The 40 m steps keep the thinning from leaving any out.
    for (int i = 0; i < 501; ++i) {
        geo.send(phone(40.0 * i));
        advance(1s);
    }
    ASSERT_EQ(service->buffer().size(), PositionService::bufferLimit);
    EXPECT_DOUBLE_EQ(service->buffer().front().row["lat"].get<double>(), northM(40.0));
    EXPECT_DOUBLE_EQ(service->buffer().back().row["lat"].get<double>(), northM(40.0 * 500));
}

// An uploader whose calls the test ends by hand.
struct ManualUploader {
    // Takes the gate by value, so the coroutine keeps its own copy when `gates` grows and moves
    // its elements. The copies share one state: completing gates[0] resumes the upload that waits
    // on it.
    static QCoro::Task<void> wait(Completer<void> gate) { co_await gate; }

    // The returned function stores the rows during the call and suspends only in wait(), so
    // sent.size() counts an upload as soon as it begins. It captures `this`, so the ManualUploader
    // has to outlive its use by the service.
    PositionService::Uploader function()
    {
        return [this](Json rows) {
            sent.push_back(std::move(rows));
            gates.emplace_back();
            return wait(gates.back());
        };
    }
    // sent[i] and gates[i] belong to the same upload, as each call adds one to both.
    std::vector<Json> sent;
    std::vector<Completer<void>> gates;
};

TEST_F(PositionFixture, AnUploadInFlightLosesNothingAndSendsNothingTwice)
{
    start();
    ManualUploader uploader;
    // Runs on from one add() to the next, so each position has a latitude of its own by which it
    // can be recognised in the uploads.
    int n = 0;
    auto add = [&](int count) {
        for (int i = 0; i < count; ++i, ++n) {
            geo.send(phone(40.0 * n));
            advance(1s);
        }
    };
    // Done before the uploader is set: this takes 500 s of clock time, and the uploads of each
    // minute would have emptied the buffer on the way.
    add(500);
    service->setUploader(uploader.function());

    // A QCoro task runs at once up to its first suspension, so the rows are with the uploader by
    // the time flush() returns.
    auto first = service->flush();
    ASSERT_EQ(uploader.sent.size(), 1u);
    EXPECT_EQ(uploader.sent[0].size(), 500u);

    // The buffer is full: ten more push out ten that are on their way already.
    add(10);
    ASSERT_EQ(service->buffer().size(), 500u);
    auto second = service->flush();
    EXPECT_EQ(uploader.sent.size(), 1u) << "one upload at a time";

    // Confirms numbers 0 to 499, while the buffer holds 10 to 509. Removing 500 rows from the
    // front by count would take the ten new ones too; just 10 to 499 may go.
    uploader.gates[0].complete();
    ASSERT_EQ(uploader.sent.size(), 2u) << "what came in meanwhile follows at once";
    ASSERT_EQ(uploader.sent[1].size(), 10u);
    EXPECT_DOUBLE_EQ(uploader.sent[1][0]["lat"].get<double>(), northM(40.0 * 500));
    EXPECT_EQ(service->buffer().size(), 10u) << "the ten not yet confirmed stay";

    uploader.gates[1].complete();
    EXPECT_TRUE(service->buffer().empty());

    // insert() reports false for a latitude seen before, which catches a row sent twice, and 510
    // different values show that none was lost.
    std::set<double> seen;
    for (const auto &rows : uploader.sent) {
        for (const auto &row : rows)
            EXPECT_TRUE(seen.insert(row["lat"].get<double>()).second) << "sent twice: " << json::dump(row).toStdString();
    }
    EXPECT_EQ(seen.size(), 510u);
}

// The co_return is not reached, but it makes this function a coroutine: the exception is kept in
// the task and comes out when that is awaited, not at the call.
QCoro::Task<void> refuse(Json) { throw std::runtime_error("Няма връзка със сървъра"); co_return; }

TEST_F(PositionFixture, AFailedUploadKeepsEveryPosition)
{
    start();
    for (int i = 0; i < 3; ++i) {
        geo.send(phone(40.0 * i));
        advance(1s);
    }
    service->setUploader(refuse);
    LogCapture log;
    // Rows leave the buffer when an upload is confirmed, not when it is sent, so all three are
    // still there after the refusal. The exception's text ends up in the log.
    test::run(service->flush());
    EXPECT_EQ(service->buffer().size(), 3u);
    EXPECT_TRUE(log.lines.contains(QStringLiteral("positions upload: Няма връзка със сървъра"))) << log.text();
}

// --- Modes -------------------------------------------------------------------------------------

TEST_F(PositionFixture, TheStreamFollowsMovementAndTheTachograph)
{
    EXPECT_EQ(PositionService::instance(), service.get());
    EXPECT_EQ(service->mode(), GpsMode::off);
    // Taken before start() because the ticks count from there. Later steps are worked out from t0,
    // so the clock time used by settle() does not shift them.
    const TimePoint t0 = now();
    start();
    EXPECT_EQ(service->mode(), GpsMode::idle) << "no tachograph yet";
    ASSERT_EQ(geo.opens.size(), 1);
    EXPECT_EQ(geo.opens[0].accuracy, GeoAccuracy::high);
    EXPECT_EQ(geo.opens[0].distanceFilterM, 0.0);

    // Faster than 5 km/h: active from the next tick, with a 15 m filter.
    advance(5s);
    geo.send(phone(0, 10, 2.0));
    const TimePoint moved = now();
    advance(t0 + 15s - now() - 1ms);
    EXPECT_EQ(service->mode(), GpsMode::idle);
    advance(1ms);
    EXPECT_EQ(service->mode(), GpsMode::active);
    settle();
    // Two opens in all but one stream open: the idle stream was closed when the active one
    // replaced it.
    ASSERT_EQ(geo.opens.size(), 2);
    EXPECT_EQ(geo.opens[1].distanceFilterM, 15.0);
    EXPECT_EQ(geo.openStreams(), 1);

    // Idle again at the first tick more than 180 s after the last movement.
    advance(t0 + 180s - now());
    EXPECT_EQ(service->mode(), GpsMode::active) << "175 s after moving";
    advance(15s);
    EXPECT_GT(now() - moved, 180s);
    EXPECT_EQ(service->mode(), GpsMode::idle);

    // A fresh tachograph fix closes the stream at once; it opens again at the first tick after
    // that fix is 25 s old.
    advance(5s); // t0 + 200 s
    tachoFix(0);
    EXPECT_EQ(service->mode(), GpsMode::off);
    settle();
    EXPECT_EQ(geo.openStreams(), 0);
    // The tick at t0 + 210 s finds the fix 10 s old and leaves the stream closed. The one at t0 +
    // 225 s finds it exactly 25 s old, which no longer counts as fresh.
    advance(t0 + 225s - now() - 1ms);
    EXPECT_EQ(service->mode(), GpsMode::off) << "24.99 s old";
    advance(1ms);
    EXPECT_EQ(service->mode(), GpsMode::idle);
    settle();
    EXPECT_EQ(geo.openStreams(), 1);
}

TEST_F(PositionFixture, AFailedStreamOpensAgainAtTheNextTickOrOnReturnToTheFront)
{
    start();
    LogCapture log;
    geo.sendError(GeoError(GeoError::Reason::failed, QStringLiteral("lost the receiver")));
    EXPECT_TRUE(service->streamFailed());
    EXPECT_TRUE(log.lines.contains(QStringLiteral("gps: lost the receiver"))) << log.text();
    // start() has already used 10 ms of the first 15 s, so this ends 1 ms before the tick.
    advance(15s - 10ms - 1ms);
    EXPECT_EQ(geo.opens.size(), 1);
    advance(1ms);
    settle();
    EXPECT_EQ(geo.opens.size(), 2);
    // The failed stream is cancelled too, so it does not stay beside the new one.
    EXPECT_EQ(geo.cancels, 1);
    EXPECT_EQ(geo.openStreams(), 1);
    EXPECT_FALSE(service->streamFailed());

    // Back to the front: no need to wait for the tick.
    geo.sendError(GeoError(GeoError::Reason::failed, QStringLiteral("lost the receiver")));
    // The clock is not taken on to the next tick from here, so the third open can come only from
    // the change to resumed.
    lifecycle.setState(AppState::paused);
    settle();
    EXPECT_EQ(geo.opens.size(), 2) << "going away opens nothing";
    lifecycle.setState(AppState::resumed);
    settle();
    EXPECT_EQ(geo.opens.size(), 3);
    EXPECT_EQ(geo.openStreams(), 1);
}

TEST_F(PositionFixture, TwoQuickChangesOpenOneStream)
{
    test::run(service->start()); // idle chosen, its stream not yet opened
    service->setLiveUntil(now() + 1min);
    EXPECT_EQ(service->mode(), GpsMode::active);
    settle();
    // The idle stream with its 0 m filter is skipped: by the time the opening runs, the mode is
    // active.
    ASSERT_EQ(geo.opens.size(), 1);
    EXPECT_EQ(geo.opens[0].distanceFilterM, 15.0);

    // The same while the old stream is still being closed.
    service->setLiveUntil(now());          // live ends: idle is due...
    // The active stream is closed for this change, so one reopening is needed although the mode
    // ends where it began. That makes two opens in all, not three.
    service->setLiveUntil(now() + 1min);   // ...and live again
    settle();
    EXPECT_EQ(service->mode(), GpsMode::active);
    ASSERT_EQ(geo.opens.size(), 2);
    EXPECT_EQ(geo.opens[1].distanceFilterM, 15.0);
    EXPECT_EQ(geo.openStreams(), 1);
}

TEST_F(PositionFixture, TheLastKnownPositionGivesAHeadStartWhenRecent)
{
    auto last = phone(0, 30);
    // 29 and 31 minutes lie on either side of the age up to which a last known position is used.
    last.timestamp = now() - 29min;
    geo.lastKnownPosition = last;
    start();
    ASSERT_TRUE(service->fix());
    EXPECT_EQ(service->fix()->accuracyM, 30.0);

    // A second service, since the first already has a fix. Nothing is sent to this one, so a fix
    // could come only from the last known position.
    PositionService other(&geo, nullptr, nullptr, &sandbox.clock);
    geo.lastKnownPosition->timestamp = now() - 31min;
    test::run(other.start());
    settle();
    EXPECT_FALSE(other.fix());
}

// --- Without geolocation -----------------------------------------------------------------------

const QString kOffText = QStringLiteral("Включи местоположението (GPS) на устройството.");
// Like the text above, this is also the key that translate() looks up, so the wording here and in
// the translations has to change together.
const QString kDeniedText =
    QStringLiteral("Няма разрешение за местоположение – позицията ще идва само от тахографа.");

TEST_F(PositionFixture, WithoutAPositionSourceTheTachographStillDelivers)
{
    struct Case {
        const char *name;
        std::function<void(fakes::FakeGeoSource &)> setup;
        // The fake source is made all the same, but the service gets a null pointer in its place.
        bool noSourceAtAll;
    };
    const Case cases[] = {
        {"no source", [](fakes::FakeGeoSource &) {}, true},
        {"location off", [](fakes::FakeGeoSource &g) { g.enabled = false; }, false},
        {"source fails on opening",
         [](fakes::FakeGeoSource &g) {
             g.openFails = GeoError(GeoError::Reason::unavailable, QStringLiteral("no position source"));
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The source and the tachograph are declared before the service that points to them, so
        // they are destroyed after it.
        fakes::FakeGeoSource source(sandbox.clock);
        c.setup(source);
        fakes::FakeTachoGps gps;
        LogCapture log;
        PositionService s(c.noSourceAtAll ? nullptr : &source, &gps, nullptr, &sandbox.clock);
        test::run(s.start());
        settle();
        EXPECT_EQ(s.problem(), GpsProblem::off);
        EXPECT_EQ(s.permissionProblem(), kOffText);
        EXPECT_EQ(i18n::translate(QStringLiteral("en"), *s.permissionProblem()),
                  QStringLiteral("Turn on the device's location (GPS)."));
        advance(1min);
        EXPECT_EQ(s.problem(), GpsProblem::off);
        EXPECT_EQ(source.openStreams(), 0);
        // Copied after a minute of ticks without a stream. The loop below adds another 90 s,
        // during which the same trouble must not be logged again.
        const auto logged = log.lines;

        for (int i = 0; i < 6; ++i) {
            // A fix every 15 s keeps the tachograph fresh, so no phone stream is wanted, yet
            // problem() must go on reporting the missing location. At 100 m apart, each fix is
            // buffered.
            gps.poll(fakes::FakeTachoGps::fix(northM(100.0 * i), kLng, toDateTime(now())));
            EXPECT_EQ(s.fix()->source, FixSource::Tacho);
            advance(15s);
        }
        EXPECT_EQ(s.buffer().size(), 6u);
        EXPECT_EQ(s.problem(), GpsProblem::off);
        EXPECT_EQ(log.lines, logged) << "logged once, not every 15 s";
        EXPECT_GE(log.starting(QStringLiteral("gps")), 1);
    }
}

TEST_F(PositionFixture, NoPermissionLeavesTheTachographOnly)
{
    // The first value is what a check finds, the second what asking the user brings.
    geo.permission = GeoPermission::denied;
    geo.permissionOnRequest = GeoPermission::deniedForever;
    start();
    EXPECT_EQ(geo.calls.count(QStringLiteral("requestPermission")), 1) << "asked once, at the start";
    EXPECT_EQ(service->problem(), GpsProblem::denied);
    EXPECT_EQ(service->permissionProblem(), kDeniedText);
    EXPECT_EQ(i18n::translate(QStringLiteral("en"), kDeniedText),
              QStringLiteral("No location permission – the position will come from the tachograph only."));
    EXPECT_EQ(service->mode(), GpsMode::off);
    advance(60s);
    EXPECT_TRUE(geo.opens.isEmpty());
    EXPECT_EQ(geo.calls.count(QStringLiteral("requestPermission")), 1) << "the ticks only look";

    // Allowed later: the next tick opens the stream.
    geo.permission = GeoPermission::granted;
    advance(15s);
    settle();
    EXPECT_FALSE(service->problem());
    EXPECT_FALSE(service->permissionProblem());
    EXPECT_EQ(geo.openStreams(), 1);

    // A stream the platform shuts for want of access says so at once.
    geo.sendError(GeoError(GeoError::Reason::accessDenied, QStringLiteral("position access denied")));
    EXPECT_EQ(service->problem(), GpsProblem::denied);
    EXPECT_FALSE(service->accuracyNote());
}

// A Qt position source that the platform refuses to this app, as a location service does
// when the user has not allowed it: the refusal comes a moment after the start.
class RefusedQtSource final : public QGeoPositionInfoSource {
public:
    using QGeoPositionInfoSource::QGeoPositionInfoSource;
    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override { return SatellitePositioningMethods; }
    int minimumUpdateInterval() const override { return 1000; }
    Error error() const override { return m_error; }
    void startUpdates() override
    {
        // Fires from the Qt event loop, not from the test clock, and is dropped if the source is
        // deleted first, since `this` is the context object. The error is stored before the signal
        // goes out, so a handler that reads error() finds AccessError.
        QTimer::singleShot(0, this, [this] {
            m_error = AccessError;
            emit errorOccurred(m_error);
        });
    }
    void stopUpdates() override {}
    void requestUpdate(int) override {}

private:
    Error m_error = NoError;
};

TEST_F(PositionFixture, AQtAccessErrorMeansNoPermission)
{
    int made = 0;
    // Each source made is counted and belongs to the parent passed in, which deletes it.
    QtGeoSource qtGeo([&](QObject *parent) {
        ++made;
        return new RefusedQtSource(parent);
    });
    PositionService s(&qtGeo, nullptr, nullptr, &sandbox.clock);
    test::run(s.start());
    settle();
    // This source reports a refusal only after it has been started, so the service first chooses
    // idle and opens it like any other.
    EXPECT_EQ(s.mode(), GpsMode::idle);
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return s.problem().has_value(); }));
    EXPECT_EQ(s.problem(), GpsProblem::denied);
    EXPECT_EQ(s.permissionProblem(), kDeniedText);
    EXPECT_EQ(test::run(qtGeo.checkPermission()), GeoPermission::denied);

    // The Qt source remembers the refusal and answers denied to checkPermission(), so the ticks of
    // this minute must not make another one.
    const int before = made;
    advance(1min);
    EXPECT_EQ(made, before) << "no new source while it is refused";
    EXPECT_EQ(s.problem(), GpsProblem::denied);
}

} // namespace
