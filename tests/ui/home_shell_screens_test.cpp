#include "home_shell_kit.h"
#include "window_test_kit.h"

#include "i18n/lang.h"
#include "../../tools/screens/page_checks.h"
#include "offline/offline_maps.h"
#include "ui/root_view.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(CorvanePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_VehiclesPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_MapPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_BansPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_TasksPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_DashboardPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_TachoPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_TachoSectionPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_OfflinePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_CardActivityPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_NavigationPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_ParkingPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_CardHubPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_CardReportsPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_TravelPlugin)

using namespace corvane;
using namespace corvane::test;
using fakes::Reply;

namespace {

// The process-wide notifier the window's pop-up host shows, on a fake notification service.
FakeNotificationPort &sharedPort()
{
    static FakeNotificationPort port;
    return port;
}

// A task with one stop to navigate to.
TaskModel task()
{
    return TaskModel::fromJson(Json{{"id", 4}, {"title", "Доставка"}, {"status", "accepted"},
                                    {"stops", Json::array({{{"id", 41}, {"type", "unload"}, {"name", "Склад Юг"},
                                                            {"lat", 42.6}, {"lng", 23.3}}})}});
}

// The app's window on a ready session with the home shell, driven by real clicks.
class ShellScreens : public ShellFixture, protected WindowTestKit {
protected:
    ShellScreens()
    {
        Notifier::setDefaultPort(&sharedPort());
        Lang::instance().set(Lang::kBulgarian);
        static const bool styled = (QQuickStyle::setStyle("Material"), true);
        Q_UNUSED(styled);
        server.on("GET", "/v1/messages",
                  Reply::json(Json::array({message(2, "Къде си?"), message(1, "Добро утро")})));
        server.on("POST", "/v1/messages/read", Reply::empty());
        server.on("GET", "/v1/my/tacho/analysis", Reply::json(Json::object()));
        startReady();
        RootView::setAppSession(session.get());
        auto s = services();
        s.notifier = &Notifier::instance();
        s.navigator = &ui::Navigator::instance();
        s.trace = nullptr;
        ui::HomeShellController::setAppServices(s);
    }
    ~ShellScreens() override
    {
        ui::Navigator::instance().popToFirst();
        Notifier::instance().dismissAll();
        settle();
        engine.reset();
        ui::HomeShellController::setAppServices({});
        RootView::setAppSession(nullptr);
        Lang::instance().set(Lang::kBulgarian);
    }

    void load(int width = 1280, int height = 800)
    {
        openApp(engine, warnings, width, height);
    }
    bool waitFor(const std::function<bool()> &condition) const { return settledUntil(condition); }
    static Json message(std::int64_t id, const char *body)
    {
        return Json{{"id", id}, {"body", body}, {"from_driver", false}, {"read_at", nullptr},
                    {"created_at", "2026-03-01T07:09:00Z"}};
    }

    std::unique_ptr<QQmlApplicationEngine> engine;
    QStringList warnings;
    std::int64_t taskId = 16;

    ui::HomeShellController *shell() const
    {
        QQuickItem *page = find("homeShell");
        return page ? page->findChild<ui::HomeShellController *>() : nullptr;
    }
    QString current() const { return shell() ? shell()->current() : QStringLiteral("<none>"); }
    // Opens the app menu from `button` and waits until the sheet stands still.
    void openMenu(const QString &button) const
    {
        click(button);
        EXPECT_TRUE(QTest::qWaitFor([&] { return find("homeShell")->property("menuOpened").toBool(); }, 60000));
        settle();
    }
    // An item made in the tree of `item`, shown or not.
    static QQuickItem *builtIn(QQuickItem *item, const QString &name)
    {
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = builtIn(child, name))
                return found;
        return nullptr;
    }
    // Chooses a row of the open menu and waits until the sheet is gone.
    void choose(const QString &row)
    {
        QQuickItem *page = find("homeShell");
        ASSERT_NE(page, nullptr);
        click(row);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->property("menuVisible").toBool(); }, 60000));
        settle();
    }
    void newTask()
    {
        realtime.push("task.updated",
                      Json{{"task", {{"id", ++taskId}, {"number", "T-5"}, {"title", "Доставка"}, {"status", "assigned"},
                                     {"stops", Json::array({stopJson(1, "pending", kLat, "София"),
                                                            stopJson(2, "pending", kLat, "Пловдив")})}}}});
        settle();
    }

};

