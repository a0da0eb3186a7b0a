/*
 * Keeps a list of screen-sized dots and finds the one under a point by projecting each through the
 * enclosing map view, starting from the last drawn.
 */
#include "map/map_dots.h"

#include "map/map_view.h"

#include <cmath>

namespace corvane::map {

MapDots::MapDots(QQuickItem *parent) : MapLayer(parent)
{
    connect(this, &QQuickItem::opacityChanged, this, &MapLayer::touch);
}

void MapDots::setDots(std::vector<Dot> dots)
{
    m_dots = std::move(dots);
    touch();
    emit dotsChanged();
}

int MapDots::dotAt(double x, double y) const
{
    const MapView *view = nullptr;
    for (QQuickItem *p = parentItem(); p && !view; p = p->parentItem())
        view = qobject_cast<MapView *>(p);
    if (!view || !view->isReady())
        return -1;
    // At the default hit size of 18, a dot projected to x = 100 is hit from 91 to 109, whatever
    // its diameter.
    const double half = m_hitSize / 2;
    for (int i = int(m_dots.size()) - 1; i >= 0; --i) {
        const QPointF at = view->toScreen(m_dots[size_t(i)].at.lat, m_dots[size_t(i)].at.lng);
        if (std::abs(at.x() - x) <= half && std::abs(at.y() - y) <= half)
            return i;
    }
    return -1;
}

} // namespace corvane::map
