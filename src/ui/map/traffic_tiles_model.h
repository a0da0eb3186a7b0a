#pragma once

#include "nav/map_tiles.h"

#include "ui/map/session_link.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

#include <memory>

namespace corvane {
class Session;
namespace map {
class MapTileLayer;
}
namespace nav {
class TileUsage;
}
} // namespace corvane

namespace corvane::ui {

// The traffic overlay of the navigation screen: raster traffic tiles, loaded (and counted) only
// for the tiles that the route and its alternatives cross; every other tile is a blank pixel that
// costs no request. New polylines start a new provider with empty tile sets. The QML component
// `TrafficTiles` holds the layer while `shown`. Event-loop thread only.
class TrafficTilesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *session READ sessionObject WRITE setSessionObject NOTIFY sessionChanged)
    // Polylines: each a list of {lat, lng} objects or [lat, lng] pairs. Every assignment is a new
    // set of polylines.
    Q_PROPERTY(QVariantList routes READ routes WRITE setRoutes NOTIFY routesChanged)
    // Whether the overlay has a template and polylines to show.
    Q_PROPERTY(bool shown READ shown NOTIFY updated)
public:
    static constexpr int kNativeZoom = 14;
    static constexpr double kMaxZoom = 15.5;

    explicit TrafficTilesModel(QObject *parent = nullptr);
    ~TrafficTilesModel() override;

    // A counter other than the process-wide one (tests).
    void setTileUsage(nav::TileUsage *usage);

    Session *session() const;
    void setSession(Session *session);
    QObject *sessionObject() const;
    void setSessionObject(QObject *session);
    QVariantList routes() const { return m_routesVariant; }
    void setRoutes(const QVariantList &routes);
    // Keeps the tile sets when these are the very same polylines, in the same order.
    void setPolylines(nav::Polylines routes);

    bool shown() const { return !m_template.isEmpty() && !m_polylines.empty(); }
    QString urlTemplate() const { return m_template; }
    nav::RouteTileProvider *provider() const { return m_provider.get(); }

    Q_INVOKABLE void setUpLayer(QObject *layer);

signals:
    void sessionChanged();
    void routesChanged();
    void updated();

private:
    nav::TileUsage &usage() const;
    void rebuild();
    void apply();

    SessionLink m_session{this, [this] { rebuild(); }};
    nav::TileUsage *m_usage = nullptr;
    QVariantList m_routesVariant;
    nav::Polylines m_polylines;
    QString m_template;
    std::unique_ptr<nav::RouteTileProvider> m_provider;
    QPointer<map::MapTileLayer> m_layer;
};

} // namespace corvane::ui
