/*
 * Drives the prompter that asks the driver about long stops, from position fixes through to the
 * stored answer. Fixes from a fake tachograph enter the position service, the fake clock runs the
 * prompter's timed checks, and each question it asks lands in a list where the test completes or
 * fails it. Results are read from that list, from the prompter's watcher and from the JSON under
 * the "long_stops" key. A test has to make the session ready before it creates the prompter.
 */
#include "session_test_kit.h"
#include "long_stop_kit.h"

#include <QDir>
#include <QTemporaryDir>

#include "fake_tacho_gps.h"
#include "location/position_service.h"
#include "parking/long_stop_prompter.h"

using namespace corvane;
using namespace corvane::parking;
using test::SessionFixture;
using fakes::Reply;
using namespace std::chrono_literals;
using namespace corvane::test::longstop;

namespace {


// A prompter on a ready session, a position service fed by a fake tachograph, and a question that
// the test answers. Time is fake and starts at 2026-03-05 20:00 local time.
class Prompter : public SessionFixture {
protected:
    struct Question {
        LongStop stop;
        QDateTime at;
        Completer<LongStopAnswer> answer;
    };

    // The zone is fixed on the fake clock so that the local times expected below hold on every
    // machine. The clock is set before the position service starts, so the service sees no other
    // time.
    Prompter()
    {
        sandbox.clock.setLocalZone(kZone);
        sandbox.clock.setNow(evening());
        positions = std::make_unique<PositionService>(nullptr, &tacho, nullptr, &sandbox.clock);
        test::run(positions->start());
    }
    // The prompter is disposed before the open questions are failed, so their errors reach one
    // that has already stopped. Both happen in the destructor body, while the members they use
    // still exist.
    ~Prompter() override
    {
        if (prompter)
            prompter->dispose();
        dropQuestions();
    }

    // Sheets still open when the test lets go of them close unanswered, so no question waits for good.
    void dropQuestions()
    {
        for (Question &q : questions)
            q.answer.fail(std::make_exception_ptr(std::runtime_error("the sheet closed")));
        questions.clear();
    }

    // Call it after the stored state and the session are set up, since start() reads what is
    // stored. The first callback opens a question, the second says whether there is a home shell
    // to ask on and whether it is on top.
    void makePrompter()
    {
        prompter = std::make_unique<LongStopPrompter>(
            [this](PromptContext, LongStop stop) -> QCoro::Task<LongStopAnswer> {
                // Thrown before the question is recorded, so a failed opening leaves `questions`
                // empty.
                if (failAsk)
                    throw std::runtime_error("the sheet could not open");
                questions.push_back(Question{stop, sandbox.clock.nowLocal(), {}});
                // The coroutine waits on its own copy, which shares its result with the one in the
                // list. A reference into the vector would dangle once another question is added or
                // the list is cleared.
                auto answer = questions.back().answer;
                co_return co_await answer;
            },
            [this]() -> std::optional<PromptContext> {
                if (!shellShown)
                    return std::nullopt;
                return PromptContext{&shell, topmost};
            },
            *positions, *session, sandbox.clock, &prefs);
        test::run(prompter->start());
    }

