/*
 * Runs a VdoClient against a simulated tachograph over a fake BLE link and checks the card bytes
 * it returns, the exact requests it sends, and what it logs and traces. The fixture wires one
 * clock, one BLE central and one tachograph together; a test sets the card and the fault on the
 * tachograph, opens the client, and lets finishOn drive the clock until the coroutine ends.
 * Requests are compared without their framing, while the trace holds whole frames. Several tests
 * replace the fixture's tachograph with one of their own for each case, so that a fault or a
 * used-up credit does not reach the next case.
 */
#include "card_image_builder.h"
#include "fake_ble_central.h"
#include "platform/ble_central.h"
#include "simulated_tachograph.h"
#include "tacho/link_error.h"
#include "tacho/vdo_client.h"
#include "tacho/vdo_gatt.h"
#include "tacho/vu_protocol.h"
#include "tacho_test_support.h"
#include "test_support.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

using namespace corvane;
using namespace corvane::tacho;
using namespace std::chrono_literals;
using corvane::fakes::CardImageBuilder;
using corvane::fakes::FakeBleCentral;
using corvane::fakes::SimulatedTachograph;
using corvane::test::finishOn;

namespace {

// Card data of `size` bytes that shows where each byte came from.
QByteArray cardOf(int size)
{
    // The i / 256 term keeps blocks of 256 bytes from being equal: byte 0 is 0, but byte 256 is
    // 256 * 31 + 1, which is 1 in its low eight bits. A block lost, doubled or swapped therefore
    // changes the result.
    QByteArray card;
    for (int i = 0; i < size; ++i)
        card.append(char((i * 31 + i / 256) & 0xFF));
    return card;
}

// The log and progress functions given to the client write into members of this class. The client
// is declared last and so destroyed first, while the lists, the tachograph, the central and the
// clock it uses still exist.
class CardDownload : public ::testing::Test {
protected:
    FakeClock clock;
    FakeBleCentral central{clock};
    SimulatedTachograph tacho{central};
    QStringList logLines;
    QList<int> progress;
    std::unique_ptr<VdoClient> client;

    void open(int mtu = 247)
    {
        // The MTU has to be on the device before the client connects, since the client works with
        // the value the link had when it opened.
        tacho.device().mtu = mtu;
        client = std::make_unique<VdoClient>(central, clock, tacho.deviceId(),
                                             [this](const QString &line) { logLines.append(line); });
        finishOn(clock, client->open());
        // A failed ASSERT leaves only this function, not the test that called it, so the test body
        // still runs on with a client that is not open.
        ASSERT_TRUE(client->isOpen());
    }

    QCoro::Task<QByteArray> start(int slot = 1)
    {
        // A QCoro task starts at once and runs to its first wait, so calling this already queues
        // the download. The progress values are running totals of card bytes, not the size of each
        // piece.
        return client->downloadCard(slot, [this](int bytes) { progress.append(bytes); });
    }

    // The limit of 10 minutes leaves room for the retries and credit waits that the faults bring
    // about; it is counted on the fake clock.
    QByteArray download(int slot = 1) { return finishOn(clock, start(slot), 10min); }

