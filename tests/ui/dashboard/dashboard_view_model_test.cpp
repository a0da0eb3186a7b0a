/*
 * Checks how the dashboard page is laid out and what DashboardViewModel shows while the simulated
 * tachograph links, reads, drops out and ages. The fixture holds a view-model and a fake place
 * lookup; a test first sets readings or refusals on the tachograph, then calls link(), which
 * builds the service, hands it to the view-model and starts it. From there time moves by
 * clock.advance or runUntil, and the test reads the body, notices, cards and truck back from the
 * view-model. The place lookup sleeps on the same fake clock, so slow and out-of-order answers can
 * be staged exactly.
 */
#include "tacho_rig.h"
#include "i18n/lang.h"
#include "ui/dashboard/dashboard_view_model.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::ui::dashboard;
using namespace std::chrono_literals;
using corvane::tacho::TachoLink;

namespace {

// Identifiers handed to tacho.refuse before linking, so that the service gets no remaining or
// accumulated times.
constexpr std::uint16_t kTimesRemaining = 0xFD8D;
constexpr std::uint16_t kTimesAccumulated = 0xFD8F;
constexpr int kConditionsNotCorrect = 0x22;

// Height matters as well as width: 800 wide gives short panes at 480 high but a list at 900. Low
// height alone is not enough for panes, since 500 × 450 is still narrow. Between 400 and 360 wide
// just the fourth value changes, from 250 to 230.
TEST(DashboardArrangement, ByTheSpaceThePageHas)
{
    using K = Arrangement::Kind;
    const struct {
        double w, h;
        Arrangement want;
    } cases[] = {
        {1280, 800, {K::widePanes, 380, false, 290, 2}},
        {800, 480, {K::shortPanes, 400, true, 220, 1}},
        {800, 900, {K::list, 0, true, 270, 2}},
        {400, 800, {K::narrow, 0, false, 250, 1}},
        {1280, 450, {K::shortPanes, 470, true, 220, 1}},
        {500, 450, {K::narrow, 0, false, 250, 1}},
        {360, 800, {K::narrow, 0, false, 230, 1}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(arrangement(c.w, c.h), c.want) << c.w << "x" << c.h;
    // Cards are dealt in turn to the two columns, so reading across keeps their order and an odd
    // last one lands on the left.
    EXPECT_EQ(columns({"a", "b", "c", "d", "e"}),
              (QVariantList{QVariantList{"a", "c", "e"}, QVariantList{"b", "d"}}));
}

// The dashboard's view-model over a service linked to the simulated tachograph, on fake time.
class DashboardModel : public ::testing::Test, protected test::TachoRig {
protected:
    DashboardModel()
    {
        // The view-model exists before any service does. Its lookup callback captures the fixture,
        // so it must not outlive the fixture's lists.
        vm = std::make_unique<DashboardViewModel>();
        vm->setReverse([this](double lat, double lng) { return reverse(lat, lng); });
    }
    // Members die in reverse order, which would destroy `delays` and `lookups` before `vm`, and
    // the service belongs to the rig base, which goes later still. Dropping the view-model here
    // ends it while everything its callback and service pointer refer to is alive.
    ~DashboardModel() override { vm.reset(); }

    // Stands in for the reverse geocoder. The request is logged before the sleep, so a test sees
    // it at once, and the number is taken then too, so a late answer still names its own request:
    // the second lookup answers "Място 2" even if the third has already answered. Delays are used
    // up from the front, and 1 s applies when none is left.
    QCoro::Task<std::optional<QString>> reverse(double lat, double lng)
    {
        lookups << QPointF(lat, lng);
        const int n = int(lookups.size());
        const Millis delay = delays.isEmpty() ? 1s : delays.takeFirst();
        co_await clock.sleep(delay);
        co_return QStringLiteral("Място %1").arg(n);
    }
    // Kinds in display order, so a test can compare both which notices show and how they are
    // sorted.
    QStringList noticeKinds() const
    {
        QStringList out;
        for (const auto &n : vm->noticeRows())
            out << n.kind;
        return out;
    }
    // Gives an empty string when no notice of that kind shows, so comparing with a real text also
    // proves that the notice is there.
    QString noticeText(const QString &kind) const
    {
        for (const auto &n : vm->noticeRows())
            if (n.kind == kind)
                return n.text;
        return {};
    }
    // The view-model gets the service before it starts, so it can follow the link from its first
    // state. Readings and refusals that must hold from the first poll have to be set before this
    // call.
    void link()
    {
        make();
        vm->setService(service.get());
        test::finishOn(clock, service->start());
    }

    std::unique_ptr<DashboardViewModel> vm;
    QList<QPointF> lookups;
    QList<Millis> delays;
};

// make(false) instead of link() gives a service with no tachograph chosen; starting it leaves the
// link at `choose`, and that alone must empty the notices, cards and truck.
TEST_F(DashboardModel, NoTachographChosenShowsOnlyTheChooser)
{
    make(false);
    vm->setService(service.get());
    test::finishOn(clock, service->start());
    ASSERT_EQ(service->link(), TachoLink::choose);
    EXPECT_EQ(vm->body(), "chooser");
    EXPECT_TRUE(vm->noticeRows().isEmpty());
    EXPECT_TRUE(vm->timeCards().isEmpty());
    EXPECT_FALSE(vm->hasTruck());
}

TEST_F(DashboardModel, ExtractingViewForAtMost45SecondsWhileNoTimesCome)
{
    tacho.refuse(kTimesRemaining, kConditionsNotCorrect);
    tacho.refuse(kTimesAccumulated, kConditionsNotCorrect);
    std::optional<TimePoint> began;
    bool sawConnecting = false;
    // Connected before link(), because the wait may begin while the service is still starting.
    // `began` is set once, at the first update in the extracting state, and later updates leave it
    // alone.
    QObject::connect(vm.get(), &DashboardViewModel::updated, [&] {
        if (vm->bodyKind() == DashboardViewModel::Body::extracting && !began)
            began = clock.now();
        sawConnecting = sawConnecting || vm->connecting();
    });
    link();
    ASSERT_TRUE(began);
    EXPECT_TRUE(sawConnecting) << "\"Свързвам се с тахографа…\" first";
    ASSERT_TRUE(runUntil([&] { return service->link() == TachoLink::connected; }));
    EXPECT_EQ(vm->body(), "extracting");
    EXPECT_FALSE(vm->connecting());
    // Moves to exactly 1 ms before the limit, counted from `began` and not from the moment the
    // link came up. If connecting took 3 s of the wait, this advances 41.999 s; the next
    // millisecond ends it.
    clock.advance(*began + 45s - 1ms - clock.now());
    EXPECT_EQ(vm->body(), "extracting");
    clock.advance(1ms);
    EXPECT_EQ(vm->body(), "cards") << "45 s after the wait began";
    EXPECT_TRUE(vm->timeCards().isEmpty());
    EXPECT_TRUE(vm->hasTruck());
    // The times are still refused here, so a view-model that restarted its wait would go back to
    // "extracting" within these two minutes.
    clock.advance(2min);
    EXPECT_EQ(vm->body(), "cards") << "no second wait without a break first";
}

TEST_F(DashboardModel, NoCardInSlotOneIsANoticeAndNoTimeCards)
{
    tacho.card1 = false;
    tacho.refuse(kTimesRemaining, kConditionsNotCorrect);
    tacho.refuse(kTimesAccumulated, kConditionsNotCorrect);
    link();
    // card1() is an optional, and an empty optional does not equal false. The wait therefore ends
    // when slot one has been read as empty, not while its state is unknown. The plate shows that
    // the vehicle data has come too.
    ASSERT_TRUE(runUntil([&] { return service->card1() == false && service->plate(); }));
    EXPECT_EQ(vm->body(), "cards");
    // The times are refused as in the extracting test, yet the page goes to the cards: with no
    // card there is nothing to wait for.
    EXPECT_EQ(noticeKinds(), QStringList{"noCard"});
    EXPECT_EQ(noticeText("noCard"), "Няма карта на водача");
    EXPECT_TRUE(vm->timeCards().isEmpty());
    EXPECT_TRUE(vm->hasTruck());
}

TEST_F(DashboardModel, LostAfterAReadDimsTheTimesAndThenShowsTheTrouble)
{
    // The stale notice below must say 14:05, so the clock starts at that minute and the reading
    // has to be taken within it.
    clock.setNow(fromDateTime(QDateTime(QDate(2025, 3, 12), QTime(14, 5), QTimeZone::utc())));
    tacho.remaining[6] = 240;
    tacho.accumulated[1] = 300;
    link();
    ASSERT_TRUE(runUntil([&] { return service->remaining() && service->accumulated() && service->usage(); }));
    EXPECT_FALSE(vm->stale());
    QStringList kinds;
    for (const QVariant &c : vm->timeCards())
        kinds << c.toMap().value("kind").toString();
    EXPECT_EQ(kinds, (QStringList{"today", "allowance", "week", "weeklyRest"}));

    // Range goes first and the link second; the other way round the service could connect again as
    // soon as the link drops.
    tacho.device().inRange = false;
    central.dropLink(tacho.deviceId());
    ASSERT_TRUE(runUntil([&] { return service->link() != TachoLink::connected; }));
    EXPECT_TRUE(vm->stale());
    EXPECT_EQ(noticeKinds().first(), "notConnected");
    EXPECT_EQ(noticeKinds().last(), "stale");
    EXPECT_EQ(noticeText("notConnected"), "Тахографът не е свързан");
    EXPECT_EQ(vm->noticeRows()[0].action, "Как?");
    EXPECT_EQ(noticeText("stale"), "Данните са от 14:05 – не са на живо");
    EXPECT_EQ(vm->timeCards().size(), 4) << "the times stay, dimmed";
    EXPECT_TRUE(vm->hasTruck());

    // The link passes through other states before it settles on error, hence the longer limit of
    // five minutes. The trouble text then sits between the link notice and the stale notice, which
    // stays last.
    ASSERT_TRUE(runUntil([&] { return service->link() == TachoLink::error && service->troubleText(); }, 5min));
    EXPECT_EQ(noticeKinds(), (QStringList{"notConnected", "trouble", "stale"}));
    EXPECT_EQ(noticeText("trouble"), *service->troubleText());

    // With the adapter off, one Bluetooth notice replaces both "notConnected" and "trouble". The
    // stale notice stays, because the old times are still on the page.
    central.setAdapterState(BleAdapterState::poweredOff);
    ASSERT_TRUE(runUntil([&] { return service->bleIssue().has_value(); }));
    EXPECT_EQ(noticeKinds(), (QStringList{"bleIssue", "stale"})) << "the Bluetooth card instead of the link notice";
}

TEST_F(DashboardModel, DriverSwitchStaysAfterTheSecondCardGoesUntilDriverOneIsChosen)
{
    tacho.card2 = true;
    tacho.driver2Surname = QStringLiteral("GEORGIEV");
    tacho.driver2FirstNames = QStringLiteral("STOYAN");
    link();
    ASSERT_TRUE(runUntil([&] { return vm->showSwitch() && service->driver1() && service->driver2(); }));
    EXPECT_EQ(vm->driverNames(), (QStringList{*service->driver1(), *service->driver2()}));
    // Drivers are counted from zero, so 1 is the second driver.
    vm->chooseDriver(1);
    EXPECT_EQ(vm->body(), "secondDriver");

    // Once the second card is gone the switch has no reason of its own to show. It stays because
    // driver two is still chosen: hiding it would leave the user on that page with no way back.
    // Choosing driver 0 removes it.
    tacho.card2 = false;
    ASSERT_TRUE(runUntil([&] { return service->card2() == false; }));
    EXPECT_EQ(vm->body(), "secondDriver");
    EXPECT_TRUE(vm->showSwitch());
    vm->chooseDriver(0);
    EXPECT_EQ(vm->body(), "cards");
    EXPECT_FALSE(vm->showSwitch());
}

TEST_F(DashboardModel, InEnglishTheTruckCardAndTheDriverSwitchSpeakEnglish)
{
    test::run(Lang::instance().set(Lang::kEnglish));
    tacho.card2 = true;
    // Names that cannot be read: the switch names the drivers by their slot.
    tacho.refuse(0xF931, kConditionsNotCorrect);
    tacho.refuse(0xF932, kConditionsNotCorrect);
    tacho.gnss = fakes::SimulatedTachograph::gnssRecord(true, 42.69751, 23.32415, 0, 0, clock.nowUtc());
    link();
    // The outcome is kept in a variable and asserted after the language is back. A failing ASSERT
    // returns from the test at once, and would leave the shared Lang instance in English for the
    // tests that follow.
    const bool shown = runUntil([&] { return vm->showSwitch() && vm->hasTruck(); });
    const QVariantMap truck = vm->truck();
    const QStringList names = vm->driverNames();
    test::run(Lang::instance().set(Lang::kBulgarian));
    ASSERT_TRUE(shown);
    ASSERT_FALSE(service->driver1().has_value());
    ASSERT_FALSE(service->driver2().has_value());
    EXPECT_EQ(truck.value("title").toString(), "Truck");
    EXPECT_EQ(names, (QStringList{"Driver 1", "Driver 2"}));
}

TEST_F(DashboardModel, PlaceIsLookedUpOnAMoveOrAfterTenMinutesAndNeverGoesBack)
{
    tacho.gnss = fakes::SimulatedTachograph::gnssRecord(true, 42.69751, 23.32415, 0, 0, clock.nowUtc());
    // Five seconds for the first answer leave time to see the coordinates shown in its place.
    delays = {5s};
    link();
    ASSERT_TRUE(runUntil([&] { return !lookups.isEmpty(); }));
    ASSERT_EQ(lookups.size(), 1);
    EXPECT_EQ(vm->truckView()->place, "42.69751, 23.32415") << "coordinates until the name comes";
    ASSERT_TRUE(runUntil([&] { return !vm->address().isEmpty(); }));
    EXPECT_EQ(vm->truckView()->place, "Място 1");

    // Sets a new position and waits until it must have been read. It returns false on timeout, so
    // callers assert the result.
    const auto moveTo = [&](double lat, double lng) {
        tacho.gnss = fakes::SimulatedTachograph::gnssRecord(true, lat, lng, 0, 0, clock.nowUtc());
        const int polls = int(tacho.requests.size());
        // Two poll rounds, so that the new position has been read.
        return runUntil([&] { return tacho.requests.size() > polls + 20; }, 1min);
    };
    // The distance is the sum of the two offsets, 0.015 + 0.004 = 0.019, which stays under the
    // limit.
    ASSERT_TRUE(moveTo(42.69751 + 0.015, 23.32415 + 0.004));
    EXPECT_EQ(lookups.size(), 1) << "0.019° is not a move";
    // The next answer is slow and the one after fast: the older answer arrives last and is dropped.
    delays = {30s, 1s};
    // The offset counts from the place last looked up, not from the previous position: 0.02 +
    // 0.001 = 0.021 from the first place is a move, while the step from the previous position is
    // just 0.005 + 0.003 = 0.008. This lookup takes the 30 s delay and the next takes 1 s.
    ASSERT_TRUE(moveTo(42.69751 + 0.02, 23.32415 + 0.001));
    EXPECT_EQ(lookups.size(), 2) << "0.021° is";
    ASSERT_TRUE(moveTo(42.69751 + 0.05, 23.32415 + 0.001));
    ASSERT_EQ(lookups.size(), 3);
    ASSERT_TRUE(runUntil([&] { return vm->address() == "Място 3"; }));
    // Long enough for the 30 s answer of lookup 2 to arrive after "Място 3" is already showing.
    clock.advance(40s);
    EXPECT_EQ(vm->address(), "Място 3") << "the late answer of an older place is not shown";

    // The position has not changed since lookup 3, so the one extra request comes from age alone
    // and asks for the same point.
    const auto before = lookups.size();
    clock.advance(10min);
    EXPECT_EQ(lookups.size(), before + 1) << "parked for ten minutes: looked up again";
    EXPECT_EQ(lookups.last(), lookups[before - 1]);
}

// Times read on Friday 17.01.2025 at 15:59 UTC with 10 h owed for the week before, then the
// tachograph out of range and the page open for ten days, in the clock's zone. The compensation is
// owed for the week before the reading's, whatever week the clock has rolled to since; the stale
// notice names the reading's day once that is no longer today.
struct StaleZone {
    const char *zone;
    const char *readClock;     // the reading's time of day there
    QDateTime lastOfReadDay;   // the reading's day ends, there, one minute later
};

// GoogleTest finds this by argument lookup and prints the zone name for a parameter. Without it a
// failure would show the raw bytes of the struct.
void PrintTo(const StaleZone &z, std::ostream *os) { *os << z.zone; }

class DashboardStaleTimes : public DashboardModel, public ::testing::WithParamInterface<StaleZone> {};

TEST_P(DashboardStaleTimes, KeepTheReadingsWeeksAndNameItsDay)
{
    const StaleZone &z = GetParam();
    // The zone decides when the reading's day ends, so it is set before anything is read.
    clock.setLocalZone(QTimeZone(z.zone));
    clock.setNow(fromDateTime(QDateTime(QDate(2025, 1, 17), QTime(15, 59), QTimeZone::utc())));
    // In minutes: 600 is the "+10:00" in the pill below.
    tacho.remaining[12] = 600; // compensation1
    link();
    ASSERT_TRUE(runUntil([&] { return service->remaining() && service->timesAt(); }));
    // The expected texts name 17:59 or 15:59, so the reading must fall before 16:00 UTC.
    ASSERT_LT(*service->timesAt(), QDateTime(QDate(2025, 1, 17), QTime(16, 0), QTimeZone::utc()));
    tacho.device().inRange = false;
    central.dropLink(tacho.deviceId());
    ASSERT_TRUE(runUntil([&] { return vm->stale(); }));

    // Joins each compensation's text and tooltip on the weekly rest card. A missing card or an
    // empty list gives an empty result, which fails the comparison.
    const auto pills = [&] {
        QStringList out;
        for (const QVariant &c : vm->timeCards()) {
            const QVariantMap card = c.toMap();
            if (card.value("kind") == "weeklyRest")
                for (const QVariant &p : card.value("compensations").toList())
                    out << p.toMap().value("text").toString() + " | " + p.toMap().value("tooltip").toString();
        }
        return out;
    };
    const QString today = QStringLiteral("Данните са от %1 – не са на живо").arg(z.readClock);
    const QString dated = QStringLiteral("Данните са от 17.01 %1 – не са на живо").arg(z.readClock);
    const QDateTime monday = QDateTime(QDate(2025, 1, 20), QTime(0, 0), QTimeZone::utc());
    // In rising order, since the clock only moves forward through them. For Sofia the day ends at
    // 21:59 UTC plus a minute, so the first two moments are 23:59 and 00:01 local time; the week
    // limits stay at midnight UTC in both zones.
    const struct {
        const char *name;
        QDateTime at;
        QString notice;
    } moments[] = {
        {"the reading's day, a minute before its end", z.lastOfReadDay, today},
        {"the next day, a minute after midnight", z.lastOfReadDay.addSecs(120), dated},
        {"Sunday 23:59 UTC", monday.addSecs(-60), dated},
        {"the week rolled: Monday 00:01 UTC", monday.addSecs(60), dated},
        {"two weeks rolled: Monday 27.01 00:01 UTC", monday.addDays(7).addSecs(60), dated},
    };
    for (const auto &m : moments) {
        SCOPED_TRACE(m.name);
        test::advanceInHours(clock, fromDateTime(m.at) - clock.now());
        // The first moment leaves one minute until midnight, so the undated text is right only
        // while this rebuild falls inside that minute.
        clock.advance(DashboardViewModel::kRefresh); // the page's next rebuild
        // The reading's week is 13.01–19.01, so the debt belongs to 06.01–12.01. It is due by the
        // end of the third week after that: 12.01 plus 21 days is 02.02. Counting from the clock's
        // week would shift both dates at the Monday moments.
        EXPECT_EQ(pills(), QStringList{"+10:00 до 02.02 | За седмицата 06.01–12.01"});
        EXPECT_EQ(noticeText("stale"), m.notice);
    }
    test::run(Lang::instance().set(Lang::kEnglish));
    // Another refresh, so that the notice is built again in English before it is read.
    clock.advance(DashboardViewModel::kRefresh);
    const QString english = noticeText("stale");
    test::run(Lang::instance().set(Lang::kBulgarian));
    EXPECT_EQ(english, QStringLiteral("Data from 17.01 %1 – not live").arg(z.readClock));
}

// Test names may hold only letters, digits and underscores, so the slash in "Europe/Sofia" rules
// out using the zone itself. The std::string makes this compare text and not two pointers.
INSTANTIATE_TEST_SUITE_P(
    Zones, DashboardStaleTimes,
    ::testing::Values(StaleZone{"Europe/Sofia", "17:59", QDateTime(QDate(2025, 1, 17), QTime(21, 59), QTimeZone::utc())},
                      StaleZone{"UTC", "15:59", QDateTime(QDate(2025, 1, 17), QTime(23, 59), QTimeZone::utc())}),
    [](const auto &info) { return std::string(info.param.zone == std::string("UTC") ? "Utc" : "Sofia"); });

} // namespace
