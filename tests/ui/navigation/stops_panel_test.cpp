/*
 * Pins down what the driver reads about road stops: which planned stops get a card, what badges,
 * texts and icons they carry, and how the full list is searched. The tests build stops with small
 * helpers, change the fields that matter and compare what the stops functions return with exact
 * Bulgarian texts and colours. No window or event loop is involved, and the time comes from a fake
 * clock passed into the card and panel calls. Each test makes its own data, so their order does
 * not matter.
 */
#include "ui/navigation/stops_panel.h"

#include "core/fake_clock.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::ui;

namespace {

// An empty name falls back to the id, so a test that does not care about names can pass only an
// id. The fuel and food flags keep their defaults until a test sets them.
nav::RoadStop roadStop(const QString &id, const QString &name = {}, nav::StopKind kind = nav::StopKind::truckParking)
{
    nav::RoadStop s;
    s.id = id;
    s.name = name.isEmpty() ? id : name;
    s.kind = kind;
    return s;
}

nav::PlannedStop planned(const QString &id, double aheadM)
{
    nav::PlannedStop p;
    p.stop = roadStop(id);
    p.aheadM = aheadM;
    // One minute per kilometre, with fractions cut off: 12'000 m gives 12 minutes. Tests that
    // check arrival times overwrite it.
    p.etaMin = int(aheadM / 1000);
    return p;
}

// Reduces a list to ids in its own order, so a comparison checks the selection and the sorting at
// once.
QStringList ids(const std::vector<nav::PlannedStop> &list)
{
    QStringList out;
    for (const auto &p : list)
        out << p.stop.id;
    return out;
}

} // namespace