    // The failure of a download, as its text; empty when it succeeded.
    QString failure(int slot = 1)
    {
        try {
            download(slot);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }

    // What the tachograph received on the download channel, one request a line.
    QStringList requests() const
    {
        QStringList out;
        for (const QByteArray &r : tacho.downloadRequests)
            out.append(hex(r));
        return out;
    }

    // The trace without its time stamps.
    QStringList traceTexts() const
    {
        QStringList out;
        // Cuts at the first space only, so "0.120 card: 300 B" becomes "card: 300 B" and the
        // spaces within the text stay.
        for (const QString &line : client->trace())
            out.append(line.section(QLatin1Char(' '), 1));
        return out;
    }
};

// The three requests that come before the card request in a download that gets through its start.
// Failures at the first of them show "81" alone, repeated.
const QString startRequests[] = {"81", "10 81", "35 00 00 00 00 00 FF FF FF FF"};

QStringList withStart(const QStringList &rest)
{
    QStringList all(std::begin(startRequests), std::end(startRequests));
    return all + rest;
}

} // namespace

// A sub-message carries at most 251 card bytes, so 300 bytes come as 251 and 49. The
// acknowledgement names the counter wanted next, not the one received: after sub-message 1 it is
// 00 02, and after the last one 00 03.
TEST_F(CardDownload, A300ByteCardComesInTwoSubMessagesEachAcknowledged)
{
    tacho.cards[1] = cardOf(300);
    open();

    EXPECT_EQ(download(), cardOf(300));
    EXPECT_EQ(progress, QList<int>({251, 300}));
    EXPECT_EQ(requests(), withStart({"36 06 01", "83 76 00 02", "83 76 00 03", "37", "82"}));
    EXPECT_FALSE(tacho.transferStopped);
    EXPECT_EQ(tacho.creditOverruns, 0);
    EXPECT_TRUE(logLines.contains("vu start ok, card of slot 1"));
    EXPECT_TRUE(logLines.contains("vu card: 300 B"));

    const QStringList trace = traceTexts();
    ASSERT_FALSE(trace.isEmpty());
    EXPECT_EQ(trace.first(), "start: mtu 247, credits ours 254, theirs 16, slot 1");
    // The last byte of a frame is the low byte of the sum of those before it: 81 + EE + F0 + 81 is
    // 2E0 in hex, so E0. This one-byte request has its length in the first byte, while the
    // acknowledgement below starts with 80 and has a length byte of its own, 04.
    EXPECT_TRUE(trace.contains("> 81 EE F0 81 E0"));
    EXPECT_TRUE(trace.contains("> 80 EE F0 04 83 76 00 02 5D"));
    EXPECT_TRUE(trace.contains("<msg #1 8: 80 F0 EE 03 C1 EA 8F 9B"));
    EXPECT_TRUE(trace.contains("card: 300 B"));
    // The packet count is taken from the simulator, so the client's own count is checked against
    // what was really sent and not against a fixed number.
    EXPECT_EQ(trace.last(), QStringLiteral("end: %1 packets, 7 messages").arg(tacho.downloadPacketsSent));
    for (const QString &line : client->trace())
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d{3} ")).match(line).hasMatch()) << line.toStdString();
}

// Covers the sizes at which the form of the answer changes. Up to 252 bytes fit in one plain
// answer, with no progress and no acknowledgement. From 253 on the card is split into pieces of
// 251, so 1000 bytes are three full pieces (753) and one of 247. At 502 both pieces are full, and
// only an empty third one tells the client that the card has ended, which is why 502 is reported
// twice.
TEST_F(CardDownload, ShortCardsAndCardsEndingOnASubMessageBoundary)
{
    const struct {
        int size;
        QList<int> progress;
        QStringList acks;
    } cases[] = {
        {252, {}, {}}, // one answer of 254 bytes
        {253, {251, 253}, {"83 76 00 02", "83 76 00 03"}},
        {502, {251, 502, 502}, {"83 76 00 02", "83 76 00 03", "83 76 00 04"}}, // an empty last one
        {1000, {251, 502, 753, 1000}, {"83 76 00 02", "83 76 00 03", "83 76 00 04", "83 76 00 05"}},
    };
    // One open client serves all the cases, so this also shows that each download begins with the
    // start requests again and leaves nothing behind for the next one.
    open();
    for (const auto &c : cases) {
        tacho.cards[2] = cardOf(c.size);
        // The simulator and the fixture collect over the whole test, so both lists are emptied
        // before each download.
        tacho.downloadRequests.clear();
        progress.clear();
        EXPECT_EQ(download(2), cardOf(c.size)) << c.size;
        EXPECT_EQ(progress, c.progress) << c.size;
        EXPECT_EQ(requests(), withStart(QStringList{"36 06 02"} + c.acks + QStringList{"37", "82"})) << c.size;
    }
}

// Each fault here is the largest the client still survives; the next test goes one further with
// the same faults: 3 wrong counters against 4, 30 pending answers against 31, 2 bad checksums or
// silences against 3. A repeated sub-message is acknowledged again but its bytes are kept once.
// For a wrong counter the client asks again for the one it wants, 00 01.
TEST_F(CardDownload, AnsweringFaultsThatTheDownloadRidesOut)
{
    const struct {
        const char *name;
        std::function<void(SimulatedTachograph &)> fault;
        QStringList requests;
        const char *logLine;
    } cases[] = {
        {"repeated sub-message 1", [](auto &t) { t.repeatSubMessage = 1; },
         withStart({"36 06 01", "83 76 00 02", "83 76 00 02", "83 76 00 03", "37", "82"}), nullptr},
        {"skipped sub-message 1", [](auto &t) { t.skipSubMessage = 1; },
         withStart({"36 06 01", "83 76 00 01", "83 76 00 02", "83 76 00 03", "37", "82"}), nullptr},
        {"three wrong counters", [](auto &t) { t.wrongCounters = 3; },
         withStart({"36 06 01", "83 76 00 01", "83 76 00 01", "83 76 00 01", "83 76 00 02", "83 76 00 03", "37",
                    "82"}),
         nullptr},
        {"30 pending", [](auto &t) { t.pendingBeforeCard = 30; },
         withStart({"36 06 01", "83 76 00 02", "83 76 00 03", "37", "82"}), nullptr},
        {"two bad checksums", [](auto &t) { t.badChecksums = 2; },
         QStringList{"81", "81", "81"} + withStart({"36 06 01", "83 76 00 02", "83 76 00 03", "37", "82"}).mid(1),
         "vu 81 EE F0 81 E0…: vu frame: checksum, again"},
        {"two silences", [](auto &t) { t.silentDownloadRequests = 2; },
         QStringList{"81", "81", "81"} + withStart({"36 06 01", "83 76 00 02", "83 76 00 03", "37", "82"}).mid(1),
         "vu 81 EE F0 81 E0…: no answer, again"},
        {"a stray answer", [](auto &t) { t.strayAnswers = 1; },
         withStart({"36 06 01", "83 76 00 02", "83 76 00 03", "37", "82"}), "vu: 71 while waiting for c1 – skipped"},
    };
    // The cases share one tachograph and one client. A fault that outlived its own download would
    // show up as extra requests in the next case.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        tacho.cards[1] = cardOf(300);
        c.fault(tacho);
        tacho.downloadRequests.clear();
        logLines.clear();
        // Opened in the first round only, after its fault is set; the later cases go on with the
        // same connection.
        if (!client)
            open();
        EXPECT_EQ(download(), cardOf(300));
        EXPECT_EQ(requests(), c.requests);
        // A null logLine means that the case makes no statement about the log.
        if (c.logLine) {
            EXPECT_TRUE(logLines.contains(c.logLine)) << logLines.join('\n').toStdString();
        }
    }
}

