/*
 * Drives the vehicle pages in a real window with clicks and keys, over a session whose requests go
 * to a fake server. A test prepares the session and its canned replies first, then creates the
 * window, then pushes a page, and checks both what the page shows and the exact JSON that was
 * sent. Navigator, Theme, Lang and RootView's session pointer are shared by the whole process, so
 * the fixture sets up what it needs and puts it back between tests. The last test makes no checks
 * of its own and only saves pictures.
 */
#include "session_test_kit.h"
#include "window_test_kit.h"
#include "vehicle_test_data.h"

#include "demo_company.h"

#include "ui/vehicles/vehicle_pages.h"
#include "ui/vehicles/vehicle_specs_screen.h"

#include "i18n/lang.h"
#include "ui/navigator.h"
#include "ui/root_view.h"
#include "ui/theme.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Statically linked QML plugins must be imported by the executable itself, otherwise the QML
// imports of these modules would not resolve at run time.
Q_IMPORT_QML_PLUGIN(CorvanePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_VehiclesPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_TasksPlugin)

using namespace corvane;
using fakes::Reply;

namespace {

// A page kept in memory and shown only by Pictures: one icon with its label for each of the seven
// types, then three vehicle and trailer pairs at a larger size.
const char *kIcons = R"(
import QtQuick
import Corvane
import Corvane.Vehicles
Rectangle {
    color: Theme.surface
    Flow {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 24
        Repeater {
            model: ["tractor", "truck", "van", "car", "semitrailer", "trailer", "lorry"]
            delegate: Column {
                spacing: 6
                VehicleIcon { id: icon; type: modelData; size: 48 }
                Text { text: icon.label(modelData); color: Theme.onSurface }
            }
        }
        CombinationIcon { type: "tractor"; trailerType: "semitrailer"; size: 72 }
        CombinationIcon { type: "truck"; trailerType: "trailer"; size: 72 }
        CombinationIcon { type: "van"; trailerType: "trailer"; size: 72 }
    }
}
)";

// The app's root window over a session on the fake server; the vehicle pages pushed onto it and
// driven by real clicks and keys.
class VehicleScreens : public test::SessionFixture, protected test::WindowTestKit {
protected:
    VehicleScreens()
    {
        // The tests compare button and counter texts literally in Bulgarian, so the language is
        // fixed before a window exists.
        Lang::instance().set(Lang::kBulgarian);
        RootView::setAppSession(session.get());
        // Qt Quick Controls takes its style only before the first Controls QML is loaded, and the
        // process runs several tests. The static initialiser runs once, and the comma expression
        // merely gives it a value.
        static const bool styled = (QQuickStyle::setStyle("Material"), true);
        Q_UNUSED(styled);
        server.on("GET", "/v1/vehicles", Reply::json(test::garageRecords()));
        server.on("GET", "/v1/my/vehicles", Reply::json(test::pickerRecords()));
    }
    ~VehicleScreens() override
    {
        // Restores the process-wide state in an order that matters: the window closes while the
        // session is still registered and alive, and only then is the pointer cleared. The base
        // class parts are destroyed after this body.
        ui::vehicles::setTachoNameSource({});
        closeWindow();
        RootView::setAppSession(nullptr);
        // Pictures ends with English selected, so the language is put back here for whatever runs
        // next.
        Lang::instance().set(Lang::kBulgarian);
    }

    void load(int width, int height)
    {
        openApp(engine, warnings, width, height);
    }
    // Pages are popped and the event loop settled before the engine goes, so that they close while
    // their engine still exists. Pictures also calls this between window sizes, since each load
    // starts a new window.
    void closeWindow()
    {
        ui::Navigator::instance().popToFirst();
        settle();
        engine.reset();
        showWindow(nullptr);
    }
    bool waitFor(const std::function<bool()> &condition) const { return settledUntil(condition); }
    QString fieldText(const QString &name) const { return text(name); }
    // With CORVANE_SHOTS set, saves the window as <dir>/<name>.png.
    void shot(const QString &name)
    {
        // Without the variable this returns before any waiting, so ordinary runs lose no time to
        // the calls spread through the tests.
        const QString dir = qEnvironmentVariable("CORVANE_SHOTS");
        if (dir.isEmpty())
            return;
        QTest::qWait(400); // only when pictures are asked for: lets pop-ups finish opening
        settle();
        ui.save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }

