// One frame's guidance work on the navigation screen: every value of the guidance panel, the
// direction board and the speed bubble from a full state (a 300 km route with a maneuver that has
// signs, two vias, traffic, notices) and the tachograph block from a driving reading.
//   ./build/bench/guidance_bench
// Goal: under 2 ms on one core for the whole frame, with the lane view's paint of 8 lanes at 400 × 92.
#include "api/session.h"
#include "core/fake_clock.h"
#include "drive_streams.h"
#include "location/position_service.h"
#include "platform/preferences.h"
#include "tacho/live_times.h"
#include "ui/navigation/nav_guidance_model.h"
#include "ui/navigation/navigation_controller.h"
#include "ui/navscreen/lane_view.h"
#include "ui/navscreen/tacho_block.h"
#include "ui/theme.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

nav::RoutePtr benchRoute()
{
    nav::RouteDraft d;
    d.polyline = nav::streams::motorwayLine(300'000);
    d.distanceM = int(std::lround(nav::streams::lengths(d.polyline).back()));
    d.durationS = d.distanceM / 25;
    d.trafficDelayS = 14 * 60;
    d.notices = {QStringLiteral("Тунел с ограничение за опасни товари"), QStringLiteral("Ферибот")};
    for (int at = 0; at < d.distanceM; at += 5000) {
        nav::Maneuver m;
        m.type = QStringLiteral("exit");
        m.direction = QStringLiteral("right");
        m.instruction = QStringLiteral("Излезте вдясно към Бийфорд");
        m.atM = at;
        m.exit = QStringLiteral("41");
        m.signRefs = {QStringLiteral("A1"), QStringLiteral("E80")};
        m.signTo = {QStringLiteral("Бийфорд"), QStringLiteral("Сийтаун")};
        d.actions.push_back(m);
    }
    d.legEnds = {d.distanceM / 3, d.distanceM * 2 / 3, d.distanceM};
    return nav::RouteData::build(std::move(d));
}

// A navigation in full swing on fake time, without a server or a position source.
struct FullState {
    FullState()
        : prefs(QDir(dir.path()).filePath(QStringLiteral("prefs.ini"))), session(ApiClient::instance(), prefs),
          position(nullptr, nullptr, nullptr, &clock)
    {
        ui::NavInputs in;
        in.session = &session;
        in.positionService = &position;
        in.clock = &clock;
        StopModel stop;
        stop.id = 7;
        stop.type = QStringLiteral("unload");
        stop.name = QStringLiteral("Склад Бийфорд");
        controller = std::make_unique<ui::NavigationController>(in, stop);
        ui::NavState &s = controller->mutableState();
        s.route = benchRoute();
        nav::Progress p;
        p.along = 101'200;
        p.remainingM = s.route->distanceM - p.along;
        p.remainingS = int(p.remainingM / 25);
        p.next = s.route->actions[21];
        p.nextInM = p.next->atM - p.along;
        s.progress = p;
        s.estAlong = p.along + 40;
        s.vias = {ui::Waypoint{QStringLiteral("v1"), QStringLiteral("Склад Среда"), {}, {}},
                  ui::Waypoint{QStringLiteral("v2"), QStringLiteral("Паркинг Юг"), {}, {}}};
        s.viaAlongs = {double(s.route->legEnds[0]), double(s.route->legEnds[1])};
        s.reckoning = true;
        s.fixSpeed = 24.6;
        guidance.setController(controller.get());
        guidance.setHasMenu(true);
        guidance.setStopTypes([] { return QMap<QString, QString>{{QStringLiteral("unload"), QStringLiteral("Разтоварване")}}; });
        remaining.drivingToBreak = 35;
        remaining.breakMin = 45;
        remaining.dailyDrivingLeft = 190;
        accumulated.drivingSinceBreak = 235;
        accumulated.currentRest = 0;
        accumulated.workNoBreak = 300;
        accumulated.workNoBreakLimit = 360;
    }
    ~FullState() { guidance.setController(nullptr); }

    QTemporaryDir dir;
    FakeClock clock;
    Preferences prefs;
    Session session;
    PositionService position;
    std::unique_ptr<ui::NavigationController> controller;
    ui::NavGuidanceModel guidance;
    tacho::TimesRemaining remaining;
    tacho::TimesAccumulated accumulated;
};

// Everything the panel, the board and the bubble read in one rebuild.
std::size_t guidanceValues(const ui::NavGuidanceModel &g)
{
    std::size_t n = g.signBoard().size();
    for (const QString &text : {g.icon(), g.distance(), g.instruction(), g.remainingTime(), g.arrival(), g.arrivalDay(),
                                g.remainingDistance(), g.trafficNote(), g.nextStopName(), g.nextStopDetails(),
                                g.destination(), g.speed(), g.speedUnit()})
        n += std::size_t(text.size());
    n += std::size_t(g.notices().size()) + g.arrived() + g.openTaskShown() + g.menuShown() + g.busy() + g.bansHidden();
    return n + g.bansRoute().isValid() + (g.bansAlong() > 0);
}

// Eight lanes: two left, four straight (the middle two to take), two right.
nav::LaneChoice eightLanes()
{
    nav::LaneChoice c;
    c.arrows = {QStringLiteral("left"), QStringLiteral("left"), QStringLiteral("through"), QStringLiteral("through"),
                QStringLiteral("through"), QStringLiteral("through"), QStringLiteral("right"), QStringLiteral("right")};
    c.allowed = {false, false, true, true, true, true, false, false};
    c.preferred = {false, false, false, true, true, false, false, false};
    return c;
}

void BM_GuidanceFrame(benchmark::State &state)
{
    FullState f;
    const QDateTime polled = f.clock.nowUtc().addSecs(-4);
    const nav::LaneChoice lanes = eightLanes();
    QImage image(400, 92, QImage::Format_ARGB32_Premultiplied);
    double along = 0;
    for (auto _ : state) {
        std::size_t n = guidanceValues(f.guidance);
        const auto block = ui::navtacho::block(tacho::TachoLink::connected, polled, &f.remaining, &f.accumulated, f.clock);
        n += std::size_t(block ? block->figures.size() : 0);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        ui::paintLaneView(painter, lanes, along += 0.7, QSizeF(400, 92));
        painter.end();
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_GuidanceFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    ui::Theme::loadFonts(); // the lane arrows are glyphs of the icon font
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
