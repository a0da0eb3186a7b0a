/*
 * Runs the month view model over the real store while a fake server supplies scripted replies. A
 * reload asks for the list of months first and then for one month, and a test can delay either
 * reply until it moves the sandbox clock. Starting a task and finishing it are separate steps, so
 * two loads can overlap and the newer one must win. The label inside a reply serves as a marker
 * that shows which answer reached the view.
 */
#include "report_store_fixture.h"
#include "ui/card_activity_screen/card_activity_model.h"

#include <QDir>

using namespace corvane;
using namespace corvane::ui::activity;
using fakes::Reply;
using namespace std::chrono_literals;

namespace {

// One path begins with the other, yet requests are counted per exact path, so a count for the
// month leaves out the list.
const char *kMonths = "/v1/my/tacho/activity/months";
const char *kMonth = "/v1/my/tacho/activity";

Json card(const char *key, const char *holder)
{
    // The first day comes as a full time and the last as a bare date. Both must read as dd.mm.yyyy
    // in the card rows.
    return Json{{"card", key}, {"number", std::string(key) + "-NR"}, {"holder_name", holder},
                {"first", "2024-11-02T06:00:00Z"}, {"last", "2025-03-30"}};
}

Json months(const char *cardKey, std::vector<const char *> list, int cards = 1)
{
    Json all = Json::array({card("A", "Иван Петров")});
    if (cards > 1)
        all.push_back(card("B", "Петър Иванов"));
    // The chosen card is picked by the first letter of the key. Choosing "B" goes with cards = 2,
    // or it would be missing from the list.
    Json chosen = card(cardKey, cardKey[0] == 'B' ? "Петър Иванов" : "Иван Петров");
    return Json{{"card", chosen}, {"cards", all}, {"months", list}};
}

Json month(const char *m, const char *label)
{
    // One day, the 2nd, filled by a single rest from minute 0 to 1440.
    return Json{{"tz", "UTC"},
                {"month", m},
                {"days", {{{"date", std::string(m) + "-02"},
                           {"segments", {{{"kind", "rest"}, {"start_min", 0}, {"end_min", 1440}, {"label", label}}}},
                           {"totals", {{{"kind", "rest"}, {"minutes", 1440}}}}}}}};
}

QString firstLabel(const CardActivityViewModel &vm)
{
    const auto &kept = vm.monthKept();
    if (!kept || kept->data.days.empty() || kept->data.days[0].segments.empty())
        return QStringLiteral("<none>");
    return kept->data.days[0].segments[0].label;
}

// The month view over the real store, its fetcher answered by the fake company server.
class CardActivityModelTest : public test::ReportStoreTest {
protected:
    CardActivityModelTest() { installActivityFetcher(); }

    void serveGood()
    {
        server.on("GET", kMonths, Reply::json(months("A", {"2025-03", "2025-02", "2025-01"})));
        // The same body answers whichever month is asked for, so tests that move between months
        // check the choice and not the data.
        server.on("GET", kMonth, Reply::json(month("2025-03", "fresh")));
    }
    // A fatal assertion here leaves only this helper, and the calling test runs on.
    void reload() { ASSERT_TRUE(test::end(test::begin(vm->reloadTask()))); }

