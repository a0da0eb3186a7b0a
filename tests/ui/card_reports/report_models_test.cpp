/*
 * Sends made-up replies from a fake server through the real stores into the view models of the
 * compensations and infringements pages, and checks the finished texts and rows. The page of
 * compensations loads through tasks that a test can wait for; the day sections start a load and
 * are waited for through the store's loading flag. The stores are single instances that hold what
 * was fetched, so a model made later can show what an earlier one loaded. The zone in a reply
 * matters throughout, as a day section shows only data of its own zone.
 */
#include "report_store_fixture.h"
#include "ui/card_reports/compensations_model.h"
#include "ui/card_reports/infringements_model.h"

using namespace corvane;
using namespace corvane::ui::reports;
using fakes::Reply;
using namespace std::chrono_literals;

namespace {

const char *kCalendar = "/v1/my/tacho/compensations";
const char *kInfringements = "/v1/my/tacho/infringements";

Json card(const char *key, const char *holder, const char *number, const char *first = nullptr, const char *last = nullptr)
{
    // A null argument leaves its field out of the JSON altogether, which is how the tests reach
    // the texts for cards without a name, number or period.
    Json c{{"card", key}};
    if (holder)
        c["holder_name"] = holder;
    if (number)
        c["number"] = number;
    if (first)
        c["first"] = first;
    if (last)
        c["last"] = last;
    return c;
}

// A calendar of March 2025 with three compensations; the label goes into the first one's id so a
// test can tell which answer is shown.
Json calendar(const char *label = "a", int cards = 1, const char *tz = "UTC")
{
    // The first day comes as a full timestamp and the last as a bare date; the card sheet has to
    // print both as plain dates.
    Json all = Json::array({card("A", "Иван Петров", "BG-1", "2024-11-02T06:00:00Z", "2025-03-30")});
    if (cards > 1)
        all.push_back(card("B", nullptr, "BG-2", "2024-11-02"));
    if (cards > 2)
        all.push_back(card("C", nullptr, nullptr));
    // On 1 March one mark points to an id that no compensation has, and the list of months names
    // March only, though the period reaches back to January. The tests below rely on both.
    return Json{{"tz", tz},
                {"card", all[0]},
                {"cards", all},
                {"compensations", Json::array({Json{{"id", label}, {"rest_start", "2025-03-01T18:00"}, {"owed_min", 1260}, {"left_min", 600}},
                                               Json{{"id", "b"}, {"rest_start", "2025-03-08T18:00"}, {"owed_min", 540}, {"status", "paid"}},
                                               Json{{"id", "c"}, {"rest_start", "2025-02-22T18:00"}, {"owed_min", 540}, {"status", "overdue"}}})},
                {"days", Json::array({Json{{"date", "2025-03-14"}, {"marks", Json::array({Json{{"kind", "due"}, {"id", label}}})}},
                                      Json{{"date", "2025-03-01"}, {"marks", Json::array({Json{{"kind", "reduced"}, {"id", label}},
                                                                                          Json{{"kind", "missed"}, {"id", "gone"}}})}}})},
                {"months", Json::array({Json{{"month", "2025-03"}, {"ids", Json::array({label, "b", "c"})}, {"count", 2}}})},
                {"as_of", "2025-03-30T14:20"},
                {"period", {{"from", "2025-01-04"}}},
                {"summary", {{"left_min", 600}}}};
}

QStringList cardIds(const CompensationsViewModel &vm)
{
    // Needs a calendar that is kept and a month that is chosen, as both are dereferenced without a
    // check.
    QStringList out;
    for (const auto &c : shownCompensations(vm.kept()->data, *vm.month(), vm.day()))
        out << c.id;
    return out;
}

// The compensations page over the real store, its fetcher answered by the fake company server.
class CompensationsModelTest : public test::ReportStoreTest {
protected:
    CompensationsModelTest() { installActivityFetcher(); }
    // Waits for the whole start, so the calendar or its failure is in place on return. A failed
    // ASSERT here leaves only this method, and the test goes on.
    void start(const QString &day = {}) { ASSERT_TRUE(test::end(test::begin(vm->startTask(day)))); }
    // Held by pointer so that a test can put a new view model in its place, as when the page is
    // opened again, while the store stays.
    std::unique_ptr<CompensationsViewModel> vm = std::make_unique<CompensationsViewModel>();
};

TEST_F(CompensationsModelTest, OfTwoReloadsOnlyTheSecondAppliesAndEndsTheLoading)
{
    // The two replies are used up in order. The first is due 5 s after its request and the second
    // 10 s after its own, so the newer reload is still waiting when the older one ends.
    server.once("GET", kCalendar, Reply::json(calendar("first")).after(5s));
    server.once("GET", kCalendar, Reply::json(calendar("second")).after(10s));
    auto a = test::begin(vm->reloadTask());
    // The first request must reach the server before the second reload starts, or the replies
    // could go to the wrong ones.
    ASSERT_TRUE(server.waitForRequests(1));
    auto b = test::begin(vm->reloadTask());
    ASSERT_TRUE(server.waitForRequests(2));
    sandbox.clock.advance(5s);
    ASSERT_TRUE(test::end(a));
    // The first reload has ended but was overtaken: its calendar is dropped, and it must not
    // switch off the loading that now belongs to the second.
    EXPECT_TRUE(vm->loading());
    EXPECT_FALSE(vm->kept());
    sandbox.clock.advance(5s);
    ASSERT_TRUE(test::end(b));
    EXPECT_FALSE(vm->loading());
    ASSERT_TRUE(vm->kept());
    EXPECT_EQ(vm->kept()->data.compensations.front().id, "second");
}

TEST_F(CompensationsModelTest, OpenedAtADayShowsThatDaysCompensationsUntilTheWholeMonth)
{
    server.on("GET", kCalendar, Reply::json(calendar()));
    start(QStringLiteral("2025-03-14"));
    EXPECT_EQ(vm->month(), "2025-03");
    EXPECT_EQ(vm->monthTitle(), "Март 2025");
    EXPECT_EQ(vm->dayHeading(), "пт 14.03.2025");
    // 14 March carries a single mark, for the first compensation, so the other two of the month
    // are left out.
    EXPECT_EQ(cardIds(*vm), QStringList{"a"});
    EXPECT_EQ(vm->cards().size(), 1);
    vm->wholeMonth();
    EXPECT_EQ(vm->dayHeading(), "");
    EXPECT_EQ(cardIds(*vm), (QStringList{"a", "b", "c"}));
    vm->toggleDay(QStringLiteral("2025-03-01"));
    EXPECT_EQ(vm->day(), "2025-03-01");
    EXPECT_EQ(cardIds(*vm), QStringList{"a"}); // the mark whose compensation is missing finds nothing
    // The same day a second time clears the choice; another day would replace it.
    vm->toggleDay(QStringLiteral("2025-03-01"));
    EXPECT_FALSE(vm->day());
    // A day without marks can still be chosen. The text for an empty list then speaks of the day,
    // and of the month once goMonth has cleared the day.
    vm->toggleDay(QStringLiteral("2025-03-20"));
    EXPECT_EQ(vm->noneText(), "Този ден няма нищо за компенсации.");
    vm->goMonth(QStringLiteral("2025-02"));
    EXPECT_FALSE(vm->day());
    EXPECT_EQ(vm->noneText(), "Този месец няма намалени седмични почивки, плащания или срокове.");
}

TEST_F(CompensationsModelTest, ChevronsWithinTheMonthsAndAShownMonthKeptAcrossReloads)
{
    server.on("GET", kCalendar, Reply::json(calendar()));
    start();
    // The period starts on 2025-01-04, so the page offers January and February too, newest first,
    // although the reply lists only March.
    EXPECT_EQ(vm->months(), (QStringList{"2025-03", "2025-02", "2025-01"}));
    EXPECT_EQ(vm->month(), "2025-03"); // the newest
    EXPECT_FALSE(vm->canNewer());
    EXPECT_TRUE(vm->canOlder());
    // Two steps from March lead to January, the last of the three, where only the way to newer
    // months is left.
    vm->older();
    vm->older();
    EXPECT_EQ(vm->month(), "2025-01");
    EXPECT_FALSE(vm->canOlder());
    EXPECT_TRUE(vm->canNewer());
    start(); // still offered: stays
    EXPECT_EQ(vm->month(), "2025-01");
    // goMonth doesn't hold the month against the offered ones. A month outside the list has no
    // neighbours in it, so both chevrons go off until a reload.
    vm->goMonth(QStringLiteral("2024-06")); // not offered: no way on
    EXPECT_FALSE(vm->canOlder());
    EXPECT_FALSE(vm->canNewer());
    start(); // gives way to the newest
    EXPECT_EQ(vm->month(), "2025-03");
}

TEST_F(CompensationsModelTest, CardButtonOnlyForSeveralCardsAndTheSheetsRows)
{
    server.on("GET", kCalendar, Reply::json(calendar()));
    start();
    // With one card there is nothing to choose, so the holder's name isn't shown either, though
    // the reply has it.
    EXPECT_FALSE(vm->showCardButton());
    EXPECT_EQ(vm->holderLine(), "");

    // The new reply replaces the one set before for the same path. It has a full card, one with
    // only a number and a first day, and one with nothing but its key.
    server.on("GET", kCalendar, Reply::json(calendar("a", 3)));
    start();
    EXPECT_TRUE(vm->showCardButton());
    EXPECT_EQ(vm->holderLine(), "Иван Петров");
    const QVariantList rows = vm->cardRows();
    ASSERT_EQ(rows.size(), 3);
    auto row = [&](int i, const char *key) { return rows[i].toMap()[QString::fromLatin1(key)]; };
    EXPECT_EQ(row(0, "title"), "Иван Петров");
    EXPECT_EQ(row(0, "subtitle"), "BG-1 · 02.11.2024 – 30.03.2025");
    EXPECT_TRUE(row(0, "selected").toBool());
    EXPECT_EQ(row(1, "title"), "BG-2"); // no holder: the number
    EXPECT_EQ(row(1, "subtitle"), "BG-2"); // only a first day: no period
    // Without a name or a number the key is all that is left, so it serves as both lines.
    EXPECT_EQ(row(2, "title"), "C");
    EXPECT_EQ(row(2, "subtitle"), "C");

    const int asked = server.count("GET", kCalendar);
    ASSERT_TRUE(test::end(test::begin(vm->chooseCardTask(QStringLiteral("A"))))); // the shown card
    EXPECT_EQ(server.count("GET", kCalendar), asked);
    // An older month is chosen first, so the return to March shows that a change of card drops it,
    // while a plain reload would keep it.
    vm->goMonth(QStringLiteral("2025-01"));
    ASSERT_TRUE(test::end(test::begin(vm->chooseCardTask(QStringLiteral("B")))));
    // The fake server sends the same calendar whatever card is asked for, so the choice can be
    // seen only in the request.
    EXPECT_TRUE(received().last().endsWith("&card=B")) << received().last().toStdString();
    EXPECT_EQ(vm->month(), "2025-03"); // the newest of the new card
}

TEST_F(CompensationsModelTest, AStoredCalendarAloneTurnsTheZoneLineRed)
{
    server.on("GET", kCalendar, Reply::json(calendar()));
    start();
    EXPECT_FALSE(vm->offline());
    EXPECT_EQ(vm->zoneLine(), "Време: UTC (като тахографа)");
    // The page opened again while the server is down: the copy kept by the first one.
    vm = std::make_unique<CompensationsViewModel>();
    server.on("GET", kCalendar, Reply::json(Json{{"message", "down"}}, 503));
    start();
    ASSERT_TRUE(vm->kept());
    // Data and the offline flag stand together: the failed request doesn't take the stored
    // calendar away, it only marks it as old.
    EXPECT_TRUE(vm->offline());
    // Only the start is compared, as the time at which the copy was fetched follows it.
    EXPECT_TRUE(vm->zoneLine().startsWith("Време: UTC (като тахографа) · без интернет – данните от ")) << vm->zoneLine().toStdString();
    EXPECT_EQ(vm->emptyMessage(), "");
}

TEST_F(CompensationsModelTest, EmptyTextsWithoutACalendarOrACard)
{
    server.on("GET", kCalendar, Reply::json(Json{{"message", "down"}}, 503));
    start();
    EXPECT_FALSE(vm->kept());
    EXPECT_FALSE(vm->hasMonth());
    EXPECT_EQ(vm->emptyMessage(), "Няма връзка със сървъра, а на телефона още няма данни от картата.");
    // A good reply without card, months or summary. It leads to another text than a failed
    // request: the server was reached, but no card has been downloaded yet.
    server.on("GET", kCalendar, Reply::json(Json{{"tz", "UTC"}}));
    start();
    EXPECT_FALSE(vm->hasSummary());
    EXPECT_FALSE(vm->hasMonth()); // no months at all
    EXPECT_EQ(vm->emptyMessage(), "Още няма данни от картата. Свали картата през тахографа (менюто на таблото → „Свали картата“).");
}

TEST(MarkText, ByKindWithOwedOrLeft)
{
    tacho::Compensation c;
    c.restStart = QStringLiteral("2025-03-01T18:00");
    c.owedMin = 1260;
    c.leftMin = 600;
    // Owed 1260 minutes read as 21:00 and left 600 as 10:00. Only "due" shows what is left, the
    // others show what was owed, and a kind that isn't known gets the text of "missed".
    const std::pair<const char *, const char *> cases[] = {
        {"reduced", "Намалена седмична почивка: дължи 21:00"},
        {"paid", "Платена компенсация 21:00 за почивката от 01.03"},
        {"paid_late", "Платена късно компенсация 21:00 за почивката от 01.03"},
        {"due", "Срок за компенсация 10:00 за почивката от 01.03"},
        {"missed", "Изпуснат срок за компенсация 21:00 за почивката от 01.03"},
        {"other", "Изпуснат срок за компенсация 21:00 за почивката от 01.03"}};
    for (const auto &[kind, text] : cases)
        EXPECT_EQ(markText({QString::fromLatin1(kind), {}}, c), QString::fromUtf8(text)) << kind;
}

TEST_F(CompensationsModelTest, DaySectionShowsOnlyTheStoresCalendarOfItsZone)
{
    // The reply is in another zone than the section asks for at first, so a calendar is held but
    // may not be shown.
    server.on("GET", kCalendar, Reply::json(calendar("a", 1, "Europe/Sofia")));
    DayCompensationsModel day;
    day.setDay(QStringLiteral("2025-03-01"));
    day.setTz(QStringLiteral("UTC"));
    day.start();
    // start() gives nothing to wait on, so the end of the load is read from the store.
    ASSERT_TRUE(fakes::FakeServer::waitUntil([] { return !tacho::CardCompensations::instance().loading(); }));
    EXPECT_EQ(server.count("GET", kCalendar), 1); // one load
    EXPECT_TRUE(day.rows().isEmpty()); // another zone
    // A calendar of the wrong zone doesn't count as held, so a second start asks the server again.
    day.start();
    ASSERT_TRUE(fakes::FakeServer::waitUntil([] { return !tacho::CardCompensations::instance().loading(); }));
    EXPECT_EQ(server.count("GET", kCalendar), 2);

    // The new zone alone brings the rows out of the calendar already held, without another
    // request.
    day.setTz(QStringLiteral("Europe/Sofia"));
    const QVariantList rows = day.rows();
    ASSERT_EQ(rows.size(), 1); // the mark without a compensation is skipped
    EXPECT_EQ(rows[0].toMap()["text"], "Намалена седмична почивка: дължи 21:00");
    // The compensation comes without a status in the reply, and is shown as one whose time is
    // still running.
    EXPECT_EQ(rows[0].toMap()["status"], "Тече срокът");
    EXPECT_EQ(rows[0].toMap()["tone"], "blue");
    day.start(); // a calendar of its zone is held: nothing asked
    EXPECT_EQ(server.count("GET", kCalendar), 2);
}

// Totals are given from March backwards: {0, 3, 1} means March 0, February 3 and January 1. Pass
// at most three, as a fourth would make month "2025-00".
Json report(std::vector<int> monthTotals, bool withCard = true, const char *tz = "UTC")
{
    Json months = Json::array();
    int m = 3;
    for (int total : monthTotals) {
        const std::string month = "2025-0" + std::to_string(m--);
        Json days = Json::array();
        // A month with infringements gets one entry on its 14th, however large its total, so the
        // shown totals come from the reply and not from counting entries.
        if (total > 0)
            days.push_back(Json{{"date", month + "-14"}, {"label", "пт, 14"},
                                {"infringements", Json::array({Json{{"id", "i" + month}, {"title", "Превишено"}, {"category", "SI"}}})}});
        months.push_back(Json{{"month", month}, {"label", month}, {"totals", {{"total", total}, {"SI", total}}}, {"days", days}});
    }
    Json r{{"tz", tz}, {"as_of_local", "2025-03-13T23:59:00"}, {"categories", Json::array({Json{{"code", "SI"}, {"short", "СН"}}})},
           {"totals", {{"total", 4}, {"SI", 4}}}, {"months", months}};
    // The card is left out as a whole, not sent empty, for the test of a report without one.
    if (withCard)
        r["card"] = {{"holder_name", "Иван Петров"}};
    return r;
}

class InfringementsModelTest : public test::ReportStoreTest {
protected:
    InfringementsModelTest() { installActivityFetcher(); }
    // Loads through the store and not through the view model, which only reads what the store
    // holds.
    void refresh() { ASSERT_TRUE(test::end(test::begin(tacho::CardInfringements::instance().refresh()))); }
    InfringementsViewModel vm;
};

TEST_F(InfringementsModelTest, OnlyTheFirstMonthWithInfringementsStartsOpen)
{
    server.on("GET", kInfringements, Reply::json(report({0, 3, 1})));
    refresh();
    const QVariantList months = vm.months();
    ASSERT_EQ(months.size(), 3);
    // The newest month has none, so it stays shut and February opens; January has one too but
    // isn't the first.
    EXPECT_FALSE(months[0].toMap()["open"].toBool());
    EXPECT_TRUE(months[1].toMap()["open"].toBool());
    EXPECT_FALSE(months[2].toMap()["open"].toBool());
    EXPECT_EQ(months[0].toMap()["key"], "m2025-03");
    EXPECT_EQ(months[0].toMap()["totals"].toMap()["none"], "няма нарушения");
    EXPECT_EQ(vm.holder(), "Иван Петров");
    // The local time of the reply is printed as it stands, 23:59 on the 13th, with no move to
    // another zone.
    EXPECT_EQ(vm.asOfLine(), "Данните до 13.03.2025 23:59");
    EXPECT_EQ(vm.offlineLine(), "");
    EXPECT_TRUE(vm.hasCard());
}

TEST_F(InfringementsModelTest, ReportWithoutACardAndNoReportAtAll)
{
    // Nothing has been asked for yet, so the text speaks of no card and not of a lost connection.
    EXPECT_EQ(vm.emptyMessage(), "Още няма свалена карта.");
    server.on("GET", kInfringements, Reply::json(report({0, 0}, false)));
    refresh();
    EXPECT_FALSE(vm.hasCard());
    EXPECT_EQ(vm.months().size(), 2);
    // With no infringements in either month there is nothing to open, and the months are still
    // listed.
    for (const QVariant &m : vm.months())
        EXPECT_FALSE(m.toMap()["open"].toBool());
}

TEST_F(InfringementsModelTest, OfflineNamesTheFetchTimeOfTheStoredReport)
{
    // Lays down a report as an earlier fetch would have left it. The name is built from the zone
    // and the language, and must be the one refresh looks for, or the copy isn't found.
    keepRecord(QStringLiteral("card_infringements/") + tacho::CardInfringements::key(QStringLiteral("UTC"), QStringLiteral("bg"))
                   + QStringLiteral(".json"),
               report({1}), QStringLiteral("2025-03-14T09:30:00.000"));
    server.on("GET", kInfringements, Reply::json(Json{{"message", "down"}}, 503));
    refresh();
    EXPECT_TRUE(vm.hasReport());
    // The line gives the time of the fetch, 14.03 at 09:30, and not the time the report's data
    // reaches to, 13.03 at 23:59.
    EXPECT_EQ(vm.offlineLine(), "Без връзка със сървъра – показано е взетото на 14.03.2025 09:30");

    // The report is held in memory and on disk. Both copies have to go, or the next failed refresh
    // would show the old one again.
    tacho::CardInfringements::instance().reset();
    QDir(supportFile("card_infringements")).removeRecursively();
    refresh();
    EXPECT_EQ(vm.emptyMessage(), "Няма връзка със сървъра, а на телефона още няма нарушения от картата.");
}

TEST_F(InfringementsModelTest, DaySectionShowsOnlyAReportOfItsZone)
{
    server.on("GET", kInfringements, Reply::json(report({1}, true, "Europe/Sofia")));
    DayInfringementsModel day;
    day.setDay(QStringLiteral("2025-03-14"));
    day.setTz(QStringLiteral("UTC"));
    day.start();
    // Waits for the request itself as well as for the end of the load, so the check below sees the
    // reply already taken in.
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return server.count("GET", kInfringements) == 1 && !tacho::CardInfringements::instance().loading(); }));
    EXPECT_TRUE(day.tiles().isEmpty());
    // Changing the zone is enough to bring out the tile, as the report held is already in it.
    day.setTz(QStringLiteral("Europe/Sofia"));
    ASSERT_EQ(day.tiles().size(), 1);
    EXPECT_EQ(day.tiles()[0].toMap()["key"], "i2025-03");
    day.start(); // held for its zone: no refresh
    EXPECT_EQ(server.count("GET", kInfringements), 1);
    // The report has an entry on the 14th only; a day without one gives an empty list.
    day.setDay(QStringLiteral("2025-03-15"));
    EXPECT_TRUE(day.tiles().isEmpty());
}

} // namespace
