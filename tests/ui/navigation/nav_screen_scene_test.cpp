#include "navigation_screen_window.h"

#include "ui/navigation/nav_camera.h"
#include "ui/navscreen/navigation_screen_model.h"

#include <QPointer>
#include <QQuickItem>

#include <map>
#include <vector>

using namespace corvane;
using namespace corvane::test;

namespace {

// What the navigation screen's scene does while the vehicle drives on: each second brings a fix,
// and the frames between move the camera. Qt's renderer builds all its batches anew (every vertex
// of the map uploaded again) when a drawn node is added outside a clipped layer, and a text item
// replaces its node whenever its text changes; items made anew add nodes too. So the items of the
// cards and rows that stay on screen are kept, and the texts that change sit in a clipped layer.
class NavScreenSceneTest : public NavigationScreenWindow {
protected:
    void SetUp() override
    {
        ui::NavCamera::lastView = ui::NavView::north2d;
        ui::NavCamera::lastTilt = 0;
        // Road stops from 3 km on, a speed camera 300 m from Ayton and road works at 4 km.
        Json stops = Json::array();
        for (int i = 0; i < 4; ++i) {
            const nav::Point p = router.onMotorway(3000 + i * 2000);
            stops.push_back(Json{{"id", "s" + std::to_string(i)}, {"name", "Паркинг " + std::to_string(i + 1)},
                                 {"kind", "truck_parking"}, {"lat", p.lat}, {"lng", p.lng}});
        }
        server.on("POST", "/v1/maps/stops-along", fakes::Reply::json(stops));
        server.on("POST", "/v1/maps/cameras-along",
                  fakes::Reply::json(Json{{"cameras", Json::array({Json{{"kind", "speed"}, {"along_m", 300}, {"maxspeed", 90}}})},
                                          {"sections", Json::array()}}));
        router.roadWorks.push_back({4000, 4400, "laneRestriction", "", ""});
        openScreen();
        ASSERT_TRUE(model);
        click("go");
        driveTo(200);
        ASSERT_TRUE(settledUntil([this] {
            return find("stopCard_2") && find("trafficRow_0") && find("cameraLabel") && find("marker_camera")
                && find("marker_roadStop");
        })) << "no stops panel, traffic pill, camera or road stop markers";
    }

    // A fix `alongM` metres down the motorway `after` the last, then a second's frames.
    void driveTo(double alongM, Micros after = 1s)
    {
        fix(router.onMotorway(alongM), 25, 60, 5, after);
        NavigationFixture::settle();
        WindowTestKit::settle();
        for (int i = 0; i < 30; ++i) {
            frameS += 1.0 / 30;
            model->frame(frameS);
            WindowTestKit::settle();
        }
    }

    QQuickItem *screen() const { return find("navScreen"); }
    // The items of the screen called `name`.
    std::vector<QPointer<QQuickItem>> named(const QString &name) const
    {
        std::vector<QPointer<QQuickItem>> out;
        const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->objectName() == name)
                out.emplace_back(item);
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(screen());
        return out;
    }

    // The visible text items of the screen, with their texts.
    std::map<QQuickItem *, QString> texts() const
    {
        std::map<QQuickItem *, QString> out;
        const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (!item->isVisible())
                return;
            if (item->inherits("QQuickText"))
                out[item] = item->property("text").toString();
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(screen());
        return out;
    }

    // The object names of the items from `item` up to the screen.
    QString path(QQuickItem *item) const
    {
        QStringList names;
        for (; item && item != screen(); item = item->parentItem())
            names.prepend(item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className())
                                                       : item->objectName());
        return names.join(" / ");
    }

    // Whether an item between `item` and the screen clips what it holds.
    bool clipped(QQuickItem *item) const
    {
        for (; item && item != screen(); item = item->parentItem())
            if (item->clip())
                return true;
        return false;
    }

    double frameS = 1e6;
};

TEST_F(NavScreenSceneTest, DrivingOnKeepsTheItemsOfTheCardsRowsFiguresAndMarkersThatStay)
{
    struct Kept {
        QString name;
        std::vector<QPointer<QQuickItem>> items;
    };
    std::vector<Kept> kept;
    for (const char *name : {"stopCard_0", "stopCard_1", "stopCard_2", "trafficRow_0", "marker_destination", "marker_roadStop"})
        kept.push_back({name, named(name)});
    QQuickItem *figures = find("tripFigures");
    ASSERT_TRUE(figures);
    const QList<QQuickItem *> figureItems = figures->childItems();
    std::vector<QPointer<QQuickItem>> figureKept(figureItems.begin(), figureItems.end());
    const QString distance = find("stopCard_0")->property("modelData").toMap().value("distance").toString();
    const auto figureTexts = [figures] {
        QStringList out;
        for (QQuickItem *figure : figures->childItems())
            if (QQuickItem *value = figure->childItems().value(1))
                out << value->property("text").toString();
        return out;
    };
    const QStringList figuresBefore = figureTexts();

    // Past the camera: its marker goes. A minute's stop on the way moves the arrival on.
    for (double along = 225; along <= 400; along += 25)
        driveTo(along, along == 300 ? 60s : 1s);

    EXPECT_NE(find("stopCard_0")->property("modelData").toMap().value("distance").toString(), distance)
        << "the cards' distances went on";
    EXPECT_NE(figureTexts(), figuresBefore) << "the trip figures went on";
    EXPECT_FALSE(find("marker_camera"));
    for (const Kept &k : kept) {
        EXPECT_FALSE(k.items.empty()) << k.name.toStdString();
        for (const QPointer<QQuickItem> &item : k.items)
            EXPECT_TRUE(item) << k.name.toStdString() << " was made anew";
        EXPECT_EQ(named(k.name).size(), k.items.size()) << k.name.toStdString();
    }
    for (const QPointer<QQuickItem> &item : figureKept)
        EXPECT_TRUE(item) << "a trip figure was made anew";
    EXPECT_EQ(figures->childItems().size(), figureItems.size());
}

TEST_F(NavScreenSceneTest, TheTextsThatChangeWhileDrivingLieInAClippedLayer)
{
    std::map<QString, QString> changedOutside; // by the path of a text changed outside one: its last change
    int changed = 0;
    std::map<QQuickItem *, QString> before = texts();
    for (double along = 225; along <= 400; along += 25) {
        driveTo(along);
        const std::map<QQuickItem *, QString> after = texts();
        for (const auto &[item, text] : after) {
            // A text item made anew adds its node as well.
            const auto was = before.find(item);
            if (was != before.end() && was->second == text)
                continue;
            ++changed;
            if (!clipped(item))
                changedOutside[path(item)] = (was != before.end() ? was->second : QStringLiteral("new")) + " → " + text;
        }
        before = after;
    }
    EXPECT_GT(changed, 10) << "the distances go on while driving";
    for (const auto &[where, change] : changedOutside)
        ADD_FAILURE() << "changes outside a clipped layer: " << where.toStdString() << " (" << change.toStdString()
                      << ")";
}

} // namespace
