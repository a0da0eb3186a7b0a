// Route points changed on the screen: reordering the vias, and a picked point as the next via or
// as the new destination.
#include "ui/navigation/navigation_controller.h"

#include "i18n/tr.h"
#include "ui/navigation/points_sheet.h"

namespace corvane::ui {

// Moves one via to another place in the driving order and asks for a new route. Both indices must
// lie within the list. `to` counts in the list after the removal, so with A, B, C a move from 0 to
// 2 gives B, C, A.
void NavigationController::moveVia(int from, int to)
{
    const int n = int(m_s.vias.size());
    if (!m_open || from == to || from < 0 || from >= n || to < 0 || to >= n)
        return;
    Waypoint moved = std::move(m_s.vias[std::size_t(from)]);
    m_s.vias.erase(m_s.vias.begin() + from);
    m_s.vias.insert(m_s.vias.begin() + to, std::move(moved));
    // These distances match the vias by index, so they are void once the order changes; `calc()`
    // fills them again from the new route's leg ends.
    m_s.viaAlongs.clear();
    rebuild();
    showSnack(i18n::tr(QStringLiteral("Нов ред на точките – маршрутът се смята наново")));
    calc();
}

void NavigationController::previewPoint(nav::Point point)
{
    if (!m_open)
        return;
    m_s.preview = point;
    m_s.follow = false;
    rebuild();
}

void NavigationController::endPreview()
{
    if (!m_open)
        return;
    m_s.preview.reset();
    m_s.follow = true;
    m_s.camPos.reset();
    rebuild();
}

void NavigationController::nextPoint(const QString &name, nav::Point point)
{
    insertVia(0, Waypoint::picked(name, point, clock()),
              i18n::tr(QStringLiteral("Следваща точка: {name}"), {{QStringLiteral("name"), name}}));
}

void NavigationController::newDestination(const QString &name, nav::Point point)
{
    if (!m_open)
        return;
    // Must come before the choices are dropped: a countdown left running would still call
    // `startDriving()` at zero.
    stopCountdown();
    m_s.target = points::freeStop(name, point);
    m_s.choices.reset();
    // Counting as started makes `calc()` ask for a "reroute" without alternatives, so no new
    // choice appears.
    m_s.started = true;
    rebuild();
    showSnack(i18n::tr(QStringLiteral("Нова дестинация: {name}"), {{QStringLiteral("name"), name}}));
    calc();
}

} // namespace corvane::ui
