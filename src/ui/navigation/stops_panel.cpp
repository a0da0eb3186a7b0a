/*
 * Prepares the road stops ahead as texts, badges and icon properties for the short panel, the full
 * filtered list and the sheet of a single stop. The advice on a stop is decided once, by the badge
 * rules, and the compact chip borrows its colour from there. Panel and full list build their
 * entries with the same card function and differ in which stops they let through. The functions
 * keep no state: budget, clock, units and controller come in as arguments, so results age until
 * the caller asks again.
 */
#include "ui/navigation/stops_panel.h"

#include "i18n/tr.h"
#include "nav/time_format.h"
#include "ui/navigation/nav_texts.h"
#include "ui/navigation/navigation_controller.h"

#include <QColor>
#include <QRegularExpression>

#include <algorithm>

namespace corvane::ui::stops {

namespace {
constexpr quint32 kGreen = 0xFF2E7D32;
constexpr quint32 kTeal = 0xFF00838F;
constexpr quint32 kBlue = 0xFF1565C0;
constexpr quint32 kOrange = 0xFFEF6C00;
constexpr quint32 kRed = 0xFFC62828;
constexpr std::size_t kPanelCards = 3;

QString after(int etaMin)
{
    return i18n::tr(QStringLiteral("след {time}"), {{QStringLiteral("time"), nav::hoursMinutes(etaMin * 60)}});
}
} // namespace

// The order of the tests is the priority: a chosen stop shows its star even when its fit is tight
// or over, and a reserve stop hides its fit as well. A chosen stop with breakMin 45 gives "★ 45
// МИН ТУК"; without breakMin it is a rest, weekly only if the budget's rule says so and daily
// otherwise, also when there is no budget.
std::optional<Badge> badge(const nav::PlannedStop &p, const std::optional<nav::DriveBudget> &budget)
{
    if (p.chosen) {
        if (p.breakMin)
            return Badge{i18n::tr(QStringLiteral("★ {min} МИН ТУК"), {{QStringLiteral("min"), QString::number(*p.breakMin)}}),
                         kGreen};
        if (budget && budget->rule == nav::BudgetRule::weekly)
            return Badge{i18n::tr(QStringLiteral("★ СЕДМИЧНА ПОЧИВКА")), kGreen};
        return Badge{i18n::tr(QStringLiteral("★ ДНЕВНА ПОЧИВКА")), kGreen};
    }
    // breakMin is optional, and an empty one compares unequal to 15, so no separate check is
    // needed.
    if (p.breakMin == 15)
        return Badge{i18n::tr(QStringLiteral("15 МИН ПАУЗА")), kTeal};
    if (p.reserve)
        return Badge{i18n::tr(QStringLiteral("РЕЗЕРВЕН")), kBlue};
    if (p.fit == nav::StopFit::tight)
        return Badge{i18n::tr(QStringLiteral("на ръба")), kOrange};
    if (p.fit == nav::StopFit::over)
        return Badge{i18n::tr(QStringLiteral("след лимита")), kRed};
    return std::nullopt;
}

std::optional<Badge> compactChip(const nav::PlannedStop &p, const std::optional<nav::DriveBudget> &budget)
{
    // Stops that pass this test always have a full badge, since badge() answers first for chosen
    // and then for 15-minute stops. A change to that order must keep this true, or the chip falls
    // back to green.
    if (!p.chosen && p.breakMin != 15)
        return std::nullopt;
    const auto full = badge(p, budget);
    const QString text = p.breakMin ? QString::number(*p.breakMin) + QLatin1Char('\'') : QStringLiteral("★");
    return Badge{text, full ? full->color : kGreen};
}

bool isKey(const nav::PlannedStop &p) { return p.chosen || p.reserve || p.breakMin == 15; }

// Starts with the first three stops and lets each later key stop push out the last plain one. With
// A plain, B key, C plain, D plain, E key, the start is A B C; D is skipped and E replaces C,
// giving A B E. A further key stop F would then replace A.
std::vector<nav::PlannedStop> panelStops(const std::vector<nav::PlannedStop> &planned)
{
    const std::size_t first = std::min(planned.size(), kPanelCards);
    std::vector<nav::PlannedStop> shown(planned.begin(), planned.begin() + std::ptrdiff_t(first));
    for (std::size_t i = first; i < planned.size(); ++i) {
        if (!isKey(planned[i]))
            continue;
        const auto plain = std::find_if(shown.rbegin(), shown.rend(), [](const nav::PlannedStop &p) { return !isKey(p); });
        if (plain == shown.rend())
            break; // already three key stops
        // erase() needs a forward iterator, and base() of a reverse iterator points one element
        // past it; stepping once more first makes base() land on the plain stop itself. Each push
        // follows an erase, so the size stays at three.
        shown.erase(std::next(plain).base());
        shown.push_back(planned[i]);
    }
    // Replacements were appended at the end, so the order by distance is established here; stops
    // at equal distance keep their relative order.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const nav::PlannedStop &a, const nav::PlannedStop &b) { return a.aheadM < b.aheadM; });
    return shown;
}

// Fills the texts for both layouts, full badge and compact chip alike, and leaves the selection to
// the view. The arrival is the clock's current time plus etaMin, so it is right only for the
// moment the card is built.
StopCard card(const nav::PlannedStop &p, const std::optional<nav::DriveBudget> &budget, bool mph, const Clock &clock)
{
    StopCard c;
    c.stop = p.stop;
    c.distance = navtext::dist(p.aheadM, mph);
    c.etaShort = QStringLiteral("~") + navtext::mins(p.etaMin * 60);
    c.arrival = nav::clockWithDay(clock.now() + std::chrono::minutes(p.etaMin), clock);
    c.after = after(p.etaMin);
    c.kindLine = navtext::kindText(p.stop) + QStringLiteral(" · ") + c.after;
    c.badge = badge(p, budget);
    c.chip = compactChip(p, budget);
    c.dimmed = p.fit == nav::StopFit::over;
    return c;
}

Panel panel(const std::vector<nav::PlannedStop> &planned, const std::optional<nav::DriveBudget> &budget,
            bool detailed, bool mph, const Clock &clock)
{
    Panel out;
    if (detailed && budget)
        out.header = i18n::tr(QStringLiteral("Каране още {time} → {reason}"),
                              {{QStringLiteral("time"), nav::hoursMinutes(budget->minutes * 60)},
                               {QStringLiteral("reason"), budget->reason}});
    for (const nav::PlannedStop &p : panelStops(planned))
        out.cards.push_back(card(p, budget, mph, clock));
    // The count is that of all planned stops, not of the hidden ones: 7 planned with 3 cards reads
    // "Всички (7)".
    if (out.cards.size() < planned.size())
        out.allButton = i18n::tr(QStringLiteral("Всички ({count})"), {{QStringLiteral("count"), QString::number(planned.size())}});
    return out;
}

bool matches(const nav::RoadStop &stop, const QString &query, bool foodOnly, bool fuelOnly)
{
    // The switches add up: with both on, a stop must offer food and fuel.
    if ((foodOnly && !stop.food) || (fuelOnly && !stop.fuel))
        return false;
    const QString q = query.trimmed().toLower();
    if (q.isEmpty())
        return true;
    // The search text is one joined string, so the pieces of a query may match different fields in
    // any order. With the Bulgarian texts, "гор храна" finds a stop that has both fuel and food,
    // whatever its name.
    QStringList words{stop.name, stop.kindLabel(), stop.address.value_or(QString())};
    if (stop.food)
        words << i18n::tr(QStringLiteral("храна ресторант"));
    if (stop.fuel)
        words << i18n::tr(QStringLiteral("гориво бензиностанция"));
    const QString hay = words.join(QLatin1Char(' ')).toLower();
    const QStringList pieces = q.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    return std::all_of(pieces.begin(), pieces.end(), [&hay](const QString &piece) { return hay.contains(piece); });
}

BudgetLine budgetLine(const std::optional<nav::DriveBudget> &budget)
{
    if (!budget)
        return {i18n::tr(QStringLiteral("Тахографът не е свързан – без препоръка за почивка.")), {}, false};
    return {i18n::tr(QStringLiteral("Каране още {time}"), {{QStringLiteral("time"), nav::hoursMinutes(budget->minutes * 60)}}),
            i18n::tr(QStringLiteral("до {reason}"), {{QStringLiteral("reason"), budget->reason}}), true};
}

QString emptyText(bool isLoading, bool filtered)
{
    if (isLoading)
        return i18n::tr(QStringLiteral("Зареждам местата по маршрута…"));
    if (filtered)
        return i18n::tr(QStringLiteral("Няма места с тези условия."));
    return i18n::tr(QStringLiteral("Няма места по маршрута."));
}

// A negative loadedTo counts as loading even without a route. Otherwise loading lasts until
// loadedTo reaches the route's length: 80000 of 120000 m is still loading. A null pointer means
// nothing is being loaded.
bool loading(const nav::RoadStopsAhead *stops)
{
    if (!stops)
        return false;
    const nav::RoutePtr &route = stops->route();
    return stops->loadedTo() < 0 || (route && stops->loadedTo() < route->distanceM);
}

} // namespace corvane::ui::stops

