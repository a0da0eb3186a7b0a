/*
 * Builds the banner rows for traffic and road works ahead, and the card offering a faster way. For
 * the banner, the state is checked first, then at most one traffic stretch and one separate works
 * entry are selected, and only then are they put into words. Positions are metres along the route,
 * and driving times are differences between the route's timeAt values at two positions. Nothing is
 * stored between calls, so a caller repeats them as the position advances.
 */
#include "ui/navigation/traffic_cards.h"

#include "i18n/tr.h"
#include "nav/voice_guide.h"
#include "ui/navigation/nav_texts.h"

#include <algorithm>
#include <cmath>

namespace corvane::ui::navcards {

namespace {
constexpr double kEndAheadM = 30;      // a stretch or works ending closer than this are left behind
constexpr int kSlowDelayS = 60;
constexpr double kLongStretchM = 500;
constexpr double kWithinS = 5400;      // 90 minutes of driving
constexpr double kFoldM = 500;         // works this near a stretch share its row

const QColor kRed = QColor::fromRgba(0xFFD32F2F);
const QColor kOrange = QColor::fromRgba(0xFFF57C00);
const QColor kAmber = QColor::fromRgba(0xFFFFA000);

int roundedS(double seconds) { return int(std::lround(seconds)); }

BannerIcon worksIcon(const nav::RoadWorks &works)
{
    if (works.kind == QLatin1String("roadClosure"))
        return {QStringLiteral("do_not_disturb_on"), kRed, Qt::white};
    if (works.kind == QLatin1String("laneRestriction"))
        return {QStringLiteral("merge"), kAmber, Qt::black};
    return {QStringLiteral("construction"), kAmber, Qt::black};
}

// One reason is enough: a jam counts at any size, while slow traffic of 40 s over 300 m is left
// out and the same delay over 600 m is shown.
bool worthShowing(const nav::TrafficStretch &t)
{
    return t.jam || t.delayS >= kSlowDelayS || t.endM - t.startM >= kLongStretchM;
}
} // namespace

QString worksWord(const nav::RoadWorks &works)
{
    if (works.kind == QLatin1String("roadClosure"))
        return i18n::tr(QStringLiteral("Затворен път"));
    if (works.kind == QLatin1String("laneRestriction"))
        return i18n::tr(QStringLiteral("Затворена лента"));
    return i18n::tr(QStringLiteral("Ремонт"));
}

// Expects a stretch that ends beyond `along`, as jamPill selects it; otherwise the remaining time
// and distance would turn negative. Non-null works are merged into the title and add a second
// icon.
BannerRow jamRow(const nav::RouteData &route, const nav::TrafficStretch &stretch, const nav::RoadWorks *works,
                 double along, bool mph)
{
    BannerRow row;
    row.startM = stretch.startM;
    const QString kind = stretch.jam ? i18n::tr(QStringLiteral("Задръстване")) : i18n::tr(QStringLiteral("Бавен трафик"));
    const QString what = works ? kind + QStringLiteral(" + ") + nav::VoiceGuide::lowerFirst(worksWord(*works)) : kind;
    // Exactly at the start counts as inside. From there on time and distance run to the end of the
    // stretch; before it they run to its start.
    if (along >= stretch.startM) {
        const QString time = navtext::mins(roundedS(route.timeAt(stretch.endM) - route.timeAt(along)));
        if (works)
            row.title = i18n::tr(QStringLiteral("{what} · още {when}"), {{QStringLiteral("what"), what}, {QStringLiteral("when"), time}});
        else
            row.title = stretch.jam ? i18n::tr(QStringLiteral("Задръстване · още {time}"), {{QStringLiteral("time"), time}})
                                    : i18n::tr(QStringLiteral("Бавно · още {time}"), {{QStringLiteral("time"), time}});
        row.subtitle = i18n::tr(QStringLiteral("{dist} до края"), {{QStringLiteral("dist"), navtext::dist(stretch.endM - along, mph)}});
    } else {
        const QString time = navtext::mins(roundedS(route.timeAt(stretch.startM) - route.timeAt(along)));
        if (works)
            row.title = i18n::tr(QStringLiteral("{what} след {when}"), {{QStringLiteral("what"), what}, {QStringLiteral("when"), time}});
        else
            row.title = stretch.jam ? i18n::tr(QStringLiteral("Задръстване след {time}"), {{QStringLiteral("time"), time}})
                                    : i18n::tr(QStringLiteral("Бавен трафик след {time}"), {{QStringLiteral("time"), time}});
        // At least one minute is shown, so a short delay never reads as +0: 20 s gives 1, and 150
        // s gives 3 because lround rounds halves away from zero.
        const int delay = std::max(1, int(std::lround(stretch.delayS / 60.0)));
        row.subtitle = i18n::tr(QStringLiteral("{dist} · {length} дълго · +{delay} мин"),
                           {{QStringLiteral("dist"), navtext::dist(stretch.startM - along, mph)},
                            {QStringLiteral("length"), navtext::dist(stretch.endM - stretch.startM, mph)},
                            {QStringLiteral("delay"), delay}});
    }
    row.icons.push_back({QStringLiteral("traffic"), stretch.jam ? kRed : kOrange, Qt::white});
    if (works)
        row.icons.push_back(worksIcon(*works));
    return row;
}

// Unlike a traffic row, this one counts in distance rather than time, both to the start of the
// works and to their end.
BannerRow worksRow(const nav::RoadWorks &works, double along, bool mph)
{
    BannerRow row;
    row.startM = works.startM;
    const QString what = worksWord(works);
    const bool inside = along >= works.startM;
    if (inside)
        row.title = i18n::tr(QStringLiteral("{what} · още {when}"), {{QStringLiteral("what"), what},
                                                {QStringLiteral("when"), navtext::dist(works.endM - along, mph)}});
    else
        row.title = i18n::tr(QStringLiteral("{what} след {when}"), {{QStringLiteral("what"), what},
                                               {QStringLiteral("when"), navtext::dist(works.startM - along, mph)}});
    QStringList parts;
    if (!inside) {
        const QString length = navtext::dist(works.endM - works.startM, mph);
        // A bare length would say little by itself, so it gets a noun when no title follows.
        // Inside the works the length is dropped, since the row's title already tells what
        // remains.
        parts << (works.title.isEmpty() ? i18n::tr(QStringLiteral("{length} участък"), {{QStringLiteral("length"), length}}) : length);
    }
    if (!works.title.isEmpty())
        parts << works.title;
    if (works.until)
        parts << i18n::tr(QStringLiteral("до {date}"), {{QStringLiteral("date"), works.until->toString(QStringLiteral("dd.MM"))}});
    row.subtitle = parts.join(QStringLiteral(" · "));
    row.icons.push_back(worksIcon(works));
    return row;
}

std::vector<BannerRow> jamPill(const nav::RouteData &route, double along, bool mph)
{
    const auto driveTo = [&route, along](double x) { return route.timeAt(x) - route.timeAt(along); };
    const nav::TrafficStretch *stretch = nullptr;
    // Takes the first match in list order, which is the nearest only as long as route.traffic is
    // in driving order.
    for (const nav::TrafficStretch &t : route.traffic)
        if (t.endM > along + kEndAheadM && worthShowing(t)) {
            stretch = &t;
            break;
        }
    // A stretch already entered stays whatever its times. One too far ahead is dropped without
    // trying the next, which relies on the same order.
    if (stretch && stretch->startM > along && driveTo(stretch->startM) > kWithinS)
        stretch = nullptr;

    const nav::RoadWorks *inJam = nullptr;
    const nav::RoadWorks *other = nullptr;
    for (const nav::RoadWorks &w : route.roadWorks) {
        // Works about to end are skipped like stretches: at 1000 m, works ending at 1025 m are
        // already out. The time limit applies only to works not yet reached.
        if (w.endM <= along + kEndAheadM || (w.startM > along && driveTo(w.startM) > kWithinS))
            continue;
        // An overlap test widened by kFoldM on both sides. For a stretch from 10000 to 12000 m,
        // works starting at 12400 m share its row, while works starting at 12600 m stand apart.
        const bool lies = stretch && w.startM <= stretch->endM + kFoldM && stretch->startM <= w.endM + kFoldM;
        // Only the first works of each sort is kept. Further works at the stretch match neither
        // branch, so they do not show up as a separate row.
        if (lies && !inJam)
            inJam = &w;
        else if (!lies && !other)
            other = &w;
    }

    std::vector<BannerRow> rows;
    if (stretch)
        rows.push_back(jamRow(route, *stretch, inJam, along, mph));
    if (other)
        rows.push_back(worksRow(*other, along, mph));
    // Separate works can begin before the stretch, so the rows are put in the order the driver
    // meets them.
    std::stable_sort(rows.begin(), rows.end(), [](const BannerRow &a, const BannerRow &b) { return a.startM < b.startM; });
    return rows;
}

// Prefers the estimated position over that of the last progress; without either it is the route's
// start.
double cardsAlong(const NavState &state)
{
    if (state.estAlong)
        return *state.estAlong;
    return state.progress ? state.progress->along : 0.0;
}

std::optional<DetourCard> detourCard(const NavState &state, bool mph)
{
    // An open route chooser suppresses the offer, so the driver never faces two route decisions at
    // once.
    if (!state.offer || state.offer->empty() || state.choices)
        return std::nullopt;
    DetourCard card;
    // The saving is held at one minute or more, so an offer that saves 20 s does not read as 0.
    const int saves = std::max(1, int(std::lround(state.offerSavesS / 60.0)));
    if (state.offerJam)
        card.title = i18n::tr(QStringLiteral("Задръстване напред (+{delay} мин). Обиколен път: {saves} мин по-бързо"),
                         {{QStringLiteral("delay"), int(std::lround(state.offerJam->delayS / 60.0))},
                          {QStringLiteral("saves"), saves}});
    else
        card.title = i18n::tr(QStringLiteral("Друг път напред: {saves} мин по-бързо"), {{QStringLiteral("saves"), saves}});
    // A negative extra means a shorter way; the sign is flipped so that -1500 reads as 1500 m
    // shorter.
    if (state.offerExtraM <= 0)
        card.detail = i18n::tr(QStringLiteral("{dist} по-къс"), {{QStringLiteral("dist"), navtext::dist(-state.offerExtraM, mph)}});
    else
        card.detail = i18n::tr(QStringLiteral("{dist} по-дълъг"), {{QStringLiteral("dist"), navtext::dist(state.offerExtraM, mph)}});
    return card;
}

// Asks detourCard itself instead of repeating its conditions, so the pill and the card cannot
// appear together even if those conditions change. The checks for route and progress come first
// because the route is dereferenced below.
std::vector<BannerRow> pillRows(const NavState &state, bool mph)
{
    if (!state.route || !state.progress || state.choices || detourCard(state, mph))
        return {};
    return jamPill(*state.route, cardsAlong(state), mph);
}

} // namespace corvane::ui::navcards
