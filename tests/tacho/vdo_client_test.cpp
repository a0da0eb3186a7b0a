/*
 * Runs VdoClient against a simulated tachograph on a fake Bluetooth central and a fake clock, so
 * time limits can be checked to the millisecond. Opening connects, subscribes and grants 254
 * credits in each direction of data; after that a read writes one request and waits for an answer
 * that may span several packets. Packets received use up the granted credits, and the client has
 * to grant more before the tachograph can go on. The tests compare the writes seen by the central,
 * the log lines and the credit counts on both sides. Others cover lost answers, dropped links and
 * clients destroyed while a read is pending.
 */
#include "fake_ble_central.h"
#include "simulated_tachograph.h"
#include "tacho/link_error.h"
#include "tacho/vdo_client.h"
#include "tacho/vdo_gatt.h"
#include "tacho_test_support.h"
#include "test_support.h"

#include <QTimeZone>

#include <algorithm>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::tacho;
using namespace std::chrono_literals;
using corvane::fakes::FakeBleCentral;
using corvane::fakes::SimulatedTachograph;
using corvane::test::finishOn;
using corvane::test::bytes;

namespace {

// Data whose positive answer (62 hi lo + data) fills exactly `packets` packets of 18 bytes.
QByteArray dataFilling(int packets)
{
    // For 200 packets this makes 3597 bytes, and with the 3 bytes of the answer's head exactly 200
    // times 18. The values step by 13 and repeat only after 256 bytes, so a lost or swapped packet
    // shows in the comparison.
    QByteArray data;
    for (int i = 0; i < packets * 18 - 3; ++i)
        data.append(char(i * 13));
    return data;
}

// The order of the members matters: the central needs the clock, the tachograph the central, and
// the client all of them as well as logLines. Being last, the client is also destroyed first,
// while what it refers to still exists.
class VdoClientTest : public ::testing::Test {
protected:
    FakeClock clock;
    FakeBleCentral central{clock};
    SimulatedTachograph tacho{central};
    QStringList logLines;
    std::unique_ptr<VdoClient> client = makeClient();

    std::unique_ptr<VdoClient> makeClient()
    {
        return std::make_unique<VdoClient>(central, clock, tacho.deviceId(),
                                           [this](const QString &line) { logLines.append(line); });
    }

    // A failed ASSERT leaves just this helper, not the test that called it, so the test runs on
    // after the failure is recorded.
    void open()
    {
        finishOn(clock, client->open());
        ASSERT_TRUE(client->isOpen());
    }

    // The result has three forms: no value when no answer came in time, ReadOk with the data, or
    // ReadNegative with the tachograph's refusal code.
    std::optional<ReadResult> read(std::uint16_t did) { return finishOn(clock, client->read(did)); }

    // For reads that have to succeed. No answer or a refusal is recorded as a failure and yields
    // empty data, so the caller still goes on to decode something.
    QByteArray readData(std::uint16_t did)
    {
        const auto r = read(did);
        if (!r) {
            ADD_FAILURE() << "no answer for " << std::hex << did;
            return {};
        }
        if (const auto *ok = std::get_if<ReadOk>(&*r))
            return ok->data;
        ADD_FAILURE() << "refused " << std::hex << did << ": " << std::get<ReadNegative>(*r).nrc;
        return {};
    }

    int logCount(const QString &line) const { return int(logLines.count(line)); }

    // The writes of the app, as "<characteristic prefix> <hex>".
    QStringList writesText() const
    {
        // Characteristics are cut to their first 8 characters, which is enough to tell apart the
        // ones used here.
        QStringList out;
        for (const auto &w : central.writes)
            out.append(gatt::idText(w.characteristic).left(8) + QLatin1Char(' ') + hex(w.value));
        return out;
    }
};

} // namespace

