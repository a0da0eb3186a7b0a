/*
 * Drives the tachograph service against a simulated Bluetooth central and tachograph on fake time:
 * choosing and remembering a device, connecting and backing off, the poll rounds, the usage
 * tracker, card downloads and teardown. A test changes one of the fakes, calls start() and
 * advances the clock until the wanted link state shows. It then reads the service's state, its
 * log, the saved preferences and the identifiers the tachograph was asked for. The fixture listens
 * to the change signal and lists each new link state with its time, from which the waits between
 * attempts are worked out.
 */
#include "card_image_builder.h"
#include "fake_app_lifecycle.h"
#include "fake_ble_central.h"
#include "i18n/lang.h"
#include "simulated_tachograph.h"
#include "tacho/tacho_service.h"
#include "tacho/usage_tracker.h"
#include "tacho/vdo_client.h"
#include "tacho/vdo_protocol.h"
#include "tacho_test_support.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QDir>

#include <functional>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::tacho;
using namespace std::chrono_literals;
using corvane::fakes::CardImageBuilder;
using corvane::fakes::FakeAppLifecycle;
using corvane::fakes::FakeBleCentral;
using corvane::fakes::SimulatedTachograph;
using corvane::test::finishOn;

namespace {

// Owns the fakes and one service at a time. The service is made in start(), not in the
// constructor, so a test can set up the fakes and preferences before it sees them.
class TachoServiceTest : public ::testing::Test {
protected:
    // Declared first because the clock and preferences below are references into it; the service,
    // declared after the fakes, is built on references to them.
    test::Sandbox sandbox;
    FakeClock &clock = sandbox.clock;
    Preferences &prefs = *sandbox.prefs;
    FakeBleCentral central{clock};
    SimulatedTachograph tacho{central};
    FakeAppLifecycle lifecycle;
    TachoFiles files{clock};
    std::unique_ptr<TachoService> service;
    // Every link state the service showed, with when it showed it.
    QList<std::pair<TimePoint, TachoLink>> links;

    // Ends the service while everything it refers to is still alive, also when a test stopped
    // early on a failed assertion.
    void TearDown() override { service.reset(); }

    // An empty id, the default, means that no tachograph is saved, the same as no value. A store
    // passed in takes the place of the fixture's own and has to outlive the service.
    void start(const std::optional<QString> &savedId = QString(), TachoFiles *store = nullptr)
    {
        if (savedId && !savedId->isEmpty()) {
            prefs.setString(QStringLiteral("tacho.deviceId"), *savedId);
            prefs.setString(QStringLiteral("tacho.deviceName"), QStringLiteral("DTCO 4.1 0012345"));
        }
        service = std::make_unique<TachoService>(central, clock, prefs, lifecycle, store ? *store : files);
        // Connected before service->start() so that the first states are caught. Signals that
        // leave the link as it was add nothing, which makes neighbouring entries in links differ.
        QObject::connect(service.get(), &Observable::changed, [this] {
            if (links.isEmpty() || links.last().second != service->link())
                links.append({clock.now(), service->link()});
        });
        finishOn(clock, service->start());
    }

    void startLinked() { start(tacho.deviceId()); }

    // Runs fake time until the link shows `link`; false when `limit` passes first.
    bool runUntil(TachoLink link, Millis limit = 5min)
    {
        // Steps of 1 ms keep the test close to the moment of change, so that short states between
        // two requests are not jumped over.
        const TimePoint end = clock.now() + limit;
        while (service->link() != link && clock.now() < end)
            clock.advance(1ms);
        return service->link() == link;
    }

    // Starts a card download on `store` and runs fake time until it waits for the tachograph's
    // first answer or, with `toCloseDelay`, until the card is in and it waits out its close delay
    // before ending the transfer.
    QCoro::Task<TachoFile> downloadUntil(TachoFiles &store, bool toCloseDelay)
    {
        // EXPECT is used throughout because gtest's ASSERT macros can't be used in a function that
        // returns a value.
        start(tacho.deviceId(), &store);
        EXPECT_TRUE(runUntil(TachoLink::connected));
        tacho.cards[1] = CardImageBuilder().holder(QStringLiteral("IVANOV"), QStringLiteral("PETAR")).build();
        // The download is started here and handed back unfinished, so the caller decides what
        // happens to the service while it runs.
        auto download = service->downloadCard(1);
        // Reads the stage from the client's trace. A line with " card: " means that the card is
        // in; two or more lines without it mean that a request has gone out and its answer is
        // still awaited. Until there is a client, neither stage is reached.
        const auto there = [&] {
            const VdoClient *client = service->client();
            if (!client)
                return false;
            const bool cardIn = !client->trace().filter(QStringLiteral(" card: ")).isEmpty();
            return toCloseDelay ? cardIn : client->trace().size() >= 2 && !cardIn;
        };
        for (const TimePoint end = clock.now() + 10min; !there() && clock.now() < end;)
            clock.advance(1ms);
        EXPECT_TRUE(there());
        // The slot is still set, so the download has not ended by itself before the caller gets
        // it.
        EXPECT_TRUE(service->downloadSlot());
        return download;
    }

    QString cardFolder() const { return QDir(sandbox.dir.path()).filePath(QStringLiteral("support/tacho_files")); }

    // Looks for a part of a line, since log lines start with a time.
    bool logHas(const QString &text) const
    {
        for (const QString &line : service->logLines())
            if (line.contains(text))
                return true;
        return false;
    }

    int logCount(const QString &text) const
    {
        int n = 0;
        for (const QString &line : service->logLines())
            n += line.contains(text) ? 1 : 0;
        return n;
    }

