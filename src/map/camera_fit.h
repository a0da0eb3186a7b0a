#pragma once

#include "map/camera.h"

#include <optional>

namespace corvane::map {

struct FitOptions {
    Padding padding;
    double minZoom = 0;
    double maxZoom = 22;
};

// The camera that shows `bounds` as large as it fits into the view less the padding, keeping the
// bearing and tilt of `base`, zoom within the limits. Under tilt the box is fitted as the tilted
// map shows it: its near and far corners both inside the padded area.
// A box across the antimeridian (west > east) is fitted the short way round.
Camera fitBounds(const LatLngBounds &bounds, QSizeF viewSize, const FitOptions &options, const Camera &base);

// The centre at which, with the zoom, bearing and tilt of `camera`, the map point `point` lies at
// the screen position `screen`. Nullopt when `screen` lies above the horizon of a tilted map.
std::optional<LatLng> centerFor(LatLng point, QPointF screen, const Camera &camera, QSizeF viewSize);

} // namespace corvane::map
