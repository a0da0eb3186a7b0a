/*
 * Tests the dashboard's cards, notices, pills and hero in a real window, by clicks and by reading
 * back what the items show. The fixture builds the window with no service, so the hero starts out
 * waiting. link() then attaches a service on the simulated tachograph and runs fake time until its
 * first times are read. After that a test changes the tachograph's values and calls runUntil() to
 * let the next poll bring them in.
 */
#include "tacho/tacho_service.h"
#include "tacho_rig.h"
#include "tacho_test_support.h"
#include "test_support.h"
#include "ui/theme.h"
#include "window_test_kit.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

// Pulls the statically linked QML modules into the program; without these references the linker
// could drop them and the imports in the window's QML would fail.
Q_IMPORT_QML_PLUGIN(CorvanePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_DashboardPlugin)

using namespace corvane;
using namespace corvane::tacho;
using namespace std::chrono_literals;

namespace {

// The dashboard parts in a real window, driven by clicks; the hero reads a tachograph service
// linked to the simulated tachograph on fake time.
class DashboardParts : public ::testing::Test, protected test::TachoRig, protected test::WindowTestKit {
protected:
    // Taps are counted on the root. The two notices with a tap handler add different amounts, 1
    // and 10, so one sum tells which of them ran.
    DashboardParts()
    {
        root = openWindow(engine, R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Dashboard
ApplicationWindow {
    width: 480; height: 1200; visible: true
    property int rulesRan: 0
    property int tapsRan: 0
    Column {
        width: 440; x: 20; spacing: 8
        DashCard { objectName: "withRules"; width: parent.width; icon: "today"; title: "Днес"; rules: function() { rulesRan++ }
            BigFigure { objectName: "figure"; Layout.fillWidth: true; value: "10:30 и още много часове днес"; caption: "каране" }
        }
        DashCard { objectName: "plain"; width: parent.width; icon: "today"; title: "Седмица" }
        Notice { objectName: "withAction"; width: parent.width; icon: "bluetooth"; text: "Тахографът не е свързан"; action: "Как?"; tap: function() { tapsRan++ } }
        Notice { objectName: "infoOnly"; width: parent.width; icon: "info"; text: "Бележка"; tap: function() { tapsRan += 10 } }
        Notice { objectName: "still"; width: parent.width; icon: "info"; text: "Само текст"; action: "Как?" }
        Pill { objectName: "pill"; text: "намалена" }
        Row { spacing: 8; Plate { objectName: "plate"; text: "CB 1234 AB" } Stat { icon: "speed"; value: "412"; label: "км" } }
        IconLine { width: parent.width; icon: "hotel"; text: "почивка 11 ч" }
        Hero { objectName: "hero"; width: parent.width; ringSize: 400 }
        Extracting { objectName: "extracting"; connecting: true }
    }
}
)",
                          QUrl("qrc:/dashboard_test/Test.qml"), warnings);
    }
    ~DashboardParts() override
    {
        // The hero holds the service as a bare pointer, so the window is destroyed before the
        // service.
        root.reset();
        service.reset();
    }

