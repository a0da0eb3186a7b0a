/*
 * Checks how the history turns the states of a tachograph service into queued JSON entries, keeps
 * them in memory and in a file of lines, and hands them to an uploader. A test prepares the
 * simulated tachograph or the file where it needs to, then start() builds the service and the
 * history on it, and the clock is advanced by hand. Change signals fill notifications and
 * queuedAt, and the uploader fills uploads. A restart is played by resetting the history, then the
 * service, and calling start() again: file and preferences stay, so the new history loads what the
 * old one saved.
 */
#include "core/completer.h"
#include "core/iso_time.h"
#include "fake_app_lifecycle.h"
#include "fake_ble_central.h"
#include "platform/app_paths.h"
#include "simulated_tachograph.h"
#include "tacho/tacho_history.h"
#include "tacho/tacho_service.h"
#include "tacho_test_support.h"
#include "test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::tacho;
using namespace std::chrono_literals;
using corvane::fakes::FakeAppLifecycle;
using corvane::fakes::FakeBleCentral;
using corvane::fakes::SimulatedTachograph;
using corvane::test::finishOn;

namespace {

const QString kName = QStringLiteral("DTCO 4.1 0012345");

// The expected file text: a newline follows each entry, the last one too, and no entries give
// empty bytes. Two rows thus end in a newline and split into three pieces, the third empty.
QByteArray linesOf(const QList<Json> &rows)
{
    QByteArray text;
    for (const Json &row : rows)
        text += json::dump(row) + '\n';
    return text;
}

// The history on a real tachograph service that talks to the simulated tachograph, on fake time.
class TachoHistoryTest : public ::testing::Test {
protected:
    // The sandbox comes first because the references below bind to its clock and preferences, and
    // the fakes are built on them in turn.
    test::Sandbox sandbox;
    FakeClock &clock = sandbox.clock;
    Preferences &prefs = *sandbox.prefs;
    FakeBleCentral central{clock};
    SimulatedTachograph tacho{central};
    FakeAppLifecycle lifecycle;
    TachoFiles files{clock};
    std::unique_ptr<TachoService> service;
    std::unique_ptr<TachoHistory> history;
    QStringList logLines;
    // When each entry was queued (the clock at that moment), in queue order.
    QList<QDateTime> queuedAt;
    int notifications = 0;
    // Uploads the history made, with the time of each.
    QList<std::pair<QDateTime, Json>> uploads;

    void TearDown() override
    {
        // The history was built on a reference to the service, so it goes first, and both go
        // before the fakes they use.
        history.reset();
        service.reset();
    }

    // The service and its history; with a saved tachograph the service links to it at once.
    void start(bool saved = true, bool withUploader = false)
    {
        // The spaces put around the name are deliberate: the entries are expected to hold it
        // trimmed, as kName.
        if (saved) {
            prefs.setString(QStringLiteral("tacho.deviceId"), tacho.deviceId());
            prefs.setString(QStringLiteral("tacho.deviceName"), QStringLiteral("  ") + kName + QStringLiteral(" "));
        }
        service = std::make_unique<TachoService>(central, clock, prefs, lifecycle, files);
        history = std::make_unique<TachoHistory>(*service, clock, [this](const QString &line) { logLines << line; });
        QObject::connect(service.get(), &Observable::changed, [this] { ++notifications; });
        // Counting starts from what the new history already holds, so entries loaded from the file
        // get no time in queuedAt.
        int seen = history->size();
        QObject::connect(history.get(), &Observable::changed, [this, seen]() mutable {
            // An upload makes the queue shorter. The loop then does nothing and seen falls to the
            // new size, so later entries are counted again. While a full queue swaps its oldest
            // entry for a new one, the size stays equal and no time is noted.
            for (; seen < history->size(); ++seen)
                queuedAt.append(clock.nowUtc());
            seen = history->size();
        });
        if (withUploader) {
            history->uploader.set([this](Json rows) -> QCoro::Task<void> {
                uploads.append({clock.nowUtc(), std::move(rows)});
                co_return;
            });
        }
        finishOn(clock, service->start());
    }