// Checks three things for each failure: the error text names the step or the answer, the trace
// tells where it happened, and the last requests show how the client let go. Once the card has
// been asked for, it sends 83 76 FF FF to stop the transfer and then 82. When the very first
// request fails it sends neither, as there is no session to end. 28673 in the first case is 7001
// in hex, so the wanted number 1 sits in the low byte and only the high byte is off.
TEST_F(CardDownload, EveryFailureNamesItsCauseAndStopsTheTransfer)
{
    const struct {
        const char *name;
        std::function<void(SimulatedTachograph &)> fault;
        const char *error;
        const char *traced;
        QStringList lastRequests; // what the tachograph saw last
    } cases[] = {
        {"four wrong counters", [](auto &t) { t.wrongCounters = 4; }, "vu: sub-message 28673 where 1 was expected",
         "failed at transfer: vu: sub-message 28673 where 1 was expected", {"83 76 00 01", "83 76 FF FF", "82"}},
        {"31 pending", [](auto &t) { t.pendingBeforeCard = 31; }, "vu 36: pending", "failed at card: vu 36: pending",
         {"36 06 01", "83 76 FF FF", "82"}},
        {"refused", [](auto &t) { t.refuseCard = 0x22; }, "vu 36: conditions not correct",
         "failed at card: vu 36: conditions not correct", {"36 06 01", "83 76 FF FF", "82"}},
        {"three bad checksums", [](auto &t) { t.badChecksums = 3; }, "vu frame: checksum",
         "failed at start: vu frame: checksum", {"81", "81", "81"}},
        {"wrong addresses", [](auto &t) { t.wrongAddresses = 3; }, "vu frame: TGT ee SRC f0",
         "failed at start: vu frame: TGT ee SRC f0", {"81", "81", "81"}},
        {"silence", [](auto &t) { t.silentDownloadRequests = 3; }, "vu: no answer (start, 0 B)",
         "timeout at start, 0 B", {"81", "81", "81"}},
        {"silence after sub-message 2", [](auto &t) { t.silentAfterSubMessages = 2; },
         "vu: no answer (transfer, 502 B)", "timeout at transfer, 502 B",
         {"83 76 00 03", "83 76 00 03", "83 76 00 03", "83 76 FF FF", "82"}},
        {"silence after the card request", [](auto &t) { t.silentAfterSubMessages = 0; },
         "vu: no answer (card, 0 B)", "timeout at card, 0 B", {"36 06 01", "36 06 01", "36 06 01", "83 76 FF FF", "82"}},
        {"no card in the slot", [](auto &t) { t.cards.remove(1); }, "vu 36: conditions not correct",
         "failed at card: vu 36: conditions not correct", {"36 06 01", "83 76 FF FF", "82"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A tachograph with an address of its own for each case, made from the case's index, so
        // that no fault set on an earlier one is still at work.
        SimulatedTachograph fresh{central, QStringLiteral("00:1A:7D:DA:71:%1").arg(&c - cases, 2, 10, QLatin1Char('0'))};
        fresh.cards[1] = cardOf(1000);
        c.fault(fresh);
        // There is no log function here, so everything about the failure is read from the
        // exception and the trace.
        client = std::make_unique<VdoClient>(central, clock, fresh.deviceId(), nullptr);
        finishOn(clock, client->open());
        try {
            finishOn(clock, client->downloadCard(1), 10min);
            ADD_FAILURE() << "the download succeeded";
        } catch (const std::exception &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), c.error);
        }
        const QStringList trace = traceTexts();
        EXPECT_TRUE(trace.contains(c.traced)) << trace.join('\n').toStdString();
        EXPECT_TRUE(trace.last().startsWith("end: "));
        QStringList seen;
        for (const QByteArray &r : fresh.downloadRequests)
            seen.append(hex(r));
        // Only the end of the request list is compared, as many entries as the case names. For
        // "silence after sub-message 2" that is the same acknowledgement three times, then the
        // stop and the 82.
        EXPECT_EQ(seen.mid(seen.size() - c.lastRequests.size()), c.lastRequests) << seen.join(" | ").toStdString();
        // "10 81" marks the point from which there is a session to end, so 82 must follow exactly
        // once if it was sent and not at all if it was not.
        EXPECT_EQ(seen.count("82"), seen.contains("10 81") ? 1 : 0) << "stop communication once when started";
        // Closes while the tachograph of this round still exists; it goes at the end of the round,
        // but the client lives on until the next round replaces it.
        finishOn(clock, client->close());
    }
}

