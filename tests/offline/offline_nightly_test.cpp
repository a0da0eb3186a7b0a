/*
 * Checks when the store starts an update pass by itself and what the pass leaves in the queue. The
 * fixture sets the sandbox clock to Sofia time, and loadWith puts a fresh store in place with one
 * map of a chosen age. The tests then move the clock and reach the pass through nightly(), the
 * timer, resume(), the switch or a background run. loadWith reports no network, so a queued
 * country stays where the test can read it; the ten-day test lets the downloads go through.
 * loadWith replaces the store, so nothing taken from the earlier one may be used after it.
 */
#include "publish_fixture.h"

#include "offline/map_background.h"

using namespace corvane;
using namespace corvane::offline;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

const QTimeZone kSofia("Europe/Sofia");

// A day of January 2024 as an instant. Sofia is two hours ahead of UTC in winter, so sofia(10, 2)
// is midnight UTC on the 10th.
TimePoint sofia(int day, int hour, int minute = 0)
{
    return fromDateTime(QDateTime(QDate(2024, 1, day), QTime(hour, minute), kSofia));
}

} // namespace

class Nightly : public PublishFixture {
protected:
    // Set before a test body runs, because the night window is counted in local time.
    Nightly() { sandbox.clock.setLocalZone(kSofia); }

    // A fresh store with "bg" installed at `state` and the publisher's manifest in force, on a
    // network that never comes: what is queued stays queued.
    void loadWith(const QString &state, bool installed = true)
    {
        // Applies to Network as a whole and not to one store, so it also holds for stores that a
        // test makes later.
        Network::setCheck([]() -> QCoro::Task<NetKind> { co_return NetKind::none; });
        // The manifest goes straight into the preferences, where load() finds it without a
        // request. The queue is removed so that a row does not start with what the previous one
        // queued.
        sandbox.prefs->setString(OfflineMaps::kManifestKey, json::toQString(publisher.manifest()));
        sandbox.prefs->remove(OfflineMaps::kQueueKey);
        store = makeStore();
        if (!installed) {
            run(store->load());
            return;
        }
        // The build stays at the first day whatever the state, so the rows differ just in the date
        // from which the age of the data is counted.
        InstalledMap bg(kBg, publisher.firstState(), path(QStringLiteral("bg.pmtiles")), 10, {});
        bg.state = state;
        installAndLoad({bg}, publisher.fullFile(publisher.firstState()));
    }

    int manifestRequests() const { return server.count("GET", QStringLiteral("/offline-maps/manifest.json")); }
};