    // Seconds each failure waited before the next attempt, from the link states shown.
    QList<int> waits() const
    {
        // Only a step from error to connecting counts as a wait, and its length is cut to whole
        // seconds. A test that clears links partway loses the wait already under way, because its
        // error entry is gone.
        QList<int> out;
        for (int i = 1; i < links.size(); ++i) {
            if (links[i - 1].second == TachoLink::error && links[i].second == TachoLink::connecting)
                out.append(int(std::chrono::duration_cast<std::chrono::seconds>(links[i].first - links[i - 1].first).count()));
        }
        return out;
    }

    // The identifiers asked from `from` on, as lower-case hex.
    QStringList asked(int from = 0) const
    {
        QStringList out;
        // Starting at an earlier size of requests leaves out the rounds before it, so a test can
        // look at one round alone.
        for (int i = from; i < tacho.requests.size(); ++i)
            out.append(codeText(tacho.requests[i]));
        return out;
    }
};

TEST(TachoNames, TachographNamesAreRecognised)
{
    // Upper and lower case are equal. DTCO has to stand at the very start, so a single leading
    // space is enough to refuse it, while Stoneridge and se5000 are also found in the middle of a
    // name.
    const struct {
        const char *name;
        bool tachograph;
    } cases[] = {
        {"dtco 4.1", true},        {"DTCO 4.1 0012345", true}, {"xx Stoneridge", true}, {"SE 5000", true},
        {"my se5000 unit", true},  {" DTCO", false},           {"", false},             {"Headset", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TachoService::isTachographName(QString::fromUtf8(c.name)), c.tachograph) << c.name;
}

TEST(TachoNames, DeviceIdsFitThePlatform)
{
    // The second argument picks the kind of id expected: true for a UUID, in either case, and
    // false for an address of six pairs with colons. Each kind is refused where the other is
    // expected.
    const QString uuid = QStringLiteral("0A1B2C3D-0000-1111-2222-333344445555");
    EXPECT_TRUE(TachoService::idFits(uuid, true));
    EXPECT_TRUE(TachoService::idFits(uuid.toLower(), true));
    EXPECT_FALSE(TachoService::idFits(uuid, false));
    EXPECT_TRUE(TachoService::idFits(QStringLiteral("00:1A:7D:DA:71:13"), false));
    EXPECT_FALSE(TachoService::idFits(QStringLiteral("00:1A:7D:DA:71:13"), true));
}

TEST_F(TachoServiceTest, SavedUuidIdIsDroppedAndTheChooserListsTachographs)
{
    central.addDevice(QStringLiteral("AA:00:00:00:00:01"), QStringLiteral("dtco 4.1"));
    central.addDevice(QStringLiteral("AA:00:00:00:00:02"), QStringLiteral("xx Stoneridge"));
    central.addDevice(QStringLiteral("AA:00:00:00:00:03"), QStringLiteral("SE 5000"));
    central.addDevice(QStringLiteral("AA:00:00:00:00:04"), QStringLiteral(" DTCO"));
    // Keeps the simulated tachograph out of the scan, so the chooser's list holds just the devices
    // added above.
    tacho.device().inRange = false;
    // This id has the UUID form, while the devices here have colon addresses, so it can't belong
    // to any of them.
    start(QStringLiteral("0a1b2c3d-0000-1111-2222-333344445555"));
    clock.advance(100ms);

    EXPECT_TRUE(logHas(QStringLiteral(
        "saved tachograph id 0a1b2c3d-0000-1111-2222-333344445555 is not for this device – choose again")));
    EXPECT_FALSE(prefs.contains(QStringLiteral("tacho.deviceId")));
    EXPECT_FALSE(prefs.contains(QStringLiteral("tacho.deviceName")));
    EXPECT_FALSE(service->deviceId());
    EXPECT_EQ(service->link(), TachoLink::choose);
    QStringList names;
    for (const FoundTacho &f : service->nearby())
        names.append(f.name);
    // Plain string order puts capitals before small letters, hence "SE 5000" first. The name with
    // a leading space is missing because it is not taken for a tachograph.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("SE 5000"), QStringLiteral("dtco 4.1"), QStringLiteral("xx Stoneridge")}));

    // Choosing one saves it and starts the loop.
    service->choose(service->nearby().value(QStringLiteral("AA:00:00:00:00:01")));
    EXPECT_EQ(prefs.getString(QStringLiteral("tacho.deviceId")), QStringLiteral("AA:00:00:00:00:01"));
    EXPECT_EQ(prefs.getString(QStringLiteral("tacho.deviceName")), QStringLiteral("dtco 4.1"));
    // No clock step lies between choosing and this check: the link shows connecting within the
    // call itself.
    EXPECT_EQ(service->link(), TachoLink::connecting);
}

TEST_F(TachoServiceTest, ScanThatCannotStartAsksToSearchAgain)
{
    // One scan fails and the next works, so rescan() below is enough to clear the trouble and have
    // the central scanning.
    central.failNextScan = BleError::Reason::scanFailed;
    start();
    clock.advance(100ms);
    EXPECT_EQ(service->link(), TachoLink::choose);
    EXPECT_EQ(service->troubleText(), QStringLiteral("Търсенето не тръгна – натисни „Търси пак“"));
    EXPECT_TRUE(logHas(QStringLiteral("scan: ")));
    service->rescan();
    clock.advance(100ms);
    EXPECT_FALSE(service->troubleText());
    EXPECT_TRUE(central.scanning());
}

// Follows one tachograph out of range through three stages: waits that grow in the foreground, the
// long wait in the background, and the return to the front.
TEST_F(TachoServiceTest, DeviceNotSeenBacksOffAndWaitsLongerInTheBackground)
{
    tacho.device().inRange = false;
    startLinked();
    ASSERT_TRUE(runUntil(TachoLink::error, 2min));
    EXPECT_EQ(service->trouble(), LinkTrouble::notSeen);
    EXPECT_EQ(service->troubleText(),
              QStringLiteral("Тахографът DTCO 4.1 0012345 не се вижда. Може да няма карта в слота, контактът да е "
                             "изключен или да е свързан с друго приложение (VDO, Kestrava)."));
    EXPECT_TRUE(logHas(QStringLiteral("direct connect failed (")));

    // Each attempt takes 40 s (the connect limit, then 20 s of scanning) before its wait.
    clock.advance(10min);
    // The wait doubles from 3 s and stops growing at 60 s. Seven waits come to 213 s and the
    // attempts between them take 40 s each, which fits into the ten minutes.
    EXPECT_EQ(waits().mid(0, 7), (QList<int>{3, 6, 12, 24, 48, 60, 60}));

    // In the background, after 15 minutes of failures, every wait is 180 s.
    lifecycle.setState(AppState::paused);
    // Drops the foreground waits, so that waits() below covers just the stretch in the background.
    links.clear();
    clock.advance(20min);
    // Only the last wait is checked, because the fifteen minutes of failures run out during this
    // stretch and earlier waits may still be 60 s.
    EXPECT_EQ(waits().last(), 180);

    // Coming back to the front ends the wait at once.
    ASSERT_TRUE(runUntil(TachoLink::error));
    links.clear();
    const TimePoint before = clock.now();
    lifecycle.setState(AppState::resumed);
    // The clock has not moved since the state was set, so the attempt must have started inside
    // setState(), as the equal time below confirms.
    ASSERT_FALSE(links.isEmpty());
    EXPECT_EQ(links.first().second, TachoLink::connecting);
    EXPECT_EQ(links.first().first, before);
}

// A trouble text is the driver's in the language shown, not the one it happened in: a switch of
// language tells the screens to read it again, and they read it translated.
TEST_F(TachoServiceTest, TroubleTextIsShownInTheLanguageOfTheMoment)
{
    struct Case {
        const char *name;
        // Brings the trouble about, including its own start of the service. A failed ASSERT inside
        // it leaves just this function; the check of the text after the call then shows it.
        std::function<void()> cause;
        QString bulgarian, english;
    };
    const Case cases[] = {
        {"scan refused",
         [&] {
             central.failNextScan = BleError::Reason::scanFailed;
             start();
             clock.advance(100ms);
         },
         QStringLiteral("Търсенето не тръгна – натисни „Търси пак“"),
         QStringLiteral("The search didn't start – tap “Search again”")},
        {"not seen",
         [&] {
             tacho.device().inRange = false;
             startLinked();
             ASSERT_TRUE(runUntil(TachoLink::error, 2min));
         },
         QStringLiteral("Тахографът DTCO 4.1 0012345 не се вижда. Може да няма карта в слота, контактът да е "
                        "изключен или да е свързан с друго приложение (VDO, Kestrava)."),
         QStringLiteral("Tachograph DTCO 4.1 0012345 can't be seen. There may be no card in the slot, the ignition "
                        "may be off, or it may be connected to another app (VDO, Kestrava).")},
        {"silent request",
         [&] {
             startLinked();
             ASSERT_TRUE(runUntil(TachoLink::connected));
             clock.advance(1s);
             // The next request goes unanswered. A second after connecting the first round is
             // over, so that request is fd8d, which opens the next round and is named in the text.
             tacho.silentRequests = 1;
             ASSERT_TRUE(runUntil(TachoLink::error, 20s));
         },
         QStringLiteral("няма отговор за fd8d"), QStringLiteral("no answer for fd8d")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back what an earlier case changed: the language, the range and the silent requests.
        // The old service goes before cause() makes a new one, so two never run side by side.
        Lang::instance().set(Lang::kBulgarian);
        tacho.device().inRange = true;
        tacho.silentRequests = 0;
        links.clear();
        service.reset();
        c.cause();
        ASSERT_EQ(service->troubleText(), c.bulgarian);
        int told = 0;
        QObject::connect(service.get(), &Observable::changed, [&told] { ++told; });
        // The clock stands still from here on, so a signal can come from the switch of language
        // alone and not from a new attempt.
        Lang::instance().set(Lang::kEnglish);
        EXPECT_GE(told, 1) << "the screens are told to read it again";
        EXPECT_EQ(service->troubleText(), c.english);
        // The way back is checked as well, and it leaves the shared Lang instance in Bulgarian for
        // whatever runs next.
        Lang::instance().set(Lang::kBulgarian);
        EXPECT_EQ(service->troubleText(), c.bulgarian);
    }
}

TEST_F(TachoServiceTest, AdapterOffMidRoundWaitsForBluetoothAndReconnectsWhenOn)
{
    startLinked();
    ASSERT_TRUE(runUntil(TachoLink::connected));
    while (!service->lastPollAt())
        clock.advance(1ms);
    // The first round makes 14 requests, so the 15th is already part of the second and the adapter
    // goes off in the middle of it.
    while (tacho.requests.size() <= 14) // into the second round
        clock.advance(1ms);
    central.setAdapterState(BleAdapterState::poweredOff);
    ASSERT_TRUE(runUntil(TachoLink::error, 10s));
    EXPECT_EQ(service->trouble(), LinkTrouble::bluetooth);
    EXPECT_EQ(service->bleIssue(), BleIssue::off);
    EXPECT_EQ(service->troubleText(), QStringLiteral("Bluetooth е изключен"));

    // While off it looks again every 30 s and never tries to connect.
    clock.advance(5s);
    // Each look at the state of Bluetooth shows as a hasPermission call. With looks 30 s apart
    // counted from the error, those at about 30, 60 and 90 s fall between 5 s and 100 s, which
    // makes three.
    const int checksBefore = int(central.calls.count(QStringLiteral("hasPermission")));
    const qsizetype connectsBefore = central.calls.filter(QStringLiteral("connect ")).size();
    clock.advance(95s);
    EXPECT_EQ(int(central.calls.count(QStringLiteral("hasPermission"))) - checksBefore, 3);
    EXPECT_EQ(central.calls.filter(QStringLiteral("connect ")).size(), connectsBefore);
    EXPECT_EQ(service->link(), TachoLink::error);

    // On again: connected without waiting out the 30 s.
    central.setAdapterState(BleAdapterState::poweredOn);
    // The issue clears inside setAdapterState(), and the 2 s below are far too short for the next
    // regular look.
    EXPECT_FALSE(service->bleIssue());
    ASSERT_TRUE(runUntil(TachoLink::connected, 2s));
}

TEST_F(TachoServiceTest, ChangeDeviceThenClosingThePageReconnectsThePrevious)
{
    startLinked();
    ASSERT_TRUE(runUntil(TachoLink::connected));
    clock.advance(1s);
    // The saved id and name leave the preferences, but the service keeps the device in previous(),
    // so that closing the chooser can undo the change.
    service->changeDevice();
    EXPECT_EQ(service->link(), TachoLink::choose);
    EXPECT_FALSE(prefs.contains(QStringLiteral("tacho.deviceId")));
    EXPECT_FALSE(service->remaining());
    ASSERT_TRUE(service->previous());
    clock.advance(5s);
    EXPECT_EQ(service->link(), TachoLink::choose); // the old generation stays out

    // Saves the old tachograph again, name included, and connects to it; previous() is then empty,
    // as there is nothing left to go back to.
    service->keepPrevious();
    EXPECT_FALSE(service->previous());
    EXPECT_EQ(prefs.getString(QStringLiteral("tacho.deviceId")), tacho.deviceId());
    ASSERT_TRUE(runUntil(TachoLink::connected));
    EXPECT_EQ(service->deviceName(), QStringLiteral("DTCO 4.1 0012345"));
}

TEST_F(TachoServiceTest, FirstRoundReadsInOrderAndTheNextStartsTenSecondsAfter)
{
    // A card in slot two makes the first round read the second driver as well, including the
    // two-week minutes.
    tacho.card2 = true;
    tacho.driver2Surname = QStringLiteral("GEORGIEV");
    tacho.driver2FirstNames = QStringLiteral("IVAN");
    tacho.driver2TwoWeekMin = 1200;
    startLinked();
    ASSERT_TRUE(runUntil(TachoLink::connected));
    while (!service->lastPollAt())
        clock.advance(1ms);
    // All 14 identifiers in the order asked. The times fd8d and fd8f come first and the position
    // fe28 last.
    EXPECT_EQ(asked(), QStringList({"fd8d", "fd8f", "f930", "f933", "f932", "f939", "f9a0", "f9ab", "fd01", "f912",
                                    "f190", "f97e", "f931", "fe28"}));
    EXPECT_EQ(service->driver1(), QStringLiteral("PETAR IVANOV"));
    EXPECT_EQ(service->driver2(), QStringLiteral("IVAN GEORGIEV"));
    EXPECT_EQ(service->driver2TwoWeekMin(), 1200);
    EXPECT_EQ(service->plate(), QStringLiteral("CB 1234 AB"));
    EXPECT_EQ(service->tenHourDaysUsed(), 1);
    EXPECT_EQ(service->reducedRestsUsed(), 2);
    ASSERT_TRUE(service->odometerKm());
    EXPECT_NEAR(*service->odometerKm(), 123456.785, 0.01);
    ASSERT_TRUE(service->power());
    EXPECT_NEAR(service->power()->volts, 24.6, 0.01);
    EXPECT_TRUE(service->gps());

    const int afterFirst = int(tacho.requests.size());
    // The ten seconds run from the end of the round, not from its start: after 9,999 ms nothing
    // has been asked, and 2 ms later fd8d goes out.
    clock.advance(9999ms);
    EXPECT_EQ(tacho.requests.size(), afterFirst);
    clock.advance(2ms);
    EXPECT_EQ(asked(afterFirst).value(0), QStringLiteral("fd8d"));
    clock.advance(1s);
    // The second round asks for three of the fourteen: both sets of times and the position. Cards,
    // drivers, odometer and the rest are not read in this round.
    EXPECT_EQ(asked(afterFirst), QStringList({"fd8d", "fd8f", "fe28"}));
}

TEST_F(TachoServiceTest, NewTimesAreNewObjectsAndUnchangedOnesAreKept)
{
    tacho.remaining[0] = 120;
    startLinked();
    ASSERT_TRUE(runUntil(TachoLink::connected));
    while (!service->lastPollAt())
        clock.advance(1ms);
    // Holding the first object keeps its address taken, so a different pointer later really means
    // a new object. Listeners can tell a fresh reading from an old one this way even when the
    // numbers are equal.
    const auto first = service->remaining();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->drivingToBreak, 120);
    clock.advance(11s);
    EXPECT_NE(service->remaining(), first);
    EXPECT_EQ(*service->remaining(), *first);
}

TEST_F(TachoServiceTest, WithoutFd8dTheStandardTimesAreReadWhileSlotOneHoldsACard)
{
    // With the answer 0x31 the service takes fd8d as unsupported and stops asking for it on this
    // connection. The code 0x22, used in the tests of stale times, does not lead to that.
    tacho.refuse(0xFD8D, 0x31);
    tacho.singleMinutes[0xF927] = 200;
    startLinked();
    ASSERT_TRUE(runUntil(TachoLink::connected));
    clock.advance(35s); // rounds 0..3
    const QStringList all = asked();
    // Over four rounds fd8d is asked once and fd8f not at all, while f903 and f927 are read in
    // each round, so the fallback starts in the very round that was refused.
    EXPECT_EQ(all.count(QStringLiteral("fd8d")), 1);
    EXPECT_EQ(all.count(QStringLiteral("fd8f")), 0);
    EXPECT_EQ(all.count(QStringLiteral("f903")), 4);
    EXPECT_EQ(all.count(QStringLiteral("f927")), 4);
    EXPECT_EQ(logCount(QStringLiteral("no FD8D: the standard times (F9xx) are read instead")), 1);
    ASSERT_TRUE(service->remaining());
    ASSERT_TRUE(service->accumulated());

    // The card leaves: the times keep their values, their time keeps moving.
    tacho.card1 = false;
    // Cards are not read in every round, so the empty slot is noticed some rounds after the card
    // has left.
    clock.advance(30s); // round 6 sees the empty slot
    const auto remaining = service->remaining();
    const auto accumulated = service->accumulated();
    const int from = int(tacho.requests.size());
    const QDateTime timesAt = *service->timesAt();
    clock.advance(20s);
    EXPECT_EQ(asked(from).count(QStringLiteral("f903")), 0);
    // These compare pointers: without a new reading the same objects stay in place, although
    // timesAt moves on.
    EXPECT_EQ(service->remaining(), remaining);
    EXPECT_EQ(service->accumulated(), accumulated);
    EXPECT_GT(*service->timesAt(), timesAt);
    // What belongs to the driver is cleared with the card, unlike the times, which stay.
    EXPECT_FALSE(service->tenHourDaysUsed());
    EXPECT_FALSE(service->driver1());

    // A new connection asks again and logs again.
    tacho.card1 = true;
    // The refusal is remembered for one connection. After the drop fd8d is tried again and refused
    // again, which gives the second log line.
    central.dropLink(tacho.deviceId());
    clock.advance(30s);
    EXPECT_EQ(logCount(QStringLiteral("no FD8D: the standard times (F9xx) are read instead")), 2);
}

TEST_F(TachoServiceTest, OdometerOnEveryThirdRoundOrEveryRoundWhenAsked)
{
    startLinked();
    ASSERT_TRUE(runUntil(TachoLink::connected));
    QList<int> rounds;
    int round = 0;
    int seen = 0;
    QObject::connect(service.get(), &Observable::changed, [&] {
        // A rise in the count of f912 marks the round that read the odometer. The variable round
        // still has that round's number then, because the loop below raises it when lastPollAt
        // changes at the end.
        const int n = int(tacho.requests.count(0xF912));
        if (n > seen) {
            seen = n;
            rounds.append(round);
        }
    });
    std::optional<QDateTime> lastPoll;
    while (round < 7) {
        clock.advance(1ms);
        // A new lastPollAt means that a round has just ended, so after seven changes rounds 0 to 6
        // are done and round 7 has not started.
        if (service->lastPollAt() != lastPoll) {
            lastPoll = service->lastPollAt();
            ++round;
        }
    }
    EXPECT_EQ(rounds, (QList<int>{0, 3, 6}));

    // Set between two rounds, so it holds from round 7 on, which is not a multiple of three and
    // would have been left out otherwise.
    service->setOdometerEveryPoll(true);
    rounds.clear();
    while (round < 10) {
        clock.advance(1ms);
        if (service->lastPollAt() != lastPoll) {
            lastPoll = service->lastPollAt();
            ++round;
        }
    }
    EXPECT_EQ(rounds, (QList<int>{7, 8, 9}));
}

TEST_F(TachoServiceTest, SilentFd8dFailsTheRoundAndRetriesAfterThreeSeconds)
{
    startLinked();
    ASSERT_TRUE(runUntil(TachoLink::connected));
    clock.advance(1s);
    tacho.silentRequests = 1;
    // The wait for the missing answer has to run out before the link turns to error, hence the 20
    // s allowed.
    ASSERT_TRUE(runUntil(TachoLink::error, 20s));
    EXPECT_EQ(service->troubleText(), QStringLiteral("няма отговор за fd8d"));
    // A silent tachograph that was connected counts as lost, not as notSeen, which is the trouble
    // of one that can't be found.
    EXPECT_EQ(service->trouble(), LinkTrouble::lost);
    EXPECT_TRUE(logHas(QStringLiteral("error: no answer for fd8d")));
    ASSERT_TRUE(runUntil(TachoLink::connected, 10s));
    EXPECT_EQ(waits(), QList<int>{3});
}

TEST_F(TachoServiceTest, TimesGoStaleAfterFortyFiveSecondsWhileConnected)
{
    startLinked();
    ASSERT_TRUE(runUntil(TachoLink::connected));
    // Connected but with nothing read yet also counts as stale, so a screen does not take missing
    // times for fresh ones.
    EXPECT_TRUE(service->timesStale());
    while (!service->lastPollAt())
        clock.advance(1ms);
    EXPECT_FALSE(service->timesStale());
    // From now on the tachograph refuses the times for a reason other than "unsupported".
    tacho.refuse(0xFD8D, 0x22);
    tacho.refuse(0xFD8F, 0x22);
    const QDateTime timesAt = *service->timesAt();
    clock.advance(44s);
    // Rounds keep running during the 44 s, but a refused reading doesn't move timesAt, so the age
    // keeps growing on a link that works.
    EXPECT_EQ(*service->timesAt(), timesAt);
    EXPECT_FALSE(service->timesStale());
    // 44 s and 2 s make 46 s, just past the limit of 45 s.
    clock.advance(2s);
    EXPECT_TRUE(service->timesStale());
    EXPECT_EQ(service->link(), TachoLink::connected);
}

TEST_F(TachoServiceTest, TimesGoStaleAfterFortyFiveSecondsWhateverTheWallClockDoes)
{
    startLinked();
    ASSERT_TRUE(runUntil(TachoLink::connected));
    // One step back and one forward. If the age came from the wall clock, an hour back would keep
    // old times fresh and an hour forward would make new ones stale at once.
    for (const auto step : {-1h, 1h}) {
        SCOPED_TRACE(step.count());
        // Fresh times, then none for a while, and the wall clock steps meanwhile.
        tacho.clearOverride(0xFD8D);
        // On the second pass the refusals of the first are still set, and without clearing them no
        // fresh times could come.
        tacho.clearOverride(0xFD8F);
        const std::optional<QDateTime> before = service->timesAt();
        const TimePoint limit = clock.now() + 1min;
        while (service->timesAt() == before && clock.now() < limit)
            clock.advance(1ms);
        ASSERT_NE(service->timesAt(), before);
        tacho.refuse(0xFD8D, 0x22);
        tacho.refuse(0xFD8F, 0x22);
        // Moves what the clock shows by an hour just after the fresh times came; the 44 s and 2 s
        // that follow still decide alone.
        clock.setNow(clock.now() + step);
        clock.advance(44s);
        EXPECT_FALSE(service->timesStale());
        clock.advance(2s);
        EXPECT_TRUE(service->timesStale());
        EXPECT_EQ(service->link(), TachoLink::connected);
    }
}

TEST_F(TachoServiceTest, UnreadableTrackerIsSetAsideAndTheLinkHolds)
{
    // The key depends on the driver's name, and this is the name the service reads from the
    // simulated card.
    const QString key = UsageTracker::key(QStringLiteral("PETAR IVANOV"));
    prefs.setString(key, QStringLiteral("not json"));
    tacho.accumulated[1] = 100;
    startLinked();
    ASSERT_TRUE(runUntil(TachoLink::connected));
    clock.advance(35s);
    EXPECT_EQ(service->link(), TachoLink::connected);
    // The unreadable text is kept word for word under the same key with ".bad" added, and the
    // tracker starts afresh under the key itself.
    EXPECT_EQ(prefs.getString(key + QStringLiteral(".bad")), QStringLiteral("not json"));
    EXPECT_EQ(service->usageDriver(), QStringLiteral("PETAR IVANOV"));
    ASSERT_TRUE(service->usage());
    // The key must be readable by now; otherwise the next start would run into the same text
    // again.
    EXPECT_NO_THROW(UsageTracker::load(prefs, QStringLiteral("PETAR IVANOV")));
    EXPECT_TRUE(logHas(key + QStringLiteral(".bad")));
}

TEST_F(TachoServiceTest, ATrackerOfANewerVersionIsSetAsideNotWrittenOver)
{
    const QString key = UsageTracker::key(QStringLiteral("PETAR IVANOV"));
    // Well-formed JSON that differs by its version number. Its two days in "x" show whether
    // anything was taken over: the new tracker must have no extended days.
    const QString newer = QStringLiteral(R"({"v":4,"x":["2024-05-06","2024-05-08"],"r":[],"l":[],"w":{"n":2}})");
    prefs.setString(key, newer);
    tacho.accumulated[1] = 100;
    startLinked();
    ASSERT_TRUE(runUntil(TachoLink::connected));
    clock.advance(35s); // the tracker comes with round 3 and is saved
    ASSERT_TRUE(service->usage());
    EXPECT_EQ(prefs.getString(key + QStringLiteral(".bad")), newer);
    EXPECT_TRUE(service->usage()->state.extendedDays.isEmpty());
    // A tracker of this version is saved under the key, while the newer one is kept whole under
    // ".bad".
    EXPECT_NE(prefs.getString(key), newer);
    EXPECT_TRUE(logHas(key + QStringLiteral(".bad")));
}

TEST_F(TachoServiceTest, CardAnalysisOfTheDriverPutsTheTrackerRightAndABadOneIsOnlyLogged)
{
    tacho.accumulated[1] = 100;
    startLinked();
    ASSERT_TRUE(runUntil(TachoLink::connected));
    clock.advance(35s); // the driver's name comes with round 0, the tracker with round 3
    ASSERT_TRUE(service->usage());

    // Someone else's card changes nothing.
    files.takeAnalysis(Json{{"analysis", {{"as_of", "2025-01-01T00:00:00Z"}}}, {"holder_name", "MARIA PETROVA"}});
    EXPECT_FALSE(service->usage()->state.cardAsOf);

    // The holder is right but extended_days is text. The analysis is refused as a whole: even its
    // readable as_of is not taken over.
    files.takeAnalysis(Json{{"analysis", {{"as_of", "2025-01-01T00:00:00Z"}, {"week", {{"extended_days", "x"}}}}},
                            {"holder_name", "IVANOV PETAR"}});
    EXPECT_FALSE(service->usage()->state.cardAsOf);
    EXPECT_TRUE(logHas(QStringLiteral("card analysis not applied: ")));

    // The name matches "PETAR IVANOV" although order, case and the comma differ, so the comparison
    // goes by the parts of the name.
    files.takeAnalysis(Json{{"analysis", {{"as_of", "2025-01-02T00:00:00Z"}}}, {"holder_name", "Ivanov, Petar"}});
    ASSERT_TRUE(service->usage()->state.cardAsOf);
    EXPECT_TRUE(logHas(QStringLiteral("usage put right from the card file (2025-01-02T00:00:00.000Z)")));
    // Loads the tracker anew from the preferences, which shows that the correction was saved and
    // not just held in memory.
    const auto stored = UsageTracker::load(prefs, QStringLiteral("PETAR IVANOV"));
    EXPECT_EQ(stored.state.cardAsOf, service->usage()->state.cardAsOf);
}

TEST_F(TachoServiceTest, DownloadIsRefusedWithoutALinkAndWhileOneRuns)
{
    startLinked();
    try {
        // The refusal arrives as an exception through the returned task, so it shows when the task
        // is run to its end.
        finishOn(clock, service->downloadCard(1));
        ADD_FAILURE() << "download without a link";
    } catch (const TachoStateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Тахографът не е свързан"));
    }
    ASSERT_TRUE(runUntil(TachoLink::connected));

    tacho.cards[1] = CardImageBuilder().holder(QStringLiteral("IVANOV"), QStringLiteral("PETAR")).build();
    // The download holds its slot as soon as the call returns. A second one is refused from then
    // on, for the other slot too, before any time has passed.
    auto first = service->downloadCard(1);
    EXPECT_EQ(service->downloadSlot(), 1);
    try {
        finishOn(clock, service->downloadCard(2));
        ADD_FAILURE() << "second download";
    } catch (const TachoStateError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Свалянето вече върви"));
    }
    // The refused call has not disturbed the first download, which still ends with a file for slot
    // 1.
    const TachoFile file = finishOn(clock, std::move(first), 10min);
    EXPECT_EQ(file.slot, 1);
    EXPECT_TRUE(QFile::exists(file.path));
    EXPECT_FALSE(service->downloadSlot());
    // Slot and byte count are both cleared at the end, so a new download can start and no old
    // progress is shown.
    EXPECT_FALSE(service->downloadBytes());
    EXPECT_TRUE(logHas(QStringLiteral("card download: ") + file.name()));
    EXPECT_GT(files.lastTrace().size(), 1);
    EXPECT_EQ(service->link(), TachoLink::connected);
}

TEST_F(TachoServiceTest, FailedDownloadStillHandsItsTrace)
{
    startLinked();
    ASSERT_TRUE(runUntil(TachoLink::connected));
    tacho.refuseCard = 0x22;
    tacho.cards[1] = CardImageBuilder().build();
    // Notes the slot at each change signal. Listeners must have seen slot 1 at some point,
    // although it is empty again after the failure.
    QList<std::optional<int>> shownSlots;
    QObject::connect(service.get(), &Observable::changed, [&] { shownSlots.append(service->downloadSlot()); });
    EXPECT_ANY_THROW(finishOn(clock, service->downloadCard(1), 10min));
    EXPECT_TRUE(shownSlots.contains(std::optional<int>(1)));
    EXPECT_FALSE(service->downloadSlot());
    // The trace reaches the store although no file does, so a failed download can still be looked
    // into.
    EXPECT_GT(files.lastTrace().size(), 1);
    EXPECT_TRUE(logHas(QStringLiteral("card download failed: ")));
    EXPECT_TRUE(files.files().isEmpty());
}

TEST_F(TachoServiceTest, MissingPermissionWaitsUntilTheDriverGrantsIt)
{
    central.permission = false;
    // With both flags false the permission is missing and a request does not bring it either.
    central.permissionOnRequest = false;
    startLinked();
    EXPECT_EQ(central.calls.count(QStringLiteral("requestPermission")), 1); // asked once at the start
    EXPECT_EQ(service->bleIssue(), BleIssue::noPermission);
    EXPECT_EQ(service->link(), TachoLink::error);
    EXPECT_EQ(service->trouble(), LinkTrouble::bluetooth);
    clock.advance(65s);
    // In 65 s the regular 30 s look comes round at least twice, and without the permission none of
    // them leads to an attempt.
    EXPECT_EQ(central.calls.filter(QStringLiteral("connect ")).size(), 0);

    central.permissionOnRequest = true;
    EXPECT_TRUE(finishOn(clock, service->askPermission()));
    EXPECT_FALSE(service->bleIssue());
    // Two seconds are far less than the 30 s between looks, so the granted permission itself must
    // have started the connection.
    ASSERT_TRUE(runUntil(TachoLink::connected, 2s));
}

TEST_F(TachoServiceTest, TurningBluetoothOnFromTheChooserScansAtOnce)
{
    central.addDevice(QStringLiteral("AA:00:00:00:00:01"), QStringLiteral("DTCO 4.0"));
    central.setAdapterState(BleAdapterState::poweredOff);
    start();
    EXPECT_EQ(service->bleIssue(), BleIssue::off);
    EXPECT_EQ(service->link(), TachoLink::choose);
    EXPECT_TRUE(service->nearby().isEmpty());

    // The task answers whether Bluetooth came on. With the chooser open the scan then starts by
    // itself, with no call to rescan().
    EXPECT_TRUE(finishOn(clock, service->turnOnBluetooth()));
    clock.advance(100ms);
    EXPECT_TRUE(service->nearby().contains(QStringLiteral("AA:00:00:00:00:01")));

    // Now the adapter stays off when asked, and the same call has to answer false instead of
    // waiting on.
    central.turnOnWorks = false;
    central.setAdapterState(BleAdapterState::poweredOff);
    EXPECT_FALSE(finishOn(clock, service->turnOnBluetooth()));
}

TEST_F(TachoServiceTest, ForgettingStopsTheLoopAndClearsTheTimes)
{
    startLinked();
    ASSERT_TRUE(runUntil(TachoLink::connected));
    while (!service->lastPollAt())
        clock.advance(1ms);
    ASSERT_TRUE(service->timesAt());
    const int generation = service->generation();
    service->forgetDevice();
    EXPECT_EQ(service->link(), TachoLink::choose);
    EXPECT_FALSE(service->running());
    // The number goes up when a device is let go; work started under an older generation is then
    // no longer current.
    EXPECT_GT(service->generation(), generation);
    EXPECT_FALSE(service->remaining());
    EXPECT_FALSE(service->accumulated());
    EXPECT_FALSE(service->timesAt());
    const int asked = int(tacho.requests.size());
    // Rounds are ten seconds apart, so a loop still running would have asked several times within
    // this minute.
    clock.advance(1min);
    EXPECT_EQ(service->link(), TachoLink::choose);
    EXPECT_EQ(tacho.requests.size(), asked);
}

// Compares the count of guard pointers before and after downloads and reconnects, then destroys
// the service in the middle of a connection attempt.
TEST_F(TachoServiceTest, DownloadsAndReconnectsGiveBackEveryHoldOnTheServiceAndItGoesCleanly)
{
    startLinked();
    ASSERT_TRUE(runUntil(TachoLink::connected));
    // Every guard pointer to the service shares one weak count: whatever takes a hold must give
    // back exactly that, or the count runs out while the service lives and later guards read
    // freed memory.
    QtSharedPointer::ExternalRefCountData *holds = QtSharedPointer::ExternalRefCountData::getAndRef(service.get());
    const auto settled = [&] {
        // The short step lets finished tasks wind up. Deferred deletes need the event loop, so
        // they are sent by hand; otherwise closed clients would still hold the service and raise
        // the count.
        clock.advance(1ms);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // clients closed and let go
        return holds->weakref.loadRelaxed();
    };
    const int before = settled();
    tacho.cards[1] = CardImageBuilder().build();
    // A refusal between two good downloads, so that both the normal end and the end by an
    // exception are counted, as well as a start after a failure.
    for (const int refusal : {0, 0x22, 0}) {
        tacho.refuseCard = refusal;
        try {
            finishOn(clock, service->downloadCard(1), 10min);
            // Reached only without an exception, so it fails when a download that should have been
            // refused goes through.
            EXPECT_EQ(refusal, 0);
        } catch (const std::exception &e) {
            EXPECT_NE(refusal, 0) << e.what();
        }
        ASSERT_TRUE(runUntil(TachoLink::connected));
    }
    EXPECT_EQ(settled(), before);
    for (int i = 0; i < 3; ++i) {
        central.dropLink(tacho.deviceId());
        ASSERT_TRUE(runUntil(TachoLink::connecting, 20s)) << i;
        ASSERT_TRUE(runUntil(TachoLink::connected)) << i;
    }
    EXPECT_EQ(settled(), before);
    // Gives back the reference that getAndRef() took for this test. As with Qt's own guards,
    // whoever brings the count to zero deletes the block.
    if (!holds->weakref.deref())
        delete holds;

    // Gone mid-connect with older clients still closing: nothing reaches it afterwards.
    central.dropLink(tacho.deviceId());
    ASSERT_TRUE(runUntil(TachoLink::connecting, 20s));
    service.reset();
    clock.advance(1min);
    EXPECT_EQ(TachoService::instance(), nullptr);
}

TEST_F(TachoServiceTest, TheLogKeepsTheLastTwoHundredLinesWithTheirTime)
{
    start();
    for (int i = 0; i < 205; ++i)
        service->log(QStringLiteral("line %1").arg(i));
    ASSERT_EQ(service->logLines().size(), 200);
    EXPECT_EQ(service->logLines().first(), QStringLiteral("00:00:00 line 5"));
    EXPECT_EQ(service->logLines().last(), QStringLiteral("00:00:00 line 204"));
}

// The service goes (and, in some cases, the card-file store after it: the order the app tears down
// in) while a card download runs, and the event loop runs on: nothing is done on the download's
// behalf afterwards. With the store kept, a write would show; with it gone, the sanitizer would.
struct Teardown {
    const char *name;
    bool inCloseDelay; // else while waiting for an answer
    bool storeGoes;
};

// Joins the service fixture with a parameter, so that each stage of the download is tried with the
// store kept and with the store gone.
class TachoServiceTeardown : public TachoServiceTest, public ::testing::WithParamInterface<Teardown> {};

TEST_P(TachoServiceTeardown, LeavesTheCardFileStoreAlone)
{
    // A store of its own, because the fixture's store lives until the end of the test and could
    // not go right after the service.
    auto store = std::make_unique<TachoFiles>(clock);
    auto download = downloadUntil(*store, GetParam().inCloseDelay);
    service.reset();
    if (GetParam().storeGoes)
        store.reset();
    clock.advance(5s);
    // Runs the deletes put off at teardown, so objects that outlived the service come to their end
    // before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(test::filesUnder(cardFolder()).isEmpty()) << test::filesUnder(cardFolder()).keys().join(' ').toStdString();
    if (store) {
        EXPECT_TRUE(store->lastTrace().isEmpty());
        EXPECT_TRUE(store->files().isEmpty());
    }
    // The task has ended although the service is gone, so whoever awaits the download is not left
    // hanging.
    EXPECT_TRUE(download.isReady());
}

// The empty first argument leaves the tests without a prefix. Names come from the case itself and
// must consist of letters, digits or underscores and be unique.
INSTANTIATE_TEST_SUITE_P(, TachoServiceTeardown,
                         ::testing::Values(Teardown{"WaitingForAnAnswer", false, false},
                                           Teardown{"WaitingForAnAnswerStoreGoneToo", false, true},
                                           Teardown{"InTheCloseDelay", true, false},
                                           Teardown{"InTheCloseDelayStoreGoneToo", true, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
