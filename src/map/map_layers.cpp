/*
 * Holds what the tile, line and polygon layers show and tells listeners when it changes. The
 * signals configChanged and changed lead to touch(), which raises the revision and emits
 * contentChanged. The tile setters first pass through reconfigure(), which hands the tile store a
 * complete new configuration. Polygons derive projected rings, and from those the fill triangles,
 * on first request and keep both until the rings are replaced.
 */
#include "map/map_layers.h"

#include "map/tessellate.h"
#include "platform/app_paths.h"

#include <QVariantMap>

#include <atomic>
#include <map>
#include <mutex>

namespace corvane::map {

MapLayer::MapLayer(QQuickItem *parent) : QQuickItem(parent)
{
    // Ids start at 1, so 0 belongs to no layer.
    static std::atomic<quint64> next{1};
    m_uid = next++;
    setFlag(ItemHasContents, false);
    setAcceptedMouseButtons(Qt::NoButton);
}

void MapLayer::touch()
{
    // Raised before the signal, so a slot that reads revision() already sees the new number.
    ++m_revision;
    emit contentChanged();
}

// --- tiles -----------------------------------------------------------------------------------

MapTileLayer::MapTileLayer(QQuickItem *parent) : MapLayer(parent)
{
    // Properties declared with MEMBER have no setter here, so their notify signal is the only way
    // a write from QML reaches touch().
    connect(this, &MapTileLayer::configChanged, this, &MapLayer::touch);
    connect(this, &QQuickItem::opacityChanged, this, &MapLayer::touch);
    connect(&m_store, &TileStore::tileReady, this, &MapLayer::touch);
}

std::shared_ptr<DiskTileCache> sharedDiskCacheIn(const QString &folder)
{
    // Weak pointers let a cache go with its last user; the next call for that folder then makes a
    // new one. The lock spans lookup and creation, so two threads asking at once get the same
    // cache.
    static std::map<QString, std::weak_ptr<DiskTileCache>> shared;
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    auto cache = shared[folder].lock();
    if (!cache) {
        cache = std::make_shared<DiskTileCache>(AppPaths::supportPath(folder), 300ll << 20);
        shared[folder] = cache;
    }
    return cache;
}

std::shared_ptr<DiskTileCache> MapTileLayer::sharedDiskCache() { return sharedDiskCacheIn(QStringLiteral("tile-cache")); }

void MapTileLayer::setUrlTemplate(const QString &t)
{
    // An equal template returns before the store is given a new configuration.
    if (t == m_template)
        return;
    m_template = t;
    reconfigure();
    emit urlTemplateChanged();
}

void MapTileLayer::setUserAgent(const QString &ua)
{
    if (ua == m_userAgent)
        return;
    m_userAgent = ua;
    reconfigure();
    emit configChanged();
}

void MapTileLayer::setColorMatrix(const QVariantList &m)
{
    // The list is kept as given, so the property reads back even when its length is not 20 and the
    // filter is cleared. This shares the filter and key with setImageFilter(), so the later call
    // of the two wins.
    m_colorMatrix = m;
    if (m.size() == 20) {
        std::array<float, 20> values{};
        QStringList parts;
        for (int i = 0; i < 20; ++i) {
            values[size_t(i)] = m[i].toFloat();
            parts << QString::number(values[size_t(i)]);
        }
        m_filter = colorMatrixFilter(values);
        m_filterKey = QStringLiteral("matrix:") + parts.join(QLatin1Char(','));
    } else {
        m_filter = {};
        m_filterKey.clear();
    }
    reconfigure();
    emit configChanged();
}

void MapTileLayer::setProvider(TileProvider *provider)
{
    // Kept as a QPointer: the layer does not own the provider, and once it is destroyed a later
    // reconfigure() passes null.
    m_provider = provider;
    reconfigure();
    emit configChanged();
}

void MapTileLayer::setImageFilter(ImageFilter filter, const QString &key)
{
    m_filter = std::move(filter);
    m_filterKey = key;
    reconfigure();
    emit configChanged();
}

void MapTileLayer::setDiskCache(std::shared_ptr<DiskTileCache> cache)
{
    m_disk = std::move(cache);
    // Tells a cache set to null from none set at all: after setDiskCache(nullptr) the store gets
    // null, not the shared cache.
    m_diskSet = true;
    reconfigure();
    emit configChanged();
}

void MapTileLayer::reconfigure()
{
    // Built whole from the members, so a setter must store its value before calling this.
    TileSourceConfig c;
    c.urlTemplate = m_template;
    c.userAgent = m_userAgent.toUtf8();
    c.filter = m_filter;
    c.filterKey = m_filterKey;
    c.provider = m_provider;
    c.diskCache = m_diskSet ? m_disk : sharedDiskCache();
    m_store.setConfig(std::move(c));
}

// --- paths -----------------------------------------------------------------------------------

Path pathFromVariant(const QVariant &value)
{
    Path out;
    const QVariantList list = value.toList();
    out.reserve(size_t(list.size()));
    for (const QVariant &v : list) {
        // Entries of neither form are dropped, so the path can be shorter than the list. Each
        // coordinate looks up its own key, so {lat, longitude} is accepted too.
        if (v.typeId() == QMetaType::QVariantMap) {
            const QVariantMap m = v.toMap();
            const QVariant lat = m.contains(QStringLiteral("lat")) ? m.value(QStringLiteral("lat")) : m.value(QStringLiteral("latitude"));
            const QVariant lng = m.contains(QStringLiteral("lng")) ? m.value(QStringLiteral("lng")) : m.value(QStringLiteral("longitude"));
            if (lat.isValid() && lng.isValid())
                out.push_back({lat.toDouble(), lng.toDouble()});
        } else {
            const QVariantList pair = v.toList();
            if (pair.size() == 2)
                out.push_back({pair[0].toDouble(), pair[1].toDouble()});
        }
    }
    return out;
}

QVariantList pathToVariant(const Path &path)
{
    QVariantList out;
    out.reserve(qsizetype(path.size()));
    for (const LatLng &p : path)
        out.append(QVariantMap{{QStringLiteral("lat"), p.lat}, {QStringLiteral("lng"), p.lng}});
    return out;
}

MapPolyline::MapPolyline(QQuickItem *parent) : MapLayer(parent)
{
    connect(this, &MapPolyline::changed, this, &MapLayer::touch);
    connect(this, &QQuickItem::opacityChanged, this, &MapLayer::touch);
}

void MapPolyline::setPath(Path path) { setPoints(LinePoints(std::move(path))); }

void MapPolyline::setPoints(LinePoints points)
{
    m_points = std::move(points);
    emit changed();
}

void MapPolyline::setStyle(double width, QColor color, double borderWidth, QColor borderColor)
{
    m_width = width;
    m_color = color;
    m_borderWidth = borderWidth;
    m_borderColor = borderColor;
    emit changed();
}

void MapPolyline::setDotted(bool dotted, double spacing)
{
    m_dotted = dotted;
    m_dotSpacing = spacing;
    emit changed();
}

MapPolygon::MapPolygon(QQuickItem *parent) : MapLayer(parent)
{
    connect(this, &MapPolygon::changed, this, &MapLayer::touch);
    connect(this, &QQuickItem::opacityChanged, this, &MapLayer::touch);
}

void MapPolygon::setRings(std::vector<Path> rings)
{
    m_rings = std::move(rings);
    // Both caches are marked stale before the signal, so a slot asking for triangles gets the new
    // shape. Colour and border changes leave them valid, as they depend on the rings alone.
    m_trianglesValid = false;
    m_unitValid = false;
    emit changed();
}

QVariantList MapPolygon::pathVariant() const { return m_rings.empty() ? QVariantList() : pathToVariant(m_rings[0]); }

void MapPolygon::setPathVariant(const QVariantList &v)
{
    std::vector<Path> rings = m_rings;
    if (rings.empty())
        rings.emplace_back();
    rings[0] = pathFromVariant(v);
    setRings(std::move(rings));
}

QVariantList MapPolygon::holesVariant() const
{
    QVariantList out;
    for (size_t i = 1; i < m_rings.size(); ++i)
        out.append(QVariant(pathToVariant(m_rings[i])));
    return out;
}

void MapPolygon::setHolesVariant(const QVariantList &v)
{
    std::vector<Path> rings;
    // An empty outline holds index 0 when the holes are set first, so no hole is taken for the
    // outline and setPathVariant() can fill it in later.
    rings.push_back(m_rings.empty() ? Path() : m_rings[0]);
    for (const QVariant &hole : v)
        rings.push_back(pathFromVariant(hole));
    setRings(std::move(rings));
}

void MapPolygon::setStyle(QColor fill, double borderWidth, QColor borderColor)
{
    m_color = fill;
    m_borderWidth = borderWidth;
    m_borderColor = borderColor;
    emit changed();
}

const std::vector<std::vector<QPointF>> &MapPolygon::unitRings() const
{
    if (!m_unitValid) {
        // Every ring steps the short way across the antimeridian, and holes lie on the outline's
        // copy of the world.
        m_unit.clear();
        // Stays unset past empty rings, so the first ring with points gives the reference for
        // those after it.
        std::optional<double> first;
        for (const Path &ring : m_rings) {
            m_unit.push_back(mercator::projectPath(ring, first));
            if (!first && !m_unit.back().empty())
                first = m_unit.back().front().x();
        }
        m_unitValid = true;
    }
    return m_unit;
}

bool MapPolygon::contains(double lat, double lng) const
{
    // An outline from longitude 179 to -179 spans x from about 0.9972 to 1.0028. A point at -179.5
    // projects to 0.0014 and is found only with copy 1, as 1.0014.
    const QPointF p = mercator::project({lat, lng});
    // The rings may reach into the copies of the world on either side.
    for (double copy : {0.0, -1.0, 1.0}) {
        if (ringsContain(unitRings(), {p.x() + copy, p.y()}))
            return true;
    }
    return false;
}

const std::vector<QPointF> &MapPolygon::unitTriangles() const
{
    // The returned reference is to the cache itself: after a change of the rings, the next call
    // refills it in place, so callers should not hold it across changes.
    if (!m_trianglesValid) {
        m_triangles.clear();
        fillRings(unitRings(), m_triangles);
        m_trianglesValid = true;
    }
    return m_triangles;
}

} // namespace corvane::map