TEST_F(VdoClientTest, OpenConnectsSubscribesAndGrantsCredits)
{
    open();
    const QString id = tacho.deviceId();
    // The subscriptions have to stand before the grants are written, because the tachograph's
    // answers to the grants arrive through them.
    EXPECT_EQ(central.calls, (QStringList{
                                 QStringLiteral("connect ") + id,
                                 QStringLiteral("discover ") + id,
                                 QStringLiteral("mtu %1 517").arg(id),
                                 QStringLiteral("subscribe %1 e413960c-75ba-4ca9-8a67-99bc052a1b13").arg(id),
                                 QStringLiteral("subscribe %1 e168d1a6-304f-42b4-ab96-4cd1d4efebd9").arg(id),
                                 QStringLiteral("subscribe %1 29d3a479-1592-47df-80a4-afa742d369bb").arg(id),
                                 QStringLiteral("subscribe %1 db9c4128-bff3-41fe-a306-fb6f9a8aeb2d").arg(id),
                             }));
    // FE is 254, the number of packets granted. Download comes first, then live.
    EXPECT_EQ(writesText(), (QStringList{QStringLiteral("db9c4128 FE"), QStringLiteral("e168d1a6 FE")}));
    EXPECT_EQ(central.writes[0].service, gatt::downloadService);
    EXPECT_EQ(central.writes[1].service, gatt::liveService);
    EXPECT_EQ(client->mtu(), 247);
    // The tachograph answers the download grant with hex 10, and that gives the client 16 packets
    // it may send. The answer 01 on the live side adds no such count.
    EXPECT_EQ(client->sendCredits(), 16);
    EXPECT_EQ(client->liveCredits(), 254);
    EXPECT_EQ(client->downloadCredits(), 254);
    EXPECT_EQ(logLines, (QStringList{QStringLiteral("connect ") + id, QStringLiteral("mtu 247"),
                                     QStringLiteral("credits db9c4128 -> 10"), QStringLiteral("credits e168d1a6 -> 01")}));
}

TEST_F(VdoClientTest, FailedMtuRequestKeeps23)
{
    // A refused exchange must not fail the opening; the connection goes on with the default MTU of
    // 23.
    tacho.device().mtuFails = true;
    open();
    EXPECT_EQ(client->mtu(), 23);
    EXPECT_EQ(logCount(QStringLiteral("mtu request failed: MTU exchange refused")), 1);
    // The tachograph then answers in 18-byte packets, which the client joins again.
    tacho.remaining = {90, 1, 45, 0xFFFF, 5, 6, 450, 600, 540, 2700, 4800, 2160, 0, 0, 0, 0xFFFF};
    const auto times = TimesRemaining::fromData(readData(0xFD8D));
    EXPECT_EQ(times.drivingToBreak, 90);
    EXPECT_EQ(times.restLeft, -1);
    // 16 values of two bytes and the 3 bytes of head are 35 bytes, so one packet of 18 and one of
    // 17.
    EXPECT_EQ(tacho.livePacketsSent, 2);
}

TEST_F(VdoClientTest, TwoByteAnswerToTheDownloadGrantLeavesNoSendCredits)
{
    // Just a single byte is read as a number of credits. Two bytes are logged, and the client
    // opens with nothing to send on.
    tacho.downloadGrantAnswer = bytes({0x05, 0x06});
    open();
    EXPECT_EQ(client->sendCredits(), 0);
    EXPECT_EQ(logCount(QStringLiteral("credits db9c4128 -> 05 06")), 1);
}

TEST_F(VdoClientTest, WithheldCreditAnswerFailsOpenAfterFourSeconds)
{
    // One pass for each of the two grants. The clock, central, tachograph and client are new in
    // each pass, so nothing is left over from the pass before.
    for (bool live : {false, true}) {
        SCOPED_TRACE(live ? "live" : "download");
        FakeClock localClock;
        FakeBleCentral localCentral{localClock};
        SimulatedTachograph localTacho{localCentral};
        localTacho.withholdLiveCredit = live;
        localTacho.withholdDownloadCredit = !live;
        VdoClient c(localCentral, localClock, localTacho.deviceId(), {});
        const TimePoint start = localClock.now();
        try {
            finishOn(localClock, c.open());
            ADD_FAILURE() << "opened";
        } catch (const LinkError &e) {
            EXPECT_EQ(e.reason(), LinkError::Reason::timeout);
            EXPECT_FALSE(e.userText().has_value());
            // The message ends with the start of the characteristic whose answer is missing, which
            // tells the two cases apart in a log.
            EXPECT_TRUE(e.message().endsWith(live ? QStringLiteral("e168d1a6") : QStringLiteral("db9c4128")));
        }
        EXPECT_FALSE(c.isOpen());
        const auto elapsed = std::chrono::duration_cast<Millis>(localClock.now() - start);
        // The limit is 4 s for the missing answer; the 300 ms above it leave room for the
        // connection steps before.
        EXPECT_GE(elapsed, 4000ms);
        EXPECT_LT(elapsed, 4300ms);
    }
}

