#pragma once

#include <QColor>
#include "ui/map/session_link.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

#include <memory>
#include <vector>

namespace corvane {
class Lang;
class PositionService;
class Session;
class Timer;
namespace map {
class MapTileLayer;
class MapVectorLayer;
} // namespace map
namespace nav {
class TileUsage;
}
namespace offline {
class LayeredMap;
class OfflineMaps;
} // namespace offline
} // namespace corvane

namespace corvane::ui {

// What the base map of a map screen shows: the own vector map (from installed countries or the
// server) or a raster style of the server's map configuration, by day or by night, muted on the
// navigation screen. The QML component `MapTiles` holds one layer per identity key and hands each
// new layer to `setUpRaster` / `setUpVector`; a change of key makes a fresh layer, any other change
// is applied to the layer in place. Night is looked at on creation and every 120 s. Event-loop
// thread only.
class MapTilesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The session whose style and map configuration are shown; null: the app's session.
    Q_PROPERTY(QObject *session READ sessionObject WRITE setSessionObject NOTIFY sessionChanged)
    Q_PROPERTY(bool navigation READ navigation WRITE setNavigation NOTIFY navigationChanged)
    Q_PROPERTY(bool night READ night NOTIFY updated)
    // The identity of the raster layer (its template), "" when no raster layer is shown.
    Q_PROPERTY(QString rasterKey READ rasterKey NOTIFY updated)
    // The identity of the own vector layer, "" when it is not shown.
    Q_PROPERTY(QString vectorKey READ vectorKey NOTIFY updated)
    Q_PROPERTY(QColor background READ background CONSTANT)
public:
    static constexpr QRgb kBackground = 0xFF1E2125;
    static constexpr std::int64_t kNightCheckMs = 120'000;
    static constexpr int kRasterNativeZoom = 17;
    static constexpr double kNavigationSaturation = 0.35;
    // The source name of the own style's tiles.
    static inline const QString kVectorSource = QStringLiteral("protomaps");

    explicit MapTilesModel(QObject *parent = nullptr);
    ~MapTilesModel() override;

    // Services other than the process-wide ones (tests); set before the component is used.
    void setServices(corvane::offline::OfflineMaps *maps, nav::TileUsage *usage, PositionService *position, Lang *lang);

    Session *session() const;
    void setSession(Session *session);
    QObject *sessionObject() const;
    void setSessionObject(QObject *session);
    bool navigation() const { return m_navigation; }
    void setNavigation(bool navigation);
    bool night() const { return m_night; }
    QString rasterKey() const { return m_rasterKey; }
    QString vectorKey() const { return m_vectorKey; }
    QColor background() const { return QColor::fromRgba(kBackground); }

    // Configures a layer the component made for the current key.
    Q_INVOKABLE void setUpRaster(QObject *layer);
    Q_INVOKABLE void setUpVector(QObject *layer);
    // Puts the dark ground under the map view that holds `item`.
    Q_INVOKABLE void place(QObject *item);

    // The user agent of tile requests: the application's identifier.
    static QString userAgent();
    // The raster template used when the configuration gives none.
    static QString defaultTemplate();

    // Looks at day or night now (the 120 s check).
    void checkNight();

signals:
    void sessionChanged();
    void navigationChanged();
    void updated();

private:
    corvane::offline::OfflineMaps &maps() const;
    nav::TileUsage &usage() const;
    Lang &lang() const;
    void rebuild();
    bool nightNow() const;
    void applyRaster();
    void applyVector();
    void mapsChanged();
    QString dataState() const;

    SessionLink m_session{this, [this] { rebuild(); }};
    bool m_navigation = false;
    bool m_night = false;
    QString m_rasterKey;
    QString m_rasterTemplate; // "" with the default template
    QString m_vectorKey;
    QPointer<map::MapTileLayer> m_raster;
    QPointer<map::MapVectorLayer> m_vector;
    QPointer<Timer> m_timer;

    corvane::offline::OfflineMaps *m_maps = nullptr;
    nav::TileUsage *m_usage = nullptr;
    QPointer<PositionService> m_position;
    bool m_positionGiven = false;
    Lang *m_lang = nullptr;
    std::vector<QMetaObject::Connection> m_serviceLinks;
    // What the vector tiles stand on: when it changes, tiles that were missing are asked again.
    QString m_dataState;
};

} // namespace corvane::ui