    void fix(double metres, double kmh = 0)
    {
        tacho.poll(fakes::FakeTachoGps::fix(north(metres), kLng, toDateTime(sandbox.clock.now()), kmh));
    }
    // Stands at `metres` for `d` with a fix every `step`, the checks running on the way.
    void stand(std::chrono::seconds d, double metres = 0, std::chrono::seconds step = 30s)
    {
        // The fix comes before the step, so the last one is a step older than the end: stand(9h,
        // 0, 10min) sends its last fix at 8 h 50 min. The checks that fall due run inside
        // advance().
        for (auto t = 0s; t < d; t += step) {
            fix(metres);
            sandbox.clock.advance(step);
        }
    }
    // A stay of 9 hours behind the truck, which now stands 20 km away: due after 3 still minutes.
    void longStopBehind()
    {
        // The old value is kept and put back, so a test that has hidden the shell itself still has
        // it hidden afterwards.
        const bool shown = std::exchange(shellShown, false); // nobody asks about the stay meanwhile
        stand(9h, 0, 10min);
        fix(20'000, 60);
        sandbox.clock.advance(1min);
        shellShown = shown;
    }
    // Gives a null Json when nothing is stored or the text cannot be parsed.
    Json stored() const { return json::parse(prefs.getString("long_stops").value_or("").toUtf8()).value_or(Json()); }

    // The prompter saves often on fake time: its preferences live in memory where the system has such a folder.
    QTemporaryDir memoryDir{(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath()) + "/corvane-test-XXXXXX"};
    // Declared after memoryDir because its path comes from there, and before the prompter so that
    // it outlives it.
    Preferences prefs{memoryDir.filePath("prefs.ini")};
    fakes::FakeTachoGps tacho;
    std::unique_ptr<PositionService> positions;
    std::unique_ptr<LongStopPrompter> prompter;
    QObject shell;
    bool shellShown = true;
    bool topmost = true;
    bool failAsk = false;
    std::vector<Question> questions;
};

TEST_F(Prompter, AsksAboutTheCurrentStopAtTheFirstCheckAfterEightHours)
{
    startReady();
    makePrompter();
    stand(8h + 1min);
    ASSERT_EQ(questions.size(), 1u);
    // The fix that completes 8 hours comes at 04:00:00. The question follows one 30 s step later.
    EXPECT_EQ(questions[0].at.toString("dd.MM HH:mm:ss"), "06.03 04:00:30");
    EXPECT_TRUE(questions[0].stop.current);
    EXPECT_EQ(questions[0].stop.from.toString("dd.MM HH:mm"), "05.03 20:00");
    EXPECT_TRUE(prompter->asking());
    stand(2min); // no second question while one is open
    EXPECT_EQ(questions.size(), 1u);

    // Completing the answer resumes the prompter at once, so its state and the stored JSON can be
    // checked without moving the clock.
    questions[0].answer.complete(LongStopAnswer::sent);
    EXPECT_FALSE(prompter->asking());
    const Json saved = stored();
    EXPECT_EQ(saved["anchor"]["answered"], true);
    EXPECT_EQ(saved["quiet"].size(), 1u);
    EXPECT_EQ(saved["quiet"][0]["always"], false);
    stand(1h);
    EXPECT_EQ(questions.size(), 1u);
}

TEST_F(Prompter, AsksNothingUnlessEveryGateIsOpen)
{
    struct Case {
        const char *name;
        std::function<void()> close;
    } cases[] = {
        {"light vehicle", [] {}},
        {"locked session", [this] { session->lock(); }},
        {"in the background", [this] { prompter->didChangeAppLifecycleState(AppState::hidden); }},
        {"a page or sheet over the home shell", [this] { topmost = false; }},
        {"home shell not shown", [this] { shellShown = false; }},
    };
    bool first = true;
    for (const Case &c : cases) {
        if (first) {
            server.on("GET", "/v1/my/vehicle",
                      Reply::json(Json{{"assignment", {{"vehicle", vehicleJson(4, "CA1", "car")}}}}));
            startReady();
            ASSERT_TRUE(session->lightVehicle());
        }
        makePrompter();
        // Runs after makePrompter() because the background case needs a prompter to send the state
        // to. The light vehicle has nothing to close here: the server's answer has already done
        // it.
        c.close();
        longStopBehind();
        stand(10min, 20'000);
        EXPECT_TRUE(questions.empty()) << c.name;
        if (first) {
            server.on("GET", "/v1/my/vehicle", Reply::json(Json{{"assignment", nullptr}}));
            test::run(session->loadAssignment());
            ASSERT_FALSE(session->lightVehicle());
            // The gate only held the question back. The stop stayed pending through the ten
            // minutes and is asked about within a minute of the gate opening.
            stand(1min, 20'000);
            EXPECT_EQ(questions.size(), 1u) << "once the vehicle is not light";
            dropQuestions();
            first = false;
        }
        prompter->dispose();
        prompter.reset();
        // Removed after the prompter is gone, so the next case starts with no stops from this one.
        prefs.remove("long_stops");
    }
}

TEST_F(Prompter, AnswersChangeWhatIsAskedLater)
{
    startReady();
    makePrompter();
    longStopBehind();
    stand(4min, 20'000);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_FALSE(questions[0].stop.current);
    EXPECT_EQ(questions[0].stop.length(), 8h + 50min); // the last fix there came 10 minutes before leaving

    questions[0].answer.complete(LongStopAnswer::later);
    // One minute short of the two hours that "later" waits; the next two minutes pass that point
    // and the same stop comes up again.
    stand(2h - 1min, 20'000);
    EXPECT_EQ(questions.size(), 1u);
    stand(2min, 20'000);
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1].stop.from, questions[0].stop.from);

    questions[1].answer.complete(LongStopAnswer::never);
    EXPECT_FALSE(test::run(LongStopPrompter::enabled(&prefs)));
    stand(10min, 20'000);
    EXPECT_EQ(questions.size(), 2u);
    // The switch is changed through the preferences, yet the running prompter follows it. "Never"
    // had turned the questions off without dropping the stop, so it is asked about a third time.
    test::run(LongStopPrompter::setEnabled(true, &prefs));
    EXPECT_TRUE(test::run(LongStopPrompter::enabled(&prefs)));
    stand(1min, 20'000);
    ASSERT_EQ(questions.size(), 3u);

    questions[2].answer.complete(LongStopAnswer::notHere);
    EXPECT_EQ(stored()["quiet"].back()["always"], true);
    stand(10min, 20'000);
    EXPECT_EQ(questions.size(), 3u);
}

TEST_F(Prompter, AFailingQuestionIsLoggedAndAskedAgainLater)
{
    startReady();
    makePrompter();
    failAsk = true;
    longStopBehind();
    const Json before = prompter->watcher().toJson();
    stand(4min, 20'000); // several checks fail; none escapes the timer
    EXPECT_TRUE(questions.empty());
    EXPECT_FALSE(prompter->asking());
    EXPECT_EQ(prompter->watcher().pending().size(), 1u);
    // A question that could not be shown is no answer: the stop is still pending and no quiet
    // place was added.
    EXPECT_EQ(prompter->watcher().toJson()["quiet"], before["quiet"]);
    failAsk = false;
    stand(30s, 20'000);
    EXPECT_EQ(questions.size(), 1u);
}

TEST_F(Prompter, ResumingChecksAfterThreeSecondsAndPausingSaves)
{
    startReady();
    makePrompter();
    longStopBehind();
    // Clears what was saved so far, so that the pending stop found next can only have been written
    // by the pause.
    prefs.remove("long_stops");
    prompter->didChangeAppLifecycleState(AppState::paused);
    EXPECT_EQ(stored()["pending"].size(), 1u);
    stand(5min, 20'000);
    EXPECT_TRUE(questions.empty());
    sandbox.clock.advance(10s);
    prompter->didChangeAppLifecycleState(AppState::resumed);
    sandbox.clock.advance(2900ms);
    EXPECT_TRUE(questions.empty());
    // 2900 ms + 100 ms is the full three seconds after resuming. The truck has long stood still
    // enough, so only this delay held the question back.
    sandbox.clock.advance(100ms);
    EXPECT_EQ(questions.size(), 1u);
}

TEST_F(Prompter, StartsFromTheStoredStateAndSwitchesThroughIt)
{
    startReady();
    EXPECT_TRUE(test::run(LongStopPrompter::enabled(&prefs))); // missing
    for (const char *bad : {"not json", "[1]", R"({"anchor": 5, "off": "yes"})"}) {
        prefs.setString("long_stops", bad);
        EXPECT_TRUE(test::run(LongStopPrompter::enabled(&prefs))) << bad;
    }
    test::run(LongStopPrompter::setEnabled(false, &prefs));
    // The last of the bad values is still stored at this point. Switching off replaces only "off"
    // and keeps the odd "anchor" as it was.
    EXPECT_EQ(stored(), (Json{{"anchor", 5}, {"off", true}}));

    // A stop left behind before a restart is still asked about.
    prefs.setString("long_stops", QString::fromUtf8(R"({"anchor":null,"pending":[{"lat":42.5,"lng":23.25,
        "from":"2026-03-05T08:00:00","to":"2026-03-05T18:00:00"}],"quiet":[],"snooze":null,"off":false})"));
    makePrompter();
    EXPECT_EQ(LongStopPrompter::running(), prompter.get());
    stand(4min, 20'000);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].stop.to.toString("dd.MM HH:mm"), "05.03 18:00");
    prompter->dispose();
    EXPECT_EQ(LongStopPrompter::running(), nullptr);
}

} // namespace