TEST_F(VdoClientTest, LinkFailuresDuringOpenReachTheCaller)
{
    // `arrange` spoils one step of the opening, and `atLeast` is how long the failure may take to
    // appear at the least.
    struct Case {
        const char *name;
        std::function<void(FakeBleCentral &, SimulatedTachograph &)> arrange;
        BleError::Reason reason;
        Millis atLeast;
    };
    const Case cases[] = {
        {"not in range: the central's own 20 s limit",
         [](auto &, auto &t) { t.device().inRange = false; }, BleError::Reason::timeout, 20s},
        {"connect refused", [](auto &c, auto &) { c.failNextConnect = BleError::Reason::connectFailed; },
         BleError::Reason::connectFailed, 0ms},
        {"discovery failed", [](auto &c, auto &) { c.failNextDiscovery = BleError::Reason::discoveryFailed; },
         BleError::Reason::discoveryFailed, 0ms},
        {"subscription failed", [](auto &c, auto &) { c.failNextSubscribe = BleError::Reason::subscribeFailed; },
         BleError::Reason::subscribeFailed, 0ms},
        {"adapter off", [](auto &c, auto &) { c.setAdapterState(BleAdapterState::poweredOff); },
         BleError::Reason::adapterOff, 0ms},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeClock localClock;
        FakeBleCentral localCentral{localClock};
        SimulatedTachograph localTacho{localCentral};
        c.arrange(localCentral, localTacho);
        VdoClient vdo(localCentral, localClock, localTacho.deviceId(), {});
        const TimePoint start = localClock.now();
        try {
            finishOn(localClock, vdo.open());
            ADD_FAILURE() << "opened";
        } catch (const BleError &e) {
            // The central's own error has to come through as a BleError with its reason, not
            // turned into a LinkError.
            EXPECT_EQ(e.reason(), c.reason) << e.what();
        }
        EXPECT_FALSE(vdo.isOpen());
        EXPECT_GE(localClock.now() - start, c.atLeast);
        // The upper bound shows that the client neither tries again nor adds a wait of its own: 20
        // to 21 s when out of range, below 1 s for the rest.
        EXPECT_LT(localClock.now() - start, c.atLeast + 1s);
    }
}