    template<class T>
    T *child(const QString &name) const
    {
        // Searches by QObject ownership and by type, hidden objects included, while visibleIn()
        // below walks the visual tree for what is shown.
        return window ? window->findChild<T *>(name) : nullptr;
    }
    // Depth first, the item itself before its children. isVisible() is false under a hidden
    // parent, so nothing inside a hidden part can match.
    static QQuickItem *visibleIn(QQuickItem *item, const QString &name)
    {
        if (item->objectName() == name && item->isVisible())
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = visibleIn(child, name))
                return found;
        return nullptr;
    }
    // Null means that the parent is missing or that it shows no such item; tests use this to check
    // that something is absent.
    QQuickItem *within(const QString &parent, const QString &name) const
    {
        QQuickItem *p = find(parent);
        return p ? visibleIn(p, name) : nullptr;
    }
    QString text(QQuickItem *item) const { return item ? item->property("text").toString() : QStringLiteral("<none>"); }
    static int countIn(QQuickItem *item, const QString &name)
    {
        // Hidden branches count as 0. The item must not be null, as it is used at once.
        if (!item->isVisible())
            return 0;
        int n = item->objectName() == name ? 1 : 0;
        for (QQuickItem *child : item->childItems())
            n += countIn(child, name);
        return n;
    }
    int count(const QString &parent, const QString &name) const { return countIn(find(parent), name); }

    // A service linked to the simulated tachograph, its first times read.
    void link()
    {
        prefs.setString(QStringLiteral("tacho.deviceId"), tacho.deviceId());
        // The blanks around the name are deliberate: the hero is expected to show it trimmed.
        prefs.setString(QStringLiteral("tacho.deviceName"), QStringLiteral("  DTCO 4.1 0012345 "));
        service = std::make_unique<TachoService>(central, clock, prefs, lifecycle, files);
        child<QObject>("hero")->setProperty("service", QVariant::fromValue<QObject *>(service.get()));
        test::finishOn(clock, service->start());
        // Waits for both the remaining times and the time of the last poll, since the hero's test
        // reads both.
        runUntil([&] { return service->remaining() != nullptr && service->lastPollAt().has_value(); });
    }
    // Moves the fake clock in steps of 10 ms until `done` holds or the limit passes, then lets the
    // window settle and checks `done` once more. A failed ASSERT here leaves this helper alone;
    // the calling test runs on.
    void runUntil(const std::function<bool()> &done, Millis limit = 2min)
    {
        const TimePoint end = clock.now() + limit;
        while (!done() && clock.now() < end)
            clock.advance(10ms);
        settle();
        ASSERT_TRUE(done());
    }

    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QStringList warnings;
};

TEST_F(DashboardParts, RulesButtonOnlyWithAnActionAndTappingRunsIt)
{
    ASSERT_NE(window, nullptr) << warnings.join("\n").toStdString();
    // The card shows its title in capitals; the QML gives "Днес".
    EXPECT_EQ(text(within("withRules", "cardTitle")), "ДНЕС");
    EXPECT_EQ(within("plain", "rulesButton"), nullptr);
    click(within("withRules", "rulesButton"));
    EXPECT_EQ(root->property("rulesRan").toInt(), 1);

    // A long value shrinks to one line inside its width.
    auto *value = qobject_cast<QQuickItem *>(within("figure", "figureValue"));
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->property("lineCount").toInt(), 1);
    // Half a pixel of slack, because text widths are fractional.
    EXPECT_LE(value->property("contentWidth").toDouble(), value->width() + 0.5);
    // fontInfo gives the size really used after fitting, not the one asked for.
    EXPECT_LT(value->property("fontInfo").value<QFont>().pixelSize(), 38);
    EXPECT_EQ(within("figure", "figureSide"), nullptr);
    EXPECT_EQ(within("figure", "figurePill"), nullptr);
    EXPECT_EQ(within("pill", "pillIcon"), nullptr) << "a pill without an icon starts with its text";
    EXPECT_EQ(text(within("plate", "plateText")), "CB 1234 AB");
    EXPECT_EQ(find("plate")->height(), 34);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
}

TEST_F(DashboardParts, NoticeEndsAsItsActionAndTapSay)
{
    ASSERT_NE(window, nullptr) << warnings.join("\n").toStdString();
    const ui::Theme &theme = ui::Theme::instance();
    EXPECT_EQ(text(within("withAction", "noticeAction")), "Как?");
    EXPECT_EQ(text(within("withAction", "noticeTrailing")), theme.icon("chevron_right"));
    EXPECT_EQ(within("infoOnly", "noticeAction"), nullptr);
    EXPECT_EQ(text(within("infoOnly", "noticeTrailing")), theme.icon("info_outline"));
    EXPECT_EQ(text(within("still", "noticeAction")), "Как?");
    EXPECT_EQ(within("still", "noticeTrailing"), nullptr);

    click(find("withAction"));
    click(find("infoOnly"));
    click(find("still"));
    // 1 from the notice with an action and 10 from the information one. The third has an action
    // text but no tap handler, so it adds nothing and shows no trailing icon.
    EXPECT_EQ(root->property("tapsRan").toInt(), 11) << "the notice without an action takes no tap";
}

