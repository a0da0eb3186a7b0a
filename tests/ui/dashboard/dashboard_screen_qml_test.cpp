#include "tacho/day_distance.h"
#include "tacho_rig.h"
#include "ui/navigator.h"
#include "window_test_kit.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Corvane_TachoPlugin)
Q_IMPORT_QML_PLUGIN(Corvane_TachoSectionPlugin)

using namespace corvane;
using corvane::ui::Navigator;
using namespace std::chrono_literals;

namespace {

// The tachograph tab in a real 1280 × 800 window, driven by clicks, over a service linked to the
// simulated tachograph on fake time: a crew, a rest of 25 h in progress, a position, and counts of
// the allowances that the app keeps itself.
class TachoSectionClicks : public ::testing::Test, protected test::TachoRig, protected test::WindowTestKit {
protected:
    TachoSectionClicks()
    {
        root = openWindow(engine, R"(
import QtQuick
import QtQuick.Controls
import Corvane
import Corvane.TachoSection
ApplicationWindow {
    width: 1280; height: 800; visible: true
    property int maps: 0
    TachoSection { anchors.fill: parent; onShowMap: maps++ }
}
)",
                          QUrl("qrc:/dashboard_test/Section.qml"), warnings);
        distancesToken = tacho::DayDistances::instance().setFetcher(
            [](QString, QString) -> QCoro::Task<std::optional<Json>> { co_return std::nullopt; });
    }
    ~TachoSectionClicks() override
    {
        root.reset();
        tacho::DayDistances::instance().clearFetcher(distancesToken);
        while (Navigator::instance().pop()) {
        }
    }

    // A tap above an open sheet closes it.
    void tapOutside() const
    {
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(640, 20));
        settle();
    }
    QString topPage() const
    {
        auto &nav = Navigator::instance();
        return nav.data(nav.index(nav.depth() - 1), Navigator::SourceRole).toString();
    }

    void link()
    {
        tacho.card2 = true;
        tacho.driver2Surname = QStringLiteral("GEORGIEV");
        tacho.driver2FirstNames = QStringLiteral("STOYAN");
        tacho.tenHourDaysUsed = 255;
        tacho.reducedRestsUsed = 255;
        tacho.workingState = 0;
        tacho.remaining[6] = 240;
        tacho.remaining[10] = 2000;
        tacho.accumulated[0] = 0;
        tacho.accumulated[1] = 300;
        tacho.accumulated[5] = 1500;
        tacho.gnss = fakes::SimulatedTachograph::gnssRecord(true, 42.69751, 23.32415, 0, 0, clock.nowUtc());
        make();
        find("tachoSection")->setProperty("service", QVariant::fromValue<QObject *>(service.get()));
        test::finishOn(clock, service->start());
        ASSERT_TRUE(runUntil([&] { return service->usage() && service->driver2() && service->gps(); }));
        settle();
    }

    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QStringList warnings;
    tacho::DayDistances::Token distancesToken{};
};

TEST_F(TachoSectionClicks, SegmentsMenuAndTheCardsAnswerClicks)
{
    ASSERT_NE(window, nullptr) << warnings.join("\n").toStdString();
    link();
    ASSERT_NE(find("arrangeWide"), nullptr);
    EXPECT_DOUBLE_EQ(in("arrangeWide", "leftPane")->width(), 380);

    // The two pages: the card page is made on its first visit, the dashboard stays.
    EXPECT_EQ(find("cardHubPlaceholder"), nullptr);
    QQuickItem *dashboard = find("dashboard");
    click("tachoSegments", 0.75);
    EXPECT_NE(find("cardHubPlaceholder"), nullptr);
    EXPECT_EQ(find("dashHero"), nullptr);
    click("tachoSegments", 0.25);
    EXPECT_EQ(find("dashboard"), dashboard);
    EXPECT_EQ(find("cardHubPlaceholder"), nullptr);

    // The menu opens the change page.
    click("tachoMenuButton");
    click("tachoMenuForget");
    EXPECT_TRUE(topPage().endsWith("Tacho/ChangePage.qml")) << topPage().toStdString();

    // The driver switch.
    click("driverSegment1");
    EXPECT_NE(find("dashSecondDriver"), nullptr);
    click("driverSegment0");
    EXPECT_EQ(find("dashSecondDriver"), nullptr);
    EXPECT_NE(find("dashHero"), nullptr);

    // An information button opens the card's rules.
    click(in("todayCard", "rulesButton"));
    EXPECT_TRUE(settledUntil([&] { return find("rulesTitle") != nullptr; }));
    EXPECT_EQ(text("rulesTitle"), "Днес");
    tapOutside();
    ASSERT_TRUE(settledUntil([&] { return find("rulesTitle") == nullptr; }));

    // Coins, the day editor, a chip: the tracker has the day.
    click(in("tensRow", "tokenCoins"), 0.1);
    ASSERT_TRUE(settledUntil([&] { return find("dayChip0") != nullptr; })) << warnings.join("\n").toStdString();
    const int before = int(service->usage()->state.extendedDays.size());
    click("dayChip0");
    EXPECT_EQ(service->usage()->state.extendedDays.size(), before + 1);
    EXPECT_TRUE(find("dayChip0")->property("checked").toBool()) << "the sheet follows the tracker";
    tapOutside();
    ASSERT_TRUE(settledUntil([&] { return find("dayChip0") == nullptr; }));

    // The kind of the rest in progress.
    QQuickItem *kind = in("weeklyRestCard", "kindChoice");
    ASSERT_NE(kind, nullptr);
    click(kind, 0.75);
    EXPECT_EQ(service->usage()->state.currentKind, QStringLiteral("daily")) << "a first rest of 25 h counts as weekly";

    // "км днес" opens the day-km sheet; the map button switches to the map.
    click(in("truckCard", "stat_today"));
    EXPECT_TRUE(settledUntil([&] { return find("dayKmEmpty") != nullptr; }));
    tapOutside();
    ASSERT_TRUE(settledUntil([&] { return find("dayKmEmpty") == nullptr; }));
    click(in("truckCard", "truckMapButton"));
    EXPECT_EQ(root->property("maps").toInt(), 1);

    // Out of range: "Как?" opens the pairing guide.
    tacho.device().inRange = false;
    central.dropLink(tacho.deviceId());
    ASSERT_TRUE(runUntil([&] { return service->link() != tacho::TachoLink::connected; }));
    settle();
    click("noticeLink");
    EXPECT_TRUE(topPage().endsWith("Tacho/TachoGuide.qml")) << topPage().toStdString();
    // Stale times dim the time cards, but not their information buttons, which still open the rules.
    const auto drawnOpacity = [](const QQuickItem *item) {
        double opacity = 1;
        for (; item; item = item->parentItem())
            opacity *= item->opacity();
        return opacity;
    };
    EXPECT_DOUBLE_EQ(drawnOpacity(in("truckCard", "truckDriver")), 1) << "the truck card is never dimmed";
    EXPECT_DOUBLE_EQ(drawnOpacity(in("todayCard", "todayFigure")), 0.45);
    EXPECT_DOUBLE_EQ(drawnOpacity(in("todayCard", "cardTitle")), 0.45);
    EXPECT_DOUBLE_EQ(drawnOpacity(in("todayCard", "rulesButton")), 1);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
}

} // namespace