TEST_F(VdoClientTest, ReadsEveryLiveRecordFromTheTachograph)
{
    // Numbers that differ between neighbours show whether a field is read from its own place: the
    // ninth is 660 for dailyRestMin, the fifteenth 30 for compensation3. 0xFFFF means not given
    // and must come out as -1.
    tacho.remaining = {45, 45, 45, 0xFFFF, 0, 0, 300, 500, 660, 2000, 3000, 1440, 10, 20, 30, 0xFFFF};
    tacho.accumulated = {120, 240, 4000, 2000, 0, 0, 0, 0, 500, 2100, 200, 0, 780, 3600, 360, 0xFFFF};
    tacho.volts = 27.9;
    tacho.ignition = false;
    tacho.odometerKm = 654321.5;
    tacho.card2 = true;
    tacho.driver2Surname = QStringLiteral("PETROV");
    tacho.driver2FirstNames = QStringLiteral("GEORGI");
    tacho.driver2TwoWeekMin = 1500;
    tacho.gnss = SimulatedTachograph::gnssRecord(true, 42.5, -8.25, 83.34, 270.0,
                                                 QDateTime(QDate(2025, 6, 30), QTime(22, 15, 3), QTimeZone::utc()), 9, 0.8);
    open();

    const auto remaining = TimesRemaining::fromData(readData(0xFD8D));
    EXPECT_EQ(remaining.drivingToBreak, 45);
    EXPECT_EQ(remaining.restLeft, -1);
    EXPECT_EQ(remaining.dailyRestMin, 660);
    EXPECT_EQ(remaining.compensation3, 30);
    const auto accumulated = TimesAccumulated::fromData(readData(0xFD8F));
    EXPECT_EQ(accumulated.dailyDriving, 240);
    EXPECT_EQ(accumulated.workDayLimit, 780);
    EXPECT_EQ(PowerInfo::fromData(readData(0xFD01)), (PowerInfo{27.9, false}));
    EXPECT_DOUBLE_EQ(odometerKm(readData(0xF912)), 654321.5);
    EXPECT_EQ(cardInSlot(readData(0xF930)), true);
    EXPECT_EQ(cardInSlot(readData(0xF933)), true);
    EXPECT_EQ(decodeDriverName(readData(0xF931)), QStringLiteral("PETAR IVANOV"));
    // The record has surname and first names apart, and the decoded text puts the first names in
    // front.
    EXPECT_EQ(decodeDriverName(readData(0xF932)), QStringLiteral("GEORGI PETROV"));
    EXPECT_EQ(driver2TwoWeekMinutes(readData(0xF939)), 1500);
    EXPECT_EQ(asciiTrim(readData(0xF190)), QStringLiteral("WDB9634031L123456"));
    EXPECT_EQ(plateText(readData(0xF97E)), QStringLiteral("CB 1234 AB"));
    EXPECT_EQ(countValue(readData(0xF9A0)), 1);
    EXPECT_EQ(countValue(readData(0xF9AB)), 2);
    EXPECT_EQ(workingState(readData(0xF903)), 0);

    const GpsFix fix = GpsFix::parse(readData(0xFE28));
    EXPECT_TRUE(fix.valid);
    EXPECT_NEAR(*fix.lat, 42.5, 1e-6);
    EXPECT_NEAR(*fix.lng, -8.25, 1e-6);
    EXPECT_NEAR(*fix.speedKmh, 83.34, 0.1);
    EXPECT_EQ(*fix.time, QDateTime(QDate(2025, 6, 30), QTime(22, 15, 3), QTimeZone::utc()));
    EXPECT_EQ(fix.satellites, 9);
    EXPECT_EQ(fix.hdop, 0.8);

    // One request for each read, in the order asked; the client adds none by itself.
    EXPECT_EQ(tacho.requests, (QList<std::uint16_t>{0xFD8D, 0xFD8F, 0xFD01, 0xF912, 0xF930, 0xF933, 0xF931, 0xF932,
                                                    0xF939, 0xF190, 0xF97E, 0xF9A0, 0xF9AB, 0xF903, 0xFE28}));
}

TEST_F(VdoClientTest, FallbackIdentifiersOfATachographWithoutTimeLists)
{
    tacho.timeLists = false;
    tacho.workingState = 0;
    // Without the lists the minutes come from single identifiers. F9C9 is left out on purpose so
    // that one of them is refused as well, and F9C7 is present but holds the mark for no value.
    tacho.singleMinutes = {{0xF923, 30}, {0xF927, 95}, {0xF9AD, 200}, {0xF9C7, 0xFFFF}};
    open();
    EXPECT_EQ(read(0xFD8D), ReadResult(ReadNegative{0x31}));
    StandardTimeValues v;
    v.f923 = minuteValue(readData(0xF923));
    v.f927 = minuteValue(readData(0xF927));
    v.f9ad = minuteValue(readData(0xF9AD));
    v.f9c7 = minuteValue(readData(0xF9C7));
    EXPECT_EQ(read(0xF9C9), ReadResult(ReadNegative{0x31}));
    // The single values are sorted into the same two structures the lists would fill: F923 gives
    // the driving since the break, F927 the current rest and F9AD the driving left to the break.
    const auto [acc, rem] = standardTimes(workingState(readData(0xF903)), v);
    EXPECT_EQ(acc.drivingSinceBreak, 30);
    EXPECT_EQ(acc.currentRest, 95);
    EXPECT_EQ(rem.drivingToBreak, 200);
    EXPECT_EQ(rem.compensation1, -1);
}

