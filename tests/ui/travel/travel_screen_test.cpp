// The travel report page in a real window, driven by clicks: the tabs, a country row, a day row
// and its sheet, the card menu, the range picker, "Последните 12 месеца" and a dot's snack.
#include "travel_fixture.h"
#include "window_test_kit.h"

#include "map/map_dots.h"
#include "map/map_layers.h"
#include "map/map_shapes.h"
#include "map/map_view.h"
#include "ui/navigator.h"
#include "ui/travel_screen/travel_view_model.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(CorvanePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_MapPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_BansPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_TravelPlugin)

namespace corvane::ui::travel {
namespace {

// The QML engine's warnings signal misses some of what the bindings print (a binding loop among
// them): every QML warning printed while a test runs is kept here too.
QStringList &printed()
{
    static QStringList lines;
    return lines;
}
QtMessageHandler &previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

class TravelScreenTest : public test::TravelFixture, public test::WindowTestKit {
protected:
    TravelScreenTest()
    {
        printed().clear();
        previousHandler() = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &m) {
            if (type == QtWarningMsg && (qstrcmp(context.category, "qml") == 0 || m.contains(QLatin1String("Binding loop"))))
                printed() << m;
            if (previousHandler())
                previousHandler()(type, context, m);
        });
    }
    ~TravelScreenTest() override
    {
        root.reset();
        Navigator::instance().popToFirst();
        qInstallMessageHandler(previousHandler());
    }
    // What the engine reported and what was printed.
    QStringList allWarnings() const { return warnings + printed(); }
    void open(int width = 1280, int height = 800)
    {
        const QByteArray qml = "import QtQuick\nimport QtQuick.Controls\nimport Corvane.Travel\n"
                               "ApplicationWindow { width: " + QByteArray::number(width) + "; height: "
                             + QByteArray::number(height) + "\n TravelScreen { anchors.fill: parent } }";
        root = openWindow(engine, qml, QUrl("qrc:/travel_test.qml"), warnings);
        ASSERT_TRUE(root) << warnings.join('\n').toStdString();
        ASSERT_TRUE(settledUntil([&] { return model() && !model()->loading() && !model()->shapes().empty() && view()->isReady(); }));
        settle();
    }
    TravelViewModel *model() const
    {
        QQuickItem *page = find("travelPage");
        return page ? qobject_cast<TravelViewModel *>(page->property("model").value<QObject *>()) : nullptr;
    }
    map::MapView *view() const { return qobject_cast<map::MapView *>(find("travelMap")); }
    map::MapShapes *outlines() const { return view()->findChild<map::MapShapes *>("outlines"); }
    map::MapDots *dots() const { return view()->findChild<map::MapDots *>("dots"); }
    // Clicks the map at a position.
    void clickMap(double lat, double lng)
    {
        const QPointF at = view()->mapToScene(view()->toScreen(lat, lng));
        QTest::mouseClick(window, Qt::LeftButton, {}, at.toPoint());
        settle();
    }

    QQmlEngine engine;
    QStringList warnings;
    std::unique_ptr<QObject> root;
};

TEST_F(TravelScreenTest, RowsTabsAndTheMapFollowClicks)
{
    serve(withCards(report(), true));
    open();
    EXPECT_EQ(text("staleText"), "<none>");
    EXPECT_NE(find("totals"), nullptr);
    // Europe: labels, no dots, a camera on the whole continent.
    EXPECT_EQ(model()->labels().size(), 2);
    EXPECT_EQ(dots()->count(), 0);
    EXPECT_LT(view()->zoom(), 5);

    // A country row: selected, outlined in white, the camera on its outline.
    const double zoomBefore = view()->zoom();
    click("country_AA", 0.3);
    EXPECT_EQ(model()->selectedCountry(), "AA");
    EXPECT_EQ(outlines()->style(0).borderColor, QColor(Qt::white));
    EXPECT_EQ(outlines()->style(0).borderWidth, 2.5);
    EXPECT_GT(view()->zoom(), zoomBefore);
    EXPECT_NEAR(view()->latitude(), 45, 1.5);
    EXPECT_NEAR(view()->longitude(), 5, 1.5);
    EXPECT_EQ(dots()->count(), 3); // the points in AA, the border left or entered included
    EXPECT_TRUE(model()->labels().isEmpty());
    // Closing it again (its header) clears the selection.
    click(find("country_AA")->childItems().first(), 0.3);
    EXPECT_EQ(model()->selectedCountry(), "");

    // The days tab, a day row and its sheet; closing the sheet keeps the day.
    click("tab_1");
    click("day_1");
    ASSERT_TRUE(settledUntil([&] { return text("sheetTitle") == "пет 14.03.2025"; }));
    EXPECT_EQ(dots()->count(), 3);
    key(Qt::Key_Escape);
    ASSERT_TRUE(settledUntil([&] { return find("sheetTitle") == nullptr; }));
    EXPECT_EQ(model()->selection().date, "2025-03-14");

    // A dot: its snack.
    clickMap(46, 15);
    ASSERT_TRUE(settledUntil([&] { return find("snack") && find("snack")->property("text").toString().contains("xyz"); }));
    EXPECT_EQ(find("snack")->property("text").toString(), "14.03 16:00 · xyz\nБета\nкилометраж 1\u202F400 км");
    EXPECT_EQ(model()->selection().date, "2025-03-14") << "a dot leaves the selection";

    // The sea clears the selection; below zoom 5 the camera stays.
    view()->setZoom(4);
    settle();
    const double lat = view()->latitude(), zoom = view()->zoom();
    clickMap(45, -5);
    EXPECT_TRUE(model()->selection().empty());
    EXPECT_EQ(dots()->count(), 0);
    EXPECT_EQ(view()->latitude(), lat);
    EXPECT_EQ(view()->zoom(), zoom);
    // From zoom 5 without a selection every point shows, and the sea frames them all.
    view()->moveTo(39, 10, 6);
    settle();
    EXPECT_EQ(dots()->count(), 4);
    clickMap(38.5, 10);
    EXPECT_NEAR(view()->latitude(), 45, 1);
    EXPECT_NEAR(view()->longitude(), 9.5, 1);
    view()->setZoom(4.9);
    settle();
    EXPECT_EQ(dots()->count(), 0);
    // A tap on a country selects it, a second one deselects it.
    clickMap(45, 15);
    EXPECT_EQ(model()->selectedCountry(), "BB");
    clickMap(45, 15);
    EXPECT_EQ(model()->selectedCountry(), "");
    EXPECT_TRUE(allWarnings().isEmpty()) << allWarnings().join('\n').toStdString();
}