TEST_F(ShellScreens, BarMenuPopUpAndBadgeByClicks)
{
    load();
    ASSERT_NE(shell(), nullptr);
    EXPECT_EQ(current(), "tasks");
    ASSERT_NE(find("badge_chat"), nullptr);
    EXPECT_EQ(find("badge_chat")->property("count").toInt(), 2);
    EXPECT_NE(find("vehiclePicker"), nullptr); // nothing boarded

    click("tab_map");
    EXPECT_EQ(current(), "map");
    ASSERT_NE(find("mapScreen"), nullptr);
    openMenu("mapMenu");
    ASSERT_NE(find("menu_chat"), nullptr);
    EXPECT_EQ(find("menuBadge_chat")->property("count").toInt(), 2);
    choose("menu_tacho");
    EXPECT_EQ(current(), "tacho");
    EXPECT_EQ(find("menu_chat"), nullptr);
    EXPECT_NE(find("tachoSection"), nullptr);
    EXPECT_EQ(find("mapScreen"), nullptr); // the free map is built only while shown

    // A new task pops up; its action opens the tasks.
    newTask();
    ASSERT_NE(find("popupAction"), nullptr);
    click("popupAction");
    EXPECT_TRUE(QTest::qWaitFor([&] { return find("popupClose") == nullptr; }, 60000));
    settle();
    EXPECT_EQ(current(), "tasks");

    // Opening the chat shows the conversation and reads it: the badge drops.
    click("tab_chat");
    EXPECT_EQ(current(), "chat");
    ASSERT_TRUE(waitFor([&] { return find("messages") != nullptr; }));
    EXPECT_GT(find("messages")->property("count").toInt(), 0);
    ASSERT_TRUE(waitFor([&] { return find("badge_chat") == nullptr; }));
    EXPECT_TRUE(waitFor([&] { return server.count("POST", "/v1/messages/read") == 1; }));

    // The last menu row opens the driving-ban page over the shell.
    click("tab_map");
    openMenu("mapMenu");
    choose("menu_bans");
    EXPECT_NE(find("drivingBansPage"), nullptr);
    click("back");
    EXPECT_NE(find("mapScreen"), nullptr);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(ShellScreens, NavigationFillsTheMapTabAndGoesOnBehindTheOthers)
{
    load();
    ui::NavigationScreen::open(nullptr, *positions, *session, task().stops.first(), task());
    settle();
    EXPECT_EQ(current(), "map");
    ASSERT_NE(find("navigationScreen"), nullptr);
    EXPECT_EQ(find("tabBar"), nullptr);
    EXPECT_EQ(find("navigationScreen")->property("key").toString(), "nav1");

    // The panel's task button shows the task's own page over the tasks tab.
    ui::HomeShellController *ctl = shell();
    click("navTask");
    EXPECT_EQ(ctl->current(), "tasks");
    ASSERT_TRUE(waitFor([&] { return find("taskBody") != nullptr || find("gone") != nullptr; }));
    click("back");
    ASSERT_TRUE(waitFor([&] { return find("taskBody") == nullptr && find("gone") == nullptr; }));
    click("tab_map");
    ASSERT_NE(find("navigationScreen"), nullptr);

    openMenu("navMenu");
    choose("menu_tasks");
    EXPECT_EQ(current(), "tasks");
    ASSERT_NE(find("tabBar"), nullptr);
    QQuickItem *page = builtIn(shell()->view(), "navigationScreen");
    ASSERT_NE(page, nullptr); // still built behind the tasks tab
    click("tab_map");
    EXPECT_EQ(find("navigationScreen"), page);
    click("navEnd");
    EXPECT_NE(find("mapScreen"), nullptr);
    EXPECT_NE(find("tabBar"), nullptr);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(ShellScreens, AFreeNavigationStartsFromTheFreeMapsSearch)
{
    load();
    click("tab_map");
    ASSERT_NE(find("mapScreen"), nullptr);
    // Heading-up by the orientation button: the navigation screen's compass shows; its tap ends it.
    auto *freeMap = find("mapScreen")->property("model").value<QObject *>();
    ASSERT_NE(freeMap, nullptr);
    EXPECT_EQ(find("compass"), nullptr);
    click("mapOrientation");
    EXPECT_TRUE(freeMap->property("headingUp").toBool());
    ASSERT_TRUE(waitFor([&] { return find("compass") != nullptr; }));
    click("compass");
    EXPECT_FALSE(freeMap->property("headingUp").toBool());
    server.clearRequests();
    type("mapSearch", "42.69751, 23.32415");
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return find("navigatePoint") != nullptr; }));
    EXPECT_EQ(server.count("GET", "/v1/maps/geocode"), 0) << "coordinates need no search";
    click("navigatePoint");
    ASSERT_TRUE(waitFor([&] { return find("navScreen") != nullptr; }));
    EXPECT_EQ(current(), "map");
    auto *model = find("navScreen")->property("model").value<QObject *>();
    auto *guidance = model ? model->property("guidance").value<QObject *>() : nullptr;
    ASSERT_NE(guidance, nullptr);
    EXPECT_TRUE(guidance->property("destination").toString().contains("42.69751, 23.32415"))
        << guidance->property("destination").toString().toStdString();
    EXPECT_FALSE(guidance->property("openTaskShown").toBool()) << "a free point has no task";
    click("navEnd");
    EXPECT_TRUE(waitFor([&] { return find("mapScreen") != nullptr; }));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// The free map's floating buttons in the light scheme, once a search has taken the map off the
