#include "map/camera_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane::map {

Camera fitBounds(const LatLngBounds &bounds, QSizeF viewSize, const FitOptions &options, const Camera &base)
{
    Camera flat = base;
    flat.tilt = 0;
    flat.zoom = 0;
    const double east = bounds.crossesAntimeridian() ? bounds.east + 360 : bounds.east;
    const ViewProjection zero(flat, viewSize);
    const LatLng corners[4] = {{bounds.north, bounds.west}, {bounds.north, east},
                               {bounds.south, east}, {bounds.south, bounds.west}};
    // The box as the turned map shows it, at zoom 0.
    double minX = std::numeric_limits<double>::max(), minY = minX;
    double maxX = std::numeric_limits<double>::lowest(), maxY = maxX;
    for (const LatLng &c : corners) {
        const QPointF w = zero.project(c);
        const QPointF p = zero.worldOffsetToPlane(w);
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    const Padding &pad = options.padding;
    const double availW = std::max(1.0, viewSize.width() - pad.left - pad.right);
    const double availH = std::max(1.0, viewSize.height() - pad.top - pad.bottom);
    const double boxW = maxX - minX, boxH = maxY - minY;
    double zoom = options.maxZoom;
    if (boxW > 0 || boxH > 0) {
        const double scale = std::min(boxW > 0 ? availW / boxW : std::numeric_limits<double>::max(),
                                      boxH > 0 ? availH / boxH : std::numeric_limits<double>::max());
        zoom = std::log2(scale);
    }
    zoom = std::clamp(zoom, options.minZoom, std::max(options.minZoom, options.maxZoom));

    // The middle of the box goes to the middle of the padded area.
    const QPointF boxMiddle = zero.planeToWorldOffset({(minX + maxX) / 2, (minY + maxY) / 2});
    const QPointF target(pad.left + availW / 2, pad.top + availH / 2);
    Camera out = base;
    out.zoom = zoom;
    flat.zoom = zoom;
    const ViewProjection at(flat, viewSize);
    const QPointF offset = target - QPointF(viewSize.width() / 2, viewSize.height() / 2);
    const QPointF centre = boxMiddle * at.worldSize() / zero.worldSize() - at.planeToWorldOffset(offset);
    out.center = at.unproject(centre);
    return out;
}

std::optional<LatLng> centerFor(LatLng point, QPointF screen, const Camera &camera, QSizeF viewSize)
{
    const ViewProjection vp(camera, viewSize);
    const auto plane = vp.screenToPlane(screen);
    if (!plane)
        return std::nullopt;
    const QPointF world = vp.project(point) - vp.planeToWorldOffset(*plane);
    return vp.unproject(world);
}

} // namespace corvane::map