TEST_F(VdoClientTest, RequestBytesAndRefusalsAreReportedWithoutRaising)
{
    open();
    // Leaves out the credit grants written while opening, so only the request remains to compare.
    central.writes.clear();
    EXPECT_EQ(read(0x1234), ReadResult(ReadNegative{0x31}));
    // The identifier goes out high byte first, 12 34 for 0x1234.
    EXPECT_EQ(writesText(), QStringList{QStringLiteral("e413960c 01 01 22 12 34")});
    EXPECT_EQ(tacho.liveRequestValues.last(), bytes({0x01, 0x01, 0x22, 0x12, 0x34}));

    struct Case {
        const char *name;
        std::function<void(SimulatedTachograph &)> arrange;
        ReadResult result;
    };
    // A refusal is a result and not an exception. An answer that carries another identifier must
    // not be handed over as data; it comes back as refusal 0x10. Messages that say the answer is
    // pending are passed over until the data follows, here 32 bytes of FF.
    const Case cases[] = {
        {"conditions not correct", [](auto &t) { t.refuse(0xFD8D, 0x22); }, ReadNegative{0x22}},
        {"not supported", [](auto &t) { t.refuse(0xFD8D, 0x11); }, ReadNegative{0x11}},
        {"answer for another identifier", [](auto &t) { t.answerWrongIdentifier = true; }, ReadNegative{0x10}},
        {"pending twice, then the data", [](auto &t) { t.pendingBeforeAnswer = 2; }, ReadOk{QByteArray(32, '\xFF')}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(tacho);
        EXPECT_EQ(read(0xFD8D), c.result);
        tacho.clearOverride(0xFD8D);
        tacho.pendingBeforeAnswer = 0;
    }
}

TEST_F(VdoClientTest, LostAnswersEndAfterThreeSecondsAndTheNextReadWorks)
{
    // With one packet an answer is either there or not. Two are needed to lose the first or the
    // second alone.
    tacho.device().mtu = 23; // two packets per time list
    struct Case {
        const char *name;
        std::function<void(SimulatedTachograph &)> arrange;
    };
    // In the second case the tachograph sends nothing but code 0x78, which asks to wait. That must
    // not put off the limit.
    const Case cases[] = {
        {"silence", [](auto &t) { t.silentRequests = 1; }},
        {"only response pending", [](auto &t) { t.refuse(0xFD8D, 0x78); }},
        {"lost first packet", [](auto &t) { t.loseAnswerPacket = 0; }},
        {"lost second packet", [](auto &t) { t.loseAnswerPacket = 1; }},
        {"bad header", [](auto &t) { t.badHeaderOnNextAnswer = true; }},
    };
    open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange(tacho);
        const TimePoint start = clock.now();
        EXPECT_EQ(read(0xFD8D), std::nullopt);
        // The 3 s run from the request and are met exactly, whatever arrived in between.
        EXPECT_EQ(std::chrono::duration_cast<Millis>(clock.now() - start), 3000ms);
        tacho.clearOverride(0xFD8D);
        // Half an answer from the failed read must not be joined to this one; the full 32 bytes
        // show that the client started afresh.
        EXPECT_EQ(read(0xFD8D), ReadResult(ReadOk{QByteArray(32, '\xFF')}));
    }
}

TEST_F(VdoClientTest, LiveCreditsRefillHalfwayThroughALongAnswer)
{
    tacho.device().mtu = 23;
    tacho.setData(0xF190, dataFilling(200));
    open();
    EXPECT_EQ(readData(0xF190), dataFilling(200));
    // 254 granted while opening, less 200 packets.
    EXPECT_EQ(client->liveCredits(), 54);

    // The second answer runs dry after 54 packets; the tachograph waits for new credits.
    EXPECT_EQ(readData(0xF190), dataFilling(200));
    EXPECT_EQ(logCount(QStringLiteral("credits +254 at 0 (live, half an answer)")), 1);
    EXPECT_EQ(tacho.liveCreditGrants, 2);
    // 54 packets use up the old credits, and the remaining 146 of the 200 come off the new 254,
    // leaving 108. The tachograph's own count has to agree, or one side would later wait for the
    // other.
    EXPECT_EQ(client->liveCredits(), 254 - 146);
    EXPECT_EQ(tacho.liveCredits, 254 - 146);
}

TEST_F(VdoClientTest, OneRefillEvenWhenMorePacketsArriveMeanwhile)
{
    tacho.device().mtu = 23;
    // The tachograph keeps sending after its credits are gone, so packets go on arriving while the
    // client already has a refill planned.
    tacho.ignoreCredits = true;
    tacho.setData(0xF190, dataFilling(200));
    open();
    readData(0xF190);
    central.writes.clear();
    EXPECT_EQ(readData(0xF190), dataFilling(200));
    clock.advance(50ms); // the refill comes 30 ms after running dry
    // A single FE after the request. Were a grant written for each packet received at zero, there
    // would be many more.
    EXPECT_EQ(writesText(), (QStringList{QStringLiteral("e413960c 01 01 22 F1 90"), QStringLiteral("e168d1a6 FE")}));
    EXPECT_EQ(logCount(QStringLiteral("credits +254 at 0 (live, half an answer)")), 1);
    // The 146 packets that came beyond the 54 credits are still charged to the new grant.
    EXPECT_EQ(client->liveCredits(), 254 - 146);
}