// The read is queued while the download holds the connection. When the link goes, both must end
// with a BleError; a read left waiting for a finished download would never complete.
TEST_F(CardDownload, ALinkDroppedMidTransferFailsTheDownloadAndTheQueueGoesOn)
{
    tacho.cards[1] = cardOf(2000);
    tacho.dropLinkAfterSubMessages = 2;
    open();
    auto download = start();
    auto read = client->read(0xF930);
    try {
        // Tasks cannot be copied, so the download is moved into finishOn and must not be used
        // afterwards.
        finishOn(clock, std::move(download), 10min);
        ADD_FAILURE() << "the download succeeded";
    } catch (const BleError &e) {
        EXPECT_TRUE(traceTexts().contains("failed at transfer: " + e.message())) << traceTexts().join('\n').toStdString();
    }
    EXPECT_EQ(progress, QList<int>({251})); // the second one was lost with the link
    EXPECT_THROW(finishOn(clock, std::move(read)), BleError);
    EXPECT_GE(logLines.filter("vu close: ").size(), 1);
}

// A refusal is an answer, not a loss of the link, so the connection stays usable and the queued
// read still gets its value.
TEST_F(CardDownload, ALiveReadQueuedBehindAFailedDownloadRunsAfterIt)
{
    tacho.cards[1] = cardOf(600);
    tacho.refuseCard = 0x50;
    open();
    QStringList order;
    // Both lambdas are named locals on purpose: a coroutine reaches its captures through the
    // lambda object, so a temporary lambda would leave them dangling after the first wait.
    auto recordDownload = [&]() -> QCoro::Task<void> {
        try {
            co_await start();
        } catch (const VuRefused &e) {
            order.append(e.message());
        }
    };
    auto recordRead = [&]() -> QCoro::Task<void> {
        const auto r = co_await client->read(0xF930);
        order.append(r && std::holds_alternative<ReadOk>(*r) ? "read" : "no read");
    };
    auto download = recordDownload();
    auto read = recordRead();
    // Only the read is waited for. That the refusal stands before it in the list shows that the
    // download had ended by the time the read was answered.
    finishOn(clock, std::move(read), 10min);
    EXPECT_EQ(order, QStringList({"vu 36: upload not accepted", "read"}));
    EXPECT_TRUE(tacho.transferStopped || tacho.downloadRequests.contains(QByteArray("\x83\x76\xFF\xFF", 4)));
}