// A picked day frames its points and its countries' outlines 36 px inside the map, never closer
// than zoom 9: a day of one point in a country without an outline shows that dot alone, no track.
// Without a selection, zoom 5 swaps the labels for every dot.
TEST_F(TravelScreenTest, APickFramesWithA36PxMarginWithinZoomNine)
{
    Json r = report();
    r["days"].insert(r["days"].begin(), Json{{"date", "2025-03-16"}, {"countries", {"CC"}}, {"recorded", {"CC"}}, {"km", 10}});
    r["points"].push_back(Json{{"at", "2025-03-16T08:00:00Z"}, {"kind", "gnss"}, {"country", "CC"}, {"lat", 47}, {"lng", 25}});
    serve(withCards(r, true));
    open();
    map::MapPolyline *track = view()->findChild<map::MapPolyline *>("track");
    ASSERT_NE(track, nullptr);
    const auto pickDay = [&](const char *row) {
        click(row);
        ASSERT_TRUE(settledUntil([&] { return find("sheetTitle") != nullptr; }));
        key(Qt::Key_Escape);
        ASSERT_TRUE(settledUntil([&] { return find("sheetTitle") == nullptr; }));
    };
    click("tab_1");
    pickDay("day_2"); // 14 March: three points in AA and BB, whose outlines span 40..50 N, 0..20 E
    EXPECT_EQ(dots()->count(), 3);
    EXPECT_EQ(track->path().size(), 3u);
    const QPointF northWest = view()->toScreen(50, 0), southEast = view()->toScreen(40, 20);
    const double w = view()->width(), h = view()->height();
    EXPECT_GE(northWest.x(), 36 - 1);
    EXPECT_GE(northWest.y(), 36 - 1);
    EXPECT_LE(southEast.x(), w - 36 + 1);
    EXPECT_LE(southEast.y(), h - 36 + 1);
    // The box fills the view to the margin on one axis.
    EXPECT_TRUE(std::abs(northWest.x() - 36) < 1 || std::abs(northWest.y() - 36) < 1);

    pickDay("day_0"); // 16 March: one point in CC
    EXPECT_EQ(dots()->count(), 1);
    EXPECT_TRUE(track->path().empty());
    EXPECT_NEAR(view()->zoom(), 9, 1e-9);
    const QPointF at = view()->toScreen(47, 25);
    EXPECT_NEAR(at.x(), w / 2, 1);
    EXPECT_NEAR(at.y(), h / 2, 1);

    model()->pickCountry("");
    view()->setZoom(4.9);
    settle();
    EXPECT_EQ(dots()->count(), 0);
    EXPECT_EQ(model()->labels().size(), 2);
    view()->setZoom(5);
    settle();
    EXPECT_EQ(dots()->count(), 5);
    EXPECT_EQ(track->path().size(), 5u);
    EXPECT_TRUE(model()->labels().isEmpty());
    EXPECT_TRUE(allWarnings().isEmpty()) << allWarnings().join('\n').toStdString();
}

TEST_F(TravelScreenTest, CardMenuRangePickerAndTheLastTwelveMonths)
{
    serve(withCards(report(), true));
    open(400, 800);
    click("cardMenuButton");
    ASSERT_TRUE(settledUntil([&] { return find("card_K2") != nullptr; }));
    click("card_K2");
    ASSERT_TRUE(settledUntil([&] { return !model()->loading(); }));
    EXPECT_EQ(model()->card(), "K2");

    click("periodButton");
    ASSERT_TRUE(settledUntil([&] { return find("rangeSave") != nullptr; }));
    click("calendarDay_3");
    click("calendarDay_10");
    EXPECT_EQ(text("rangeText"), "03.03.2025 – 10.03.2025");
    click("rangeSave");
    ASSERT_TRUE(settledUntil([&] { return text("periodText") == "Период: 03.03 – 10.03.2025"; }));
    ASSERT_TRUE(settledUntil([&] { return !model()->loading(); }));
    EXPECT_EQ(received().last(), "/my/travel?from=2025-03-03&to=2025-03-10&card=K2");

    // A cancelled picker changes nothing.
    click("periodButton");
    ASSERT_TRUE(settledUntil([&] { return find("rangeCancel") != nullptr; }));
    click("calendarDay_12");
    click("rangeCancel");
    ASSERT_TRUE(settledUntil([&] { return find("rangeCancel") == nullptr; }));
    EXPECT_EQ(text("periodText"), "Период: 03.03 – 10.03.2025");

    click("wholeYear");
    ASSERT_TRUE(settledUntil([&] { return find("periodText") == nullptr && !model()->loading(); }));
    EXPECT_EQ(received().last(), "/my/travel?card=K2");
    EXPECT_TRUE(allWarnings().isEmpty()) << allWarnings().join('\n').toStdString();
}

} // namespace
} // namespace corvane::ui::travel