TEST_F(VdoClientTest, ARequestAfterCreditsRanOutWaitsForARefill)
{
    tacho.device().mtu = 23;
    tacho.setData(0xF190, dataFilling(200));
    // 200 and 54 packets add up to exactly 254. The answer is complete when the count reaches 0,
    // so nothing is granted then and the refill falls to the next read.
    tacho.setData(0xF97E, dataFilling(54));
    open();
    readData(0xF190);
    readData(0xF97E); // ends exactly on the last credit
    EXPECT_EQ(client->liveCredits(), 0);
    EXPECT_EQ(logCount(QStringLiteral("credits +254 at 0 (live, half an answer)")), 0);

    central.writes.clear();
    const TimePoint start = clock.now();
    auto task = client->read(0xF903);
    // The grant goes out at once, and the request follows 50 ms later. At 49 ms it must not be
    // there yet.
    clock.advance(49ms);
    EXPECT_EQ(writesText(), QStringList{QStringLiteral("e168d1a6 FE")});
    clock.advance(1ms);
    EXPECT_EQ(writesText(), (QStringList{QStringLiteral("e168d1a6 FE"), QStringLiteral("e413960c 01 01 22 F9 03")}));
    EXPECT_EQ(finishOn(clock, std::move(task)), ReadResult(ReadOk{bytes({0x00})}));
    EXPECT_GE(clock.now() - start, 50ms);
    EXPECT_EQ(logCount(QStringLiteral("credits +254 at 0 (live, before our next)")), 1);
    // The new 254 less the one packet of this answer.
    EXPECT_EQ(client->liveCredits(), 253);
}

TEST_F(VdoClientTest, OperationsRunOneAtATimeAlsoAfterAFailure)
{
    open();
    // Something long on the channels (a card download, say) that ends in a failure after 10 s.
    auto blocker = client->serial<int>([this]() -> QCoro::Task<int> {
        co_await clock.sleep(10s);
        throw std::runtime_error("download failed");
    });
    auto first = client->read(0xF930);
    auto second = client->read(0xF933);
    clock.advance(9999ms);
    // One millisecond before the job ends nothing may have been sent, as two operations on the
    // same channels would mix their packets.
    EXPECT_TRUE(tacho.requests.isEmpty());
    EXPECT_FALSE(first.isReady());

    // The exception goes to the one who waits for the job. The queue must still move on, or the
    // two reads would hang.
    EXPECT_THROW(finishOn(clock, std::move(blocker)), std::runtime_error);
    // Awaited in reverse on purpose: the order of the requests follows from the order of the calls
    // and not from who waits first.
    EXPECT_EQ(finishOn(clock, std::move(second)), ReadResult(ReadOk{bytes({0x00})}));
    EXPECT_EQ(finishOn(clock, std::move(first)), ReadResult(ReadOk{bytes({0x01})}));
    EXPECT_EQ(tacho.requests, (QList<std::uint16_t>{0xF930, 0xF933}));
}

TEST_F(VdoClientTest, TheTachographDroppingTheLinkClosesTheClient)
{
    tacho.disconnectAfterRequests = 1;
    open();
    // The link goes down on this request. The read ends without a value, as for a lost answer.
    EXPECT_EQ(read(0xFD8D), std::nullopt);
    EXPECT_FALSE(client->isOpen());
    EXPECT_EQ(logCount(QStringLiteral("disconnected by the tachograph")), 1);
    try {
        read(0xFD8D);
        ADD_FAILURE() << "read on a dropped link";
    } catch (const BleError &e) {
        // A read begun after the drop fails at its write, since the central no longer knows the
        // device, and is not reported as an answer that failed to come.
        EXPECT_EQ(e.reason(), BleError::Reason::unknownDevice);
    }
}