// The panel holds three cards. A stop that is chosen, carries a break or is the reserve is a key
// stop and keeps its place, while plain stops fill what is left, nearest first.
TEST(StopsPanel, KeyStopsDisplacePlainOnesFromTheEnd)
{
    FakeClock clock;
    std::vector<nav::PlannedStop> five;
    for (int i = 1; i <= 5; ++i)
        five.push_back(planned(QString::number(i), i * 10'000));
    five[4].chosen = true;
    // Stop 5 is chosen and lies beyond the first three, so it takes the place of 3, the farthest
    // plain stop that would otherwise show. The result stays in road order.
    EXPECT_EQ(ids(stops::panelStops(five)), QStringList({"1", "2", "5"}));
    const stops::Panel p = stops::panel(five, std::nullopt, false, false, clock);
    ASSERT_EQ(p.cards.size(), 3u);
    // The button counts the whole plan, not the two stops left off the panel.
    EXPECT_EQ(p.allButton.value_or(""), "Всички (5)");

    // Three key stops beyond the first three plain ones: the plain ones all give way.
    std::vector<nav::PlannedStop> six = five;
    six[4].chosen = false;
    six.push_back(planned("6", 60'000));
    // Each of the last three becomes key in its own way: 4 by a 15-minute pause, 5 by the chosen
    // 45-minute break, 6 as the reserve. Together they fill the panel and no plain stop remains.
    six[3].breakMin = 15;
    six[4].chosen = true;
    six[4].breakMin = 45;
    six[5].reserve = true;
    EXPECT_EQ(ids(stops::panelStops(six)), QStringList({"4", "5", "6"}));

    // Out of order distances are sorted; a short plan shows everything without the button.
    std::vector<nav::PlannedStop> two{planned("b", 20'000), planned("a", 5'000)};
    EXPECT_EQ(ids(stops::panelStops(two)), QStringList({"a", "b"}));
    EXPECT_FALSE(stops::panel(two, std::nullopt, true, false, clock).allButton);
}

TEST(StopsPanel, BadgesAndChips)
{
    nav::DriveBudget daily{120, "дневна почивка", nav::BudgetRule::daily};
    // Both budgets have the same minutes and differ in rule, which decides whether a chosen rest
    // is called daily or weekly.
    nav::DriveBudget weekly{120, "седмична почивка", nav::BudgetRule::weekly};
    nav::PlannedStop chosen45 = planned("a", 1000);
    chosen45.chosen = true;
    chosen45.breakMin = 45;
    nav::PlannedStop chosenRest = planned("b", 1000);
    // Chosen without break minutes means a rest rather than a break, so the label comes from the
    // budget's rule. With no budget at all it reads as a daily rest.
    chosenRest.chosen = true;
    nav::PlannedStop split = planned("c", 1000);
    // Break minutes on a stop that is not chosen make a split pause, with its own wording and
    // colour and no star.
    split.breakMin = 15;
    nav::PlannedStop reserve = planned("d", 1000);
    reserve.reserve = true;
    nav::PlannedStop tight = planned("e", 1000);
    tight.fit = nav::StopFit::tight;
    nav::PlannedStop over = planned("f", 1000);
    over.fit = nav::StopFit::over;
    const nav::PlannedStop plain = planned("g", 1000);

    // An empty badge or chip text, or colour 0, stands for no value. The reserve, tight and over
    // stops have a badge but no chip, so a compact card says nothing about them.
    const struct {
        nav::PlannedStop p;
        std::optional<nav::DriveBudget> budget;
        const char *badge;
        quint32 color;
        const char *chip;
    } cases[] = {
        {chosen45, daily, "★ 45 МИН ТУК", 0xFF2E7D32, "45'"},
        {chosenRest, weekly, "★ СЕДМИЧНА ПОЧИВКА", 0xFF2E7D32, "★"},
        {chosenRest, daily, "★ ДНЕВНА ПОЧИВКА", 0xFF2E7D32, "★"},
        {chosenRest, std::nullopt, "★ ДНЕВНА ПОЧИВКА", 0xFF2E7D32, "★"},
        {split, daily, "15 МИН ПАУЗА", 0xFF00838F, "15'"},
        {reserve, daily, "РЕЗЕРВЕН", 0xFF1565C0, ""},
        {tight, daily, "на ръба", 0xFFEF6C00, ""},
        {over, daily, "след лимита", 0xFFC62828, ""},
        {plain, daily, "", 0, ""},
    };
    for (const auto &c : cases) {
        const auto b = stops::badge(c.p, c.budget);
        // A missing badge is turned into an empty text before comparing, so the plain stop runs
        // through the same checks as the others. The stop's id tells which case failed.
        EXPECT_EQ(b ? b->label : QString(), QString::fromUtf8(c.badge)) << c.p.stop.id.toStdString();
        EXPECT_EQ(b ? b->color : 0u, c.color) << c.p.stop.id.toStdString();
        const auto chip = stops::compactChip(c.p, c.budget);
        EXPECT_EQ(chip ? chip->label : QString(), QString::fromUtf8(c.chip)) << c.p.stop.id.toStdString();
    }
}

TEST(StopsPanel, CardTextsAndHeader)
{
    FakeClock clock;
    // 22:30, late enough for the 95 minutes below to pass midnight: 22:30 + 1:35 = 00:05 on the
    // next day, hence the day suffix on the arrival.
    clock.setNow(TimePoint(std::chrono::sys_days(std::chrono::year(2026) / 3 / 2).time_since_epoch() + std::chrono::minutes(22 * 60 + 30)));
    nav::PlannedStop p = planned("x", 12'000);
    p.stop.name = "Паркинг Лозен";
    p.etaMin = 95;
    p.fit = nav::StopFit::over;
    const stops::StopCard c = stops::card(p, std::nullopt, false, clock);
    EXPECT_EQ(c.distance, "12 км");
    EXPECT_EQ(c.etaShort, "~1 ч 35 мин");
    EXPECT_EQ(c.arrival, "00:05 +1 ден");
    EXPECT_EQ(c.after, "след 01:35");
    // Only the end of the kind line is checked; the words for the kind of stop before it are left
    // open.
    EXPECT_TRUE(c.kindLine.endsWith(" · след 01:35"));
    EXPECT_TRUE(c.dimmed);

    const nav::DriveBudget budget{80, "почивка 45 мин", nav::BudgetRule::driving};
    // The header needs both a budget and the detailed view, which is the third argument. 80
    // minutes read as 01:20, followed by the budget's own reason; the two checks below take away
    // one condition each.
    EXPECT_EQ(stops::panel({p}, budget, true, false, clock).header.value_or(""), "Каране още 01:20 → почивка 45 мин");
    EXPECT_FALSE(stops::panel({p}, budget, false, false, clock).header);
    EXPECT_FALSE(stops::panel({p}, std::nullopt, true, false, clock).header);
}

TEST(StopsSheet, SearchNeedsEveryPieceAndTheSwitches)
{
    nav::RoadStop shell = roadStop("1", "OMV Вакарел", nav::StopKind::fuelStation);
    shell.fuel = true;
    nav::RoadStop diner = roadStop("2", "Хан Сливница");
    diner.food = true;
    diner.address = "Сливница, Главен път";
    nav::RoadStop both = roadStop("3", "Петрол Ихтиман", nav::StopKind::truckStop);
    both.fuel = true;
    both.food = true;
    const nav::RoadStop bare = roadStop("4", "Паркинг 7");
    const std::vector<nav::RoadStop> all{shell, diner, both, bare};
    // Lists the ids that match, in the order of the data, so an expected list also shows which
    // stops were turned away.
    const auto found = [&all](const QString &q, bool food, bool fuel) {
        QStringList out;
        for (const auto &s : all)
            if (stops::matches(s, q, food, fuel))
                out << s.id;
        return out;
    };
    EXPECT_EQ(found("", false, false), QStringList({"1", "2", "3", "4"}));
    // Case and outer spaces do not count. Neither stop has the word in its name or address: it
    // matches because they sell fuel.
    EXPECT_EQ(found("  ГОРИВО ", false, false), QStringList({"1", "3"}));
    // Two spaces between the words must not create an empty piece. Each piece has to match, which
    // leaves the one stop with both fuel and food.
    EXPECT_EQ(found("гориво  храна", false, false), QStringList({"3"}));
    EXPECT_EQ(found("главен", false, false), QStringList({"2"}));
    EXPECT_EQ(found("", true, false), QStringList({"2", "3"}));
    EXPECT_EQ(found("", true, true), QStringList({"3"}));
    // The switches narrow the text search: the name fits stop 1, but it serves no food.
    EXPECT_EQ(found("вакарел", true, false), QStringList());
}

TEST(StopsSheet, InfoLineAndEmptyTexts)
{
    const stops::BudgetLine none = stops::budgetLine(std::nullopt);
    EXPECT_FALSE(none.linked);
    EXPECT_EQ(none.text, "Тахографът не е свързан – без препоръка за почивка.");
    const stops::BudgetLine some = stops::budgetLine(nav::DriveBudget{130, "почивка", nav::BudgetRule::driving});
    EXPECT_EQ(some.text, "Каране още 02:10");
    EXPECT_EQ(some.reason, "до почивка");
    // Loading wins over the search conditions, since an empty list means nothing until the stops
    // have arrived. The second argument only picks between the two texts for a finished load.
    EXPECT_EQ(stops::emptyText(true, true), "Зареждам местата по маршрута…");
    EXPECT_EQ(stops::emptyText(false, true), "Няма места с тези условия.");
    EXPECT_EQ(stops::emptyText(false, false), "Няма места по маршрута.");
    // Without a stops source nothing is on its way, so null must not read as loading.
    EXPECT_FALSE(stops::loading(nullptr));
}

TEST(StopsPanel, IconsByKindWithTheFuelMark)
{
    nav::RoadStop fuel = roadStop("f", "", nav::StopKind::fuelStation);
    fuel.fuel = true;
    nav::RoadStop truck = roadStop("t", "", nav::StopKind::truckStop);
    truck.fuel = true;
    const nav::RoadStop rest = roadStop("r", "", nav::StopKind::restArea);
    const auto f = stops::iconStyle(fuel);
    EXPECT_EQ(f.color, 0xFF2E7D32u);
    // The mark adds fuel to an icon that does not show it already. A fuel station's symbol does,
    // so only the truck stop gets the mark although both sell fuel.
    EXPECT_FALSE(f.fuelMark) << "the pump says it already";
    EXPECT_DOUBLE_EQ(f.symbolScale, 0.66);
    const auto t = stops::iconStyle(truck);
    EXPECT_EQ(t.color, 0xFF0D47A1u);
    EXPECT_TRUE(t.fuelMark);
    const auto r = stops::iconStyle(rest);
    EXPECT_EQ(r.color, 0xFF1565C0u);
    // The rest area is drawn as the letter P instead of an icon symbol, so the symbol field holds
    // the text itself.
    EXPECT_TRUE(r.letter);
    EXPECT_EQ(r.symbol, "P");
    EXPECT_FALSE(r.fuelMark);
}
