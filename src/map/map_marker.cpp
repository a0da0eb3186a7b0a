/*
 * Stores a marker's latitude and longitude; their setters signal positionChanged only for a
 * differing value, so equal writes stay silent.
 */
#include "map/map_marker.h"

namespace corvane::map {

MapMarker::MapMarker(QQuickItem *parent) : QQuickItem(parent)
{
    setTransformOrigin(Center);
}

void MapMarker::setLatitude(double v)
{
    if (v == m_lat)
        return;
    m_lat = v;
    emit positionChanged();
}

void MapMarker::setLongitude(double v)
{
    if (v == m_lng)
        return;
    m_lng = v;
    emit positionChanged();
}

} // namespace corvane::map
