#pragma once

#include "core/json.h"
#include "map/tile_provider.h"
#include "nav/geo.h"

#include <QImage>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

namespace corvane::nav {

// The key of the system's own vector style.
inline constexpr const char *kOwnStyleKey = "corvane";

// What the base map shows: the own vector style, or a raster template (empty: the configured
// default server, loaded without counting).
struct BaseStyle {
    bool own = true;
    QString urlTemplate;
    friend bool operator==(const BaseStyle &, const BaseStyle &) = default;
};

// Whether a tile template from the server may be fetched: an absolute http(s) address.
bool isWebTemplate(const QString &urlTemplate);

// The base map for the chosen style key (none: the own style) and the map configuration of the
// server (null or not an object: none). A key the configuration does not list falls back to the
// own style; a raster style at night takes its night template when there is one. A template that
// is not an absolute http(s) address counts as none.
BaseStyle chooseBaseStyle(const std::optional<QString> &styleKey, const Json &mapConfig, bool night);

// The identity of the own vector layer: any change of these builds it afresh.
QString vectorLayerKey(bool night, const QString &locale, int installedCountries, bool enabled, bool onlineReady);

using Polyline = std::vector<Point>;
using Polylines = std::vector<std::shared_ptr<const Polyline>>;

// The tiles that a set of polylines passes through, worked out per zoom level when first asked.
// A tile (x, y) at zoom z is numbered x · 2^z + y.
class RouteTiles {
public:
    explicit RouteTiles(Polylines routes);

    bool has(int z, int x, int y);
    // Whether `routes` are the very same polylines, in the same order (equal points in new
    // polylines are not the same: their tiles are worked out again).
    bool same(const Polylines &routes) const;
    const Polylines &routes() const { return m_routes; }

    // The number of the tile under a point; latitudes beyond the projection's limit (the poles
    // too) fall in the first or last row.
    static std::int64_t tileNumber(double lat, double lng, int z);

private:
    const std::unordered_set<std::int64_t> &tilesAt(int z);

    Polylines m_routes;
    std::map<int, std::unordered_set<std::int64_t>> m_byZoom;
};

// Traffic tiles only along the route: tiles the route crosses are loaded by the wrapped (counting)
// provider; every other tile is one shared transparent pixel, not cached, without a request.
class RouteTileProvider : public map::TileProvider {
    Q_OBJECT
public:
    RouteTileProvider(map::TileProvider *traffic, Polylines routes, QObject *parent = nullptr);

    QCoro::Task<std::optional<map::TileData>> load(map::TileRequest request) override;
    RouteTiles &tiles() { return m_tiles; }

    // The transparent 1 × 1 image given for tiles off the route.
    static const QImage &blank();

private:
    QPointer<map::TileProvider> m_traffic;
    RouteTiles m_tiles;
};

} // namespace corvane::nav