TEST_F(DashboardParts, HeroFollowsTheSimulatedTachograph)
{
    ASSERT_NE(window, nullptr) << warnings.join("\n").toStdString();
    // No service yet: waiting, busy.
    EXPECT_NE(within("hero", "heroBusy"), nullptr);
    EXPECT_EQ(text(within("hero", "heroWaitingText")), "Чакам данни от тахографа…");
    // The window asks for a ring of 400, and the model holds it at 320.
    EXPECT_EQ(child<QObject>("hero")->property("model").value<QObject *>()->property("diameter").toDouble(), 320.0);

    // Driving with 20 minutes to the break.
    tacho.remaining[0] = 20;
    tacho.remaining[2] = 45;
    tacho.remaining[6] = 200;
    tacho.accumulated[0] = 250;
    tacho.accumulated[5] = 0;
    link();
    EXPECT_EQ(within("hero", "heroWaiting"), nullptr);
    EXPECT_EQ(text(within("hero", "heroTitle")), "КАРАНЕ");
    EXPECT_EQ(text(within("hero", "heroValue")), "0:20");
    EXPECT_EQ(count("hero", "timeTile"), 2);
    EXPECT_EQ(text(within("hero", "linkText")), "DTCO 4.1 0012345");
    // Must hold before lastPollAt() is dereferenced on the next line.
    ASSERT_TRUE(service->lastPollAt());
    EXPECT_EQ(text(within("hero", "linkTime")), " · " + service->lastPollAt()->toString("HH:mm"));
    // Kept through the change to a break below, so the hero has to update this gauge and not
    // replace it.
    auto *gauge = child<QQuickItem>("heroGauge");
    EXPECT_EQ(gauge->property("ticks").toInt(), 9);
    // 250 minutes driven and 20 left make 270; the ring shows the part that is left.
    EXPECT_NEAR(gauge->property("progress").toDouble(), 20.0 / 270, 1e-9);

    // The driver stops for a break: the next poll turns the ring into the break's count.
    tacho.remaining[3] = 15;
    // Driving goes back to 0 and 30 minutes of rest are reported, with 15 to go: 30 + 15 = 45, the
    // 0:45 in the caption.
    tacho.accumulated[0] = 0;
    tacho.accumulated[5] = 30;
    // New values reach the service with a later poll, so the test waits for the rest of 30 minutes
    // before it reads the hero.
    runUntil([&] { return service->accumulated() && service->accumulated()->currentRest == 30; });
    EXPECT_EQ(text(within("hero", "heroTitle")), "ПАУЗА");
    EXPECT_EQ(text(within("hero", "heroCaption")), "от 0:45");
    EXPECT_EQ(gauge->property("ticks").toInt(), 0);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
}

TEST_F(DashboardParts, ExtractingSpinsOnlyWhileShown)
{
    ASSERT_NE(window, nullptr) << warnings.join("\n").toStdString();
    auto *extracting = find("extracting");
    EXPECT_EQ(text(within("extracting", "extractingTitle")), "Свързвам се с тахографа…");
    extracting->setProperty("connecting", false);
    EXPECT_EQ(text(within("extracting", "extractingTitle")), "Извличам данните от тахографа…");
    // within() walks visual items alone; findChild() also reaches objects that aren't items.
    auto *spin = extracting->findChild<QObject *>("spin");
    ASSERT_NE(spin, nullptr);
    EXPECT_TRUE(spin->property("running").toBool());
    EXPECT_EQ(spin->property("duration").toInt(), 1600);
    extracting->setVisible(false);
    // Read without settling: hiding the part has to stop the animation at once, so that nothing
    // keeps running unseen.
    EXPECT_FALSE(spin->property("running").toBool());
}

} // namespace
