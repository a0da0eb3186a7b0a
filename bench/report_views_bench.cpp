// The tachograph report views fed malformed server data at 1000 px wide: painting a day bar, and
// building the compensation grid and cards, the travel map's dots and shades, and the
// daily-distance rows. Each should stay well under 50 ms whatever the counts and lengths.
// Counter "ms": wall milliseconds per paint or build. Run: ./build/bench/report_views_bench
#include "core/fake_clock.h"
#include "platform/preferences.h"
#include "tacho/comp_calendar.h"
#include "tacho/day_distance.h"
#include "tacho/travel_report.h"
#include "ui/card_activity_screen/day_bar.h"
#include "ui/card_reports/comp_format.h"
#include "ui/card_reports/compensations_model.h"
#include "ui/theme.h"
#include "ui/travel_screen/travel_map.h"
// After the travel map: its namespace uses the name "tacho" for the report types.
#include "ui/tacho/day_km_sheet.h"

#include <QCoroTask>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <set>

using namespace corvane;

namespace {

constexpr int kWidth = 1000;
constexpr int kMany = 200'000;

// Sums the wall time of `work` alone and reports the mean as "ms": three rounds taking 0.012 s
// together give 4. Whatever the caller prepares beforehand stays out of the counter.
template<class F>
void timed(benchmark::State &state, F work)
{
    double seconds = 0;
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        work();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    }
    state.counters["ms"] = benchmark::Counter(seconds * 1000 / double(state.iterations()));
}

// Start and end are minutes of the day and are taken as given, so they may lie far outside it, as
// in case 2 below.
tacho::ActivitySegment segment(const char *kind, qint64 start, qint64 end, bool manual)
{
    tacho::ActivitySegment s;
    s.kind = QString::fromLatin1(kind);
    s.startMin = start;
    s.endMin = end;
    s.manual = manual;
    s.vehicleLabel = QStringLiteral("CB 1234 AB");
    return s;
}