// vehicle: their icons read on the buttons at 4.5:1, as the screenshot tool checks them.
TEST_F(ShellScreens, TheFreeMapsButtonsReadInTheLightScheme)
{
    ui::Theme &theme = ui::Theme::instance();
    theme.setDark(false);
    const auto dark = qScopeGuard([&] { theme.setDark(true); });
    load();
    click("tab_map");
    type("mapSearch", "42.69751, 23.32415");
    key(Qt::Key_Return);
    // Until the point's sheet has faded in.
    ASSERT_TRUE(waitFor([&] {
        double opacity = 1;
        for (QQuickItem *i = find("navigatePoint"); i; i = i->parentItem())
            opacity *= i->opacity();
        return find("mapFollow") != nullptr && find("navigatePoint") != nullptr && opacity > 0.99;
    }));
    QStringList contrast;
    for (const auto &f : screens::checkPage(window, {}))
        if (f.kind == screens::Finding::Kind::contrast)
            contrast << f.item + QStringLiteral(": ") + f.reason;
    EXPECT_TRUE(contrast.isEmpty()) << contrast.join('\n').toStdString();
}

// Texts of the dispatcher (a vehicle, a task, its stop, a message) and of the geocoder that carry markup
// naming a picture on the fake server, which records every request: each screen that shows them
// shows the markup as it is, and nothing asks for the picture.
TEST_F(ShellScreens, MarkupInOutsideTextsIsShownAsItIsAndFetchesNothing)
{
    const QString markup = QStringLiteral("<img src=\"%1/leak.png\"><b>x</b>").arg(server.url());
    const auto hostile = [&](const char *text) { return json::str(QString::fromUtf8(text) + u' ' + markup); };
    server.on("GET", "/v1/maps/geocode",
              Reply::json(Json{{"items", Json::array({Json{{"label", hostile("Склад Юг")}, {"lat", 42.6}, {"lng", 23.3}},
                                                      Json{{"label", hostile("Склад Север")}, {"lat", 42.7}, {"lng", 23.4}}})}}));
    Json stop = stopJson(1, "pending", kLat);
    stop["name"] = hostile("Склад Юг");
    stop["address"] = hostile("ул. Първа 1");
    server.on("GET", "/v1/my/tasks",
              Reply::json(Json::array({Json{{"id", ++taskId}, {"number", hostile("T-5")}, {"title", hostile("Доставка")},
                                            {"status", "accepted"}, {"stops", Json::array({stop})}}})));
    Json boarded = assignmentJson(1);
    boarded["vehicle"]["plate"] = hostile("CA1000AA");
    server.on("GET", "/v1/my/vehicle", Reply::json(Json{{"assignment", boarded}}));
    load();
    realtime.push("assignment.started", Json{{"vehicle_id", 1}});
    Json said = message(3, "Къде си?");
    said["body"] = hostile("Къде си?");
    const auto onFreeMap = [&](const char *method, QGenericArgument arg) {
        if (current() != QStringLiteral("map"))
            click("tab_map");
        ASSERT_TRUE(waitFor([&] { return find("mapScreen") != nullptr; }));
        auto *freeMap = find("mapScreen")->property("model").value<QObject *>();
        ASSERT_NE(freeMap, nullptr);
        ASSERT_TRUE(QMetaObject::invokeMethod(freeMap, method, arg)) << method;
    };
    // Each screen with the text it shows in an item of its own.
    const struct {
        const char *name;
        const char *text;
        std::function<void()> open;
    } screens[] = {
        {"task list", "Доставка", [&] { click("tab_tasks"); }},
        {"task page", "ул. Първа 1", [&] { click(QStringLiteral("task_%1").arg(taskId)); }},
        {"message pop-up", "Къде си?", [&] { realtime.push("message.created", Json{{"message", said}}); }},
        {"chat", "Къде си?",
         [&] {
             Notifier::instance().dismissAll();
             ASSERT_TRUE(waitFor([&] { return find("popupClose") == nullptr; }));
             click("back");
             ASSERT_TRUE(waitFor([&] { return find("taskBody") == nullptr; }));
             click("tab_chat");
         }},
        {"search results", "Склад Север", [&] { onFreeMap("search", Q_ARG(QString, QStringLiteral("Склад"))); }},
        {"place sheet", "Склад Юг", [&] { onFreeMap("showResult", Q_ARG(int, 0)); }},
        {"task stop sheet", "Доставка", [&] { onFreeMap("pinTapped", Q_ARG(int, 0)); }},
    };
    // The visible text items that show `text` with the markup; every visible text item for none.
    const auto showing = [&](const QString &text) {
        QList<QQuickItem *> found;
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (!item->isVisible())
                return;
            const QString shown = item->property("text").toString();
            if (shown.contains(text) && (text.isEmpty() || shown.contains(QStringLiteral("<b>x</b>")))
                && item->property("textFormat").isValid())
                found << item;
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(window->contentItem());
        return found;
    };
    for (const auto &screen : screens) {
        const QString text = QString::fromUtf8(screen.text);
        const QList<QQuickItem *> before = showing(text);
        const auto shownNow = [&] {
            const QList<QQuickItem *> now = showing(text);
            return std::any_of(now.begin(), now.end(), [&](QQuickItem *item) { return !before.contains(item); });
        };
        screen.open();
        ASSERT_TRUE(waitFor(shownNow)) << screen.name << ": " << [&] {
            QStringList texts;
            for (QQuickItem *item : showing(QString()))
                texts << item->property("text").toString();
            return texts.join(" | ").toStdString();
        }();
        for (QQuickItem *item : showing(QStringLiteral("<b>x</b>")))
            EXPECT_EQ(item->property("textFormat").toInt(), int(Qt::PlainText))
                << screen.name << ": " << item->metaObject()->className() << " "
                << item->property("text").toString().toStdString();
    }

    // A picture of the server asked last ends in error once the engine has dealt with it; by
    // then a picture the markup named would have been asked for too.
    QQmlComponent probe(engine.get());
    probe.setData(QStringLiteral("import QtQuick\nImage { source: \"%1/probe.png\" }").arg(server.url()).toUtf8(),
                  QUrl(QStringLiteral("qrc:/home_shell_screens_test/Probe.qml")));
    std::unique_ptr<QObject> image(probe.create());
    ASSERT_NE(image, nullptr) << probe.errorString().toStdString();
    ASSERT_TRUE(waitFor([&] { return image->property("status").toInt() == 3; })); // Image.Error
    QStringList fetched;
    for (const auto &r : server.requests())
        if (r.path.endsWith(QStringLiteral(".png")))
            fetched << r.path;
    EXPECT_TRUE(fetched.isEmpty()) << fetched.join(' ').toStdString();
}

} // namespace

