/*
 * Checks the tachograph block of the navigation screen at three levels: the function that turns a
 * reading into figures, the model that follows a live service, and the contrast of the drawn
 * figures. The function tests pass hand-made readings and a clock fixed late in the evening, so
 * results depend on nothing else. The model test runs a simulated tachograph through a real
 * service and waits for its polls. The last test loads the QML component and switches the shared
 * theme, which it must set back for tests that run later in the same process.
 */
#include "ui/navscreen/tacho_block.h"

#include "core/fake_clock.h"
#include "tacho_rig.h"
#include "ui/theme.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

using namespace corvane;
using namespace corvane::ui;
using namespace std::chrono_literals;
using navtacho::Figure;

namespace {

// 2026-03-02 22:30 local time in Sofia (UTC+2).
struct LateEvening {
    LateEvening()
    {
        // The zone matters because the block shows local wall time: 20:30 UTC below becomes 22:30
        // here. From that hour, anything 90 minutes or more ahead falls on the next day.
        clock.setLocalZone(QTimeZone("Europe/Sofia"));
        clock.setNow(TimePoint(std::chrono::sys_days(std::chrono::year(2026) / 3 / 2).time_since_epoch() + 20h + 30min));
    }
    FakeClock clock;
};

// All values are minutes and -1 means the tachograph did not tell. Zero is a real value: a rest
// with 0 left is complete.
tacho::TimesRemaining remaining(int toBreak, int breakMin, int restLeft = -1, int dailyLeft = -1)
{
    tacho::TimesRemaining r;
    r.drivingToBreak = toBreak;
    r.breakMin = breakMin;
    r.restLeft = restLeft;
    r.dailyDrivingLeft = dailyLeft;
    return r;
}

// The two working-time values belong together: the limit less the work done gives the minutes left
// before a break is due.
tacho::TimesAccumulated accumulated(int sinceBreak, int rest, int workNoBreak = -1, int workLimit = -1)
{
    tacho::TimesAccumulated a;
    a.drivingSinceBreak = sinceBreak;
    a.currentRest = rest;
    a.workNoBreak = workNoBreak;
    a.workNoBreakLimit = workLimit;
    return a;
}

} // namespace

TEST(TachoBlock, ShownOnlyWithAFreshPollOfALinkedTachograph)
{
    LateEvening t;
    const auto r = remaining(120, 45);
    const QDateTime now = t.clock.nowUtc();
    // A reading counts for under three minutes: 179 seconds old still shows, 180 does not. The
    // accumulated times are null here and the block still appears, so they are optional, while the
    // remaining times are not.
    EXPECT_TRUE(navtacho::block(tacho::TachoLink::connected, now.addSecs(-179), &r, nullptr, t.clock));
    EXPECT_FALSE(navtacho::block(tacho::TachoLink::connected, now.addSecs(-180), &r, nullptr, t.clock));
    EXPECT_FALSE(navtacho::block(tacho::TachoLink::connected, std::nullopt, &r, nullptr, t.clock));
    EXPECT_FALSE(navtacho::block(tacho::TachoLink::connected, now, nullptr, nullptr, t.clock));
    EXPECT_FALSE(navtacho::block(tacho::TachoLink::error, now, &r, nullptr, t.clock));
}

