/*
 * Maintains a traffic tile layer from two inputs: a URL template read from the session's map
 * configuration and the polylines of the routes. rebuild handles the first and setPolylines the
 * second; both end in apply, which brings the current layer up to date, and emit updated only when
 * visibility flips. The layer may arrive before or after either input, since setUpLayer calls
 * apply as well.
 */
#include "ui/map/traffic_tiles_model.h"

#include "api/session.h"
#include "map/map_layers.h"
#include "nav/tile_usage.h"
#include "ui/map/map_tiles_model.h"

namespace corvane::ui {

TrafficTilesModel::TrafficTilesModel(QObject *parent)
    : QObject(parent)
{
    rebuild();
}

TrafficTilesModel::~TrafficTilesModel() = default;

void TrafficTilesModel::setTileUsage(nav::TileUsage *usage)
{
    m_usage = usage;
    auto fresh = std::make_unique<nav::RouteTileProvider>(this->usage().trafficProvider(), m_polylines);
    // The old provider now sits in fresh and lives until the function returns, after apply has
    // moved the layer to the new one.
    std::swap(fresh, m_provider);
    apply();
}

nav::TileUsage &TrafficTilesModel::usage() const { return m_usage ? *m_usage : nav::TileUsage::instance(); }

Session *TrafficTilesModel::session() const { return m_session.get(); }

void TrafficTilesModel::setSession(Session *session)
{
    if (!m_session.set(session))
        return;
    rebuild();
    emit sessionChanged();
}

QObject *TrafficTilesModel::sessionObject() const { return session(); }
void TrafficTilesModel::setSessionObject(QObject *session) { setSession(qobject_cast<Session *>(session)); }


void TrafficTilesModel::setRoutes(const QVariantList &routes)
{
    m_routesVariant = routes;
    nav::Polylines lines;
    for (const QVariant &route : routes) {
        auto line = std::make_shared<nav::Polyline>();
        for (const map::LatLng &p : map::pathFromVariant(route))
            line->push_back({p.lat, p.lng});
        // A route that yields no points is dropped, so a list of such routes leaves the overlay
        // hidden.
        if (!line->empty())
            lines.push_back(std::move(line));
    }
    setPolylines(std::move(lines));
    emit routesChanged();
}

void TrafficTilesModel::setPolylines(nav::Polylines routes)
{
    if (m_provider && m_provider->tiles().same(routes))
        return;
    // Taken before the polylines change, since shown() depends on them.
    const bool wasShown = shown();
    m_polylines = std::move(routes);
    // A new provider: the old one's tile sets and the layer's tiles go with it.
    auto fresh = std::make_unique<nav::RouteTileProvider>(usage().trafficProvider(), m_polylines);
    std::swap(fresh, m_provider);
    apply();
    // Destroyed only after apply, because the layer holds a plain pointer to its provider. Having
    // both alive also gives them different addresses, which the comparison in apply needs to
    // notice the change.
    fresh.reset();
    if (shown() != wasShown)
        emit updated();
}

void TrafficTilesModel::rebuild()
{
    QString tmpl;
    // A missing session, configuration or traffic_url, or a value that is not a string, leaves the
    // template empty, which hides the overlay.
    if (Session *s = session(); s && s->mapConfig() && s->mapConfig()->is_object()) {
        const auto it = s->mapConfig()->find("traffic_url");
        if (it != s->mapConfig()->end() && it->is_string())
            tmpl = QString::fromStdString(it->get<std::string>());
    }
    if (!nav::isWebTemplate(tmpl))
        tmpl.clear();
    if (tmpl == m_template)
        return;
    const bool wasShown = shown();
    m_template = tmpl;
    apply();
    if (shown() != wasShown)
        emit updated();
}

void TrafficTilesModel::setUpLayer(QObject *object)
{
    m_layer = qobject_cast<map::MapTileLayer *>(object);
    if (!m_layer)
        return;
    m_layer->setProperty("maxNativeZoom", kNativeZoom);
    m_layer->setProperty("maxZoom", kMaxZoom);
    m_layer->setProperty("tileBuffer", 1);
    m_layer->setUserAgent(MapTilesModel::userAgent());
    // Traffic changes by the minute: never kept on disk, where an old tile would stand in later.
    m_layer->setDiskCache(nullptr);
    apply();
}

void TrafficTilesModel::apply()
{
    // The constructor gets here before a provider exists, and inputs can change before a layer
    // does. Nothing is lost: the values stay in the members for a later call.
    if (!m_layer || !m_provider)
        return;
    if (m_layer->store()->config().provider != m_provider.get())
        m_layer->setProvider(m_provider.get());
    if (!m_template.isEmpty())
        m_layer->setUrlTemplate(m_template);
}

} // namespace corvane::ui