    // The initialiser runs after the base is built but before the constructor body, so the model
    // exists before the fetcher is installed.
    std::unique_ptr<CardActivityViewModel> vm = std::make_unique<CardActivityViewModel>();
};

TEST_F(CardActivityModelTest, AReloadOvertakenByANewerOneAppliesNothing)
{
    server.on("GET", kMonth, Reply::json(month("2025-03", "B")));
    // One-time replies are used in order: the first run gets January after 5 s, the second gets
    // March after 10 s.
    server.once("GET", kMonths, Reply::json(months("A", {"2025-01"})).after(5s));
    server.once("GET", kMonths, Reply::json(months("A", {"2025-03"})).after(10s));

    auto a = test::begin(vm->reloadTask());
    // The first request has to reach the server before the second run starts, or the two replies
    // could be swapped.
    ASSERT_TRUE(server.waitForRequests(1));
    auto b = test::begin(vm->reloadTask()); // a pull to refresh
    ASSERT_TRUE(server.waitForRequests(2));
    sandbox.clock.advance(5s);
    ASSERT_TRUE(test::end(a));
    EXPECT_TRUE(vm->loading()); // the older run leaves the mark to the newer one
    EXPECT_FALSE(vm->selectedMonth());
    EXPECT_FALSE(vm->hasMonths());
    sandbox.clock.advance(5s);
    ASSERT_TRUE(test::end(b));
    EXPECT_FALSE(vm->loading());
    EXPECT_EQ(vm->selectedMonth(), "2025-03");
    EXPECT_EQ(firstLabel(*vm), "B");
    // The overtaken run stops after its list, so only the newer run asks for a month.
    EXPECT_EQ(server.count("GET", kMonth), 1);
}

TEST_F(CardActivityModelTest, ACardChangeClearsTheMonthAndOvertakesTheRunningLoad)
{
    serveGood();
    reload();
    ASSERT_EQ(firstLabel(*vm), "fresh");
    server.on("GET", kMonths, Reply::json(months("A", {"2025-03"}, 2)).after(5s));
    auto running = test::begin(vm->reloadTask());
    // The first reload made two requests, so the third is the delayed list for card A. Only then
    // may the replies be replaced.
    ASSERT_TRUE(server.waitForRequests(3));
    server.on("GET", kMonths, Reply::json(months("B", {"2024-12"}, 2)));
    server.on("GET", kMonth, Reply::json(month("2024-12", "card B")));
    auto change = test::begin(vm->chooseCardTask("B"));
    EXPECT_EQ(firstLabel(*vm), "<none>"); // cleared at once
    EXPECT_EQ(vm->selectedCard(), "B");
    ASSERT_TRUE(test::end(change));
    // The old list arrives after card B is fully shown, which is the moment it could overwrite the
    // newer state.
    sandbox.clock.advance(5s);
    ASSERT_TRUE(test::end(running));
    EXPECT_EQ(vm->selectedMonth(), "2024-12");
    EXPECT_EQ(firstLabel(*vm), "card B");
    EXPECT_FALSE(vm->loading());
    EXPECT_TRUE(received().last().endsWith("&card=B")) << received().last().toStdString();
}

TEST_F(CardActivityModelTest, AFailedFreshMonthKeepsTheSameMonthOnly)
{
    serveGood();
    reload();
    ASSERT_EQ(firstLabel(*vm), "fresh");
    // Nothing kept on disk any more, and the server fails the month.
    QDir(supportFile("card_activity")).removeRecursively();
    server.on("GET", kMonth, Reply::json(Json{{"message", "busy"}}, 500));
    reload();
    EXPECT_EQ(firstLabel(*vm), "fresh");
    // The list still holds February but its load fails too. Showing March's days under February's
    // name would be wrong, so the view must be empty.
    ASSERT_TRUE(test::end(test::begin(vm->goMonthTask("2025-02"))));
    EXPECT_EQ(firstLabel(*vm), "<none>");
    EXPECT_FALSE(vm->loading());
}

TEST_F(CardActivityModelTest, AnOfflineCopyTurnsTheLineRedUntilAGoodPull)
{
    serveGood();
    reload();
    EXPECT_FALSE(vm->offline());
    EXPECT_EQ(vm->infoLine(), "Време: UTC (като тахографа)");
    // Both requests fail, but the earlier good reload left a copy on disk for the store to answer
    // from.
    server.on("GET", kMonths, Reply::json(Json::object(), 503));
    server.on("GET", kMonth, Reply::json(Json::object(), 503));
    reload();
    EXPECT_TRUE(vm->offline());
    EXPECT_TRUE(vm->infoLine().startsWith("Време: UTC (като тахографа) · без интернет – данните от "))
        << vm->infoLine().toStdString();
    EXPECT_EQ(firstLabel(*vm), "fresh");
    serveGood();
    reload();
    EXPECT_FALSE(vm->offline());
    EXPECT_EQ(vm->infoLine(), "Време: UTC (като тахографа)");
}

TEST_F(CardActivityModelTest, EmptyMessagesTellNoServerFromNoData)
{
    server.on("GET", kMonths, Reply::json(Json::object(), 503));
    reload();
    EXPECT_EQ(vm->emptyMessage(), "Няма връзка със сървъра, а на телефона още няма данни от картата.");
    // The server answers this time, with an empty list and no card members, so the message must
    // speak of missing data and not of the connection.
    server.on("GET", kMonths, Reply::json(Json{{"months", Json::array()}}));
    reload();
    EXPECT_TRUE(vm->emptyMessage().startsWith("Още няма данни от картата.")) << vm->emptyMessage().toStdString();
    EXPECT_FALSE(vm->hasMonths());
    EXPECT_TRUE(vm->days().isEmpty());
}

TEST_F(CardActivityModelTest, ChevronsFollowThePlaceOfTheMonthInTheList)
{
    serveGood();
    reload();
    // The list runs newest first, so the first month has only an older neighbour and the last only
    // a newer one. June 2024 is outside the list and has neither.
    struct Case {
        const char *month;
        bool older, newer;
    } cases[] = {{"2025-03", true, false}, {"2025-02", true, true}, {"2025-01", false, true}, {"2024-06", false, false}};
    for (const Case &c : cases) {
        ASSERT_TRUE(test::end(test::begin(vm->goMonthTask(c.month))));
        EXPECT_EQ(vm->canOlder(), c.older) << c.month;
        EXPECT_EQ(vm->canNewer(), c.newer) << c.month;
    }
    // The month already shown loads nothing.
    const int before = server.count("GET", kMonth);
    ASSERT_TRUE(test::end(test::begin(vm->goMonthTask("2024-06"))));
    EXPECT_EQ(server.count("GET", kMonth), before);
    // The title follows the chosen month, since the reply body still says 2025-03.
    EXPECT_EQ(vm->monthTitle(), "Юни 2024");
}

TEST_F(CardActivityModelTest, TheCardButtonAndHolderShowOnlyWithTwoCards)
{
    serveGood();
    reload();
    EXPECT_FALSE(vm->showCardButton());
    EXPECT_TRUE(vm->holderLine().isEmpty());
    server.on("GET", kMonths, Reply::json(months("A", {"2025-03"}, 2)));
    reload();
    EXPECT_TRUE(vm->showCardButton());
    EXPECT_EQ(vm->holderLine(), "Иван Петров");
    const QVariantList rows = vm->cardRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap().value("subtitle"), "A-NR · 02.11.2024 – 30.03.2025");
    EXPECT_TRUE(rows[0].toMap().value("selected").toBool());
    // 1440 minutes / 60 gives 24:00.
    EXPECT_EQ(vm->days().at(0).toMap().value("summary"), "Почивка 24:00");
}

} // namespace
