/*
 * Tests the second driver's view data, then clicks through the dashboard's QML parts in one window
 * and reads back texts, sizes and colours. The handlers in the window write to properties of its
 * root, which is how a test learns what a click did. For live data link() builds a service on the
 * simulated tachograph, hands it to the page and moves fake time until the two-week figure
 * arrives; tachograph values changed later need the clock moved again. Colour tests run through
 * inDarkAndLight(), which puts the shared theme back. Parts are found by objectName, so renaming
 * one in the QML breaks the lookup here.
 */
#include "tacho/tacho_service.h"
#include "tacho_rig.h"
#include "tacho_test_support.h"
#include "test_support.h"
#include "ui/dashboard/second_driver.h"
#include "ui/theme.h"
#include "window_test_kit.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <functional>


using namespace corvane;
using namespace corvane::tacho;
using namespace std::chrono_literals;

namespace {

TEST(SecondDriverView, NameOnlyWithACardAndTheDonutWheneverTheMinutesAreKnown)
{
    using ui::dashboard::secondDriverView;
    // Nothing known at all: an unknown card state counts as no card, and unknown minutes stay
    // empty instead of turning into 0.
    auto v = secondDriverView(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_TRUE(v.noCard);
    EXPECT_EQ(v.name, "—");
    EXPECT_FALSE(v.twoWeekUsed);
    v = secondDriverView(false, QStringLiteral("ПЕТРОВ"), 600);
    EXPECT_TRUE(v.noCard);
    EXPECT_EQ(v.name, "—") << "a name without a card in slot 2 is not shown";
    // The minutes don't depend on the card. What is left is counted from 5400 minutes, 90 hours:
    // 5400 - 600 = 4800.
    EXPECT_EQ(v.twoWeekUsed, 600);
    EXPECT_EQ(v.twoWeekLeft, 4800);
    // A name made of blanks counts as no name. 5500 minutes is 100 past the 5400, which would give
    // -100 without the floor at 0.
    v = secondDriverView(true, QStringLiteral("  "), 5500);
    EXPECT_FALSE(v.noCard);
    EXPECT_EQ(v.name, "—");
    EXPECT_EQ(v.twoWeekLeft, 0) << "never below 0";
    EXPECT_EQ(secondDriverView(true, QStringLiteral("ПЕТРОВ ГЕОРГИ"), std::nullopt).name, "ПЕТРОВ ГЕОРГИ");
}

// The allowance rows, the kind row, the driver switch, the gauges and the second driver's page in
// a real 900 × 800 window, driven by clicks; the page reads a tachograph service linked to the
// simulated tachograph on fake time.
class DashboardPartsClicks : public ::testing::Test, protected test::TachoRig, protected test::WindowTestKit {
protected:
    // Opens the window with the parts under test. If that fails, `window` stays null and the tests
    // stop at their first ASSERT, printing the collected warnings.
    DashboardPartsClicks()
    {
        // The handlers feed a choice back through the root: `kindWeekly` and `chosenDriver` are
        // bound to the parts, so a pick also changes what they show. The lists are replaced with
        // concat() because a push() into a `var` list sends no change signal. The slim bar gets
        // 65535 on purpose, a count that is shown as a dash.
        root = openWindow(engine, R"(
import QtQuick
import QtQuick.Controls
import Corvane
import Corvane.Dashboard
ApplicationWindow {
    width: 900; height: 800; visible: true
    property int edits: 0
    property var picks: []
    property bool kindWeekly: false
    property var switched: []
    property int chosenDriver: 0
    Column {
        width: 400; x: 10; spacing: 8
        TokenRow { objectName: "plainRow"; width: parent.width; title: "10 ч каране"; coin: "10"; pill: "1 остава"
                   count: 3; coinsLeft: 1; used: ["a", "b", "c", "d"] }
        TokenRow { objectName: "editRow"; width: parent.width; title: "9 ч почивки"; coin: "9"; pill: "3"
                   count: 3; coinsLeft: 3; used: ["a"]; edit: function() { edits++ } }
        KindRow { objectName: "kindRow"; width: parent.width; label: "Почивка 26 ч"; weekly: kindWeekly
                  onPicked: (w) => { picks = picks.concat([w]); kindWeekly = w } }
        DriverSwitch { objectName: "switch"; selected: chosenDriver
                       names: ["ИВАНОВ ПЕТЪР", "ХРИСТОВ-ГЕОРГИЕВ АЛЕКСАНДЪР КОНСТАНТИНОВ"]
                       onSelect: (i) => { switched = switched.concat([i]); chosenDriver = i } }
        SlimBar { objectName: "slim"; width: parent.width; icon: "work"; label: "Работа"; value: 65535; limit: 720 }
        DayStrip { objectName: "dayStrip"; width: parent.width }
        LimitBar { objectName: "limitBar"; width: parent.width; value: 300; limit: 540; marks: [540, 600]; labels: ["9", "10"] }
        BigFigure { objectName: "greenFigure"; width: parent.width; value: "3:08"; caption: "остава каране"; color: Theme.green }
        Pill { objectName: "orangePill"; text: "редовна 45 ч"; icon: "history"; color: Theme.orange }
        IconLine { objectName: "greenLine"; width: parent.width; icon: "check_circle"; color: "#66BB6A"; text: "Без компенсации" }
        DayStrip { objectName: "dueStrip"; width: parent.width }
    }
    SecondDriver { objectName: "secondDriver"; x: 430; width: 460; height: parent.height }
}
)",
                          QUrl("qrc:/dashboard_test/Parts.qml"), warnings);
    }
    ~DashboardPartsClicks() override
    {
        // The window goes first, since its page was given the service as a bare pointer. Doing it
        // here, in the destructor's body, also takes the window down while the other members still
        // exist.
        root.reset();
        service.reset();
    }

    // Collects the `text` of the visible items with this name, a parent before its children. A
    // hidden item ends its branch, and a null item gives an empty list.
    static QStringList textsIn(QQuickItem *item, const QString &name)
    {
        QStringList out;
        if (!item || !item->isVisible())
            return out;
        if (item->objectName() == name)
            out << item->property("text").toString();
        for (QQuickItem *child : item->childItems())
            out << textsIn(child, name);
        return out;
    }
    QString textOf(QQuickItem *item) const { return item ? item->property("text").toString() : QStringLiteral("<none>"); }
    // A see-through fill as it shows over an opaque card, in whole 8-bit channels as it is drawn.
    static QColor shownOn(const QColor &fill, const QColor &card)
    {
        // Each channel is the fill weighted by its alpha plus the card weighted by the rest: 1.0
        // at alpha 0.2 over 0.1 gives 0.2 + 0.08 = 0.28. A fully transparent fill leaves the
        // card's colour.
        const double a = fill.alphaF();
        const auto mix = [a](double top, double below) { return float(top * a + below * (1 - a)); };
        // QColor keeps finer steps than 8 bits; the trip through rgb() rounds them off, so a
        // contrast close to the limit is judged on whole channel values.
        return QColor::fromRgb(QColor::fromRgbF(mix(fill.redF(), card.redF()), mix(fill.greenF(), card.greenF()),
                                                mix(fill.blueF(), card.blueF()))
                                   .rgb());
    }
    // Runs `check` with the parts drawn in the dark scheme, then in the light one; the scheme as it was after.
    void inDarkAndLight(const std::function<void(ui::Theme &, const char *)> &check)
    {
        // The theme is one object for the whole program, so a scheme left changed here would reach
        // the tests that run next.
        ui::Theme &theme = ui::Theme::instance();
        const bool wasDark = theme.dark();
        for (const bool dark : {true, false}) {
            theme.setDark(dark);
            // The parts have to catch up with the new scheme before `check` reads their colours.
            settle();
            check(theme, dark ? "dark" : "light");
        }
        // A failed ASSERT inside `check` leaves the lambda alone, so control still gets here and
        // the scheme is restored.
        theme.setDark(wasDark);
        settle();
    }

    // A service linked to the simulated tachograph, the page showing its second slot.
    void link()
    {
        // Stored before the service is built, so the id is in place whether the constructor or
        // start() reads it.
        prefs.setString(QStringLiteral("tacho.deviceId"), tacho.deviceId());
        service = std::make_unique<TachoService>(central, clock, prefs, lifecycle, files);
        // The page gets the service before it starts, so it has to follow the figures as they come
        // in, not read them once.
        find("secondDriver")->setProperty("service", QVariant::fromValue<QObject *>(service.get()));
        test::finishOn(clock, service->start());
        // The limit is in fake time: at most two minutes in steps of 10 ms. Running out raises no
        // failure here, so a test checks the figures itself after link().
        const TimePoint end = clock.now() + 2min;
        QObject *model = find("secondDriver")->property("model").value<QObject *>();
        while (!model->property("hasTwoWeek").toBool() && clock.now() < end)
            clock.advance(10ms);
        settle();
    }

    // Declared before `root` and so destroyed after it; objects made by an engine must not outlive
    // it.
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    // Filled through openWindow(). Tests that end by expecting it empty also fail on a QML warning
    // raised during their clicks.
    QStringList warnings;
};

TEST_F(DashboardPartsClicks, CoinsTakeTapsOnlyWithAnEditAction)
{
    ASSERT_NE(window, nullptr) << warnings.join("\n").toStdString();
    // 3 coins, 1 left, four labels: one available, then the last two labels.
    EXPECT_EQ(textsIn(find("plainRow"), "coinLabel"), QStringList{"10"});
    EXPECT_EQ(textsIn(find("plainRow"), "coinSpentLabel"), (QStringList{"10", "10"}));
    EXPECT_EQ(textsIn(find("plainRow"), "coinUsedOn"), (QStringList{"c", "d"}));
    // All three coins are left, so the label "a" has no spent coin to stand under.
    EXPECT_EQ(textsIn(find("editRow"), "coinLabel"), (QStringList{"9", "9", "9"}));
    EXPECT_TRUE(textsIn(find("editRow"), "coinUsedOn").isEmpty());
    EXPECT_EQ(in("plainRow", "tokenEditIcon"), nullptr);
    EXPECT_NE(in("editRow", "tokenEditIcon"), nullptr);

    click(in("plainRow", "tokenCoins"));
    EXPECT_EQ(root->property("edits").toInt(), 0) << "no edit action: the coins ignore taps";
    click(in("editRow", "tokenCoins"), 0.1);
    EXPECT_EQ(root->property("edits").toInt(), 1);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
}

TEST_F(DashboardPartsClicks, AFigureInAStateColourReadsOnTheCardInEveryScheme)
{
    ASSERT_NE(window, nullptr) << warnings.join("\n").toStdString();
    inDarkAndLight([&](ui::Theme &theme, const char *scheme) {
        // Theme.green is what the QML asks for; the test reads the colour the text really ends up
        // with, again in each scheme.
        const QColor ink = in("greenFigure", "figureValue")->property("color").value<QColor>();
        // 4.5 to 1 is the contrast WCAG asks of text at normal size.
        EXPECT_GE(ui::contrastRatio(ink, theme.surfaceContainer()), 4.5) << scheme << " " << ink.name().toStdString();
    });
}

// A pill's words and icon in its state colour read on its pale capsule as the card shows it.
TEST_F(DashboardPartsClicks, APillInAStateColourReadsOnItsCapsuleInEveryScheme)
{
    ASSERT_NE(window, nullptr) << warnings.join("\n").toStdString();
    inDarkAndLight([&](ui::Theme &theme, const char *scheme) {
        // The capsule's fill can be see-through, so it is first blended with the card. Its raw
        // colour would give a contrast that is never on the screen.
        const QColor capsule = shownOn(in("orangePill", "pillCapsule")->property("color").value<QColor>(),
                                       theme.surfaceContainer());
        for (const char *part : {"pillText", "pillIcon"}) {
            const QColor ink = in("orangePill", part)->property("color").value<QColor>();
            EXPECT_GE(ui::contrastRatio(ink, capsule), 4.5)
                << scheme << " " << part << " " << ink.name().toStdString() << " on " << capsule.name().toStdString();
        }
    });
}

// A line in a state colour and the day strip's weekdays and dates read on the card: the weekly
// rest's day in the accent on its tinted cell, the days after it set back but readable.
TEST_F(DashboardPartsClicks, StateColouredLinesAndTheDayStripReadOnTheCardInEveryScheme)
{
    ASSERT_NE(window, nullptr) << warnings.join("\n").toStdString();
    find("dueStrip")->setProperty("deadline", Clock::instance().nowUtc().addDays(3)); // the weekly rest due in 3 days
    inDarkAndLight([&](ui::Theme &theme, const char *scheme) {
        const QColor card = theme.surfaceContainer();
        for (auto *text : find("greenLine")->findChildren<QQuickItem *>()) {
            // The search returns items of other kinds too. QQuickText is private to Qt, so the
            // class is tested by its name instead of a cast.
            if (!text->inherits("QQuickText"))
                continue;
            EXPECT_GE(ui::contrastRatio(text->property("color").value<QColor>(), card), 4.5)
                << scheme << " line " << text->property("text").toString().toStdString();
        }
        // Counted afresh in each scheme. Without the counts, a strip with no cells would pass, as
        // the loop below would check nothing.
        int due = 0, after = 0;
        QList<QQuickItem *> cells;
        // A std::function, because the lambda calls itself. It follows childItems(), the visual
        // tree, so it reaches the cells whichever QObject owns them.
        const std::function<void(QQuickItem *)> gather = [&](QQuickItem *item) {
            if (item->objectName() == "dayCell")
                cells << item;
            for (QQuickItem *child : item->childItems())
                gather(child);
        };
        gather(find("dueStrip"));
        for (QQuickItem *cell : cells) {
            // The text is judged against its own cell as drawn: a tinted cell is blended with the
            // card, a transparent one comes out as the card.
            const QColor ground = shownOn(cell->property("color").value<QColor>(), card);
            for (const char *part : {"dayWeekday", "dayDate"}) {
                QQuickItem *text = visibleIn(cell, QString::fromLatin1(part));
                // A cell need not show both texts; the deadline's cell has an icon in place of its
                // date.
                if (!text)
                    continue;
                EXPECT_GE(ui::contrastRatio(text->property("color").value<QColor>(), ground), 4.5)
                    << scheme << " " << part << " " << text->property("text").toString().toStdString() << " in "
                    << text->property("color").value<QColor>().name().toStdString() << " on " << ground.name().toStdString() << " of a "
                    << cell->property("modelData").toMap().value("kind").toString().toStdString() << " day";
            }
            const QString kind = cell->property("modelData").toMap().value("kind").toString();
            // A bool adds 0 or 1, so these count the cells of each kind.
            due += kind == "deadline";
            after += kind == "after";
        }
        // The deadline is three days ahead in a strip of seven, so one cell must be the deadline's
        // and some must follow it.
        EXPECT_EQ(due, 1) << scheme;
        EXPECT_GT(after, 0) << scheme;
    });
}

TEST_F(DashboardPartsClicks, KindRowReportsWeeklyAndDailyAndTheSwitchEveryTappedIndex)
{
    ASSERT_NE(window, nullptr) << warnings.join("\n").toStdString();
    QQuickItem *choice = in("kindRow", "kindChoice");
    // 0.25 hits the weekly half, reported as true, and 0.75 the daily one, reported as false.
    click(choice, 0.25);
    click(choice, 0.75);
    EXPECT_EQ(root->property("picks").toList(), (QVariantList{true, false}));

    click("driverSegment0"); // the chosen one still reports
    click("driverSegment1");
    EXPECT_EQ(root->property("switched").toList(), (QVariantList{0, 1}));
    // The new selection comes back through the root: onSelect sets `chosenDriver`, to which
    // `selected` is bound.
    EXPECT_EQ(find("switch")->property("selected").toInt(), 1);
    // The long name is cut at 120 with an ellipsis, the short one is whole.
    QQuickItem *longName = in("driverSegment1", "driverName");
    ASSERT_NE(longName, nullptr);
    EXPECT_DOUBLE_EQ(longName->width(), 120);
    EXPECT_TRUE(longName->property("truncated").toBool());
    EXPECT_FALSE(in("driverSegment0", "driverName")->property("truncated").toBool());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
}

TEST_F(DashboardPartsClicks, SlimBarShowsTheMissingMarkWhileItsBarUsesTheRawValueAndTheStripMarksItsDay)
{
    ASSERT_NE(window, nullptr) << warnings.join("\n").toStdString();
    // 65535 is shown as a dash, and the limit of 720 minutes as 12:00.
    EXPECT_EQ(textOf(in("slim", "slimText")), "— / 12:00");
    // The bar still uses the number: 65535 of 720 is far over the limit, so the fill is held at
    // the track's full width and turns red.
    EXPECT_DOUBLE_EQ(in("slim", "slimFill")->width(), in("slim", "slimTrack")->width());
    // Guards the line before it: two widths of 0 would be equal as well.
    EXPECT_GT(in("slim", "slimTrack")->width(), 100);
    EXPECT_EQ(in("slim", "slimFill")->property("color").value<QColor>(), ui::Theme::instance().red());
    EXPECT_DOUBLE_EQ(find("limitBar")->height(), 34);
    find("dayStrip")->setProperty("deadline", clock.nowLocal().addDays(3)); // the strip reads the app's clock
    settle();
    EXPECT_EQ(textsIn(find("dayStrip"), "dayWeekday").size(), 7);
    EXPECT_EQ(textsIn(find("dayStrip"), "dayDate").size(), 6) << "the deadline's cell shows the weekend icon";
    EXPECT_NE(in("dayStrip", "dayWeekend"), nullptr);
}

TEST_F(DashboardPartsClicks, SecondDriverPageFollowsTheSecondSlot)
{
    ASSERT_NE(window, nullptr) << warnings.join("\n").toStdString();
    // No service: the notice and "—" only.
    EXPECT_NE(in("secondDriver", "noCardNotice"), nullptr);
    EXPECT_EQ(textOf(in("secondDriver", "secondDriverName")), "—");
    EXPECT_EQ(in("secondDriver", "secondDriverDonut"), nullptr);

    // A card in slot 2 without a holder's name, 5500 minutes driven over two weeks.
    tacho.card2 = true;
    // Set before link(), so the first readings already carry the card and the minutes.
    tacho.driver2TwoWeekMin = 5500;
    link();
    // link() returns even when its time runs out; this stops the test before the page is compared
    // with figures that never came.
    ASSERT_EQ(service->driver2TwoWeekMin(), 5500);
    EXPECT_EQ(in("secondDriver", "noCardNotice"), nullptr);
    EXPECT_EQ(textOf(in("secondDriver", "secondDriverName")), "—");
    QQuickItem *donut = in("secondDriver", "secondDriverDonut");
    ASSERT_NE(donut, nullptr);
    EXPECT_DOUBLE_EQ(donut->width(), 170);
    EXPECT_DOUBLE_EQ(in("secondDriver", "donutSquare")->width(), 150) << "the ring stays 150 wide";
    // 5500 minutes is over the 90 hours, so the time left stays at 0:00 instead of going negative.
    EXPECT_EQ(textOf(in("secondDriver", "donutLeft")), "0:00");
    // 91 × 60 + 40 = 5500: the time used is shown in full, past the limit.
    EXPECT_EQ(textOf(in("secondDriver", "donutUsed")), "91:40 от 90 ч");
    EXPECT_EQ(in("secondDriver", "donutRing")->property("color").value<QColor>(), ui::Theme::instance().red());

    // The holder's name comes with the next reading of the slots.
    tacho.driver2Surname = QStringLiteral("PETROV");
    tacho.driver2FirstNames = QStringLiteral("GEORGI");
    const TimePoint end = clock.now() + 5min;
    // No value and an empty name are treated alike, so the loop ends on a real name or after five
    // fake minutes.
    while (service->driver2().value_or(QString()).isEmpty() && clock.now() < end)
        clock.advance(100ms);
    settle();
    // Must hold before the optional is dereferenced below.
    ASSERT_TRUE(service->driver2());
    EXPECT_TRUE(service->driver2()->contains("PETROV"));
    EXPECT_EQ(textOf(in("secondDriver", "secondDriverName")), *service->driver2());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
}

TEST_F(DashboardPartsClicks, RulesSheetShowsItsLinesScrollsWithinEightyPercentAndClosesByAnOutsideTap)
{
    ASSERT_NE(window, nullptr) << warnings.join("\n").toStdString();
    // The card's information button: the title and its one line.
    click(in("secondDriverCard", "rulesButton"));
    // The sheet isn't there at once after the click, so its title is waited for.
    ASSERT_TRUE(settledUntil([&] { return find("rulesTitle") != nullptr; }));
    EXPECT_EQ(text("rulesTitle"), "Водач 2");
    // A QPointer turns null when its object is deleted, so the wait below proves that the sheet's
    // content is destroyed and not just hidden.
    QPointer<QQuickItem> line = find("rulesLine");
    ASSERT_NE(line, nullptr);
    // A tap outside closes the sheet, and it goes away.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(450, 20));
    ASSERT_TRUE(settledUntil([&] { return line.isNull(); }));

    // No lines: the title alone.
    QObject *sheet = ui::dashboard::showRules(find("slim"), QStringLiteral("Правилата"), {});
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(settledUntil([&] { return find("rulesTitle") != nullptr; }));
    EXPECT_EQ(find("rulesLine"), nullptr);
    // The sheet is known here as a plain QObject, so its QML method is called by name.
    QMetaObject::invokeMethod(sheet, "close");
    // The old title has to be gone before the next sheet opens, or a lookup by name could find the
    // wrong one.
    ASSERT_TRUE(settledUntil([&] { return find("rulesTitle") == nullptr; }));

    // A long text scrolls inside 80 % of the 800 high window.
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QStringLiteral("Правило %1: почивката се взима цяла, освен когато е разделена на две части.").arg(i);
    sheet = ui::dashboard::showRules(find("slim"), QStringLiteral("Каране днес"), lines);
    ASSERT_TRUE(settledUntil([&] { return find("rulesList") != nullptr; }));
    QQuickItem *list = find("rulesList");
    // 80 % of 800 is 640. The lower bound of 500 shows that the sheet really grew with its text.
    EXPECT_LE(sheet->property("height").toDouble(), 640);
    EXPECT_GT(sheet->property("height").toDouble(), 500);
    // The content is taller than the list, so the last rules can be reached by scrolling alone.
    EXPECT_GT(list->property("contentHeight").toDouble(), list->height());
    EXPECT_TRUE(list->property("interactive").toBool());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
}

} // namespace