// With the smallest MTU a packet holds at most 20 bytes, so the 107 sub-messages of this card need
// far more packets than one grant of credits allows. The client must grant again when the count
// reaches 0: earlier would give more grants than needed, later would stall the transfer.
TEST_F(CardDownload, At23BytesA26KilobyteCardRefillsTheDownloadCreditsOnceEachTime)
{
    const QByteArray card = CardImageBuilder().size(26 * 1024).build();
    tacho.cards[1] = card;
    open(23);
    ASSERT_EQ(client->mtu(), 23);

    EXPECT_EQ(download(), card);
    EXPECT_EQ(progress.last(), card.size());
    EXPECT_EQ(tacho.creditOverruns, 0);
    // Every grant came when the tachograph had run dry, and it never had to wait twice.
    const int refills = tacho.downloadCreditGrants - 1;
    EXPECT_GE(refills, 5);
    // The first grant comes with the opening of the channel and is not a refill. The minus one is
    // for the boundary: with 254 credits, 254 packets need no refill (253 / 254 is 0) and the
    // 255th needs the first (254 / 254 is 1).
    EXPECT_EQ(refills, (tacho.downloadPacketsSent - 1) / VdoClient::creditGrant);
    const QStringList trace = traceTexts();
    EXPECT_EQ(trace.filter(QRegularExpression("^credits \\+254 at 0")).size(), refills);
    EXPECT_LE(client->trace().size(), VdoClient::maxTraceLines);
    // Sub-message acknowledgements are traced for the first messages and every 25th only.
    EXPECT_LT(trace.filter("> 80 EE F0 04 83 76").size(), 20);
}

