/*
 * Runs the updater against a fake feed server, with a presenter that records dialogs and a clock
 * moved by hand, so that hours pass at once. A check asks the feed, compares the build with the
 * installed 57 and, for a newer one, stays unfinished until its dialog closes. Tests therefore use
 * run() where a check ends by itself, and start() and finish() around one that opens a dialog,
 * closing the dialog in between. Periodic checks, the check at start and the driver's checkNow()
 * treat a postponed build differently, which many of the tests turn on.
 */
#include "update_kit.h"

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// Runs the event loop until the updater has asked the feed `n` times in all.
bool feedAsked(fakes::FakeServer &server, int n)
{
    // The count is a running total for the server, so a later wait must name the sum and not just
    // the new requests.
    return fakes::FakeServer::waitUntil([&] { return server.count("GET", "/v1/app/latest") >= n; });
}

// Runs a check until it shows its dialog, then closes that with or without "По-късно".
void showAndClose(AppUpdater &updater, RecordingPresenter &presenter, bool atStart, bool later)
{
    // Counted from here, so the helper also works when earlier dialogs are already recorded.
    const std::size_t before = presenter.dialogs.size();
    auto shown = start(ended(updater.check(atStart)));
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return presenter.dialogs.size() == before + 1; }));
    EXPECT_FALSE(shown->done) << "the check ends when its dialog closes";
    presenter.close(later);
    EXPECT_TRUE(finish(shown).done);
}

} // namespace

TEST_F(UpdaterFixture, AsksTheFeedWithoutTokenAndWithTheInstalledBuild)
{
    feedAnswers(fakes::Reply::empty(204));
    run(updater->check());
    const auto asked = server.requestsTo("GET", "/v1/app/latest");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].query, "platform=windows&build=57&channel=direct");
    EXPECT_EQ(asked[0].header("Accept"), "application/json");
    EXPECT_TRUE(asked[0].header("Authorization").isEmpty());
}