namespace corvane::ui::stops {

std::optional<int> viaIndexOf(const NavigationController &c, const QString &stopId)
{
    const auto &vias = c.state().vias;
    const auto it = std::find_if(vias.begin(), vias.end(), [&stopId](const Waypoint &w) { return w.id == stopId; });
    if (it == vias.end())
        return std::nullopt;
    return int(it - vias.begin());
}

// Distances are positions along the route: a stop at 20000 m seen from 8000 m is 12000 m ahead.
// The button text follows from viaIndex, so the label and the index the caller acts on agree.
StopSheet stopSheet(const NavigationController &c, const nav::RoadStop &stop, const nav::Progress &progress)
{
    StopSheet out;
    out.stop = stop;
    out.line = navtext::kindText(stop) + QStringLiteral(" · ")
        + i18n::tr(QStringLiteral("след {dist}"), {{QStringLiteral("dist"), navtext::dist(stop.alongM - progress.along, c.mph())}})
        + QStringLiteral(" · ~") + nav::clockWithDay(c.etaAt(progress, stop.alongM), c.clock());
    out.viaIndex = viaIndexOf(c, stop.id);
    out.button = out.viaIndex ? i18n::tr(QStringLiteral("Махни спирката")) : i18n::tr(QStringLiteral("Спри тук по пътя"));
    return out;
}

AllStops allStops(const NavigationController &c, const QString &query, bool foodOnly, bool fuelOnly)
{
    AllStops out;
    const NavState &s = c.state();
    // Set before the progress check, so a caller without a progress still learns whether stops are
    // loading.
    out.loading = loading(s.stops.get());
    if (!s.progress)
        return out;
    const auto [planned, budget] = c.plan(*s.progress);
    out.budget = budgetLine(budget);
    for (const nav::PlannedStop &p : planned)
        if (matches(p.stop, query, foodOnly, fuelOnly))
            out.rows.push_back(card(p, budget, c.mph(), c.clock()));
    // The query is trimmed here as in matches(), so one made only of blanks does not count as a
    // filter in the empty text.
    if (out.rows.empty())
        out.empty = emptyText(out.loading, !query.trimmed().isEmpty() || foodOnly || fuelOnly);
    return out;
}

} // namespace corvane::ui::stops

