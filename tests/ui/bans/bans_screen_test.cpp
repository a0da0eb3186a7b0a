// The ban map page, the ban cards and the route's banner in the app's window, driven by clicks;
// flags checked pixel by pixel. With CORVANE_SHOTS=<dir> the pages are saved as PNGs.
#include "bans_fixture.h"
#include "nav_test_support.h"

#include "fake_url_opener.h"
#include "i18n/lang.h"
#include "ui/bans/ban_parts.h"
#include "ui/bans/driving_ban_card.h"
#include "ui/bans/driving_bans_model.h"
#include "ui/navigator.h"
#include "ui/root_view.h"
#include "ui/theme.h"
#include "window_driver.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <algorithm>
#include <tuple>

// Runs the app's real QML against the fake server and reads the outcome from the item tree by
// object name. A test sets the server's replies first, then opens a window, clicks, and checks
// texts, requests or opened addresses. Items are laid out and pages are made over several turns of
// the event loop, so each step settles or waits before the next look. The session, link opener,
// language and theme are process-wide, and the fixture puts them back after each test. Statically
// linked QML plugins must be named here, or the linker may drop them and their imports fail.
Q_IMPORT_QML_PLUGIN(CorvanePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_MapPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_BansPlugin)

using namespace corvane;
using namespace corvane::ui::bans;
using namespace std::chrono_literals;
using fakes::Reply;

namespace {

// Registers the session and the link opener for the whole process and keeps the window under test.
// Its helpers locate, scroll to and click items in scene coordinates, as a user's mouse would.
class BanScreens : public test::BansFixture {
protected:
    // The language comes first because the expected texts are Bulgarian, and the session is
    // started before the views get a pointer to it.
    BanScreens()
    {
        Lang::instance().set(Lang::kBulgarian);
        // The style has to be chosen before any Qt Quick Controls are loaded, so the static makes
        // this happen once, ahead of the first window in the process.
        static const bool styled = (QQuickStyle::setStyle("Material"), true);
        Q_UNUSED(styled);
        // Source links end up in the fake's list instead of opening a browser.
        UrlOpener::setInstance(&opener);
        startReady();
        RootView::setAppSession(session.get());
        DrivingBansViewModel::useSession(session.get());
    }
    ~BanScreens() override
    {
        // Pages are popped and settled while the window still exists, since settle() uses `win`,
        // which is not cleared. The engine goes next, while the session is still registered, and
        // only then are the process-wide pointers dropped, before the objects behind them are
        // destroyed.
        ui::Navigator::instance().popToFirst();
        settle();
        engine.reset();
        DrivingBansViewModel::useSession(nullptr);
        RootView::setAppSession(nullptr);
        UrlOpener::setInstance(nullptr);
        Lang::instance().set(Lang::kBulgarian);
        // The tone test switches schemes; this returns the theme to dark without OLED for the next
        // test.
        ui::Theme::instance().setOled(false);
        ui::Theme::instance().setDark(true);
    }