    // Steps by 1 ms, so a test stops within a millisecond of the moment the condition turns true
    // and can still act inside that poll round. The last call of done() also counts a condition
    // met by the final step.
    bool runUntil(const std::function<bool()> &done, Millis limit = 5min)
    {
        const TimePoint end = clock.now() + limit;
        while (!done() && clock.now() < end)
            clock.advance(1ms);
        return done();
    }

    // Copies the rows, so a test can keep them past the next change of the queue or past the end
    // of the history, as the restart tests do.
    QList<Json> entries() const
    {
        QList<Json> out;
        for (const Json &row : history->queue())
            out.append(row);
        return out;
    }
    // "app_start", "lost/not_seen", ... of the queued events, in order.
    QStringList events() const
    {
        QStringList out;
        for (const Json &row : entries()) {
            // An entry with an "event" member is an event and one without is a snapshot;
            // snapshotTimes() relies on the same difference.
            if (row.contains("event"))
                out << json::stringOr(row, "event") + (row.contains("reason") ? "/" + json::stringOr(row, "reason") : "");
        }
        return out;
    }
    // The times of the queued snapshots.
    QList<QDateTime> snapshotTimes() const
    {
        QList<QDateTime> out;
        for (const Json &row : entries()) {
            if (!row.contains("event"))
                out << *iso::parse(json::stringOr(row, "recorded_at"));
        }
        return out;
    }
    // The "(missing)" text tells an absent file from an empty one, so comparing with an empty
    // QByteArray also proves that the file exists.
    static QByteArray fileText()
    {
        QFile f(AppPaths::supportPath(TachoHistory::kFileName));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    // Replaces the whole file, since WriteOnly truncates it. Call it before start(), because the
    // history reads the file when it is built. It returns nothing because ASSERT_TRUE needs a void
    // function.
    static void writeFile(const QByteArray &text)
    {
        QFile f(AppPaths::supportPath(TachoHistory::kFileName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // The range is half open: numbered(0, 3) gives n = 0, 1 and 2. The rows have no "event", so
    // they count as snapshots, and n shows which of them were kept and in what order.
    static QList<Json> numbered(int from, int to)
    {
        QList<Json> rows;
        for (int n = from; n < to; ++n)
            rows.append(Json{{"recorded_at", "2024-12-31T23:00:00.000Z"}, {"n", n}});
        return rows;
    }
};

TEST_F(TachoHistoryTest, AnUnreachableTachographIsReportedOncePerConnectionAndReason)
{
    tacho.device().inRange = false;
    start();
    clock.advance(5min);
    // More than twenty change signals against two entries show that the repeated failures reached
    // listeners without being queued again.
    EXPECT_GT(notifications, 20);
    EXPECT_EQ(service->trouble(), LinkTrouble::notSeen);
    EXPECT_EQ(events(), QStringList({"app_start", "lost/not_seen"}));

    // Linked, then lost: the reasons count afresh.
    tacho.device().inRange = true;
    ASSERT_TRUE(runUntil([&] { return service->link() == TachoLink::connected; }));
    clock.advance(30s);
    tacho.device().inRange = false;
    central.dropLink(tacho.deviceId());
    clock.advance(5min);
    // The drop itself gives "lost", and the failed attempts after it give "not_seen" once more,
    // because a connection came in between.
    EXPECT_EQ(events(), QStringList({"app_start", "lost/not_seen", "lost/lost", "lost/not_seen"}));
    EXPECT_EQ(fileText(), linesOf(entries()));
}

TEST_F(TachoHistoryTest, ALinkDroppedWithoutADriverCardIsCardOut)
{
    tacho.card1 = false;
    start();
    // Waits for a reading that found slot one empty. A link that is up but has not read its cards
    // yet is not enough, as the reason "card_out" depends on that reading.
    ASSERT_TRUE(runUntil([&] { return service->link() == TachoLink::connected && service->card1() == false; }));
    central.dropLink(tacho.deviceId());
    ASSERT_TRUE(runUntil([&] { return service->link() != TachoLink::connected; }));
    clock.advance(1s);
    // One drop queues two reasons, "card_out" first and "lost" after it, both within a second of
    // the link going down.
    EXPECT_EQ(events(), QStringList({"app_start", "lost/card_out", "lost/lost"}));
}

// Plays four kinds of movement on one connection. Speed shortens the interval only together with a
// position fix, and 4.8 km/h still counts as standing.
TEST_F(TachoHistoryTest, SnapshotsComeEvery30sWhileMovingElseEvery60s)
{
    const QDateTime t = clock.nowUtc();
    const struct {
        const char *what;
        QByteArray gnss;
        int everySec;
    } phases[] = {
        {"80 km/h with a fix", SimulatedTachograph::gnssRecord(true, 42.7, 23.3, 80, 90, t), 30},
        {"standing with a fix", SimulatedTachograph::gnssRecord(true, 42.7, 23.3, 0, 90, t), 60},
        {"80 km/h without a fix", SimulatedTachograph::gnssRecord(false, 42.7, 23.3, 80, 90, t), 60},
        {"4.8 km/h", SimulatedTachograph::gnssRecord(true, 42.7, 23.3, 4.8, 90, t), 60},
    };
    start();
    for (const auto &phase : phases) {
        tacho.gnss = phase.gnss;
        clock.advance(1min); // the phase settles
        const qsizetype before = snapshotTimes().size();
        clock.advance(4min);
        // Starts from the last snapshot before the four minutes, so the gap into the measured
        // stretch is checked too. This needs at least one earlier snapshot, which the minute of
        // settling provides.
        const QList<QDateTime> times = snapshotTimes().mid(before - 1);
        ASSERT_GE(times.size(), 240 / phase.everySec) << phase.what;
        for (qsizetype i = 1; i < times.size(); ++i) {
            const qint64 gap = times[i - 1].msecsTo(times[i]);
            EXPECT_GE(gap, phase.everySec * 1000) << phase.what;
            // Snapshots are taken on poll rounds, and the next round starts ten seconds after the
            // last. An interval of 30 s may therefore show as anything from 30,000 ms to just
            // under 40,500 ms.
            EXPECT_LT(gap, phase.everySec * 1000 + 10'500) << phase.what; // the next poll round after it
        }
    }
}

TEST_F(TachoHistoryTest, SnapshotsGoOnWhenTheClockStepsBack)
{
    start();
    clock.advance(2min);
    // Only the clock's reading goes back. An interval measured from recorded times would hold the
    // next snapshot for over an hour; instead 240 s at one per 30 s must give 8, or 7 when the
    // ends fall badly.
    clock.setNow(clock.now() - 1h);
    const qsizetype before = snapshotTimes().size();
    clock.advance(4min);
    // Moving: one every 30 s, on time.
    EXPECT_GE(snapshotTimes().size() - before, 7);
    EXPECT_LE(snapshotTimes().size() - before, 8);
}

TEST_F(TachoHistoryTest, AnInsertedCardGivesASnapshotAndAnUploadAtOnce)
{
    tacho.card1 = false;
    tacho.gnss = SimulatedTachograph::gnssRecord(true, 42.7, 23.3, 0, 0, clock.nowUtc()); // standing: every 60 s
    start(true, true);
    // The first round reads the cards and drivers one after the other: no change of cards yet.
    ASSERT_TRUE(runUntil([&] { return service->lastPollAt().has_value(); }));
    // The whole first round has passed and there is still one snapshot, although cards and drivers
    // went from unread to read during it.
    ASSERT_EQ(snapshotTimes().size(), 1);
    EXPECT_TRUE(uploads.isEmpty()) << "the first snapshot of a process is no change of cards";
    const QDateTime first = snapshotTimes().constFirst();

    tacho.card1 = true;
    ASSERT_TRUE(runUntil([&] { return !uploads.isEmpty(); }, 60s));
    clock.advance(1s); // the round's other reads
    ASSERT_EQ(uploads.size(), 1);
    const Json &rows = uploads[0].second;
    // The rows are the app start, the first snapshot and the one caused by the card, so the upload
    // takes along what was already waiting.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["event"], "app_start");
    EXPECT_FALSE(rows[1].contains("event"));
    EXPECT_EQ(rows[2]["card1"], true);
    EXPECT_EQ(rows[2]["driver1"], "PETAR IVANOV");
    const QDateTime inserted = *iso::parse(json::stringOr(rows[2], "recorded_at"));
    // Equal times rule out the regular pass of every minute, which could also fall inside the 60 s
    // allowed above.
    EXPECT_EQ(inserted, uploads[0].first) << "the pass starts with the snapshot";
    EXPECT_EQ(first, *iso::parse(json::stringOr(rows[1], "recorded_at")));
    EXPECT_LT(first.msecsTo(inserted), 60'000) << "a change of cards does not wait for the interval";
    EXPECT_EQ(history->size(), 0);
    EXPECT_EQ(fileText(), QByteArray());
}

// Counts snapshots taken after a connection while the service still showed the times of the
// connection before. Pointers are compared, not values, because a new reading makes a new object
// even when its numbers are the same. Holding atConnect keeps the old object alive, so its address
// can't be used again.
TEST_F(TachoHistoryTest, ANewConnectionWaitsForItsOwnTimes)
{
    start();
    std::shared_ptr<const TimesRemaining> atConnect;
    bool connected = false;
    int early = 0;
    QObject::connect(service.get(), &Observable::changed, [&] {
        const bool now = service->link() == TachoLink::connected;
        // Catches the change to connected and no later signal of the same connection, which would
        // replace the old times with new ones.
        if (now && !connected)
            atConnect = service->remaining();
        connected = now;
    });
    QObject::connect(history.get(), &Observable::changed, [&] {
        const auto rows = history->queue();
        if (!rows.empty() && !rows.back().contains("event") && service->remaining() == atConnect)
            ++early;
    });
    ASSERT_TRUE(runUntil([&] { return snapshotTimes().size() == 2; }));

    // Away for two minutes: the service keeps the last times it read until the next round.
    tacho.device().inRange = false;
    central.dropLink(tacho.deviceId());
    clock.advance(2min);
    tacho.device().inRange = true;
    ASSERT_TRUE(runUntil([&] { return service->link() == TachoLink::connected; }));
    // Old times were there at the second connection, so a snapshot taken too early would have been
    // counted.
    ASSERT_NE(atConnect, nullptr);
    const qsizetype before = snapshotTimes().size();
    ASSERT_TRUE(runUntil([&] { return snapshotTimes().size() > before; }));
    EXPECT_EQ(early, 0);
    EXPECT_NE(service->remaining(), atConnect);
}

TEST_F(TachoHistoryTest, EntriesAreWrittenMemberByMember)
{
    clock.setNow(fromDateTime(QDateTime(QDate(2025, 3, 12), QTime(8, 30), QTimeZone::utc())));
    // The 0xFFFF in the last place is expected as -1 in the entries; the other fifteen values are
    // written as they are.
    tacho.remaining = {45, 45, 0, 320, 780, 540, 2100, 5000, 2700, 0, 0, 0, 0, 0, 0, 0xFFFF};
    tacho.accumulated = {225, 210, 3300, 1800, 0, 240, 2400, 600, 780, 3600, 360, 0, 0, 0, 0, 0};
    tacho.gnss = SimulatedTachograph::gnssRecord(true, 42.5, -8.25, 18.52, 84, clock.nowUtc());
    tacho.odometerKm = 123456.5;
    start();
    // The first snapshot of a connection holds what the first reading of the times found; the
    // rest of that round fills in the cards, drivers, odometer and position.
    ASSERT_TRUE(runUntil([&] { return snapshotTimes().size() == 2; }));
    tacho.device().inRange = false;
    central.dropLink(tacho.deviceId());
    // The second event is "lost", queued after the link drops; the file is read right then, before
    // failed attempts can add "not_seen".
    ASSERT_TRUE(runUntil([&] { return events().size() == 2; }));

    const QList<QByteArray> lines = fileText().split('\n');
    // Four entries, plus the empty piece after the last newline.
    ASSERT_EQ(lines.size(), 5);
    // Takes the expected time from queuedAt, whose positions match the file's lines because this
    // test starts with an empty queue.
    const auto at = [&](int i) { return iso::writeUtc(queuedAt[i]).toUtf8(); };
    EXPECT_EQ(lines[0], R"({"event":"app_start","at":"2025-03-12T08:30:00.000Z","tachograph":"DTCO 4.1 0012345"})");
    EXPECT_EQ(lines[1], R"({"recorded_at":")" + at(1)
                            + R"(","tachograph":"DTCO 4.1 0012345","driver1":null,"driver2":null,"card1":null,"card2":null,)"
                              R"("remaining":[45,45,0,320,780,540,2100,5000,2700,0,0,0,0,0,0,-1],"accumulated":null,)"
                              R"("odometer_km":null})");
    // This snapshot gains "lat", "lng" and "speed_kmh". In the one before, these members are
    // absent altogether, while unread cards, drivers and odometer are written as null.
    EXPECT_EQ(lines[2], R"({"recorded_at":")" + at(2)
                            + R"(","tachograph":"DTCO 4.1 0012345","driver1":"PETAR IVANOV","driver2":null,)"
                              R"("card1":true,"card2":false,"remaining":[45,45,0,320,780,540,2100,5000,2700,0,0,0,0,0,0,-1],)"
                              R"("accumulated":[225,210,3300,1800,0,240,2400,600,780,3600,360,0,0,0,0,0],)"
                              R"("odometer_km":123456.5,"lat":42.5,"lng":-8.25,"speed_kmh":18.52})");
    EXPECT_EQ(lines[3], R"({"event":"lost","reason":"lost","at":")" + at(3) + R"(","tachograph":"DTCO 4.1 0012345"})");
    EXPECT_EQ(lines[4], "");
    // Whole seconds are compared, which drops the milliseconds spent on requests. A gap of 30
    // instead of 60 shows the moving interval.
    EXPECT_EQ(queuedAt[0].msecsTo(queuedAt[2]) / 1000, 30) << "18.52 km/h is moving";
}

// A full queue takes a new entry by dropping its oldest; the file takes only the new line, and a
// restart finds the same newest 6000.
TEST_F(TachoHistoryTest, TheQueueKeepsTheNewest6000InMemoryAndInTheFile)
{
    const QByteArray full = linesOf(numbered(0, 6000));
    writeFile(full);
    tacho.device().inRange = false;
    start(true);
    // Runs what is due now without moving time, so the app start is queued and no connection
    // attempt has failed yet.
    clock.runDue();
    ASSERT_EQ(events(), QStringList({"app_start"}));
    const QList<Json> rows = entries();
    ASSERT_EQ(rows.size(), 6000);
    // The app start is the 6001st entry, so n = 0 leaves. The rows are then n = 1 to 5999 at
    // positions 0 to 5998, with the event last.
    EXPECT_EQ(rows.first()["n"], 1);
    EXPECT_EQ(rows[5998]["n"], 5999);
    // The file now has 6001 lines, one more than the queue, since the dropped entry's line stays
    // in it.
    EXPECT_EQ(fileText(), full + linesOf({rows.last()}));

    history.reset();
    service.reset();
    // Without a saved tachograph no app start is queued, so the queue shows exactly what was
    // loaded.
    prefs.remove(QStringLiteral("tacho.deviceId"));
    start(false);
    EXPECT_EQ(entries(), rows);
}

TEST_F(TachoHistoryTest, LoadingSkipsWhatIsNotAnEntryAndKeepsTheNewest6000)
{
    // Five lines that are no entries: an empty one, blanks, plain text, an array and a number. The
    // last two are valid JSON but not objects.
    QByteArray text = "\n  \nnot json\n[1,2]\n5\n";
    text += linesOf(numbered(0, 7000));
    writeFile(text);
    start(false);
    const QList<Json> rows = entries();
    ASSERT_EQ(rows.size(), 6000);
    EXPECT_EQ(rows.first()["n"], 1000);
    EXPECT_EQ(rows.last()["n"], 6999);
    // 7000 entries less 6000 kept are the 1000 reported; the five unreadable lines are neither
    // counted nor logged.
    EXPECT_EQ(logLines, QStringList({"tacho history load: the oldest 1000 entries dropped, over the limit of 6000"}));
}

// Past the limit the file holds the lines of dropped entries too, up to twice the limit; the
// entry that would go past that writes the file anew with the queue. Over append, rewrite and
// restart the queue is the newest 6000 in order, also when the last line was cut by a kill.
TEST_F(TachoHistoryTest, AFullQueueAppendsUntilTheFileHoldsTwiceTheLimitThenWritesItAnew)
{
    // In the first case 11,999 entries are loaded and 5999 dropped, leaving n = 5999 to 11998; the
    // app start then pushes out 5999, so first is 6000. In the second, 11,998 whole entries and a
    // cut line also make 11,999 lines, but 5998 are dropped and first is 5999.
    const struct {
        const char *what;
        QByteArray file;
        QByteArray beforeTheNewLine; // what the append puts before the new entry's line
        int dropped;                 // at the load
        int first;                   // the oldest entry once the app start is queued
    } cases[] = {
        {"whole lines", linesOf(numbered(0, 11999)), "", 5999, 6000},
        {"a last line cut short", linesOf(numbered(0, 11998)) + R"({"recorded_at":"2024-12-31T23:01)", "\n", 5998, 5999},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        logLines.clear();
        prefs.setString(QStringLiteral("tacho.deviceId"), tacho.deviceId());
        writeFile(c.file);
        tacho.device().inRange = false;
        start(true);
        clock.runDue();
        ASSERT_EQ(events(), QStringList({"app_start"}));
        QList<Json> rows = entries();
        ASSERT_EQ(rows.size(), 6000);
        EXPECT_EQ(rows.first()["n"], c.first);
        EXPECT_EQ(rows[5998]["n"], c.first + 5998);
        EXPECT_EQ(logLines, QStringList({QStringLiteral("tacho history load: the oldest %1 entries dropped, over "
                                                        "the limit of 6000").arg(c.dropped)}));
        EXPECT_EQ(fileText(), c.file + c.beforeTheNewLine + linesOf({rows.last()}));

        clock.advance(5min); // the tachograph is not seen
        rows = entries();
        ASSERT_EQ(rows.size(), 6000);
        EXPECT_EQ(rows.first()["n"], c.first + 1);
        EXPECT_EQ(events(), QStringList({"app_start", "lost/not_seen"}));
        EXPECT_EQ(fileText(), linesOf(rows));

        history.reset();
        service.reset();
        prefs.remove(QStringLiteral("tacho.deviceId"));
        logLines.clear();
        start(false);
        EXPECT_EQ(entries(), rows);
        // A file that holds just the limit loads without dropping anything, so nothing is logged.
        EXPECT_TRUE(logLines.isEmpty()) << logLines.join('\n').toStdString();
        history.reset();
        service.reset();
    }
}

// A line nested far deeper than any entry is passed over at load like any unreadable line: the
// entries around it are kept and go out at the first pass, and the line is gone from the file.
TEST_F(TachoHistoryTest, ALineNestedTooDeepIsPassedOverAndTheRestGoesOut)
{
    // The braces are balanced, so the line is well-formed JSON, and its depth is the reason it is
    // passed over.
    const int depth = 100'000;
    const QByteArray deep = "{\"recorded_at\":\"2024-12-31T23:00:00.000Z\",\"n\":"
                            + QByteArray("{\"a\":").repeated(depth) + "1" + QByteArray(depth, '}') + "}\n";
    writeFile(linesOf(numbered(0, 2)) + deep + linesOf(numbered(2, 4)));
    start(false, true);
    EXPECT_EQ(entries(), numbered(0, 4));
    clock.advance(60s);
    ASSERT_EQ(uploads.size(), 1);
    Json sent = Json::array();
    for (const Json &row : numbered(0, 4))
        sent.push_back(row);
    EXPECT_EQ(uploads[0].second, sent);
    EXPECT_EQ(history->size(), 0);
    EXPECT_EQ(fileText(), QByteArray());
}

TEST_F(TachoHistoryTest, ALineCutShortIsPassedOverAndTheNextEntryStartsALineOfItsOwn)
{
    const QList<Json> kept = numbered(0, 2);
    writeFile(linesOf(kept) + R"({"recorded_at":"2024-12-31T23:01)");
    tacho.device().inRange = false;
    start(true);
    clock.runDue();
    // Two whole entries and the app start; the cut line gives none.
    EXPECT_EQ(history->size(), 3);
    history.reset();
    service.reset();

    prefs.remove(QStringLiteral("tacho.deviceId"));
    start(false);
    const QList<Json> rows = entries();
    // Had the app start been written straight after the cut text, the two would form one
    // unreadable line and the restart would find two entries.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], kept[0]);
    EXPECT_EQ(rows[1], kept[1]);
    EXPECT_EQ(rows[2]["event"], "app_start");
}

TEST_F(TachoHistoryTest, APassThatEmptiesTheQueueLeavesAnEmptyFileAndEveryMinuteBringsOne)
{
    writeFile(linesOf(numbered(0, 1100)));
    start(false, true);
    EXPECT_EQ(TachoHistory::instance(), history.get());
    // At 59 s nothing has gone out and at 60 s the pass runs, so the first one comes a full minute
    // after the start.
    clock.advance(59s);
    EXPECT_TRUE(uploads.isEmpty());
    clock.advance(1s);
    // Batches hold at most 500 entries: 1100 go out as 500, 500 and 100, oldest first, in a single
    // pass.
    ASSERT_EQ(uploads.size(), 3);
    EXPECT_EQ(uploads[0].second.size(), 500u);
    EXPECT_EQ(uploads[0].second[0]["n"], 0);
    EXPECT_EQ(uploads[2].second.size(), 100u);
    EXPECT_EQ(history->size(), 0);
    EXPECT_TRUE(QFile::exists(AppPaths::supportPath(TachoHistory::kFileName)));
    EXPECT_EQ(fileText(), QByteArray());
}

TEST_F(TachoHistoryTest, ABatchTheServerTookLeavesTheFileAtOnceAndIsNotSentAgainAfterARestart)
{
    writeFile(linesOf(numbered(0, 1200)));
    // The first batch is taken; the second is still on its way when the app ends.
    QList<Completer<void>> answers;
    // An uploader that waits until the test answers. The Completer kept in answers and the one
    // awaited share one state, so completing the kept copy lets the upload go on.
    const auto hold = [&answers, this](Json rows) -> QCoro::Task<void> {
        uploads.append({clock.nowUtc(), std::move(rows)});
        Completer<void> answer;
        answers.append(answer);
        co_await answer;
    };
    start(false);
    history->uploader.set(hold);
    // The pass is started but not awaited, and it runs as far as the first unanswered batch. The
    // task is kept in a variable while it is under way.
    auto pass = history->flush();
    ASSERT_EQ(answers.size(), 1);
    // Completing the answer carries the pass on inside this call: the first batch is taken off
    // queue and file, and the second is handed over without a clock step.
    answers[0].complete();
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(history->size(), 700);
    EXPECT_EQ(fileText(), linesOf(numbered(500, 1200)));
    history.reset();
    service.reset();
    // Ends the upload still waiting, after the history that asked for it is gone. The second batch
    // was not confirmed, so its entries must still be in the file.
    answers[1].fail(std::make_exception_ptr(std::runtime_error("the app ended")));

    uploads.clear();
    start(false, true);
    EXPECT_EQ(history->size(), 700);
    finishOn(clock, history->flush());
    // The 700 entries left go out as 500 and 200, from n = 500 to 1199, with none of the first
    // batch among them.
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_EQ(uploads[0].second[0]["n"], 500);
    EXPECT_EQ(uploads[1].second.back()["n"], 1199);
    EXPECT_EQ(history->size(), 0);
}

} // namespace
