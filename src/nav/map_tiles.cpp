/*
 * Decides what the base map shows and restricts traffic tiles to those a route crosses.
 * chooseBaseStyle reads the server's map configuration and passes on tile templates that
 * isWebTemplate accepts. RouteTileProvider asks RouteTiles about each requested tile and either
 * answers with a transparent pixel or hands the request to the wrapped provider. RouteTiles fills
 * a set of tile numbers per zoom level on the first question about that level and answers later
 * ones from it.
 */
#include "nav/map_tiles.h"

#include "map/geo.h"

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvane::nav {

namespace {

// A value that is not an object, a missing key and a value that is not a string all give an empty
// text, so callers need no checks of their own.
QString text(const Json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

// A tile template the app may fetch; any other counts as none.
QString webTemplate(const Json &object, const char *key)
{
    QString t = text(object, key);
    return isWebTemplate(t) ? t : QString();
}

const char *flag(bool b) { return b ? "true" : "false"; }

} // namespace

bool isWebTemplate(const QString &urlTemplate)
{
    const QUrl url(urlTemplate);
    return url.isValid() && !url.isRelative() && !url.host().isEmpty() && (url.scheme() == u"https" || url.scheme() == u"http");
}

BaseStyle chooseBaseStyle(const std::optional<QString> &styleKey, const Json &mapConfig, bool night)
{
    const QString key = styleKey.value_or(QString::fromLatin1(kOwnStyleKey));
    // A default BaseStyle means the own style, so each early return here falls back to it.
    if (key == QLatin1String(kOwnStyleKey) || !mapConfig.is_object())
        return {};
    const auto styles = mapConfig.find("styles");
    if (styles == mapConfig.end() || !styles->is_array())
        return {};
    const auto entry = std::find_if(styles->begin(), styles->end(), [&](const Json &s) { return text(s, "key") == key; });
    if (entry == styles->end())
        return {};
    QString day = webTemplate(*entry, "day_url");
    if (day.isEmpty())
        day = webTemplate(mapConfig, "tiles_url");
    QString dark = webTemplate(*entry, "night_url");
    // At night the order is the style's night template, the general night template, then the day
    // template chosen above. An empty result still means a raster map, as own is false.
    if (dark.isEmpty())
        dark = webTemplate(mapConfig, "tiles_url_night");
    return {false, night && !dark.isEmpty() ? dark : day};
}

QString vectorLayerKey(bool night, const QString &locale, int installedCountries, bool enabled, bool onlineReady)
{
    // Each arg call fills the lowest place markers left, so the order of the calls matters. An
    // example is corvane-true-bg-2-true-false.
    return QStringLiteral("corvane-%1-%2-%3-%4-%5")
        .arg(QLatin1String(flag(night)), locale)
        .arg(installedCountries)
        .arg(QLatin1String(flag(enabled)), QLatin1String(flag(onlineReady)));
}

RouteTiles::RouteTiles(Polylines routes)
    : m_routes(std::move(routes))
{
}

bool RouteTiles::same(const Polylines &routes) const { return routes == m_routes; }

bool RouteTiles::has(int z, int x, int y)
{
    const std::int64_t n = std::int64_t(1) << z;
    // Tiles outside the grid must go before the numbering, or they would pass for others: at zoom
    // 3, x = 1 and y = -1 would give 7, the number of tile (0, 7).
    if (x < 0 || y < 0 || x >= n || y >= n)
        return false;
    return tilesAt(z).contains(x * n + y);
}

std::int64_t RouteTiles::tileNumber(double lat, double lng, int z)
{
    const double n = std::ldexp(1.0, z);
    // Clamped to the projection's limit first: at the poles the row formula is infinite.
    const double phi = std::clamp(lat, -map::mercator::kMaxLat, map::mercator::kMaxLat) * std::numbers::pi / 180;
    const double fx = std::floor((lng + 180) / 360 * n);
    const double fy = std::floor((1 - std::log(std::tan(phi) + 1 / std::cos(phi)) / std::numbers::pi) / 2 * n);
    const std::int64_t last = std::int64_t(n) - 1;
    // Limited as a double first, because converting one that does not fit the integer is
    // undefined; then brought into the grid, so longitude 180 falls in the last column. At zoom 1
    // the point (0, 0) is in column 1, row 1 and gets number 3.
    const std::int64_t x = std::clamp<std::int64_t>(std::int64_t(std::clamp(fx, -1.0, n)), 0, last);
    const std::int64_t y = std::clamp<std::int64_t>(std::int64_t(std::clamp(fy, -1.0, n)), 0, last);
    return x * std::int64_t(n) + y;
}

const std::unordered_set<std::int64_t> &RouteTiles::tilesAt(int z)
{
    const auto found = m_byZoom.find(z);
    if (found != m_byZoom.end())
        return found->second;
    // The reference stays valid when other zoom levels are added, since std::map does not move its
    // elements.
    std::unordered_set<std::int64_t> &tiles = m_byZoom[z];
    // A quarter of a tile's width in degrees of longitude.
    const double step = 90 / std::ldexp(1.0, z);
    for (const auto &line : m_routes) {
        if (!line)
            continue;
        for (std::size_t i = 0; i < line->size(); ++i) {
            const Point &b = (*line)[i];
            tiles.insert(tileNumber(b.lat, b.lng, z));
            if (i == 0)
                continue;
            // Sampled finely enough that a straight step over several tiles marks those between.
            const Point &a = (*line)[i - 1];
            const double dLat = b.lat - a.lat, dLng = b.lng - a.lng;
            const int steps = int(std::ceil(std::max(std::abs(dLat), std::abs(dLng)) / step));
            for (int k = 1; k < steps; ++k) {
                const double f = double(k) / steps;
                tiles.insert(tileNumber(a.lat + dLat * f, a.lng + dLng * f, z));
            }
        }
    }
    return tiles;
}

RouteTileProvider::RouteTileProvider(map::TileProvider *traffic, Polylines routes, QObject *parent)
    : map::TileProvider(parent)
    , m_traffic(traffic)
    , m_tiles(std::move(routes))
{
}

const QImage &RouteTileProvider::blank()
{
    static const QImage image = [] {
        QImage img(1, 1, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        return img;
    }();
    return image;
}

QCoro::Task<std::optional<map::TileData>> RouteTileProvider::load(map::TileRequest request)
{
    if (!m_tiles.has(request.tile.z, request.tile.x, request.tile.y)) {
        map::TileData data;
        data.image = blank();
        // The pixel says nothing about the traffic in this tile, so it must not be stored as its
        // content.
        data.cacheable = false;
        co_return data;
    }
    // The provider is not owned here; the QPointer becomes null if it is destroyed first, and the
    // tile then has no data.
    if (!m_traffic)
        co_return std::nullopt;
    co_return co_await m_traffic->load(std::move(request));
}

} // namespace corvane::nav