TEST_F(UpdaterFixture, ChecksAfter800MsThenEverySixHours)
{
    feedAnswers(fakes::Reply::empty(204));
    updater->start();
    sandbox.clock.advance(799ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.count("GET", "/v1/app/latest"), 0);
    sandbox.clock.advance(1ms);
    ASSERT_TRUE(feedAsked(server, 1));
    // The clock stands at 800 ms, so this brings it to one millisecond before a full period. The
    // second check is thus due one period after start(), not one period after the first check.
    sandbox.clock.advance(AppUpdater::period - 800ms - 1ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.count("GET", "/v1/app/latest"), 1);
    sandbox.clock.advance(1ms);
    ASSERT_TRUE(feedAsked(server, 2));
    sandbox.clock.advance(AppUpdater::period);
    ASSERT_TRUE(feedAsked(server, 3));

    updater->dispose();
    // Two periods would bring two more checks if the timer still ran.
    sandbox.clock.advance(AppUpdater::period * 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(server.count("GET", "/v1/app/latest"), 3);
}

TEST_F(UpdaterFixture, NoContentShowsNothingAndStampsTheCheck)
{
    feedAnswers(fakes::Reply::empty(204));
    // Moves the clock away from the time the updater was made, so the stamp must come from the
    // check itself.
    sandbox.clock.advance(5s);
    run(updater->check());
    EXPECT_TRUE(presenter.dialogs.empty());
    EXPECT_EQ(updater->lastChecked(), sandbox.clock.now());
}

TEST_F(UpdaterFixture, AnswersThatHoldNoNewerRelease)
{
    struct Case {
        const char *what;
        fakes::Reply reply;
        UpdateCheck now;
        bool stamped;
    };
    // The stamp and the result are separate: a successful answer that cannot be read is stamped
    // yet reported as failed, while a 500 or a cut connection leaves no stamp. An object whose
    // build is null and a list count as no newer release, not as failures.
    const Case cases[] = {
        {"same build", fakes::Reply::json(release(57)), UpdateCheck::upToDate, true},
        {"older build", fakes::Reply::json(release(40)), UpdateCheck::upToDate, true},
        {"build null", fakes::Reply::json(Json{{"build", nullptr}}), UpdateCheck::upToDate, true},
        {"a list", fakes::Reply::json(Json::array()), UpdateCheck::upToDate, true},
        {"server error", fakes::Reply::json(Json{{"message", "x"}}, 500), UpdateCheck::failed, false},
        {"not JSON", fakes::Reply::raw("<html>", "text/html"), UpdateCheck::failed, true},
        {"no version", fakes::Reply::json(Json{{"build", 60}, {"url", "https://x.example"}}), UpdateCheck::failed, true},
        {"cut", fakes::Reply::cut(), UpdateCheck::failed, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new updater for each case, since a stamp left by an earlier one would hide a missing
        // one.
        auto fresh = makeUpdater();
        feedAnswers(c.reply);
        // The check at start stays silent even for answers that checkNow() reports as failed.
        run(fresh->check(true));
        EXPECT_TRUE(presenter.dialogs.empty());
        EXPECT_EQ(run(fresh->checkNow()), c.now);
        EXPECT_EQ(fresh->lastChecked().has_value(), c.stamped);
        EXPECT_TRUE(presenter.dialogs.empty());
    }
}

TEST_F(UpdaterFixture, TheFeedTimesOutAfter15s)
{
    feedAnswers(fakes::Reply::stall());
    auto result = start(updater->checkNow());
    // The request must have reached the server before the clock moves, or the time limit might not
    // be counting yet.
    ASSERT_TRUE(feedAsked(server, 1));
    sandbox.clock.advance(AppUpdater::feedTimeout - 1ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(result->done);
    sandbox.clock.advance(1ms);
    EXPECT_EQ(finish(result).value, UpdateCheck::failed);
}

TEST_F(UpdaterFixture, LaterSkipsThatBuildOnlyForThePeriodicChecks)
{
    feedAnswers(fakes::Reply::json(release(58)));
    // Installed 57: the feed's 58 is newer; put it off.
    showAndClose(*updater, presenter, true, true);
    EXPECT_EQ(updater->postponedBuild(), 58);
    EXPECT_FALSE(updater->showing());

    // Ends by itself because 58 is postponed and no dialog opens; otherwise this would wait for a
    // dialog that nobody closes.
    run(updater->check());
    EXPECT_EQ(presenter.dialogs.size(), 1u) << "the periodic check shows the postponed build again";

    // The postponement holds for build 58 alone, so the higher 59 is shown by a periodic check.
    feedAnswers(fakes::Reply::json(release(59)));
    auto shown = start(ended(updater->check()));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return presenter.dialogs.size() == 2; }));
    EXPECT_EQ(presenter.dialogs.back()->release.build, 59);
    EXPECT_FALSE(shown->done) << "the check ends when its dialog closes";
    presenter.close();
    EXPECT_TRUE(finish(shown).done);
}

TEST_F(UpdaterFixture, ANewStartAndTheDriversCheckShowThePostponedBuild)
{
    feedAnswers(fakes::Reply::json(release(58)));
    showAndClose(*updater, presenter, true, true);
    ASSERT_EQ(updater->postponedBuild(), 58);

    // The check at start ignores the postponement.
    run(updater->check());
    ASSERT_EQ(presenter.dialogs.size(), 1u);
    auto atStart = start(ended(updater->check(true)));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return presenter.dialogs.size() == 2; }));
    presenter.close();
    finish(atStart);

    // The driver's own check clears it and reports a newer release once the dialog closed.
    auto now = start(updater->checkNow());
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return presenter.dialogs.size() == 3; }));
    // Already cleared while the dialog is still open, not only once it closes.
    EXPECT_FALSE(updater->postponedBuild().has_value());
    EXPECT_FALSE(now->done);
    presenter.close();
    EXPECT_EQ(finish(now).value, UpdateCheck::newer);

    // After a restart nothing is remembered.
    auto restarted = makeUpdater();
    EXPECT_FALSE(restarted->postponedBuild().has_value());
}

