// The route chooser: highlighting, starting and framing the offered routes.
#include "ui/navigation/navigation_controller.h"

#include "location/position_service.h"
#include "map/map_camera.h"
#include "ui/navigation/nav_log.h"

namespace corvane::ui {

// Deleting a null pointer does nothing, so this may be called when no countdown was started.
void NavigationController::stopCountdown() { delete m_countdownTimer.data(); }

void NavigationController::pick(int index)
{
    // choices must be checked before its size is read; an index outside it is ignored.
    if (!m_open || !m_s.choices || index < 0 || index >= int(m_s.choices->size()))
        return;
    stopCountdown();
    m_s.chosen = index;
    rebuild();
    // Without a fix the highlight still moves, but the picked route is not put in use.
    if (const auto fix = currentFix())
        useRoute((*m_s.choices)[std::size_t(index)], *fix);
}

void NavigationController::startDriving()
{
    if (!m_open)
        return;
    stopCountdown();
    // Clearing the choices ends NavCamera's choosing state, which blocks camera moves; with camPos
    // cleared too, the next frame moves the map to the vehicle.
    m_s.choices.reset();
    m_s.started = true;
    m_s.follow = true;
    m_s.camPos.reset();
    rebuild();
}

void NavigationController::fitChoices()
{
    if (!m_open || !m_s.choices || !m_in.camera || !m_s.mapReady)
        return;
    std::vector<map::LatLng> points;
    for (const auto &route : *m_s.choices)
        for (const auto &p : route->polyline)
            points.push_back({p.lat, p.lng});
    // Three points or fewer over all routes are not framed; this also guarantees that front()
    // below exists.
    if (points.size() <= 3)
        return;
    map::LatLngBounds box{points.front().lat, points.front().lng, points.front().lat, points.front().lng};
    for (const auto &p : points) {
        box.south = std::min(box.south, p.lat);
        box.north = std::max(box.north, p.lat);
        box.west = std::min(box.west, p.lng);
        box.east = std::max(box.east, p.lng);
    }
    try {
        // The map is turned north first, so the box is fitted to an unrotated map.
        map::Camera north = m_in.camera->camera();
        north.bearing = 0;
        m_in.camera->move(north);
        map::FitOptions options;
        options.padding = {40, 90, 40, 40};
        options.minZoom = m_in.camera->minZoom();
        options.maxZoom = m_in.camera->maxZoom();
        m_in.camera->fitBounds(box, options);
    } catch (const std::exception &e) {
        // A failed framing is only logged; the choices stay usable.
        qCInfo(lcNavScreen) << "routes not framed:" << e.what();
    }
}

} // namespace corvane::ui