TEST(TachoBlock, RestingOrDrivingFiguresColoursAndBar)
{
    LateEvening t;
    // Times are counted from 22:30. Resting needs a known rest left and no driving since the
    // break; the bar then shows the rest taken out of the whole rest, 15 / (15 + 30) = 1/3.
    // Otherwise it shows the driving left out of 270 minutes, held at 1.0 when more is left. In
    // the working-time case 360 - 320 = 40 minutes beat the 180 of driving, and the break reads
    // 45′ instead of the reported 15. Unknown driving time counts as 0, the other unknown figures
    // as a dash.
    const struct {
        const char *what;
        tacho::TimesRemaining r;
        std::optional<tacho::TimesAccumulated> a;
        bool resting;
        const char *main;
        QRgb color;
        double bar;
        QList<Figure> figures;
    } cases[] = {
        {"a full rest", remaining(270, 45, 0), accumulated(0, 50), true, "0:50", navtacho::kGreen, 1.0,
         {{"play_arrow", "карай"}}},
        {"a rest under way", remaining(270, 45, 30), accumulated(0, 15), true, "0:15", navtacho::kBlue, 1.0 / 3,
         {{"hourglass_bottom", "30′"}, {"play_arrow", "23:00"}}},
        {"a long rest left", remaining(270, 45, 600), accumulated(0, 60), true, "1:00", navtacho::kBlue, 60.0 / 660,
         {{"hourglass_bottom", "10:00"}, {"play_arrow", "08:30 +1"}}},
        {"driven since the break: not resting", remaining(100, 30, 10, 400), accumulated(5, 30), false, "1:40",
         navtacho::kGreen, 100.0 / 270, {{"schedule", "00:10 +1"}, {"local_cafe", "30′"}, {"today", "6:40"}}},
        {"the working time comes first", remaining(180, 15, -1, 300), accumulated(120, 0, 320, 360), false, "0:40",
         navtacho::kOrange, 40.0 / 270, {{"schedule", "23:10"}, {"local_cafe", "45′"}, {"today", "5:00"}}},
        {"nothing known", remaining(-1, -1), std::nullopt, false, "0:00", navtacho::kRed, 0.0,
         {{"schedule", "22:30"}, {"local_cafe", "—"}, {"today", "—"}}},
        {"a long break, a full bar", remaining(300, 90), accumulated(0, 0), false, "5:00", navtacho::kGreen, 1.0,
         {{"schedule", "03:30 +1"}, {"local_cafe", "1:30"}, {"today", "—"}}},
        {"at 60 minutes orange, at 20 red", remaining(60, 45), std::nullopt, false, "1:00", navtacho::kOrange,
         60.0 / 270, {{"schedule", "23:30"}, {"local_cafe", "45′"}, {"today", "—"}}},
        {"at 20 red", remaining(20, 45), std::nullopt, false, "0:20", navtacho::kRed, 20.0 / 270,
         {{"schedule", "22:50"}, {"local_cafe", "45′"}, {"today", "—"}}},
    };
    for (const auto &c : cases) {
        // The accumulated times go in by pointer, null where the case has none. The pointers lead
        // into the table, which outlives the call.
        const auto b = navtacho::block(tacho::TachoLink::connected, t.clock.nowUtc(), &c.r, c.a ? &*c.a : nullptr, t.clock);
        // Stops the test before an empty block is dereferenced below.
        ASSERT_TRUE(b) << c.what;
        EXPECT_EQ(b->resting, c.resting) << c.what;
        EXPECT_EQ(b->main, QString::fromUtf8(c.main)) << c.what;
        EXPECT_EQ(b->caption, c.resting ? "почивка" : "каране") << c.what;
        EXPECT_EQ(b->color, QColor::fromRgba(c.color)) << c.what;
        // The bar is a quotient of doubles, so it is compared with a tolerance rather than
        // exactly.
        EXPECT_NEAR(b->bar, c.bar, 1e-9) << c.what;
        EXPECT_EQ(b->figures, c.figures) << c.what;
    }
}

// The suffix counts midnights passed, not full days: 89 minutes end at 23:59 with no suffix, and
// 26 hours, barely more than one day, already cross two midnights.
TEST(TachoBlock, ClockOfAMomentCountsCalendarDays)
{
    LateEvening t; // 22:30 local
    EXPECT_EQ(navtacho::clockIn(0, t.clock), "22:30");
    EXPECT_EQ(navtacho::clockIn(89, t.clock), "23:59");
    EXPECT_EQ(navtacho::clockIn(160, t.clock), "01:10 +1");
    EXPECT_EQ(navtacho::clockIn(26 * 60, t.clock), "00:30 +2");
}

