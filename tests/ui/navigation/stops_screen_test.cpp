#include "navigation_screen_window.h"
#include "tacho_test_support.h"
#include "window_test_kit.h"

#include "i18n/lang.h"
#include "ui/navigation/nav_camera.h"
#include "ui/navscreen/navigation_screen_model.h"
#include "ui/navscreen/stops_models.h"
#include "ui/navigation_hooks.h"
#include "ui/root_view.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

// The road stops of the navigation screen in a window: five stops along the fake router's
// motorway, without a linked tachograph, driven by real clicks.
class StopsScreenTest : public NavigationScreenWindow {
protected:
    void SetUp() override
    {
        ui::NavCamera::lastView = ui::NavView::north2d;
        ui::NavCamera::lastTilt = 0;
        server.on("POST", "/v1/maps/stops-along", fakes::Reply::json(stopsAlong()));
        openScreen();
        ASSERT_TRUE(model);
        click("go");
        fix(router.onMotorway(200));
        ASSERT_TRUE(settledUntil([this] {
            const auto &s = model->controller()->state();
            return s.progress && s.stops && s.stops->stops().size() == 5 && find("stopCard_0");
        })) << "no stops panel";
    }
    ~StopsScreenTest() override { ui::NavigationScreen::tachoService = nullptr; }

    Json stopsAlong() const
    {
        const auto at = [this](const char *id, const char *name, const char *kind, double km, bool fuel, bool food) {
            const nav::Point p = router.onMotorway(km * 1000);
            return Json{{"id", id}, {"name", name}, {"kind", kind}, {"fuel", fuel},
                        {"food", food}, {"lat", p.lat}, {"lng", p.lng}};
        };
        Json first = at("a", "Паркинг Първи", "truck_parking", 3, false, false);
        first.update(Json{{"parking_id", 501}, {"capacity", 30}, {"fee", false}});
        return Json::array({first,
                            at("b", "Паркинг Втори", "truck_parking", 7.5, false, false),
                            at("c", "Бензиностанция Девет", "fuel_station", 9, true, false),
                            at("d", "Хан Дванайсет", "rest_parking", 12, false, true),
                            at("e", "Аутохоф Петнайсет", "truck_stop", 15, true, true)});
    }

    const ui::NavState &nav() const { return model->controller()->state(); }
    QStringList cards(const char *role) const
    {
        QStringList out;
        for (int i = 0; QQuickItem *card = find(QString("stopCard_%1").arg(i)); ++i)
            out << card->property("modelData").toMap().value(role).toString();
        return out;
    }
    QString textIn(const QString &parent, const QString &name) const
    {
        QQuickItem *item = in(parent, name);
        return item ? item->property("text").toString() : QString();
    }
    bool sheetShown(const char *name) const
    {
        QObject *sheet = root->findChild<QObject *>(name);
        return sheet && sheet->property("visible").toBool();
    }
    QStringList rowNames() const
    {
        auto *all = root->findChild<QObject *>("allStops");
        auto *m = all ? all->findChild<ui::AllStopsModel *>() : nullptr;
        QStringList out;
        if (m)
            for (const QVariant &row : m->rows())
                out << row.toMap().value("name").toString();
        return out;
    }
};

