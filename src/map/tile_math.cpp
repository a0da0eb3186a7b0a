#include "map/tile_math.h"

#include "map/vector_tessellate.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace corvane::map {

int TileId::wrappedX() const
{
    const int n = 1 << z;
    const int r = x % n;
    return r < 0 ? r + n : r;
}

TileId TileId::parent() const
{
    // Floor division keeps copies of the world west of the main one in their own copy.
    const auto half = [](int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); };
    return {z - 1, half(x), y / 2};
}

int tileZoomFor(double zoom, int minNativeZoom, int maxNativeZoom)
{
    const int z = int(std::floor(zoom + 0.5));
    return std::clamp(z, minNativeZoom, std::max(minNativeZoom, maxNativeZoom));
}

namespace {

// The tiles of level z under a convex polygon of world pixels (corners in order), widened by
// `buffer`, nearest the view centre first.
std::vector<TileId> tilesUnder(std::span<const QPointF> polygon, const ViewProjection &view, int z, int buffer,
                               int limit)
{
    if (polygon.empty())
        return {};
    // Tile units of level z.
    const double tilePx = mercator::kTileSize * std::exp2(view.camera().zoom - z);
    std::vector<QPointF> q(polygon.size());
    double minY = 1e300, maxY = -1e300;
    for (size_t i = 0; i < q.size(); ++i) {
        q[i] = polygon[i] / tilePx;
        minY = std::min(minY, q[i].y());
        maxY = std::max(maxY, q[i].y());
    }
    const int n = 1 << z;
    const int rowFirst = std::max(0, int(std::floor(minY)) - buffer);
    // A quad edge that lies exactly on a tile edge does not take in the tile beyond it.
    const int rowLast = std::min(n - 1, std::max(int(std::floor(minY)), int(std::ceil(maxY)) - 1) + buffer);

    // The x range of the (convex) polygon within the band top..bottom.
    const auto span = [&](double top, double bottom, double &lo, double &hi) {
        lo = 1e300;
        hi = -1e300;
        const auto take = [&](double x) {
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        };
        for (size_t i = 0; i < q.size(); ++i) {
            const QPointF a = q[i], b = q[(i + 1) % q.size()];
            if (a.y() >= top && a.y() <= bottom)
                take(a.x());
            for (double yy : {top, bottom}) {
                if ((a.y() - yy) * (b.y() - yy) < 0) {
                    const double t = (yy - a.y()) / (b.y() - a.y());
                    take(a.x() + t * (b.x() - a.x()));
                }
            }
        }
        return lo <= hi;
    };

    std::vector<TileId> out;
    for (int row = rowFirst; row <= rowLast; ++row) {
        double lo, hi;
        // A buffer row takes the span of the nearest row inside the polygon.
        const double top = std::clamp(double(row), std::floor(minY), std::max(std::floor(minY), std::ceil(maxY) - 1));
        if (!span(std::max(top, minY), std::min(top + 1, maxY), lo, hi))
            continue;
        const int first = int(std::floor(lo)) - buffer;
        const int last = std::max(int(std::floor(lo)), int(std::ceil(hi)) - 1) + buffer;
        for (int x = first; x <= last && x - first <= 4 * n; ++x)
            out.push_back({z, x, row});
    }
    const QPointF centre = view.centerWorld() / tilePx;
    std::sort(out.begin(), out.end(), [&](const TileId &a, const TileId &b) {
        const double da = std::hypot(a.x + 0.5 - centre.x(), a.y + 0.5 - centre.y());
        const double db = std::hypot(b.x + 0.5 - centre.x(), b.y + 0.5 - centre.y());
        return da < db || (da == db && a < b);
    });
    if (int(out.size()) > limit)
        out.resize(size_t(limit));
    return out;
}

} // namespace

std::vector<TileId> visibleTiles(const ViewProjection &view, int z, int buffer, int limit)
{
    const std::array<QPointF, 4> quad = view.groundQuad();
    return tilesUnder(quad, view, z, buffer, limit);
}

std::vector<TileId> tilesSeenIn(const ViewProjection &view, std::span<const QPointF> part, int z, int buffer,
                                int limit)
{
    const QSizeF size = view.viewSize();
    const double top = view.groundTop();
    std::vector<QPointF> seen = clipConvexToBox({part.begin(), part.end()}, QRectF(0, top, size.width(), size.height() - top));
    if (seen.size() < 3)
        return {};
    for (QPointF &p : seen)
        p = view.screenToWorld(p).value_or(view.centerWorld());
    return tilesUnder(seen, view, z, buffer, limit);
}

std::vector<TileId> visibleTilesByDistance(const ViewProjection &view, int minNativeZoom, int maxNativeZoom,
                                           int buffer, int maxCoarser, int limit)
{
    const double zoom = view.camera().zoom;
    const int z = tileZoomFor(zoom, minNativeZoom, maxNativeZoom);
    const double w = view.viewSize().width(), h = view.viewSize().height();
    const double top = view.groundTop();
    if (view.camera().tilt <= 0 || maxCoarser <= 0 || h <= top)
        return visibleTiles(view, z, buffer, limit);
    // The level of each screen row; the ground shrinks steadily towards the top, so the rows of one
    // level form one band.
    const auto levelAt = [&](double y) {
        const double scale = view.scaleAt({w / 2, y});
        const int level = scale > 0 ? tileZoomFor(zoom + std::log2(scale), minNativeZoom, maxNativeZoom) : z;
        return std::clamp(level, std::max(minNativeZoom, z - maxCoarser), z);
    };
    std::vector<TileId> out;
    double bottom = h;
    int level = levelAt(h);
    for (double y = h; ; y -= 1) {
        const bool end = y <= top;
        const double row = std::max(y, top);
        const int l = end ? -1 : levelAt(row);
        if (l != level) {
            const std::array<QPointF, 4> band = {
                view.screenToWorld({0, row}).value_or(view.centerWorld()),
                view.screenToWorld({w, row}).value_or(view.centerWorld()),
                view.screenToWorld({w, bottom}).value_or(view.centerWorld()),
                view.screenToWorld({0, bottom}).value_or(view.centerWorld())};
            // Only the level of the camera keeps a buffer for panning: the far bands change little.
            const auto tiles = tilesUnder(band, view, level, level == z ? buffer : 0, limit - int(out.size()));
            out.insert(out.end(), tiles.begin(), tiles.end());
            bottom = row;
            level = l;
        }
        if (end || int(out.size()) >= limit)
            break;
    }
    // The bands overlap a little where they meet: at a small tilt one level costs less.
    auto single = visibleTiles(view, z, buffer, limit);
    return single.size() <= out.size() ? single : out;
}

std::optional<QUrl> tileUrl(const QString &urlTemplate, const TileId &tile)
{
    QString s = urlTemplate;
    s.replace(QLatin1String("{z}"), QString::number(tile.z));
    s.replace(QLatin1String("{x}"), QString::number(tile.wrappedX()));
    s.replace(QLatin1String("{y}"), QString::number(tile.y));
    const QUrl url(s, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

} // namespace corvane::map
