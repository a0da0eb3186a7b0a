// Via points: reaching or passing the first, adding and removing them, and the break plan over
// the road stops ahead.
#include "ui/navigation/navigation_controller.h"

#include "i18n/tr.h"
#include "location/distance.h"
#include "tacho/tacho_service.h"

#include <algorithm>
#include <cmath>

namespace corvane::ui {

namespace {
// Straight-line metres from the first via; anything closer counts as reached.
constexpr double kReachedM = 150;
// Serves twice in checkVia: how far the progress must lie beyond the via along the route, and how
// far away the vehicle must be in a straight line.
constexpr double kPassedM = 300;
constexpr auto kFreshPoll = std::chrono::seconds(180);
} // namespace

Waypoint Waypoint::parking(const nav::RoadStop &stop) { return Waypoint{stop.id, stop.name, stop.position, stop}; }

// The id is "p" plus the clock's tick count, so points picked at different ticks get different
// ids. The empty stop is what marks the waypoint as not being a road stop.
Waypoint Waypoint::picked(const QString &name, nav::Point position, const Clock &clock)
{
    const auto micros = clock.now().time_since_epoch().count();
    return Waypoint{QStringLiteral("p") + QString::number(micros), name, position, std::nullopt};
}

void NavigationController::checkVia(const Fix &fix, const nav::Progress &progress)
{
    if (m_s.vias.empty())
        return;
    // A reference into the vector: the text has to be finished before removeVia erases this
    // element.
    const Waypoint &first = m_s.vias.front();
    const double d = distanceM(fix.lat, fix.lng, first.position.lat, first.position.lng);
    const i18n::Args args{{QStringLiteral("name"), first.name}, {QStringLiteral("next"), afterFirst()}};
    QString text;
    if (d < kReachedM)
        text = i18n::tr(QStringLiteral("Пристигна: {name}. Продължаваме към {next}."), args);
    else if (!m_s.viaAlongs.empty() && progress.along > m_s.viaAlongs.front() + kPassedM && d > kPassedM)
        text = first.stop ? i18n::tr(QStringLiteral("Паркингът е подминат – продължаваме към {next}."), args)
                          : i18n::tr(QStringLiteral("{name} е подмината – продължаваме към {next}."), args);
    else
        return;
    removeVia(0, text);
}

QString NavigationController::afterFirst() const
{
    if (m_s.vias.size() >= 2)
        return m_s.vias[1].name;
    const StopModel &d = destination();
    if (d.name && !d.name->isEmpty())
        return *d.name;
    if (d.address && !d.address->isEmpty())
        return *d.address;
    return i18n::tr(QStringLiteral("адреса"));
}

void NavigationController::addVia(const nav::RoadStop &stop)
{
    // A stop that is already a via is ignored, so a repeated tap neither duplicates it nor
    // requests a route.
    if (std::any_of(m_s.vias.begin(), m_s.vias.end(), [&stop](const Waypoint &w) { return w.id == stop.id; }))
        return;
    // The alongs can be fewer than the vias, as removeVia clears them until the next route. Then n
    // is 0 and the stop goes first.
    const std::size_t n = std::min(m_s.vias.size(), m_s.viaAlongs.size());
    std::size_t i = 0;
    // Finds the first via lying further along than the stop. With alongs 5000 and 12000, a stop at
    // 8000 gets index 1; a stop level with a via goes after it.
    while (i < n && !(stop.alongM < m_s.viaAlongs[i]))
        ++i;
    insertVia(int(i), Waypoint::parking(stop),
              i18n::tr(QStringLiteral("Спирка по пътя: {name}"), {{QStringLiteral("name"), stop.name}}));
}

void NavigationController::insertVia(int index, Waypoint waypoint, const QString &text)
{
    if (!m_open)
        return;
    stopCountdown();
    const auto at = std::size_t(std::clamp(index, 0, int(m_s.vias.size())));
    m_s.vias.insert(m_s.vias.begin() + std::ptrdiff_t(at), std::move(waypoint));
    // The offered alternatives were made without this via, so they go and the session counts as
    // driving.
    m_s.choices.reset();
    m_s.started = true;
    m_s.follow = true;
    rebuild();
    showSnack(text);
    calc();
}

void NavigationController::removeVia(int index, const QString &text)
{
    if (!m_open || index < 0 || index >= int(m_s.vias.size()))
        return;
    m_s.vias.erase(m_s.vias.begin() + index);
    m_s.viaAlongs.clear(); // until the next route: nothing counts as passed meanwhile
    rebuild();
    showSnack(text);
    calc();
}

std::pair<std::vector<nav::PlannedStop>, std::optional<nav::DriveBudget>>
NavigationController::plan(const nav::Progress &progress) const
{
    // Tachograph data counts only while the link is connected and the last poll is under 180 s
    // old. Otherwise budget and driven time stay empty and the stops are rated without them.
    const tacho::TachoService *tacho = m_in.tacho;
    const bool fresh = tacho && tacho->link() == tacho::TachoLink::connected && tacho->lastPollAt()
        && clock().now() - fromDateTime(*tacho->lastPollAt()) < kFreshPoll;
    std::optional<tacho::TimesRemaining> remaining;
    std::optional<tacho::TimesAccumulated> accumulated;
    if (fresh) {
        if (tacho->remaining())
            remaining = *tacho->remaining();
        if (tacho->accumulated())
            accumulated = *tacho->accumulated();
    }
    std::optional<nav::DriveBudget> budget;
    std::optional<int> driven;
    if (fresh) {
        budget = nav::budgetFromTacho(remaining, accumulated);
        driven = nav::drivenSinceBreak(remaining);
    }
    const std::vector<nav::RoadStop> stops = m_s.stops ? m_s.stops->ahead(progress.along) : std::vector<nav::RoadStop>{};
    const nav::RoutePtr route = m_s.route;
    const double from = route ? route->timeAt(progress.along) : 0.0;
    // Times are relative to the vehicle: with 540 at its position and 600 at a stop the result is
    // 60. Without a route it is 0.
    const auto eta = [route, from](double along) {
        return route ? int(std::lround(route->timeAt(along) - from)) : 0;
    };
    return {nav::planStops(stops, eta, budget, driven, progress.along), budget};
}

} // namespace corvane::ui