    void open(const char *file)
    {
        ui::Navigator::instance().push(ui::vehicles::pageUrl(file));
        settle();
    }
    bool showing(const QString &name)
    {
        return waitFor([&] { return find(name) != nullptr; });
    }
    // Clicks the segment `index` of `count` of a segmented button.
    void clickSegment(const QString &name, int index, int count)
    {
        // A fatal assertion in a void helper leaves only the helper, so the calling test goes on
        // after the failure is recorded.
        QQuickItem *item = find(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        // Aims at the middle of the segment, taking all segments as equally wide. Index 1 of 2 on
        // a 200 wide control gives 200 * 1.5 / 2 = 150, halfway through the right half.
        const QPointF at = item->mapToScene(QPointF(item->width() * (index + 0.5) / count, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, at.toPoint());
        settle();
    }
    void scrollTo(const QString &name)
    {
        QQuickItem *item = find(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        // Walks up to the nearest enclosing flickable and scrolls only that one. If there is none,
        // nothing moves and nothing fails.
        for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
            if (p->inherits("QQuickFlickable")) {
                // The position is taken relative to the content item, so it does not depend on how
                // far the view is already scrolled.
                const QPointF in = item->mapToItem(p->property("contentItem").value<QQuickItem *>(), QPointF(0, 0));
                // Content shorter than the view would give a negative limit, and std::clamp needs
                // its upper bound not below its lower one.
                const double max = std::max(0.0, p->property("contentHeight").toDouble() - p->height());
                // Places the item a third of the way down the view where the content allows it.
                // With a view of 900 and content of 2000 the limit is 1100: an item at 1500 asks
                // for 1200 and gets 1100, one at 100 asks for -200 and gets 0.
                p->setProperty("contentY", std::clamp(in.y() - p->height() / 3, 0.0, max));
                settle();
                return;
            }
        }
    }
    Json individual()
    {
        Json user = driver();
        user["is_individual"] = true;
        return user;
    }

    std::unique_ptr<QQmlApplicationEngine> engine;
    // Handed to openApp with the engine; every test except Pictures ends by requiring it to be
    // empty.
    QStringList warnings;
};

TEST_F(VehicleScreens, GarageByClicks)
{
    startReady();
    load(600, 900);
    // The garage's messages go to the window's snack bar, which outlives the page.
    QStringList snacks;
    QObject::connect(&ui::Navigator::instance(), &ui::Navigator::messageRequested, window,
                     [&](const QString &text) { snacks << text; });
    open("GarageScreen.qml");
    ASSERT_TRUE(showing("truck_1"));
    EXPECT_EQ(find("count")->property("text").toString(), "Превозни средства: 2");
    EXPECT_EQ(find("data_1")->property("text").toString(), "18 т · 2 оси · 6.0 м · в. 4.00 м · Евро 6");
    EXPECT_EQ(find("data_1")->property("color").value<QColor>(), ui::Theme::instance().onSurfaceVariant());
    shot("garage");

    // The trailer sheet: closed without an answer sends nothing; "no trailer" uncouples.
    server.on("PUT", "/v1/vehicles/1/trailer", Reply::json(Json{{"ok", true}}));
    // The log now runs through both openings of the sheet, so a request sent by the click outside
    // would show up in the checks below.
    server.clearRequests();
    click("couple_1");
    ASSERT_TRUE(showing("noTrailer"));
    ASSERT_NE(find("sheetTrailer_9"), nullptr);
    shot("garage-sheet");
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(300, 20)); // outside the sheet
    settle();
    // The first sheet has to be gone before the second opening, or the next wait for "noTrailer"
    // would be met by the old one.
    ASSERT_TRUE(waitFor([&] { return find("noTrailer") == nullptr; }));
    click("couple_1");
    ASSERT_TRUE(showing("noTrailer"));
    click("noTrailer");
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(json::dump(onlyBody("PUT", "/v1/vehicles/1/trailer")), R"({"trailer_id":null})");

    // The removal question: "no" sends nothing, "remove" deletes.
    server.on("DELETE", "/v1/vehicles/2", Reply::empty());
    // Waits until the card is usable again after the uncoupling before clearing the log, because
    // the check after "no" requires that no request at all was recorded.
    ASSERT_TRUE(waitFor([&] { return find("couple_1") && find("couple_1")->isEnabled(); }));
    server.clearRequests();
    click("menu_2");
    shot("garage-menu");
    ASSERT_TRUE(showing("menuDelete_2"));
    click("menuDelete_2");
    ASSERT_TRUE(showing("confirmNo"));
    shot("garage-remove");
    click("confirmNo");
    ASSERT_TRUE(waitFor([&] { return find("confirmNo") == nullptr; }));
    EXPECT_TRUE(server.requests().empty());
    click("menu_2");
    ASSERT_TRUE(showing("menuDelete_2"));
    click("menuDelete_2");
    ASSERT_TRUE(showing("confirmYes"));
    click("confirmYes");
    ASSERT_TRUE(server.waitForRequests(1));
    // Looks only at the first request, so anything the page asks for after the removal does not
    // disturb the check.
    EXPECT_EQ(server.requests().front().method, "DELETE");

    // Boarding from the card.
    server.on("POST", "/v1/my/vehicle", Reply::json(Json{{"assignment", assignmentJson(2)}}));
    // The fixture's list reply is fixed and still contains vehicle 2 after the DELETE, which is
    // why its card can be used for boarding.
    ASSERT_TRUE(waitFor([&] { return find("drive_2") && find("drive_2")->isEnabled(); }));
    server.clearRequests();
    click("drive_2");
    // The boarded vehicle loses its drive button. Checking card 1 as well tells this apart from a
    // list that is merely empty or still busy.
    ASSERT_TRUE(waitFor([&] { return find("drive_2") == nullptr && find("couple_1")->isEnabled(); }));
    EXPECT_EQ(json::dump(onlyBody("POST", "/v1/my/vehicle")), R"({"vehicle_id":2,"trailer_id":null})");
    ASSERT_TRUE(waitFor([&] { return !snacks.isEmpty(); }));
    EXPECT_FALSE(snacks.last().isEmpty());

    // The data page from the menu; the garage reloads when it closes.
    click("menu_1");
    ASSERT_TRUE(showing("menuData_1"));
    click("menuData_1");
    ASSERT_TRUE(showing("saveButton"));
    server.clearRequests();
    click("back");
    ASSERT_TRUE(waitFor([&] { return server.count("GET", "/v1/vehicles") == 1; }));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(VehicleScreens, AddPageByClicks)
{
    startReady();
    // Set before the page opens; the tachograph link is then offered for the tractor and
    // disappears for the semitrailer.
    ui::vehicles::setTachoNameSource([] { return std::optional<QString>("DTCO 1"); });
    server.on("POST", "/v1/vehicles", Reply::json(test::vehicleRecord(40, "CA7777KK", "semitrailer"), 201));
    load(600, 1000);
    open("GarageScreen.qml");
    ASSERT_TRUE(showing("addVehicle"));
    click("addVehicle");
    ASSERT_TRUE(showing("addButton"));
    EXPECT_EQ(find("addButton")->property("text").toString(), "Добави влекач");
    EXPECT_NE(find("linkTacho"), nullptr);
    EXPECT_NE(find("modeSwitch"), nullptr);
    shot("add-tractor");

    click("kind_semitrailer");
    EXPECT_EQ(find("addButton")->property("text").toString(), "Добави полуремарке");
    EXPECT_EQ(find("linkTacho"), nullptr);
    EXPECT_EQ(find("modeSwitch"), nullptr);
    EXPECT_EQ(fieldText("lengthField"), "13.6");
    type("heightField", "4");
    type("plateField", "ca 77 77 kk");
    EXPECT_EQ(fieldText("heightField"), "4"); // the form lives as long as its kind
    shot("add-semitrailer");
    server.clearRequests();
    click("addButton");
    ASSERT_TRUE(waitFor([&] { return find("addButton") == nullptr; }));
    // The plate is sent in capitals without spaces, and metres become centimetres: 13.6 gives 1360
    // and 4 gives 400. Length, axles and width were never typed, so they come from the
    // semitrailer's own defaults.
    EXPECT_EQ(json::dump(onlyBody("POST", "/v1/vehicles")),
              R"({"plate":"CA7777KK","type":"semitrailer","length_cm":1360,"axles":3,"height_cm":400,"width_cm":255})");
    EXPECT_TRUE(server.requestsTo("POST", "/v1/my/vehicle").empty()); // a trailer is never boarded
    ASSERT_TRUE(waitFor([&] { return server.count("GET", "/v1/vehicles") == 1; })); // the garage reloads
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(VehicleScreens, DataPageByClicks)
{
    startReady();
    load(600, 900);
    Json truck = test::vehicleRecord(4, "CA1234AB", "truck");
    ui::vehicles::VehicleSpecsViewModel::open({VehicleRef::fromJson(truck), std::nullopt, {}});
    settle();
    ASSERT_TRUE(showing("saveButton"));
    ASSERT_TRUE(waitFor([&] { return find("saveButton")->isEnabled(); })); // after the first frame
    // The page starts with the combination's weight, 40 t. The second segment switches to the
    // vehicle alone, which brings 18 t, 2 axles and 6 m and is saved as specs_combined false.
    EXPECT_EQ(fieldText("weightField"), "40");
    clickSegment("modeSwitch", 1, 2);
    EXPECT_EQ(fieldText("weightField"), "18");
    EXPECT_EQ(fieldText("axlesField"), "2");
    EXPECT_EQ(fieldText("lengthField"), "6");
    click("euro_euro5");
    EXPECT_TRUE(find("euro_euro5")->property("checked").toBool());
    EXPECT_FALSE(find("euro_euro6")->property("checked").toBool());
    type("heightField", "9");
    EXPECT_FALSE(find("saveButton")->isEnabled());
    shot("data-invalid");
    QQuickItem *height = find("heightField");
    // Replaces the whole text at once instead of sending keys, which makes the form valid again
    // for saving.
    height->setProperty("text", "4");
    settle();
    server.on("PUT", "/v1/vehicles/4", Reply::json(Json{{"ok", true}}));
    click("saveButton");
    ASSERT_TRUE(waitFor([&] { return find("saveButton") == nullptr; }));
    EXPECT_EQ(json::dump(onlyBody("PUT", "/v1/vehicles/4")),
              R"({"max_weight_kg":18000,"axles":2,"height_cm":400,"width_cm":255,"length_cm":600,)"
              R"("emission_class":"euro5","specs_combined":false})");
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(VehicleScreens, PickerForCompanyAndIndividualDrivers)
{
    startReady();
    ui::vehicles::setTachoNameSource([] { return std::optional<QString>("DTCO 1"); });
    load(600, 1000);
    open("VehiclePicker.qml");
    ASSERT_TRUE(showing("vehicle_1"));
    EXPECT_NE(find("tachoCard"), nullptr);
    EXPECT_EQ(find("trailerChip_0"), nullptr);
    EXPECT_EQ(find("addOwnCard"), nullptr);
    EXPECT_EQ(find("garageButton"), nullptr);
    EXPECT_FALSE(find("boardButton")->isEnabled());
    shot("picker-company");

    // "Automatic" boards by the tachograph; a refusal shows in the orange card.
    server.once("POST", "/v1/my/vehicle", Reply::json(Json{{"message", "Няма камион с този тахограф"}}, 422));
    click("autoButton");
    ASSERT_TRUE(showing("noticeCard"));
    EXPECT_EQ(json::dump(onlyBody("POST", "/v1/my/vehicle")), R"({"tachograph_name":"DTCO 1"})");
    click("vehicle_1");
    EXPECT_EQ(find("boardButton")->property("text").toString(), "Качвам се на CA1234AB");
    shot("picker-company-notice");
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(VehicleScreens, PickerOfAnIndividualDriver)
{
    startReady(individual());
    load(600, 1400);
    open("VehiclePicker.qml");
    ASSERT_TRUE(showing("vehicle_1"));
    ASSERT_NE(find("addOwnCard"), nullptr);
    EXPECT_EQ(find("tachoCard"), nullptr);
    EXPECT_EQ(find("linkTacho"), nullptr);
    click("vehicle_1");
    click("trailerChip_9");
    EXPECT_EQ(find("boardButton")->property("text").toString(), "Качвам се на CA1234AB + CB5678XX");
    // The kind chips reshape the form for an own vehicle: a car has neither the mode switch nor
    // the EEV class, and a truck brings the switch back. The selection made above survives this,
    // as the boarding request with 1 and 9 shows.
    click("kindChip_car");
    EXPECT_EQ(find("modeSwitch"), nullptr);
    EXPECT_EQ(find("euro_eev"), nullptr);
    click("kindChip_truck");
    EXPECT_NE(find("modeSwitch"), nullptr);
    shot("picker-personal");

    server.on("POST", "/v1/my/vehicle", Reply::json(Json{{"assignment", assignmentJson(1, 9)}}));
    // The page is taller than its view, so the button is brought into sight before the click.
    scrollTo("boardButton");
    click("boardButton");
    ASSERT_TRUE(waitFor([&] { return session->assignment().has_value(); }));
    EXPECT_EQ(json::dump(onlyBody("POST", "/v1/my/vehicle")), R"({"vehicle_id":1,"trailer_id":9})");

    // "Garage" opens the garage; the list is asked for again once it closes.
    scrollTo("garageButton");
    click("garageButton");
    ASSERT_TRUE(showing("addVehicle"));
    server.clearRequests();
    click("back");
    ASSERT_TRUE(waitFor([&] { return server.count("GET", "/v1/my/vehicles") == 1; }));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// The pages against the demo company: the own account, with nothing boarded, adds a truck in the
// garage, which boards it.
TEST_F(VehicleScreens, DemoFleetByClicks)
{
    // The demo's routes go before the company: later requests find no route into it.
    struct Demo {
        explicit Demo(fakes::FakeServer &server) : server(server), company(server, {false, true}) {}
        // The body runs before the members are destroyed, so the catch-all 404 is in place while
        // the company still exists. The fixture closes the window only later, and requests sent
        // then get this reply.
        ~Demo() { server.on("*", "/*", Reply::json(Json{{"message", "gone"}}, 404)); }
        fakes::FakeServer &server;
        demo::DemoCompany company;
    } demo(server);
    test::run(session->login(server.url(), demo::DemoCompany::kPersonalEmail, demo::DemoCompany::kPin));
    ASSERT_EQ(session->state(), SessionState::ready);
    // The truck added below is boarded because nothing else is, so this starting state is part of
    // the test.
    ASSERT_FALSE(session->assignment());
    load(600, 1000);
    open("VehiclePicker.qml");
    ASSERT_TRUE(showing("vehicle_13"));
    EXPECT_NE(find("trailerChip_22"), nullptr);
    shot("demo-picker");
    scrollTo("garageButton");
    click("garageButton");
    ASSERT_TRUE(showing("truck_11"));
    EXPECT_EQ(find("count")->property("text").toString(), "Превозни средства: 4");
    EXPECT_EQ(find("data_13")->property("color").value<QColor>(), ui::Theme::instance().error());
    shot("demo-garage");

    click("addVehicle");
    ASSERT_TRUE(showing("addButton"));
    click("kind_truck");
    type("plateField", "CA 2024 TT");
    click("addButton");
    // Needs both: the add page has closed and the session has received the assignment that adding
    // the truck brought.
    ASSERT_TRUE(waitFor([&] { return find("addButton") == nullptr && session->assignment().has_value(); }));
    EXPECT_EQ(session->assignment()->vehicle.plate, "CA2024TT");
    ASSERT_TRUE(waitFor([&] { return find("count") && find("count")->property("text") == "Превозни средства: 5"; }));
    shot("demo-garage-added");
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// With CORVANE_SHOTS set: every page in both languages, dark and OLED, wide and narrow.
TEST_F(VehicleScreens, Pictures)
{
    if (qEnvironmentVariable("CORVANE_SHOTS").isEmpty())
        GTEST_SKIP() << "pictures only with CORVANE_SHOTS";
    startReady(individual());
    ui::vehicles::setTachoNameSource([] { return std::optional<QString>("DTCO 1"); });
    // Only the truck gets a full set of data; the trailer and the car keep what the plain record
    // holds.
    const auto specsPage = [](const char *type) {
        Json v = test::vehicleRecord(4, "CA1234AB", type);
        if (QString(type) == "truck")
            v.update(Json{{"max_weight_kg", 18500}, {"axles", 3}, {"height_cm", 400}, {"width_cm", 255},
                          {"length_cm", 1650}, {"emission_class", "euro6"}});
        ui::vehicles::VehicleSpecsViewModel::open({VehicleRef::fromJson(v), std::nullopt, {}});
    };
    for (const char *lang : {"bg", "en"}) {
        Lang::instance().set(lang);
        // Two languages, two sizes and two themes give eight rounds of seven pictures, 56 in all,
        // with names such as "icons-bg-dark-wide.png".
        for (const auto &[size, w, h] : {std::tuple{"wide", 1280, 800}, {"narrow", 400, 860}}) {
            load(w, h);
            for (bool oled : {false, true}) {
                ui::Theme::instance().setOled(oled);
                const QString tail = QStringLiteral("-%1-%2-%3").arg(lang, oled ? "oled" : "dark", size);
                QQmlComponent icons(engine.get());
                // The source is compiled from the string; the URL only names it. The component
                // belongs to this engine and is a local passed by pointer, so its page is popped
                // before the round ends.
                icons.setData(kIcons, QUrl("icons.qml"));
                ui::Navigator::instance().push(QVariant::fromValue(&icons));
                settle();
                shot("icons" + tail);
                ui::Navigator::instance().popToFirst();
                for (const char *page : {"GarageScreen.qml", "AddVehicleScreen.qml", "VehiclePicker.qml"}) {
                    open(page);
                    // The result is not checked: the picture is taken even if the wait runs out.
                    // Any one of the three names will do, as each page shows a different one.
                    waitFor([&] { return find("vehicle_1") || find("truck_1") || find("addButton"); });
                    shot(QString(page).remove(".qml") + tail);
                    ui::Navigator::instance().popToFirst();
                }
                for (const char *type : {"truck", "trailer", "car"}) {
                    specsPage(type);
                    settle();
                    waitFor([&] { return find("saveButton") && find("saveButton")->isEnabled(); });
                    shot(QStringLiteral("data-%1").arg(type) + tail);
                    ui::Navigator::instance().popToFirst();
                }
            }
            // The theme outlives the window, so it goes back to dark before the next size and the
            // next test.
            ui::Theme::instance().setOled(false);
            closeWindow();
        }
    }
}

} // namespace