TEST_F(VdoClientTest, CloseDisconnectsAndAPendingReadEndsByItsTimeLimit)
{
    open();
    tacho.silentRequests = 1;
    auto pending = client->read(0xFD8D);
    // Lets the request go out, so that the read is really waiting for its answer when close() is
    // called.
    clock.advance(10ms);
    // close() must not queue behind the pending read: it finishes while that one is still waiting,
    // as the check below shows.
    finishOn(clock, client->close());
    EXPECT_FALSE(client->isOpen());
    EXPECT_EQ(central.calls.last(), QStringLiteral("disconnect ") + tacho.deviceId());
    EXPECT_FALSE(pending.isReady());
    EXPECT_EQ(finishOn(clock, std::move(pending)), std::nullopt);
    // Closing a client that is already closed is allowed and does nothing that throws.
    EXPECT_NO_THROW(finishOn(clock, client->close()));
}

TEST_F(VdoClientTest, CreditValuesFromTheTachograph)
{
    open();
    const QString id = tacho.deviceId();
    // 01 on the live channel is the usual answer to a grant and is not logged; 05 is. Neither
    // changes the count of live packets granted.
    central.indicate(id, gatt::liveCredits, bytes({0x01}));
    central.indicate(id, gatt::liveCredits, bytes({0x05}));
    central.indicate(id, gatt::downloadCredits, bytes({0x04}));
    central.indicate(id, gatt::downloadCredits, bytes({0x01, 0x02}));
    clock.advance(5ms);
    EXPECT_EQ(logCount(QStringLiteral("credits from tacho: 05")), 1);
    EXPECT_EQ(logCount(QStringLiteral("credits from tacho: 01")), 0);
    EXPECT_EQ(logCount(QStringLiteral("download credits from tacho: 01 02")), 1);
    // The single byte 04 adds 4 to the 16 from opening. The two-byte value adds nothing, as in the
    // answer to the first grant.
    EXPECT_EQ(client->sendCredits(), 16 + 4);
    EXPECT_EQ(client->liveCredits(), 254);
}

TEST_F(VdoClientTest, DownloadPacketsUseUpCreditsWithoutRefillOutsideADownload)
{
    open();
    const QString id = tacho.deviceId();
    // As many packets as were granted while opening, so the count ends at exactly 0.
    for (int i = 0; i < 254; ++i)
        central.indicate(id, gatt::downloadData, bytes({2, 1, 0x76}));
    clock.advance(100ms);
    EXPECT_EQ(client->downloadCredits(), 0);
    // The one grant is that of the opening. With no download running the client lets the credits
    // run out, and the packets do not enter its trace either.
    EXPECT_EQ(tacho.downloadCreditGrants, 1);
    EXPECT_TRUE(client->trace().isEmpty());
}

TEST_F(VdoClientTest, ADestroyedClientLeavesItsPendingReadHarmless)
{
    open();
    tacho.silentRequests = 1;
    auto pending = client->read(0xFD8D);
    clock.advance(10ms);
    // The read is suspended and outlives the client, so when it wakes at its time limit it must
    // not reach into the destroyed object.
    client.reset();
    EXPECT_EQ(finishOn(clock, std::move(pending)), std::nullopt);
}

TEST_F(VdoClientTest, AReadQueuedOnADestroyedClientFailsInsteadOfRunning)
{
    open();
    tacho.silentRequests = 1;
    auto first = client->read(0xFD8D);
    // Waits behind the first read and has sent nothing when the client goes away.
    auto second = client->read(0xFD8F);
    clock.advance(10ms);
    client.reset();
    EXPECT_EQ(finishOn(clock, std::move(first)), std::nullopt);
    try {
        finishOn(clock, std::move(second));
        ADD_FAILURE() << "ran on a destroyed client";
    } catch (const LinkError &e) {
        // The queued read learns on its turn that the client is gone. It must throw and not return
        // an empty result, which would look like a silent tachograph.
        EXPECT_EQ(e.reason(), LinkError::Reason::closed);
    }
    // The second identifier was not requested.
    EXPECT_EQ(tacho.requests, QList<std::uint16_t>{0xFD8D});
}