TEST_F(UpdaterFixture, WhenTheDialogIsForced)
{
    struct Case {
        const char *what;
        Json extra;
        bool atStart;
        bool forced;
    };
    // A mandatory release is forced in a periodic check too. One with the action "install" is
    // forced only at start, and "store" does not force the dialog even there.
    const Case cases[] = {
        {"plain at start", Json::object(), true, false},
        {"mandatory", Json{{"mandatory", true}}, false, true},
        {"install at start", Json{{"action", "install"}}, true, true},
        {"install later", Json{{"action", "install"}}, false, false},
        {"store at start", Json{{"action", "store"}}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        feedAnswers(fakes::Reply::json(release(58, c.extra)));
        // The wait below expects exactly one dialog, so those of the earlier cases must go first.
        presenter.dialogs.clear();
        auto shown = start(ended(updater->check(c.atStart)));
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return presenter.dialogs.size() == 1; }));
        EXPECT_EQ(presenter.dialogs.back()->forced, c.forced);
        // Closed without putting it off: the updater is shared by all cases, and a postponed 58
        // would keep the periodic "install later" case from showing its dialog.
        presenter.close();
        finish(shown);
    }
}

TEST_F(UpdaterFixture, AMandatoryReleaseIsShownEvenWhenPutOff)
{
    feedAnswers(fakes::Reply::json(release(58, Json{{"mandatory", true}})));
    showAndClose(*updater, presenter, true, true);
    // A periodic check, the kind that would skip a postponed build were it not mandatory.
    auto again = start(ended(updater->check()));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return presenter.dialogs.size() == 2; }));
    presenter.close();
    finish(again);
}

TEST_F(UpdaterFixture, OneDialogAtATime)
{
    feedAnswers(fakes::Reply::json(release(58)));
    auto first = start(ended(updater->check(true)));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return presenter.dialogs.size() == 1; }));
    EXPECT_TRUE(updater->showing());
    run(updater->check());
    EXPECT_EQ(server.count("GET", "/v1/app/latest"), 1) << "no check while a dialog is open";
    // Answers at once, while the dialog is still open. When checkNow() opens the dialog itself, it
    // answers only after that closes.
    EXPECT_EQ(run(updater->checkNow()), UpdateCheck::newer);
    EXPECT_EQ(presenter.dialogs.size(), 1u) << "the driver's check finds the dialog already open";
    presenter.close();
    finish(first);
}

TEST_F(UpdaterFixture, WaitsForTheRootPagesUpTo20Times250Ms)
{
    feedAnswers(fakes::Reply::json(release(58)));
    presenter.ready = false;
    auto shown = start(ended(updater->check(true)));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return presenter.polls == 1; }));
    // The first poll came without a wait, so 19 waits of 250 ms make 20 polls. The pages are ready
    // in time for the 21st, which opens the dialog.
    sandbox.clock.advance(250ms * 19);
    EXPECT_EQ(presenter.polls, 20);
    presenter.ready = true;
    sandbox.clock.advance(250ms);
    ASSERT_EQ(presenter.dialogs.size(), 1u);
    presenter.close();
    finish(shown);

    presenter.ready = false;
    auto missed = start(ended(updater->check(true)));
    // The new check is still waiting for the feed's answer here, so the reset drops only the polls
    // of the first half.
    presenter.polls = 0;
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return presenter.polls == 1; }));
    sandbox.clock.advance(250ms * 20);
    // One poll at once and one after each of the 20 waits; after these 5 seconds the check gives
    // up and ends.
    EXPECT_EQ(presenter.polls, 21);
    EXPECT_TRUE(finish(missed).done);
    presenter.ready = true;
    // Pages that become ready after that do not bring the dialog back, as no poll is left to
    // notice them.
    sandbox.clock.advance(10s);
    EXPECT_EQ(presenter.dialogs.size(), 1u) << "not shown this time";
}