namespace corvane::ui::stops {

IconStyle iconStyle(const nav::RoadStop &stop)
{
    switch (stop.kind) {
    case nav::StopKind::fuelStation:
        return {0xFF2E7D32, QStringLiteral("local_gas_station"), false, 0.66, false, false};
    case nav::StopKind::truckStop:
        return {0xFF0D47A1, QStringLiteral("local_shipping"), false, 0.62, stop.fuel, true};
    // The three parking kinds share the icon after the switch. Leaving out a default lets
    // compilers warn when a new kind is not handled.
    case nav::StopKind::restArea:
    case nav::StopKind::truckParking:
    case nav::StopKind::restParking:
        break;
    }
    return {0xFF1565C0, QStringLiteral("P"), true, 0.62, stop.fuel, true};
}

// The keys are read by name in QML, so renaming one here must be matched there. fromRgba keeps the
// alpha byte of the colour, which the plain QRgb constructor of QColor ignores.
QVariantMap iconVariant(const nav::RoadStop &stop)
{
    const IconStyle style = iconStyle(stop);
    return {{QStringLiteral("id"), stop.id},
            {QStringLiteral("color"), QColor::fromRgba(style.color)},
            {QStringLiteral("symbol"), style.symbol},
            {QStringLiteral("letter"), style.letter},
            {QStringLiteral("scale"), style.symbolScale},
            {QStringLiteral("fuelMark"), style.fuelMark},
            {QStringLiteral("dot"), style.occupancyDot}};
}

} // namespace corvane::ui::stops