TEST(TachoBlock, ModelFollowsTheServiceAndAgesOnRefresh)
{
    test::TachoRig rig;
    rig.tacho.remaining[0] = 200; // driving left before the break
    rig.tacho.remaining[1] = 45;
    // Declared after the rig, so it is destroyed first and never outlives the clock and service it
    // was given.
    TachoBlockModel model;
    EXPECT_FALSE(model.shown());
    model.setService(&rig.start(), &rig.clock);
    // The block appears only once a poll has come in, so the test waits for it instead of reading
    // straight after setting the service.
    ASSERT_TRUE(rig.runUntil([&] { return model.shown(); })) << "no poll reached the block";
    EXPECT_EQ(model.main(), "3:20");

    // A new reading rebuilds the block without a screen rebuild.
    rig.tacho.remaining[0] = 15;
    // 15 minutes lie under the red threshold of 20. Nothing calls refresh here: the new poll alone
    // has to bring the change.
    ASSERT_TRUE(rig.runUntil([&] { return model.main() == "0:15"; }));
    EXPECT_EQ(model.color(), QColor::fromRgba(navtacho::kRed));
    EXPECT_EQ(model.figures().size(), 3);

    // With the service gone the block hides at the next rebuild.
    QSignalSpy updates(&model, &TachoBlockModel::updated);
    // The service is destroyed while the model is still set to it. The refresh that follows must
    // notice this and hide the block instead of using the old pointer.
    rig.service.reset();
    model.refresh();
    EXPECT_FALSE(model.shown());
    EXPECT_GE(updates.count(), 1);
}

// The block's main figure and icon in its state colour read where they stand: on the tinted box of
// the side column over the panel's surface, and in the narrow row on the surface itself.
TEST(TachoBlock, TheMainFigureReadsInEveryScheme)
{
    QQmlEngine engine;
    engine.addImportPath("qrc:/qt/qml");
    QQmlComponent component(&engine);
    // A plain object takes the place of the model, with the property names the component reads.
    // Its light blue reaches only about 2.7:1 on pure white, so the light scheme is the hard case.
    // The same block is drawn once wide and once narrow.
    component.setData(R"(
import QtQuick
import Corvane.Navigation
Item {
    width: 300; height: 200
    property var block: ({ shown: true, color: "#42A5F5", main: "0:33", caption: "rest", icon: "hotel", bar: 0.5, figures: [] })
    TachoBlock { objectName: "wide"; width: 300; model: parent.block }
    TachoBlock { objectName: "narrow"; y: 120; width: 300; wide: false; model: parent.block }
}
)", QUrl());
    // The caller owns the created root. It is declared after the engine and so is deleted before
    // it.
    std::unique_ptr<QObject> root(component.create());
    ASSERT_NE(root, nullptr) << component.errorString().toStdString();
    auto *wideMain = root->findChild<QObject *>("tachoMain");
    auto *narrowMain = root->findChild<QObject *>("tachoMainNarrow");
    auto *box = root->findChild<QObject *>("tachoWide");
    ASSERT_TRUE(wideMain && narrowMain && box);
    Theme &theme = Theme::instance();
    // The component is created once and its colours are read again after each switch, so the
    // bindings have to follow the theme.
    for (const auto &[scheme, dark, oled] : {std::tuple{"light", false, false}, std::tuple{"dark", true, false},
                                             std::tuple{"oled", true, true}}) {
        theme.setDark(dark);
        theme.setOled(oled);
        const QColor surface = theme.surface(), fill = box->property("color").value<QColor>();
        const double a = fill.alphaF();
        // The box is partly transparent, so the text really stands on a blend: with alpha 0.2, a
        // fifth of the fill and four fifths of the surface. Comparing with the fill alone would
        // measure a colour that is not on the screen.
        const QColor tinted = QColor::fromRgbF(float(fill.redF() * a + surface.redF() * (1 - a)),
                                               float(fill.greenF() * a + surface.greenF() * (1 - a)),
                                               float(fill.blueF() * a + surface.blueF() * (1 - a)));
        // 4.5:1 is the WCAG AA minimum for text of normal size. The wide figure is held against
        // the blend, the narrow one against the bare surface.
        EXPECT_GE(contrastRatio(wideMain->property("color").value<QColor>(), tinted), 4.5) << scheme;
        EXPECT_GE(contrastRatio(narrowMain->property("color").value<QColor>(), surface), 4.5) << scheme;
    }
    // The theme is one object for the whole process, so the last scheme would otherwise stay on.
    // This leaves it dark without oled.
    theme.setOled(false);
    theme.setDark(true);
}