// The two cases break the tachograph's credit grants in different ways. The client waits for a
// credit, then sends all the same, and the card must still arrive whole.
TEST_F(CardDownload, WithoutSendCreditsEachPacketWaitsTwoSecondsThenGoesAnyway)
{
    const struct {
        const char *name;
        std::function<void(SimulatedTachograph &)> fault;
    } cases[] = {
        {"withheld", [](auto &t) {
             t.withholdSendCredits = true;
             t.downloadGrantAnswer = QByteArray(1, '\x02');
         }},
        {"two-byte", [](auto &t) {
             t.twoByteSendCredits = true;
             // The length is given because the text begins with a zero byte, where a plain C
             // string would end.
             t.downloadGrantAnswer = QByteArray("\x00\x10", 2);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedTachograph fresh{central, QStringLiteral("00:1A:7D:DA:72:%1").arg(&c - cases)};
        fresh.cards[1] = cardOf(100);
        c.fault(fresh);
        logLines.clear();
        client = std::make_unique<VdoClient>(central, clock, fresh.deviceId(),
                                             [this](const QString &line) { logLines.append(line); });
        finishOn(clock, client->open());
        const auto began = clock.now();
        EXPECT_EQ(finishOn(clock, client->downloadCard(1), 10min), cardOf(100));
        const int late = int(logLines.count("vu: no credit from the tachograph, sending anyway"));
        EXPECT_GE(late, 1);
        // Each packet sent without a credit must have cost a full wait, so the time passed is at
        // least the number of such log lines times vuCreditWait.
        EXPECT_GE(clock.now() - began, late * VdoClient::vuCreditWait);
        EXPECT_TRUE(traceTexts().contains("no credit from the tachograph, sent anyway"));
    }
}

// The card takes 20 sub-messages, so after three progress calls the transfer is still under way
// when the client goes. The task outlives the client and must end with the reason closed, not hang
// or touch the destroyed object.
TEST_F(CardDownload, AClientDestroyedMidTransferEndsTheDownloadAsClosed)
{
    tacho.cards[1] = cardOf(5000);
    open();
    auto download = start();
    // Steps of 1 ms stop the clock close to the third progress call; a large step could carry the
    // transfer past its end.
    while (progress.size() < 3)
        clock.advance(1ms);
    client.reset();
    try {
        finishOn(clock, std::move(download), 1min);
        ADD_FAILURE() << "the download succeeded";
    } catch (const LinkError &e) {
        EXPECT_EQ(e.reason(), LinkError::Reason::closed);
    }
    clock.advance(1min); // nothing left behind fires into the gone client
}

// The simulated tachograph holds back an answer that needs more packets than it has credits left
// and reports pending instead. The client has to notice that the credits are at 0 while it still
// awaits the answer, and grant more at once.
TEST_F(CardDownload, APendingAnswerOnTheLastCreditIsFollowedByARefillNotByATimeOut)
{
    const struct {
        int mtu;
        int cardBytes; // enough sub-messages to run the tachograph's credits down at least once
    } cases[] = {{23, 26 * 1024}, {247, 64 * 1024}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mtu);
        SimulatedTachograph fresh{central, QStringLiteral("00:1A:7D:DA:73:%1").arg(c.mtu)};
        fresh.device().mtu = c.mtu;
        fresh.holdAnswersThatDoNotFit = true;
        const QByteArray card = CardImageBuilder().size(c.cardBytes).build();
        fresh.cards[1] = card;
        logLines.clear();
        client = std::make_unique<VdoClient>(central, clock, fresh.deviceId(),
                                             [this](const QString &line) { logLines.append(line); });
        finishOn(clock, client->open());

        const TimePoint began = clock.now();
        EXPECT_EQ(finishOn(clock, client->downloadCard(1), 10min), card);
        // The whole download takes less than the limit for a single answer, so not even one
        // exchange can have run into it.
        EXPECT_LT(clock.now() - began, VdoClient::vuAnswerLimit) << "no exchange waited out its time limit";
        QStringList seen;
        for (const QByteArray &r : fresh.downloadRequests)
            seen.append(hex(r));
        // The acknowledgements differ in their counter and the other requests occur once, so an
        // entry that removeDuplicates takes out can only be a request sent again.
        EXPECT_EQ(seen.removeDuplicates(), 0) << "a request went out twice";
        EXPECT_TRUE(logLines.filter(QStringLiteral(", again")).isEmpty()) << logLines.join('\n').toStdString();
        const QStringList trace = traceTexts();
        EXPECT_GE(trace.filter(QStringLiteral("pending ")).size(), 1);
        EXPECT_GE(trace.count(QStringLiteral("credits +254 at 0 (answer awaited)")), 1);
        EXPECT_EQ(fresh.creditOverruns, 0);
        finishOn(clock, client->close());
    }
}

// A tachograph in range may send on the download channel when no download asked for anything:
// such messages are dropped, with one log line for a burst of them, and a download started after
// them runs as usual.
TEST_F(CardDownload, UnaskedMessagesAreDroppedAndADownloadAfterThemWorks)
{
    tacho.cards[1] = cardOf(300);
    open();
    const QString id = tacho.deviceId();
    // After its first two bytes this is a well-formed frame: 80 + F0 + EE + 01 + 76 is 2D5 in hex,
    // which gives the D5 at the end. It is dropped because nobody asked for it, not because it is
    // damaged.
    const QByteArray unasked = bytes({0x01, 0x01, 0x80, 0xF0, 0xEE, 0x01, 0x76, 0xD5});
    for (int i = 0; i < 1'000'000; ++i) {
        // The signal is emitted directly, past the simulated tachograph, so these messages use up
        // none of its credits and can come in any number.
        emit central.valueReceived(id, gatt::downloadData, unasked);
        if (i % 100'000 == 0) {
            EXPECT_EQ(client->waitingMessages(), 0) << i;
        }
    }
    EXPECT_EQ(client->waitingMessages(), 0);
    const QStringList dropped = logLines.filter(QStringLiteral("unasked"));
    EXPECT_EQ(dropped.size(), 1) << dropped.join(u'\n').left(400).toStdString();

    EXPECT_EQ(download(), cardOf(300));
    EXPECT_EQ(progress, QList<int>({251, 300}));

    // A burst after a quiet while is told again.
    clock.advance(1min);
    for (int i = 0; i < 1000; ++i)
        emit central.valueReceived(id, gatt::downloadData, unasked);
    EXPECT_EQ(client->waitingMessages(), 0);
    // The log has not been emptied since the test began, so 2 means one line for the first burst
    // and one for this burst.
    EXPECT_EQ(logLines.filter(QStringLiteral("unasked")).size(), 2);
}

// While a download waits for its answer, a tachograph that keeps sending fills no more than a
// bounded inbox, and the download still comes to an end.
TEST_F(CardDownload, MessagesPouringInWhileADownloadWaitsDoNotPileUp)
{
    tacho.cards[1] = cardOf(300);
    open();
    // The unanswered request keeps the download waiting, so the messages go to its inbox rather
    // than being dropped as unasked.
    tacho.silentDownloadRequests = 1;
    auto task = start();
    clock.advance(20ms); // the first request is out and unanswered
    const QByteArray stray = bytes({0x01, 0x01, 0x80, 0xF0, 0xEE, 0x01, 0x76, 0xD5});
    for (int i = 0; i < 2'000; ++i) {
        emit central.valueReceived(tacho.deviceId(), gatt::downloadData, stray);
        // Checked after each message, because the limit has to hold at every moment and not just
        // once the flood is over.
        ASSERT_LE(client->waitingMessages(), VdoClient::vuMaxWaiting) << i;
    }

    try {
        finishOn(clock, std::move(task), 10min);
    } catch (const std::exception &) {
        // Ending with an error is as good as ending with the card here: it ends.
    }
    EXPECT_EQ(client->waitingMessages(), 0);
}