    // The app's window with the ban map page pushed on its navigator.
    void openMap(int width = 1280, int height = 800)
    {
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath("qrc:/qt/qml");
        engine->load(QUrl("qrc:/qt/qml/Corvane/Main.qml"));
        ASSERT_EQ(engine->rootObjects().size(), 1);
        win = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        ASSERT_NE(win, nullptr);
        win->resize(width, height);
        win->show();
        // The page can be pushed only when the window has made its background parts.
        ASSERT_TRUE(waitForAppPart());
        EXPECT_GT(openDrivingBansScreen(), 0);
        // model() is null until the page exists. Loading also ends when the server answers with an
        // error, so this works for the error page too.
        ASSERT_TRUE(waitFor([&] { return model() && !model()->loading(); }));
        settle();
    }
    // A window of the ban parts alone, made from `qml` (a Window with the Corvane imports it needs).
    void showParts(const QByteArray &qml)
    {
        // A fatal assertion returns only from this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath("qrc:/qt/qml");
        QQmlComponent component(engine.get());
        component.setData(qml, QUrl());
        // Faulty QML makes create() return null; the cast passes that on and the component's error
        // text is printed.
        win = qobject_cast<QQuickWindow *>(component.create());
        ASSERT_NE(win, nullptr) << component.errorString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(win, 60000));
        settle();
    }
    // Searches depth first and includes hidden items. The first match wins, so a name used more
    // than once needs a narrow starting item.
    static QQuickItem *findAnyIn(QQuickItem *item, const QString &name)
    {
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = findAnyIn(child, name))
                return found;
        return nullptr;
    }
    // Looked up afresh on each call, because the page comes and goes with navigation. Gives null
    // without a window or page.
    DrivingBansViewModel *model() const
    {
        QQuickItem *page = win ? findAnyIn(win->contentItem(), "drivingBansPage") : nullptr;
        return page ? qobject_cast<DrivingBansViewModel *>(page->property("model").value<QObject *>()) : nullptr;
    }
    void settle()
    {
        // Handling events can ask for a new layout, and a layout can post further events, so one
        // pass may not be enough. Without a window only the events are handled.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::processEvents();
            if (win)
                QQuickTest::qWaitForPolish(win);
        }
    }
    static QQuickItem *findIn(QQuickItem *item, const QString &name)
    {
        // A hidden item hides all below it, so the search stops here. A null result therefore
        // means "not shown", not "does not exist".
        if (!item->isVisible())
            return nullptr;
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = findIn(child, name))
                return found;
        return nullptr;
    }
    QQuickItem *find(const QString &name) const
    {
        if (!win)
            return nullptr;
        if (QQuickItem *item = findIn(win->contentItem(), name))
            return item;
        // The content item's own tree has been searched by now; if it has a parent, the items
        // beside it are tried as well.
        QQuickItem *top = win->contentItem()->parentItem();
        return top ? findIn(top, name) : nullptr;
    }
    void clickAt(QPointF at)
    {
        // The point is in scene coordinates, rounded to whole pixels. Settling afterwards lets the
        // caller check the effect at once.
        QTest::mouseClick(win, Qt::LeftButton, {}, at.toPoint());
        settle();
    }
    // Scrolls every list holding the item until it is in view, as a driver would.
    void bringIntoView(QQuickItem *item)
    {
        for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
            // QQuickFlickable is a private Qt class, so it is recognised by its class name and
            // handled through its properties.
            if (!p->inherits("QQuickFlickable"))
                continue;
            QQuickItem *content = p->property("contentItem").value<QQuickItem *>();
            // Measured in the content's coordinates, the item's place stays the same however far
            // the list is scrolled, and can be compared with contentX and contentY.
            const QRectF r = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
            // Content smaller than the view would give a negative limit, and std::clamp needs its
            // upper bound not below its lower one.
            const double maxX = std::max(0.0, p->property("contentWidth").toDouble() - p->width());
            const double maxY = std::max(0.0, p->property("contentHeight").toDouble() - p->height());
            if (r.right() > p->property("contentX").toDouble() + p->width() || r.left() < p->property("contentX").toDouble())
                p->setProperty("contentX", std::clamp(r.center().x() - p->width() / 2, 0.0, maxX));
            // A list moves only when the item sticks out of view, and then centres it within the
            // scroll range. With a 600 high view, 1000 high content and an item centred at 900,
            // 900 - 300 = 600 is clamped to 400.
            if (r.bottom() > p->property("contentY").toDouble() + p->height() || r.top() < p->property("contentY").toDouble())
                p->setProperty("contentY", std::clamp(r.center().y() - p->height() / 2, 0.0, maxY));
        }
        settle();
    }
    void click(const QString &name)
    {
        QQuickItem *item = find(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        // Scrolling moves the item, so its scene position is worked out only afterwards.
        bringIntoView(item);
        clickAt(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
    }
    QString text(const QString &name) const
    {
        QQuickItem *item = find(name);
        // The marker tells a missing item from one whose text is empty.
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    bool waitFor(const std::function<bool()> &condition)
    {
        // Settling before each check lets replies and layouts take effect; otherwise the condition
        // could look at an outdated tree.
        return fakes::FakeServer::waitUntil([&] {
            settle();
            return condition();
        });
    }
    // The window makes its pages and controls in the background once it is up.
    bool waitForAppPart()
    {
        return waitFor([&] { return fakes::WindowDriver(win).appPartMade(); });
    }
    // Asks the map itself where a place is drawn, so the click follows its current position and
    // zoom. The answer is in the map item's coordinates and is mapped to the scene for clickAt().
    // The map must be shown.
    QPointF onMap(double lat, double lng) const
    {
        QQuickItem *map = find("banMap");
        QPointF p;
        QMetaObject::invokeMethod(map, "toScreen", Q_RETURN_ARG(QPointF, p), Q_ARG(double, lat), Q_ARG(double, lng));
        return map->mapToScene(p);
    }
    void shot(const QString &name)
    {
        // Without the variable nothing is saved, and the run is spared the 400 ms wait that lets
        // transitions end.
        const QString dir = qEnvironmentVariable("CORVANE_SHOTS");
        if (dir.isEmpty())
            return;
        QTest::qWait(400);
        settle();
        win->grabWindow().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }
    // A ban of each kind over the two test countries and two named ones.
    void serveDemo()
    {
        // In force since an hour ago. 14:37 plus 9 h 23 min is exactly midnight in Sofia, so this
        // ban ends at 24:00 today.
        Json de = ban("AA", "Неделна забрана", Json::array({window(start - 1h, start + 9h + 23min)}));
        de["exemptions"] = Json::array({"Пресни плодове", 12});
        de["source"] = "https://example.test/aa";
        de["note"] = "Бележка за правилото";
        // Starts at 16:37, within the three hours that count as soon. It is the hand-made,
        // unofficial ban without a source, for the pills that AA's card lacks.
        Json soon = ban("BB", "Нощна забрана", Json::array({window(start + 2h, start + 8h)}), "roads");
        soon["kind"] = "night";
        soon["manual"] = true;
        soon["confidence"] = "secondary";
        // The numbers are latitude and longitude in turn: from 45 N, 12 E to 46 N, 18 E, inside
        // BB's square.
        soon["roads"] = Json::array({Json{{"ref", "A1"}, {"label", "Магистрала"},
                                          {"lines", Json::array({Json::array({45.0, 12.0, 46.0, 18.0})})}}});
        Json later = ban("BB", "Празнична забрана", Json::array({window(start + 30h, start + 40h)}));
        later["kind"] = "holiday";
        // Only AA has a date of verification. The reply's data reaches eight days past the start.
        serve(Json::array({de, soon, later}),
              Json::array({country("AA", "Алфа", "2025-05-30"), country("BB", "Бета")}), start + 8 * 24h);
    }

    fakes::FakeUrlOpener opener;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *win = nullptr;
};

} // namespace

TEST_F(BanScreens, ChipsSliderCountriesAndTheSeaByClicks)
{
    serveDemo();
    openMap();
    EXPECT_EQ(text("listHeader"), "СЕГА · 14:37");
    EXPECT_NE(find("row_AA"), nullptr);
    shot("ban-map-wide");

    click("chipDay1");
    // A day chip moves to a whole hour: tomorrow reads 14:00, while "now" keeps the minutes of
    // 14:37.
    EXPECT_EQ(text("listHeader"), "УТРЕ · 14:00");
    click("chipNow");
    EXPECT_EQ(text("listHeader"), "СЕГА · 14:37");

    // The slider's last step is 23:00.
    QQuickItem *slider = find("hourSlider");
    ASSERT_NE(slider, nullptr);
    bringIntoView(slider);
    // Twelve pixels in from the right edge is still on the slider and nearest to its last step.
    clickAt(slider->mapToScene(QPointF(slider->width() - 12, slider->height() / 2)));
    EXPECT_EQ(text("listHeader"), "ДНЕС · 23:00");
    // Moving the slider leaves "now" but stays on today, so today's chip becomes the checked one.
    EXPECT_TRUE(find("chipDay0")->property("checked").toBool());

    // A country on the map, the same again, then the list by its back button.
    clickAt(onMap(48, 5));
    // 48 N, 5 E lies in AA's square; 48 N, 15 E further down lies in BB's.
    ASSERT_TRUE(waitFor([&] { return find("countryPanel") != nullptr; }));
    EXPECT_EQ(text("countryName"), "Алфа");
    EXPECT_EQ(text("countryVerified"), "Проверени: 30.05.2025");
    shot("ban-map-selection");
    click("allCountries");
    EXPECT_EQ(find("countryPanel"), nullptr);
    clickAt(onMap(48, 15));
    EXPECT_EQ(text("countryName"), "Бета");
    // QTest sets its clicks' event times half a second apart: no double tap.
    clickAt(onMap(45, 25)); // the sea
    // 45 N, 25 E is east of both squares, so the tap hits no country and clears the selection.
    EXPECT_EQ(find("countryPanel"), nullptr);
}

TEST_F(BanScreens, CardsOpenExemptionsAndTheSource)
{
    serveDemo();
    openMap();
    click("row_AA");
    ASSERT_NE(find("card0"), nullptr);
    // The exemptions start folded; the click on their title brings the list into the tree.
    EXPECT_EQ(find("exemptionList"), nullptr);
    click("exemptions");
    EXPECT_NE(find("exemptionList"), nullptr);
    click("sourceButton");
    // Comparing the whole list also shows that the link was opened once only.
    EXPECT_EQ(opener.opened, QStringList{"https://example.test/aa"});
    shot("ban-cards-on");
    click("allCountries");
    click("row_BB");
    EXPECT_NE(find("manualPill"), nullptr);
    EXPECT_NE(find("unofficial"), nullptr);
    // BB's bans have no source address, so their cards offer no button.
    EXPECT_EQ(find("sourceButton"), nullptr);
    shot("ban-cards-soon-plain");
}

TEST_F(BanScreens, AnotherDateFromThePicker)
{
    serveDemo();
    openMap();
    click("chipOtherDate");
    QQuickItem *picker = find("datePicker");
    ASSERT_TRUE(waitFor([&] { return find("datePickerView") != nullptr; }));
    picker = find("datePickerView");
    // The 20th of this month: its cell in the grid of the shown month.
    QQuickItem *cell = nullptr;
    // The grid may also show days of the neighbouring months, so the number alone is not enough:
    // the cell must belong to the shown month. The first match is kept.
    std::function<void(QQuickItem *)> look = [&](QQuickItem *item) {
        if (!cell && item->property("day").toInt() == 20 && item->property("inMonth").toBool())
            cell = item;
        for (QQuickItem *c : item->childItems())
            look(c);
    };
    look(picker);
    ASSERT_NE(cell, nullptr);
    bringIntoView(cell);
    clickAt(cell->mapToScene(QPointF(cell->width() / 2, cell->height() / 2)));
    // The first request came from opening the page; the second is for the picked date.
    ASSERT_TRUE(waitFor([&] { return server.requestsTo("GET", "/v1/maps/bans/map").size() == 2; }));
    EXPECT_EQ(server.requestsTo("GET", "/v1/maps/bans/map").back().query, "date=2025-03-20&days=8");
    ASSERT_TRUE(waitFor([&] { return !model()->loading(); }));
    // 20 March 2025 is a Thursday, and a picked date starts at 14:00 like a day chip.
    EXPECT_EQ(text("listHeader"), "ЧЕТ 20.03 · 14:00");
}

TEST_F(BanScreens, TheErrorPageHasItsButton)
{
    server.on("GET", "/v1/maps/bans/borders", Reply::json(outlines()));
    // The borders load and only the bans fail, so the page must show the message from the 503
    // reply's body.
    server.on("GET", "/v1/maps/bans/map", Reply::json(Json{{"message", "Сървърът спи"}}, 503));
    openMap(420, 860);
    EXPECT_EQ(text("errorText"), "Сървърът спи");
    shot("ban-map-error");
    // The good replies have to be in place before the click, because retrying asks the server
    // again.
    serveDemo();
    click("retry");
    // The page leaves as the map loads again, before the request has reached the server.
    ASSERT_TRUE(waitFor([&] { return find("errorPage") == nullptr; }));
    // Two counts the failed request and the retry.
    EXPECT_TRUE(waitFor([&] { return server.requestsTo("GET", "/v1/maps/bans/map").size() == 2u; }));
}

TEST_F(BanScreens, NarrowSheetRisesForACountry)
{
    serveDemo();
    openMap(420, 860);
    ASSERT_TRUE(waitFor([&] { return find("narrowSheet") != nullptr; }));
    EXPECT_EQ(find("widePanel"), nullptr);
    shot("ban-map-narrow");
    // The size is a share of the available height; the sheet starts at 0.42 and must pass 0.6 once
    // a country is chosen.
    EXPECT_DOUBLE_EQ(find("narrowSheet")->property("size").toDouble(), 0.42);
    click("row_AA");
    // The sheet rises to show the country's cards.
    ASSERT_TRUE(waitFor([&] { return find("narrowSheet") && find("narrowSheet")->property("size").toDouble() > 0.6; }));
    EXPECT_EQ(text("countryName"), "Алфа");
}

TEST_F(BanScreens, BannerOpensTheSheetAndTheSheetTheMap)
{
    serveDemo();
    server.on("POST", "/v1/maps/bans-along",
              Reply::json(Json{{"bans", Json::array({Json{{"code", "x"}, {"title", "Забрана"}, {"country", "BG"},
                                                          {"from_m", 90'000}, {"to_m", 200'000}, {"kind", "night"},
                                                          {"windows", Json::array({window(start - 1h, start + 8h)})},
                                                          {"verified", "2025-05-30"}}})}}));
    // The window is loaded by hand because openMap() would already push the map page that the
    // sheet's button is meant to open.
    engine = std::make_unique<QQmlApplicationEngine>();
    engine->addImportPath("qrc:/qt/qml");
    engine->load(QUrl("qrc:/qt/qml/Corvane/Main.qml"));
    win = qobject_cast<QQuickWindow *>(engine->rootObjects().value(0));
    ASSERT_NE(win, nullptr);
    win->resize(480, 860);
    win->show();
    ASSERT_TRUE(waitForAppPart());
    QQmlComponent component(engine.get());
    component.setData(R"(
import QtQuick
import Corvane.Bans
RouteBansBanner { objectName: "banner"; x: 10; y: 80; width: 460; preview: true }
)", QUrl());
    // setParentItem() sets only the visual parent, so ownership stays here and the banner is
    // destroyed before the fixture takes down the engine.
    std::unique_ptr<QQuickItem> banner(qobject_cast<QQuickItem *>(component.create()));
    ASSERT_NE(banner, nullptr) << component.errorString().toStdString();
    // Without a visual parent in the window the banner would be neither drawn nor found by find().
    banner->setParentItem(win->contentItem());
    banner->setProperty("route", QVariant::fromValue(nav::navtest::routeOver(nav::navtest::straightLine(2001, 200.0), 1.0, 16'000)));
    ASSERT_TRUE(waitFor([&] { return find("banWarning") != nullptr; }));
    shot("route-banner-warning");
    click("banWarning");
    ASSERT_TRUE(waitFor([&] { return find("openBanMap") != nullptr; }));
    // The sheet shows the date as the server wrote it, unlike the map page, which writes
    // 30.05.2025.
    EXPECT_TRUE(text("sheetNote").endsWith("Проверени: 2025-05-30"));
    shot("route-sheet");
    const int depth = ui::Navigator::instance().depth();
    click("openBanMap");
    // The sheet must be gone as well as the map shown, or the depth could be read halfway through
    // the change.
    ASSERT_TRUE(waitFor([&] { return find("banMap") != nullptr && find("openBanMap") == nullptr; }));
    EXPECT_EQ(ui::Navigator::instance().depth(), depth + 1);
    click("back");
    EXPECT_EQ(ui::Navigator::instance().depth(), depth);
}

// The status line of a ban card and its kind's icon take the tone's colour as ink for the card,
// so they read in the light scheme as in the dark ones.
TEST_F(BanScreens, TheTonesOfACardReadInEveryScheme)
{
    // Each card's object name is also its tone, so the loop below can use one text for both.
    ASSERT_NO_FATAL_FAILURE(showParts(R"(
import QtQuick
import QtQuick.Window
import Corvane
import Corvane.Bans
Window {
    width: 420; height: 420; visible: true; color: Theme.surfaceContainerLow
    Column {
        x: 10; y: 10; width: 400; spacing: 10
        BanCard { objectName: "on"; width: parent.width; card: ({ kind: "transit", title: "I-1", tone: "on", status: "wait until 16:15" }) }
        BanCard { objectName: "soon"; width: parent.width; card: ({ kind: "night", title: "I-1", tone: "soon", status: "from 22:00" }) }
    }
}
)"));
    ui::Theme &theme = ui::Theme::instance();
    for (const auto &[scheme, dark, oled] : {std::tuple{"light", false, false}, std::tuple{"dark", true, false},
                                             std::tuple{"oled", true, true}}) {
        theme.setDark(dark);
        theme.setOled(oled);
        // The colours follow the theme through bindings, so they are read after the change has
        // settled.
        settle();
        for (const char *tone : {"on", "soon"}) {
            QQuickItem *card = find(tone);
            ASSERT_NE(card, nullptr) << tone;
            const QColor surface = card->property("color").value<QColor>();
            // Both cards contain items with these names; searching under this card keeps the
            // second tone from being checked on the first card.
            QQuickItem *status = findAnyIn(card, "cardStatus");
            QQuickItem *icon = findAnyIn(card, "kindIcon");
            ASSERT_TRUE(status && icon) << tone;
            // Text needs a contrast of 4.5 to 1 and an icon 3 to 1, the WCAG AA limits, measured
            // against the card's own colour and not the window's.
            EXPECT_GE(ui::contrastRatio(status->property("color").value<QColor>(), surface), 4.5) << scheme << " " << tone;
            EXPECT_GE(ui::contrastRatio(icon->property("color").value<QColor>(), surface), 3.0) << scheme << " " << tone;
        }
    }
}

TEST_F(BanScreens, FlagsArePaintedFromTheTableOrLettered)
{
    ASSERT_NO_FATAL_FAILURE(showParts(R"(
import QtQuick
import QtQuick.Window
import Corvane.Bans
Window {
    width: 400; height: 120; visible: true; color: "black"
    Row {
        x: 10; y: 10; spacing: 20
        BanFlag { code: "CZ"; size: 80 }
        BanFlag { code: "CH"; size: 80 }
        BanFlag { code: "FR"; size: 80 }
        BanFlag { objectName: "nl"; code: "NL"; size: 80 }
    }
}
)"));
    const QImage shotImage = win->grabWindow();
    // Takes a flag's index and a place within it as fractions. Flags are 80 wide with gaps of 20,
    // so each starts 100 after the last: flag 2 at (0.15, 0.5) is pixel (222, 50).
    const auto px = [&](int flag, double fx, double fy) {
        return shotImage.pixelColor(int(10 + flag * 100 + fx * 80), int(10 + fy * 80)).rgb();
    };
    // CZ: white over red, a blue triangle from the left edge to the centre.
    EXPECT_EQ(px(0, 0.8, 0.25), QColor(Qt::white).rgb());
    EXPECT_EQ(px(0, 0.8, 0.75), QColor::fromRgba(0xFFD7141A).rgb());
    EXPECT_EQ(px(0, 0.15, 0.5), QColor::fromRgba(0xFF11457E).rgb());
    // Near its tip at the centre the triangle is narrow, so this point above it must still be
    // white.
    EXPECT_EQ(px(0, 0.45, 0.2), QColor(Qt::white).rgb());
    // CH: red with a white cross.
    EXPECT_EQ(px(1, 0.5, 0.5), QColor(Qt::white).rgb());
    EXPECT_EQ(px(1, 0.5, 0.25), QColor(Qt::white).rgb());
    // A point in the corner between the arms of the cross, where the red ground shows.
    EXPECT_EQ(px(1, 0.25, 0.25), QColor::fromRgba(0xFFDA291C).rgb());
    // FR: vertical stripes.
    EXPECT_EQ(px(2, 0.15, 0.5), QColor::fromRgba(0xFF002395).rgb());
    EXPECT_EQ(px(2, 0.5, 0.5), QColor(Qt::white).rgb());
    EXPECT_EQ(px(2, 0.85, 0.5), QColor::fromRgba(0xFFED2939).rgb());
    // NL is not in the table: its letters.
    EXPECT_NE(find("flagLetters"), nullptr);
    EXPECT_EQ(text("flagLetters"), "NL");
    if (const QString dir = qEnvironmentVariable("CORVANE_SHOTS"); !dir.isEmpty())
        shotImage.save(QDir(dir).filePath("ban-flags.png"));
}