TEST_F(StopsScreenTest, ACardOpensTheStopSheetWhoseButtonAddsAndRemovesTheVia)
{
    ASSERT_TRUE(model);
    // Without a linked tachograph: the first three stops, no header, no badge; the rest in the list.
    EXPECT_TRUE(find("stopCard_2"));
    EXPECT_FALSE(find("stopCard_3"));
    EXPECT_FALSE(in("stopsPanel", "stopsHeader"));
    EXPECT_FALSE(in("stopsPanel", "stopBadge"));
    QQuickItem *all = in("stopsPanel", "stopsAll");
    ASSERT_TRUE(all);
    EXPECT_EQ(all->childItems().value(0)->property("text").toString(), "Всички (5)");

    const nav::RoadStop first = nav().stops->stops().front();
    click("stopCard_0");
    ASSERT_TRUE(settledUntil([this] { return sheetShown("stopSheet"); }));
    EXPECT_EQ(text("stopSheetName"), "Паркинг Първи");
    // Its parking facts, corrected through the session.
    QQuickItem *parking = find("stopSheetParking");
    ASSERT_TRUE(parking);
    EXPECT_TRUE(parking->property("present").toBool());
    EXPECT_TRUE(parking->property("sender").value<QObject *>());
    const QString line = text("stopSheetLine");
    EXPECT_TRUE(line.startsWith("Паркинг за камиони · след 2.8 км · ~")) << line.toStdString();
    // Not live: the sheet keeps the distance of its opening while the truck drives on.
    fix(router.onMotorway(1200));
    WindowTestKit::settle();
    EXPECT_EQ(text("stopSheetLine"), line);
    EXPECT_EQ(text("stopSheetAct"), "Спри тук по пътя");
    click("stopSheetAct");
    ASSERT_TRUE(settledUntil([this] { return !sheetShown("stopSheet"); }));
    ASSERT_EQ(nav().vias.size(), 1u);
    EXPECT_EQ(nav().vias[0].id, "a");
    NavigationFixture::settle();
    ASSERT_TRUE(settledUntil([this] { return find("stopCard_0") != nullptr; }));

    click("stopCard_0");
    ASSERT_TRUE(settledUntil([this] { return sheetShown("stopSheet"); }));
    EXPECT_EQ(text("stopSheetAct"), "Махни спирката");
    // Removed meanwhile (here by hand, as a passed via would be): the sheet offers it again.
    model->controller()->removeVia(0, "Спирката е махната");
    WindowTestKit::settle();
    EXPECT_EQ(text("stopSheetAct"), "Спри тук по пътя");
    model->controller()->addVia(first);
    WindowTestKit::settle();
    click("stopSheetAct");
    ASSERT_TRUE(settledUntil([this] { return !sheetShown("stopSheet"); }));
    EXPECT_TRUE(nav().vias.empty());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(StopsScreenTest, TheFullListSearchesFiltersAndOpensAStop)
{
    ASSERT_TRUE(model);
    click("stopsAll");
    ASSERT_TRUE(settledUntil([this] { return sheetShown("allStops") && find("allStopsRow_4"); }));
    EXPECT_EQ(rowNames().size(), 5);
    EXPECT_EQ(text("allStopsBudget"), "Тахографът не е свързан – без препоръка за почивка.");
    EXPECT_EQ(text("allStopsCount"), "5");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(find(QString("allStopsRow_%1").arg(i))->opacity(), 1.0) << "nothing is past a limit without one";

    // "гориво" finds the stops that sell fuel whatever their names; two words need both.
    type("allStopsSearch", "гориво");
    EXPECT_EQ(rowNames(), QStringList({"Бензиностанция Девет", "Аутохоф Петнайсет"}));
    type("allStopsSearch", " храна");
    EXPECT_EQ(rowNames(), QStringList({"Аутохоф Петнайсет"}));
    type("allStopsSearch", " вакарел");
    EXPECT_TRUE(rowNames().isEmpty());
    EXPECT_EQ(text("allStopsEmpty"), "Няма места с тези условия.");
    click("allStopsClear");
    EXPECT_EQ(rowNames().size(), 5);

    // The chips: food, then food and fuel.
    click("allStopsFood");
    EXPECT_EQ(rowNames(), QStringList({"Хан Дванайсет", "Аутохоф Петнайсет"}));
    click("allStopsFuel");
    EXPECT_EQ(rowNames(), QStringList({"Аутохоф Петнайсет"}));

    // A row closes the list and opens its stop.
    click("allStopsRow_0");
    ASSERT_TRUE(settledUntil([this] { return sheetShown("stopSheet") && !sheetShown("allStops"); }));
    EXPECT_EQ(text("stopSheetName"), "Аутохоф Петнайсет");

    // Opened again: no search and no switch left over.
    QMetaObject::invokeMethod(root->findChild<QObject *>("stopSheet"), "close");
    ASSERT_TRUE(settledUntil([this] { return !sheetShown("stopSheet"); }));
    click("stopsAll");
    ASSERT_TRUE(settledUntil([this] { return sheetShown("allStops"); }));
    EXPECT_EQ(rowNames().size(), 5);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(StopsScreenTest, ARoadStopMarkerOpensItsSheet)
{
    ASSERT_TRUE(model);
    ASSERT_TRUE(settledUntil([this] { return find("marker_roadStop") != nullptr; }));
    // The driver looks ahead at the first stop.
    auto *camera = qobject_cast<map::MapCamera *>(find("navMap")->property("controller").value<QObject *>());
    ASSERT_TRUE(camera);
    model->controller()->mutableState().follow = false;
    map::Camera ahead = camera->camera();
    const nav::Point a = router.onMotorway(3000);
    ahead.center = {a.lat, a.lng};
    camera->move(ahead);
    WindowTestKit::settle();
    QQuickItem *marker = nullptr;
    const std::function<void(QQuickItem *)> look = [&](QQuickItem *item) {
        if (item->objectName() == "marker_roadStop" && item->property("modelData").toMap().value("id") == "a")
            marker = item;
        for (QQuickItem *child : item->childItems())
            look(child);
    };
    look(window->contentItem());
    ASSERT_TRUE(marker);
    click(marker);
    ASSERT_TRUE(settledUntil([this] { return sheetShown("stopSheet"); }));
    EXPECT_EQ(text("stopSheetName"), "Паркинг Първи");
}

// The break advice on the panel, with a linked tachograph whose times make it; the five stops lie
// about 2, 5, 6, 8 and 10 minutes ahead.
struct Advice {
    const char *name;
    int toBreak;         // driving left before the 45-minute break
    int dailyLeft;       // driving left today (none: unknown)
    QStringList cards;   // the stops shown, nearest first
    QStringList chips;   // on the compact cards
    QStringList badges;  // on the detailed cards
};

class LinkedStopsScreenTest : public StopsScreenTest, public ::testing::WithParamInterface<Advice> {
protected:
    LinkedStopsScreenTest()
    {
        simulated.remaining[0] = GetParam().toBreak;
        if (GetParam().dailyLeft >= 0)
            simulated.remaining[6] = GetParam().dailyLeft;
        linkTacho([this] { return tacho->remaining() && tacho->lastPollAt(); });
        ui::NavigationScreen::tachoService = tacho.get();
    }
};

TEST_P(LinkedStopsScreenTest, KeyStopsTakeTheCardsOfPlainOnesWithTheirChipsAndBadges)
{
    const Advice &a = GetParam();
    ASSERT_TRUE(model);
    ASSERT_TRUE(settledUntil([this] { return cards("badge").join("") != ""; }));
    EXPECT_EQ(cards("name"), a.cards);
    EXPECT_EQ(cards("badge"), a.chips);
    EXPECT_EQ(in("stopsPanel", "stopsAll")->childItems().value(0)->property("text").toString(), "Всички (5)");
    EXPECT_FALSE(in("stopsPanel", "stopsHeader")) << "compact cards have no header";

    session->setStopsDetailed(true);
    ASSERT_TRUE(settledUntil([this] { return in("stopsPanel", "stopsHeader") != nullptr; }));
    EXPECT_TRUE(in("stopsPanel", "stopsHeader")->childItems().value(0)->property("text").toString().startsWith("Каране още "));
    EXPECT_EQ(cards("name"), a.cards);
    EXPECT_EQ(cards("badge"), a.badges);
}

INSTANTIATE_TEST_SUITE_P(
    Advice, LinkedStopsScreenTest,
    ::testing::Values(
        // The break falls due at the fifth stop; a split pause fits at the first: the third gives way.
        Advice{"BreakAtTheFifth", 100, -1, {"Паркинг Първи", "Паркинг Втори", "Аутохоф Петнайсет"},
               {"15'", "", "45'"}, {"15 МИН ПАУЗА", "", "★ 45 МИН ТУК"}},
        // The break is due at once: the first stop, the second in reserve (no chip on a compact card).
        Advice{"BreakDue", 22, -1, {"Паркинг Първи", "Паркинг Втори", "Бензиностанция Девет"},
               {"45'", "", ""}, {"★ 45 МИН ТУК", "РЕЗЕРВЕН", ""}},
        // The day's driving ends first: a daily rest at the last stop that leaves 10 minutes spare.
        Advice{"DailyRest", 200, 17, {"Паркинг Първи", "Паркинг Втори", "Бензиностанция Девет"},
               {"", "★", ""}, {"", "★ ДНЕВНА ПОЧИВКА", "РЕЗЕРВЕН"}}),
    [](const ::testing::TestParamInfo<Advice> &info) { return std::string(info.param.name); });

// On a narrow window with the detour card below, the stops panel shows whole cards only, none under
// a round button or the card; where no card fits, the panel steps aside. A phone held upright
// (400 × 800) keeps a compact card in view: the signs stand in a row so that the round buttons
// find room right of the panel.
TEST_F(StopsScreenTest, OnANarrowWindowNoStopCardIsCutOrCovered)
{
    const auto sceneRect = [](QQuickItem *item) { return QRectF(item->mapToScene({}), item->size()); };
    ui::NavState &st = model->controller()->mutableState();
    const struct {
        QSize size;
        bool detailed;
        bool mustShow;
    } cases[] = {{{1280, 720}, true, true},   {{400, 800}, false, true},  {{400, 800}, true, false},
                 {{400, 620}, false, false}, {{400, 560}, true, false}, {{800, 480}, false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width()) + "×" + std::to_string(c.size.height())
                     + (c.detailed ? " detailed" : " compact"));
        session->setStopsDetailed(c.detailed);
        window->resize(c.size);
        st.offer = std::vector<nav::RoutePtr>{st.route};
        st.offerSavesS = 300;
        st.offerBase = st.route;
        emit model->controller()->changed();
        ASSERT_TRUE(settledUntil([this] { return find("detourTake") != nullptr; }));
        WindowTestKit::settle();
        QQuickItem *column = find("stopsPanel");
        ASSERT_TRUE(column && column->parentItem());
        QQuickItem *view = column->parentItem()->parentItem(); // the panel's scrolling view
        if (!view->isVisible() || view->height() <= 0) {
            EXPECT_FALSE(c.mustShow) << "the panel stepped aside";
            continue;
        }
        const QRectF shown = sceneRect(view);
        int whole = 0;
        for (int i = 0; QQuickItem *card = find(QString("stopCard_%1").arg(i)); ++i) {
            const QRectF r = sceneRect(card);
            if (!shown.intersects(r))
                continue; // scrolled out of the panel
            EXPECT_TRUE(shown.contains(r)) << "stop card " << i << " cut";
            ++whole;
            EXPECT_FALSE(r.intersects(sceneRect(find("detourCard")))) << "stop card " << i;
            for (QQuickItem *b : find("buttonGrid")->childItems())
                if (b->isVisible() && b->objectName().startsWith("nav")) {
                    EXPECT_FALSE(sceneRect(b).intersects(r)) << b->objectName().toStdString() << " on stop card " << i;
                }
        }
        EXPECT_GT(whole, 0) << "a shown panel shows a card";
    }
}

} // namespace