TEST_F(VdoClientTest, AFailedRefillIsLoggedAndTheNextReadRefillsFirst)
{
    tacho.device().mtu = 23;
    tacho.setData(0xF190, dataFilling(200));
    open();
    readData(0xF190);

    auto starved = client->read(0xF190);
    // The failure hits the next write, whichever that is. Set before the request had gone out, it
    // would stop the read itself and not the grant.
    clock.advance(2ms); // the request is out; the grant 30 ms after running dry will fail
    central.failNextWrite = BleError::Reason::writeFailed;
    // After 54 packets the tachograph has no credits and gets none, so the remaining 146 stay with
    // it and the read runs into its time limit.
    EXPECT_EQ(finishOn(clock, std::move(starved)), std::nullopt);
    EXPECT_EQ(logCount(QStringLiteral("credits at 0 (live): write refused")), 1);
    EXPECT_EQ(client->liveCredits(), 0);

    // The rest of the starved answer comes first after the new grant; the assembler drops it.
    EXPECT_EQ(read(0xF903), ReadResult(ReadOk{bytes({0x00})}));
    EXPECT_EQ(logCount(QStringLiteral("credits +254 at 0 (live, before our next)")), 1);
    // The new 254 pay for the 146 packets left from the failed read and the one packet of this
    // answer: 107 remain.
    EXPECT_EQ(client->liveCredits(), 254 - 146 - 1);
}

TEST_F(VdoClientTest, AFailedRequestWriteReachesTheCallerAndTheQueueGoesOn)
{
    open();
    // The first read's request is the next write, so the failure belongs to that read alone. The
    // second one must run as if nothing had happened.
    central.failNextWrite = BleError::Reason::writeFailed;
    auto failing = client->read(0xF930);
    auto next = client->read(0xF933);
    EXPECT_THROW(finishOn(clock, std::move(failing)), BleError);
    EXPECT_EQ(finishOn(clock, std::move(next)), ReadResult(ReadOk{bytes({0x00})}));
}

TEST_F(VdoClientTest, AReadWhoseLastCreditCompletesAPendingAnswerGetsTheAnswerWithoutWaitingOut)
{
    for (const int mtu : {23, 247}) {
        SCOPED_TRACE(mtu);
        FakeClock localClock;
        FakeBleCentral localCentral{localClock};
        SimulatedTachograph localTacho{localCentral};
        QStringList lines;
        localTacho.device().mtu = mtu;
        // The tachograph keeps back an answer that needs more packets than it has credits, where
        // it otherwise sends as far as they go.
        localTacho.holdAnswersThatDoNotFit = true;
        // The room for data in a packet: 18 bytes at an MTU of 23, while 247 would give 242 and is
        // held to 240.
        const int payload = std::clamp(mtu - 5, 18, 240);
        // An answer of 253 packets leaves the tachograph one credit; the time list (35 bytes) then
        // takes two packets at 23 and one at 247, so at 247 a second long answer is needed.
        QByteArray filler(253 * payload - 3, '\x5A');
        localTacho.setData(0xF190, filler);
        localTacho.setData(0xF97E, QByteArray(2 * payload - 3, '\x33'));
        VdoClient c(localCentral, localClock, localTacho.deviceId(), [&lines](const QString &l) { lines.append(l); });
        finishOn(localClock, c.open());
        const auto read = [&](std::uint16_t did) { return finishOn(localClock, c.read(did)); };
        EXPECT_EQ(read(0xF190), ReadResult(ReadOk{filler}));
        // 253 packets of the 254 are used. One credit is too few for a two-packet answer but still
        // more than zero, so the refill before a request does not happen.
        ASSERT_EQ(c.liveCredits(), 1);

        const std::uint16_t did = mtu == 23 ? 0xFD8D : 0xF97E;
        const TimePoint start = localClock.now();
        const auto answer = read(did);
        ASSERT_TRUE(answer.has_value()) << "no answer";
        EXPECT_TRUE(std::holds_alternative<ReadOk>(*answer));
        // Far below the 3 s limit: the client notices while waiting that the credits are used up
        // and grants new ones at once. If it left this to the next read, both sides would wait
        // until this one ended without an answer.
        EXPECT_LT(localClock.now() - start, 200ms);
        EXPECT_EQ(localTacho.requests, (QList<std::uint16_t>{0xF190, did})) << "no request went out twice";
        EXPECT_EQ(lines.count(QStringLiteral("credits +254 at 0 (live, answer awaited)")), 1);
        // One grant while opening and one during the wait.
        EXPECT_EQ(localTacho.liveCreditGrants, 2);
    }
}