TEST_F(ShellScreens, TheTachographTabOpensTheDriverCardPage)
{
    load();
    click("tab_tacho");
    EXPECT_EQ(current(), "tacho");
    ASSERT_TRUE(waitFor([&] { return find("tachoSegments") != nullptr; }));
    EXPECT_EQ(find("hubTitle"), nullptr) << "made on the first visit";

    // "Карта на водача": the card page with its header, download and the four tiles.
    click("tachoSegments", 0.75);
    ASSERT_TRUE(waitFor([&] { return find("hubTitle") != nullptr; })) << warnings.join('\n').toStdString();
    EXPECT_EQ(find("cardHubPlaceholder"), nullptr);
    EXPECT_EQ(text("hubTitle"), "Карта на водача");
    EXPECT_EQ(text("hubSubtitle"), "Картата още не е сваляна");
    EXPECT_NE(find("downloadButton"), nullptr);
    for (const char *tile : {"tile_activities", "tile_infringements", "tile_compensations", "tile_travel"})
        EXPECT_NE(find(tile), nullptr) << tile;

    // A tile opens its page over the shell; back returns to the card page.
    click("tile_infringements");
    ASSERT_TRUE(waitFor([&] { return find("infringementsPage") != nullptr; }));
    click("back");
    ASSERT_TRUE(waitFor([&] { return find("infringementsPage") == nullptr && find("hubTitle") != nullptr; }));

    // The live page again, and the card page is kept.
    QQuickItem *hub = find("hubTitle");
    click("tachoSegments", 0.25);
    EXPECT_TRUE(waitFor([&] { return find("hubTitle") == nullptr; }));
    click("tachoSegments", 0.75);
    EXPECT_TRUE(waitFor([&] { return find("hubTitle") == hub; }));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// The system's back action (Escape, the Back key, the mouse's back button) leaves the top page
// wherever a tap has left the keyboard focus: the page pushed over a tapped row hides it, and the
// focus falls out of the page stack. One press leaves one page; the first page stays.
// With a pop-up open over the top page (a sheet, the file dialog, the period picker, a menu), a
// press closes that pop-up and no more, wherever the focus is: where the taps left it, on the
// pop-up or on nothing; the next press leaves the page. During a navigation its view sheet closes
// first and the navigation goes on.
TEST_F(ShellScreens, TheSystemsBackLeavesThePageWhereverTheFocusIs)
{
    offline::OfflineMaps maps(sandbox.clock, *sandbox.prefs, sandbox.dir.filePath("maps"));
    offline::OfflineMaps::setInstance(&maps);
    const auto unset = qScopeGuard([] { offline::OfflineMaps::setInstance(nullptr); });
    server.on("GET", "/v1/my/tacho/activity/months",
              Reply::json(Json{{"card", {{"card", "A"}}}, {"cards", Json::array({{{"card", "A"}}})},
                               {"months", Json::array({"2025-03"})}}));
    Json days = Json::array();
    for (const char *date : {"2025-03-30", "2025-03-29"})
        days.push_back(Json{{"date", date},
                            {"segments", Json::array({{{"kind", "rest"}, {"start_min", 0}, {"end_min", 1440}}})},
                            {"totals", Json::array({{{"kind", "rest"}, {"minutes", 1440}}})}});
    server.on("GET", "/v1/my/tacho/activity", Reply::json(Json{{"tz", "UTC"}, {"month", "2025-03"}, {"days", days}}));
    // A task whose stop asks for a document, and a travel report of two cards.
    Json stop = stopJson(12, "arrived", kLat, "Склад Юг");
    stop["requirements"] = Json::array({Json{{"document_type", "cmr"}, {"required", true}}});
    server.on("GET", "/v1/my/tasks", Reply::json(Json::array({taskJson(++taskId, "in_progress", Json::array({stop}))})));
    server.on("GET", "/v1/my/vehicle", Reply::json(Json{{"assignment", assignmentJson(1)}}));
    const Json card = Json{{"card", "K1"}, {"holder_name", "Първа"}, {"number", "N"}, {"generation", "gen2v1"}};
    server.on("GET", "/v1/my/travel",
              Reply::json(Json{{"from", "2024-03-21"}, {"to", "2025-03-20"}, {"card", card},
                               {"cards", Json::array({card, Json{{"card", "K2"}, {"holder_name", "Втора"},
                                                                 {"number", "N"}, {"generation", "gen1"}}})}}));
    server.on("GET", "/v1/maps/bans/borders", Reply::json(Json{{"countries", Json::array()}}));
    load();
    realtime.push("assignment.started", Json{{"vehicle_id", 1}});
    ui::Navigator &nav = ui::Navigator::instance();

    const struct {
        const char *name;
        std::function<void()> give;
    } backs[] = {
        {"Escape", [&] { key(Qt::Key_Escape); }},
        {"Back key", [&] { key(Qt::Key_Back); }},
        {"mouse back button",
         [&] {
             QTest::mouseClick(window, Qt::BackButton, {}, QPoint(window->width() / 2, window->height() / 2));
             settle();
         }},
    };
    // Where the focus is when the back action comes, for the failure's message.
    const auto focus = [&] {
        QQuickItem *item = window->activeFocusItem();
        return item ? QStringLiteral("%1 \"%2\"").arg(item->metaObject()->className(), item->objectName()).toStdString()
                    : std::string("nothing");
    };
    // Pages opened by taps, the keyboard focus left where the last tap put it.
    const struct {
        const char *name;
        std::function<void()> open;
    } routes[] = {
        {"settings, offline maps",
         [&] {
             click("tab_more");
             ASSERT_TRUE(waitFor([&] { return find("rowMaps") != nullptr; }));
             click("rowMaps");
             ASSERT_TRUE(waitFor([&] { return nav.depth() == 2; }));
         }},
        {"tacho, driver card, activities, a day",
         [&] {
             click("tab_tacho");
             ASSERT_TRUE(waitFor([&] { return find("tachoSegments") != nullptr; }));
             click("tachoSegments", 0.75);
             ASSERT_TRUE(waitFor([&] { return find("tile_activities") != nullptr; }));
             click("tile_activities");
             ASSERT_TRUE(waitFor([&] { return find("day_2025-03-29") != nullptr; }));
             click("day_2025-03-29");
             ASSERT_TRUE(waitFor([&] { return find("cardDayPage") != nullptr; }));
             ASSERT_EQ(nav.depth(), 3);
         }},
    };
    for (const auto &route : routes) {
        for (const auto &back : backs) {
            SCOPED_TRACE(std::string(route.name) + ", " + back.name);
            nav.popToFirst();
            settle();
            route.open();
            // Each press leaves the top page and no other, down to the first page, which stays.
            for (int depth = nav.depth(); depth >= 1; --depth) {
                const std::string focused = focus();
                back.give();
                if (nav.depth() != std::max(depth - 1, 1)) {
                    ADD_FAILURE() << "depth " << nav.depth() << " after a press " << depth
                                  << " deep, the focus on " << focused;
                    break;
                }
            }
        }
    }

    // The pop-ups open in the window's overlay, named by their object names; tool tips come and go
    // with the pointer and are left out.
    const auto openPopups = [&] {
        QList<QObject *> open;
        for (QQuickItem *layer : window->contentItem()->childItems()) {
            if (!layer->inherits("QQuickOverlay"))
                continue;
            for (QQuickItem *item : layer->childItems())
                if (item->inherits("QQuickPopupItem") && item->isVisible() && !item->parent()->inherits("QQuickToolTip"))
                    open << item->parent();
        }
        return open;
    };
    const auto names = [&] {
        QStringList list;
        for (QObject *popup : openPopups())
            list << (popup->inherits("QQuickFileDialogImpl") ? QStringLiteral("file dialog") : popup->objectName());
        return list;
    };
    const auto documentSheet = [&] {
        click("tab_tasks");
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("task_%1").arg(taskId)) != nullptr; }));
        click(QStringLiteral("task_%1").arg(taskId));
        ASSERT_TRUE(waitFor([&] { return find("document") != nullptr; }));
        click("document");
        ASSERT_TRUE(waitFor([&] { return names() == QStringList{"documentSheet"} && find("doc_cmr"); }));
    };
    const auto travelPage = [&] {
        click("tab_tacho");
        ASSERT_TRUE(waitFor([&] { return find("tachoSegments") != nullptr; }));
        click("tachoSegments", 0.75);
        ASSERT_TRUE(waitFor([&] { return find("tile_travel") != nullptr; }));
        click("tile_travel");
        ASSERT_TRUE(waitFor([&] { return find("periodButton") && find("cardMenuButton"); }));
    };
    // A page with a pop-up over it, both opened by taps.
    const struct {
        const char *name;
        std::function<void()> open;
        QStringList popups;
    } popupRoutes[] = {
        {"task page, the document sheet", documentSheet, {"documentSheet"}},
        {"task page, a document's file dialog",
         [&] {
             documentSheet();
             click("doc_cmr");
             ASSERT_TRUE(waitFor([&] { return names() == QStringList{"file dialog"}; })) << names().join(' ').toStdString();
         },
         {"file dialog"}},
        // As a navigation that starts before the home shell shows it.
        {"navigation, the view sheet",
         [&] {
             nav.push(ui::NavigationScreen::pageSource(), {{"stop", QVariant::fromValue(task().stops.first())}});
             ASSERT_TRUE(waitFor([&] { return find("nav_layers") != nullptr; }));
             click("nav_layers");
             ASSERT_TRUE(waitFor([&] { return names() == QStringList{"viewMenu"}; }));
         },
         {"viewMenu"}},
        {"travel page, the period picker",
         [&] {
             travelPage();
             click("periodButton");
             ASSERT_TRUE(waitFor([&] { return names() == QStringList{"rangePicker"}; }));
         },
         {"rangePicker"}},
        {"travel page, the card menu",
         [&] {
             travelPage();
             click("cardMenuButton");
             ASSERT_TRUE(waitFor([&] { return names() == QStringList{"cardMenu"}; }));
         },
         {"cardMenu"}},
    };
    const struct {
        const char *name;
        std::function<void()> put;
    } focuses[] = {
        {"where the taps left it", [] {}},
        {"on the pop-up",
         [&] {
             const QList<QObject *> open = openPopups();
             ASSERT_EQ(open.size(), 1);
             open.first()->property("contentItem").value<QQuickItem *>()->forceActiveFocus();
         }},
        {"on nothing",
         [&] {
             for (QQuickItem *item = window->activeFocusItem(); item && item->parentItem(); item = item->parentItem())
                 item->setFocus(false); // up to the root item
         }},
    };
    for (const auto &route : popupRoutes) {
        for (const auto &where : focuses) {
            for (const auto &back : backs) {
                SCOPED_TRACE(std::string(route.name) + ", the focus " + where.name + ", " + back.name);
                nav.popToFirst();
                settle();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the pages gone
                for (QObject *popup : openPopups()) // left open by a case that failed
                    QMetaObject::invokeMethod(popup, "close");
                ASSERT_TRUE(waitFor([&] { return openPopups().isEmpty(); })) << names().join(' ').toStdString();
                [&] { // a case that fails ends here and the next one begins
                    route.open();
                    where.put();
                    settle();
                    ASSERT_EQ(nav.depth(), 2);
                    ASSERT_EQ(names(), route.popups);
                    const std::string focused = focus();
                    back.give();
                    EXPECT_TRUE(waitFor([&] { return openPopups().isEmpty(); }))
                        << names().join(' ').toStdString() << " still open, the focus on " << focused;
                    EXPECT_EQ(nav.depth(), 2) << "the focus on " << focused;
                    back.give();
                    EXPECT_EQ(nav.depth(), 1) << "after the second press";
                }();
            }
        }
    }

    // The notice of a new task does not close by itself: it keeps the back action, and the page
    // under it stays.
    for (const auto &back : backs) {
        SCOPED_TRACE(std::string("a new task's notice, ") + back.name);
        nav.popToFirst();
        settle();
        routes[0].open();
        newTask();
        ASSERT_TRUE(waitFor([&] { return find("popupClose") && openPopups().size() == 1; }))
            << names().join(' ').toStdString();
        back.give();
        EXPECT_EQ(nav.depth(), 2);
        EXPECT_NE(find("popupClose"), nullptr);
        click("popupClose");
        ASSERT_TRUE(waitFor([&] { return openPopups().isEmpty(); }));
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(ShellScreens, TheMoreTabIsTheSettingsPageWithItsPages)
{
    // The settings page reads the offline map store: one of this test's, not a process-wide one
    // that would outlive the test's clock.
    offline::OfflineMaps maps(sandbox.clock, *sandbox.prefs, sandbox.dir.filePath("maps"));
    offline::OfflineMaps::setInstance(&maps);
    load();
    click("tab_more");
    EXPECT_EQ(current(), "more");
    ASSERT_TRUE(waitFor([&] { return find("settingsScreen") && find("rowVersion"); }));
    EXPECT_EQ(find("rowGarage"), nullptr) << "a company driver has no garage row";

    click("rowVoice");
    ASSERT_TRUE(waitFor([&] { return find("voiceNote") || find("voiceList"); }));
    click("back");
    ASSERT_TRUE(waitFor([&] { return find("rowVersion") != nullptr; }));

    click("rowMapStyle");
    EXPECT_TRUE(waitFor([] { return ui::Navigator::instance().depth() == 2; }));
    click("back");
    EXPECT_TRUE(waitFor([] { return ui::Navigator::instance().depth() == 1; }));

    // Another language builds the app anew, back on this page.
    click("language_en");
    ASSERT_TRUE(waitFor([&] { return Lang::instance().locale() == "en" && find("rowVersion"); }))
        << Lang::instance().locale().toStdString() << " " << current().toStdString();
    EXPECT_EQ(current(), "more");
    EXPECT_EQ(text("rowStopsLine"), "km and time only");

    click("tab_tasks");
    EXPECT_EQ(find("settingsScreen"), nullptr) << "built only while shown";
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    engine.reset();
    offline::OfflineMaps::setInstance(nullptr);
}