// Two rules make a pass due: the local time is from 02:00 up to but not including 06:00, or the
// data is at least 48 hours old. The age runs from local midnight of the state's date, so
// "20240108" is 47 h 59 min old at 23:59 on the 9th and due one minute later. A state that is no
// real date has no age and makes nothing due by day.
TEST_F(Nightly, APassIsDueAtNightOrWhenAMapIsTwoDaysOld)
{
    publishDays(1);
    struct Case {
        const char *name;
        TimePoint at;
        const char *state;
        bool queued;
    };
    const Case cases[] = {
        {"01:59, a young map", sofia(10, 1, 59), "20240109", false},
        {"02:00", sofia(10, 2), "20240109", true},
        {"05:59", sofia(10, 5, 59), "20240109", true},
        {"06:00", sofia(10, 6), "20240109", false},
        {"two days old at 14:00", sofia(10, 14), "20240108", true},
        {"47 h 59 min old at 23:59", sofia(9, 23, 59), "20240108", false},
        {"exactly 48 h old at midnight", sofia(10, 0), "20240108", true},
        {"a state that is no date, at 14:00", sofia(10, 14), "b-17", false},
        {"a state that is no day of the year", sofia(10, 14), "20241340", false},
        {"summer time, 02:00", fromDateTime(QDateTime(QDate(2024, 7, 10), QTime(2, 0), kSofia)), "20240709", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each row also has to start without a last pass, since the four-hour gap
        // would otherwise hold back the rows that expect one.
        loadWith(QString::fromLatin1(c.state));
        sandbox.clock.setNow(c.at);
        // due() is given the time and nightly() reads the clock, and the two must agree. A pass
        // that was not due leaves no time of a last pass either.
        EXPECT_EQ(store->due(c.at), c.queued);
        run(store->nightly());
        EXPECT_EQ(store->queue(), c.queued ? QStringList({kBg}) : QStringList());
        EXPECT_EQ(store->lastNightly().has_value(), c.queued);
    }
}

// The four hours run from the last pass that took place, not from a refused attempt. With passes
// at 12:00 and 16:00, 15:59 and 19:59 are refused and 20:00 is due again.
TEST_F(Nightly, PassesStayFourHoursApart)
{
    publishDays(1);
    loadWith(QStringLiteral("20240101")); // old: due at any hour
    const TimePoint start = sofia(10, 12);
    struct Step {
        Micros after;
        bool queued;
    };
    const Step steps[] = {{0s, true}, {3h + 59min, false}, {4h, true}, {4h + 3h + 59min, false}, {8h, true}};
    for (const Step &s : steps) {
        SCOPED_TRACE(std::chrono::duration_cast<std::chrono::minutes>(s.after).count());
        // Empties the queue, so that a country found in it below was put there by this step.
        store->cancel(kBg);
        sandbox.clock.setNow(start + s.after);
        run(store->nightly());
        EXPECT_EQ(store->queue(), s.queued ? QStringList({kBg}) : QStringList());
    }
}

// The data is old and it is 03:00, so both rules would make a pass due. The switch, or having no
// map, must stop it on the timer's way as well as in a background run.
TEST_F(Nightly, SwitchedOffOrWithNothingInstalledNothingIsQueued)
{
    publishDays(1);
    struct Case {
        const char *name;
        bool on;
        bool installed;
    };
    const Case cases[] = {{"switched off", false, true}, {"nothing installed", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The preferences outlive the stores of the loop. Without these removals the second row
        // would still find the map that the first one installed.
        sandbox.prefs->setBool(OfflineMaps::kNightlyKey, c.on);
        sandbox.prefs->remove(OfflineMaps::kInstalledKey);
        sandbox.prefs->remove(OfflineMaps::kAliveKey);
        loadWith(QStringLiteral("20240101"), c.installed);
        sandbox.clock.setNow(sofia(10, 3));
        store->startNightly();
        // Goes one period on, so the timer's own check is covered as well as the one made at the
        // start.
        sandbox.clock.advance(OfflineMaps::kNightlyPeriod);
        EXPECT_TRUE(store->queue().isEmpty());
        store = makeStore();
        // An alive stamp left by startNightly would make the background run stand down, and the
        // empty queue would then prove nothing about the switch.
        sandbox.prefs->remove(OfflineMaps::kAliveKey);
        run(store->runInBackground(server.url()));
        EXPECT_TRUE(store->queue().isEmpty());
        EXPECT_FALSE(store->lastNightly());
        EXPECT_EQ(manifestRequests(), 0);
    }
}

// The stamp is in milliseconds since the epoch and is written at the start and at each tick:
// 01:45, 01:55, 02:05. The first two fall before the night window, so just the third queues the
// map.
TEST_F(Nightly, TheTimerStampsTheAppAliveEveryTenMinutesAndChecks)
{
    publishDays(1);
    loadWith(QStringLiteral("20240109"));
    sandbox.clock.setNow(sofia(10, 1, 45));
    auto stamp = [&] { return sandbox.prefs->getInt(OfflineMaps::kAliveKey).value_or(0); };
    auto ms = [](TimePoint t) { return std::chrono::duration_cast<Millis>(t.time_since_epoch()).count(); };

    store->startNightly();
    EXPECT_EQ(stamp(), ms(sofia(10, 1, 45)));
    EXPECT_TRUE(store->queue().isEmpty());
    const int timers = sandbox.clock.pendingTimers();
    store->startNightly(); // a second call keeps the one timer
    EXPECT_EQ(sandbox.clock.pendingTimers(), timers);
    sandbox.clock.advance(10min);
    EXPECT_EQ(stamp(), ms(sofia(10, 1, 55)));
    EXPECT_TRUE(store->queue().isEmpty());
    sandbox.clock.advance(10min); // 02:05: night
    EXPECT_EQ(stamp(), ms(sofia(10, 2, 5)));
    EXPECT_EQ(store->queue(), QStringList({kBg}));
}

// With the switch off, coming back queues nothing even for old data. Switching on checks at once
// and does not wait for the timer.
TEST_F(Nightly, SwitchingNightlyOnOrComingBackChecksAtOnce)
{
    publishDays(1);
    sandbox.prefs->setBool(OfflineMaps::kNightlyKey, false);
    loadWith(QStringLiteral("20240101"));
    sandbox.clock.setNow(sofia(10, 12));
    store->resume();
    EXPECT_TRUE(store->queue().isEmpty());
    run(store->setNightlyOn(true));
    EXPECT_EQ(store->queue(), QStringList({kBg}));

    // A fresh store at the same time of day: it finds the switch on, so the setting was stored,
    // and it does not inherit the pass made a moment ago.
    loadWith(QStringLiteral("20240101"));
    store->resume();
    EXPECT_EQ(store->queue(), QStringList({kBg}));
}

// The stamp tells a background run that the app itself is at work. At an age of 14 minutes the run
// does nothing, from 15 minutes on it checks, and a missing stamp counts as no app running.
TEST_F(Nightly, ABackgroundRunStandsDownWithinFifteenMinutesOfTheAppsStamp)
{
    publishDays(1);
    struct Case {
        const char *name;
        std::optional<Micros> stampAge;
        bool checks;
    };
    const Case cases[] = {
        {"14 min after the stamp", 14min, false},
        {"15 min after the stamp", 15min, true},
        {"no stamp", std::nullopt, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        loadWith(QStringLiteral("20240109"));
        // Requests are counted per row below, so those of the row before have to go.
        server.clearRequests();
        const TimePoint now = sofia(10, 3);
        sandbox.clock.setNow(now);
        if (c.stampAge)
            sandbox.prefs->setInt(OfflineMaps::kAliveKey, std::chrono::duration_cast<Millis>((now - *c.stampAge).time_since_epoch()).count());
        else
            sandbox.prefs->remove(OfflineMaps::kAliveKey);
        store = makeStore(); // the background run loads the store itself
        // The server's address comes from a coroutine, and the task's name may be any text here.
        // The store takes the address even when the run then stands down, as the check on
        // serverBase shows.
        const BackgroundTaskBody body = mapUpdatesDispatcher(*store, [this]() -> QCoro::Task<QString> { co_return server.url(); });
        EXPECT_TRUE(run(body(QStringLiteral("any task"))));
        EXPECT_EQ(store->serverBase(), server.url());
        EXPECT_EQ(store->queue(), c.checks ? QStringList({kBg}) : QStringList());
        EXPECT_EQ(manifestRequests(), c.checks ? 1 : 0);
        EXPECT_FALSE(store->busy()) << "the run ends once the queue waits";
    }
}

// An exception from the address lookup must neither escape from the task nor turn its answer into
// false.
TEST_F(Nightly, TheBackgroundTaskReportsSuccessWhenItsWorkFails)
{
    const BackgroundTaskBody body = mapUpdatesDispatcher(*store, []() -> QCoro::Task<QString> {
        throw std::runtime_error("no stored server");
        // Not reached, but the co_return makes the lambda a coroutine. The exception is therefore
        // kept in the task and comes out when the task is awaited, not when the lambda is called.
        co_return QString();
    });
    EXPECT_TRUE(run(body(QStringLiteral("map-updates"))));
    run(scheduleMapUpdates(true)); // no scheduler here: nothing to register
}

TEST_F(Nightly, TenDaysOfDailyPatchesAreCaughtUpEveryNight)
{
    // Installed on the first day at noon; every day's patch appears at 00:30 of that day. The
    // nights are checked as the app's timer does, every ten minutes from 00:40 to 06:00 (the
    // timer itself, with its alive stamp written each time, is tested above).
    sandbox.clock.setNow(sofia(1, 12));
    installFirstDay();
    // It is noon and the data is of the same day, so neither rule applies and the nights start
    // from an empty queue.
    run(store->nightly());
    ASSERT_TRUE(store->queue().isEmpty());
    for (int night = 1; night <= 10; ++night) {
        SCOPED_TRACE(night);
        sandbox.clock.setNow(sofia(night + 1, 0, 30));
        publishDays(1, 6);
        // Takes 33 steps of ten minutes, from 00:30 to 06:00.
        while (sandbox.clock.now() < sofia(night + 1, 6)) {
            sandbox.clock.advance(OfflineMaps::kNightlyPeriod);
            run(store->nightly());
            // The transfers run in real time over the loopback while the clock is the sandbox's.
            // Without this wait the clock would move on under a download that has not ended.
            ASSERT_TRUE(waitUntil([&] { return !store->busy() && !store->listLoading(); }));
        }
        const InstalledMap *map = store->installedMap(kBg);
        ASSERT_TRUE(map);
        EXPECT_EQ(map->state, dayAfter(night));
        EXPECT_TRUE(store->queue().isEmpty());
        // Nights 1 to 7 add one file each. The eighth merges all into one, and the files after
        // that are added behind it: 2 on night 9 and 3 on night 10.
        EXPECT_EQ(map->patches.size(), night < 8 ? night : night - 7) << "merged on the eighth night";
        EXPECT_EQ(night >= 8, map->patches.front().endsWith(QStringLiteral(".merged.patch")));
        EXPECT_TRUE(readsAsDay(dayAfter(night)));
    }
    // One request comes from before the nights, then one for each night, although the check itself
    // runs 33 times a night.
    EXPECT_EQ(server.count("GET", QStringLiteral("/offline-maps/manifest.json")), 1 + 10) << "one pass a night";
    EXPECT_EQ(server.count("GET", QStringLiteral("/offline-maps/bg.pmtiles")), 0) << "never the whole file";
}

TEST_F(Nightly, OnePassANightAlsoOnTheNightsTheClocksChange)
{
    // The app runs from the evening before through two nights, its timer checking every ten
    // minutes; the map's data is of the first night's day, so only the night makes a pass due. The
    // night window lasts five real hours when the clocks go back and three when they go forward.
    publishDays(1);
    struct Case {
        const char *name;
        QDate evening;
    };
    const Case cases[] = {
        {"ordinary nights", QDate(2025, 1, 14)},
        {"the 23-hour night, then an ordinary one", QDate(2025, 3, 29)},
        {"the 25-hour night, then an ordinary one", QDate(2025, 10, 25)},
        {"an ordinary night, then the 25-hour one", QDate(2026, 10, 23)},
    };
    // UTC has no clock change, so there the same dates serve as the plain case beside Sofia.
    for (const char *zoneName : {"Europe/Sofia", "UTC"}) {
        const QTimeZone zone(zoneName);
        sandbox.clock.setLocalZone(zone);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(zoneName) + ", " + c.name);
            const auto local = [&](int days, int hour) {
                return fromDateTime(QDateTime(c.evening.addDays(days), QTime(hour, 0), zone));
            };
            sandbox.clock.setNow(local(0, 20));
            // Dated the day after the evening, the data turns 48 hours old at the midnight that
            // starts the third day. The loop ends at 09:00 on the second, so age never makes a
            // pass due.
            loadWith(c.evening.addDays(1).toString(QStringLiteral("yyyyMMdd")));
            store->useServer(server.url());
            // useServer fetches the list by itself. That request has to be over and cleared before
            // the passes are counted.
            ASSERT_TRUE(waitUntil([&] { return !store->listLoading(); }));
            server.clearRequests();

            store->startNightly();
            QStringList passes;
            std::optional<TimePoint> last = store->lastNightly();
            // Runs until three hours after the second night window has closed, so a late extra
            // pass would still be seen.
            while (sandbox.clock.now() < local(2, 9)) {
                sandbox.clock.advance(OfflineMaps::kNightlyPeriod);
                ASSERT_TRUE(waitUntil([&] { return !store->listLoading(); }));
                // A pass shows as a change of lastNightly after a ten-minute step, and its local
                // time is noted. The steps start on the full hour and so meet 02:00 exactly.
                if (store->lastNightly() != last) {
                    last = store->lastNightly();
                    passes << toDateTime(*last).toTimeZone(zone).toString(QStringLiteral("dd.MM HH:mm"));
                }
            }
            // The 02:00 is plain text inside the date format; it is the time at which the window
            // opens.
            const auto night = [&](int days) { return c.evening.addDays(days).toString(QStringLiteral("dd.MM 02:00")); };
            EXPECT_EQ(passes, (QStringList{night(1), night(2)}));
            EXPECT_EQ(manifestRequests(), 2) << "one manifest fetch a night";
        }
    }
}

// Two limits work together here: four hours between passes, and one pass for each night. In the
// 25-hour night the pass at 02:00 summer time is followed eight hours after the start by 05:00
// winter time. The four hours are over, but the night has had its pass, so the next comes at
// 06:00, nine hours after the start, when the night has ended.
TEST_F(Nightly, PassesForOldDataKeepFourHoursApartAndTheNightStillHasOnlyOne)
{
    // Data a week old: a pass is due at any hour, four hours after the last one; a pass in the
    // evening leaves the night its own pass. In Sofia, from 22:00 the evening before.
    publishDays(1);
    struct Step {
        // Real time since 22:00, not wall-clock time; in the 25-hour night the two drift apart by
        // an hour.
        Micros after;
        bool queued;
    };
    struct Case {
        const char *name;
        QDate evening;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"an ordinary night", QDate(2025, 1, 14),
         {{0s, true}, {3h + 59min, false}, {4h, true}, {7h + 59min, false}, {8h, true}}},
        // 4 h after 02:00 summer time it is 05:00 winter time, still the night that had its pass.
        {"the 25-hour night", QDate(2025, 10, 25),
         {{0s, true}, {3h + 59min, false}, {4h, true}, {8h, false}, {8h + 59min, false}, {9h, true}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TimePoint start = fromDateTime(QDateTime(c.evening, QTime(22, 0), kSofia));
        sandbox.clock.setNow(start);
        loadWith(c.evening.addDays(-7).toString(QStringLiteral("yyyyMMdd")));
        for (const Step &s : c.steps) {
            // The zone's abbreviation is in the trace because 03:00 to 03:59 comes twice in the
            // 25-hour night.
            SCOPED_TRACE(toDateTime(start + s.after).toTimeZone(kSofia).toString(QStringLiteral("HH:mm t")).toStdString());
            store->cancel(kBg);
            sandbox.clock.setNow(start + s.after);
            run(store->nightly());
            EXPECT_EQ(store->queue(), s.queued ? QStringList({kBg}) : QStringList());
        }
    }
}