// Test days by number, matching the "day" argument of the benchmark; any other number gives a day
// left at its defaults.
tacho::ActivityDay dayOf(int which)
{
    tacho::ActivityDay d;
    switch (which) {
    case 0: // an ordinary day
        d.ticks = {{0, "00"}, {360, "06"}, {720, "12"}, {1080, "18"}};
        d.segments = {segment("rest", 0, 420, false), segment("driving", 420, 690, false),
                      segment("work", 690, 735, true), segment("driving", 735, 1000, false),
                      segment("rest", 1000, 1440, false)};
        break;
    case 1: // a manual stretch to minute 1e9
        d.segments = {segment("driving", 0, 1'000'000'000, true)};
        break;
    case 2: // a day 1e9 minutes long
        d.lengthMin = 1'000'000'000;
        d.segments = {segment("driving", -1'000'000'000, 1'000'000'000, true)};
        break;
    case 3: // many manual stretches, ticks, places and incidents
        // The minute wraps at 1,440, so about 139 segments, ticks, places and incidents pile up on
        // each minute of the day. Both are even cycles, so an even minute holds only "work" and an
        // odd one only "driving".
        for (int i = 0; i < kMany; ++i) {
            d.segments.push_back(segment(i % 2 ? "driving" : "work", i % 1440, i % 1440 + 1, true));
            d.ticks.push_back({i % 1440, QStringLiteral("12")});
            d.places.push_back({i % 1440, {}, {}, {}, {}, {}, {}});
            d.incidents.push_back({i % 2 == 0, i % 1440, {}, {}, {}, {}});
        }
        break;
    }
    return d;
}

void dayBar(benchmark::State &state)
{
    const tacho::ActivityDay day = dayOf(int(state.range(0)));
    const bool detailed = state.range(1) != 0;
    // The height depends on `detailed`, so the painter below must be given the same flag.
    QImage image(kWidth, int(ui::activity::DayBarPainter::heightOf(detailed)), QImage::Format_ARGB32_Premultiplied);
    const QFont font = ui::activity::dayBarFont();
    timed(state, [&] {
        // Cleared in every round, so that each paint starts from the same empty image; the
        // clearing is part of the measured time.
        image.fill(Qt::transparent);
        QPainter p(&image);
        ui::activity::DayBarPainter(day, detailed, 0, ui::Theme::instance().scheme(), font).paint(p, kWidth);
    });
}

// Puts all the load in one place: 200,000 compensations belong to June 2025 and their marks all
// fall on the 14th. The calendar gets as many further months, whose labels run from 1000-06 to
// 1899-06 and then repeat, so each occurs some 222 times.
void compensations(benchmark::State &state)
{
    tacho::CompCalendar c;
    tacho::CompMonth june{QStringLiteral("2025-06"), {}, kMany, 0, 0, 0};
    std::vector<tacho::CompMark> marks;
    for (int i = 0; i < kMany; ++i) {
        tacho::Compensation comp;
        comp.id = QString::number(i);
        comp.restStart = QStringLiteral("2025-06-14T08:00");
        c.compensations.push_back(comp);
        june.ids << comp.id;
        marks.push_back({ui::reports::markKinds()[i % 5], comp.id});
        c.months.push_back({QStringLiteral("%1-06").arg(1000 + i % 900), {}, 0, 0, 0, 0});
    }
    // Added after the loop because push_back copies the month, and its ids are complete only now.
    c.months.push_back(june);
    c.days[QStringLiteral("2025-06-14")] = marks;
    // Argument 0 shows the whole month, 1 narrows the cells and cards to the day that holds all
    // the marks.
    const std::optional<QString> day = state.range(0) ? std::optional(QStringLiteral("2025-06-14")) : std::nullopt;
    timed(state, [&] {
        benchmark::DoNotOptimize(ui::reports::calendarMonths(c));
        benchmark::DoNotOptimize(ui::reports::monthCells(QStringLiteral("2025-06"), c.days, day));
        QVariantList cards;
        for (const auto &comp : ui::reports::shownCompensations(c, QStringLiteral("2025-06"), day))
            cards << ui::reports::compCard(comp, QStringLiteral("2025-06"));
        benchmark::DoNotOptimize(cards);
    });
}

void travelMap(benchmark::State &state)
{
    tacho::TravelReport r;
    for (int i = 0; i < kMany; ++i) {
        tacho::TravelPoint p;
        p.at = QDateTime(QDate(2025, 3, 14), QTime(6, 0), QTimeZone::utc());
        p.kind = QStringLiteral("gnss");
        p.country = QStringLiteral("AA");
        p.lat = 45;
        // The points run east along one parallel from 5 to just under 25 degrees, all at the same
        // instant.
        p.lng = 5 + i * 1e-4;
        r.points.push_back(p);
        tacho::TravelCountry country;
        country.code = QStringLiteral("C%1").arg(i);
        country.days = i;
        r.countries.push_back(country);
    }
    // Takes the last 50 codes, C199950 to C199999. They stand at the end of the report's
    // countries, so a search from the front for each would be at its slowest, and they have the
    // most days.
    std::set<QString> outlines; // the codes of the European outlines
    for (int i = 0; i < 50; ++i)
        outlines.insert(QStringLiteral("C%1").arg(kMany - 1 - i));
    ui::travel::TravelSelection selection;
    // The same date as the points', so the selection does not leave them out by day.
    selection.date = QStringLiteral("2025-03-14");
    timed(state, [&] {
        benchmark::DoNotOptimize(ui::travel::_drawn(r, selection, 6));
        const auto days = ui::travel::daysByCountry(r, outlines);
        // Worked out once per round and shared by all the outlines, as the grouping by country is;
        // doing either per outline would repeat a pass over 200,000 countries.
        const qint64 most = ui::travel::maxDays(r);
        for (const QString &code : outlines) {
            // A country without an entry is passed on as no value, which is distinct from zero
            // days.
            const auto found = days.find(code);
            benchmark::DoNotOptimize(ui::travel::_shade(found == days.end() ? std::nullopt : std::optional(found->second),
                                                       code, most, std::nullopt));
        }
    });
}

void dailyDistances(benchmark::State &state)
{
    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.ini")));
    FakeClock clock;
    Json vehicles = Json::array();
    // The bounds are huge but finite: even their difference, 2e300, still fits a double.
    for (int i = 0; i < kMany; ++i)
        vehicles.push_back({{"plate", "CB " + std::to_string(i)}, {"from_km", -1e300}, {"to_km", 1e300}});
    // All entries share one date, and only the first carries the 200,000 vehicles, so both a long
    // list of days and one overfull day are covered.
    Json days = Json::array();
    for (int i = 0; i < kMany; ++i)
        days.push_back({{"date", "2025-01-01"}, {"km", 1e300}, {"source", "card"},
                        {"vehicles", i == 0 ? vehicles : Json::array()}});
    // Stored before load() is called, which is how the malformed data reaches the model.
    prefs.setString(tacho::DayDistances::kPrefKey, QString::fromStdString(days.dump()));
    tacho::DayDistances distances(&clock, &prefs);
    // A QCoro task starts running when it is called, so load() begins here without being awaited
    // from outside. `distances` is passed as a parameter since a capture would not outlive the
    // closure.
    [](tacho::DayDistances &d) -> QCoro::Task<void> { co_await d.load(); }(distances);
    ui::tacho::DayKmSheetModel sheet;
    sheet.setDistances(&distances);
    // Only building the rows is timed; parsing and loading are done by now.
    timed(state, [&] { benchmark::DoNotOptimize(sheet.rows()); });
}

} // namespace

// Four days, each plain and detailed, make eight runs.
BENCHMARK(dayBar)
    ->ArgNames({"day", "detailed"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(compensations)->ArgName("day")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(travelMap)->Unit(benchmark::kMillisecond);
BENCHMARK(dailyDistances)->Unit(benchmark::kMillisecond);

// Has its own main because the fonts and images need a QGuiApplication before the benchmarks run.
int main(int argc, char **argv)
{
    // Read when the application is constructed, so it must be set first; no display is needed
    // then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Keeps debug logging from adding to the measured times.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
