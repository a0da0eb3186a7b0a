/*
 * Decides which base map layer a map screen should hold and configures the layers handed to it.
 * Session, language, offline map and night changes lead to rebuild, which derives a raster key or
 * a vector key and emits updated when either differs. The layer made for a key then comes in
 * through setUpRaster or setUpVector, which set its fixed options and call applyRaster or
 * applyVector. Those two also run when navigation switches, so the look changes without a new key.
 * Services that were not given are looked up at each use.
 */
#include "ui/map/map_tiles_model.h"

#include "api/session.h"
#include "core/clock.h"
#include "i18n/lang.h"
#include "location/position_service.h"
#include "map/map_layers.h"
#include "map/map_vector_layer.h"
#include "map/map_view.h"
#include "map/tile_image.h"
#include "nav/map_tiles.h"
#include "nav/sun.h"
#include "nav/tile_usage.h"
#include "offline/corvane_tile_provider.h"
#include "offline/offline_maps.h"

#ifndef CORVANE_APP_ID
#define CORVANE_APP_ID "app.corvane.driver"
#endif
#ifndef CORVANE_DEFAULT_TILES_URL
#define CORVANE_DEFAULT_TILES_URL "https://tile.openstreetmap.org/{z}/{x}/{y}.png"
#endif

namespace corvane::ui {

MapTilesModel::MapTilesModel(QObject *parent)
    : QObject(parent)
{
    // Four nulls select the process-wide services. The call also connects their signals, takes the
    // first night reading and computes the first keys, so the model is usable before the timer has
    // fired.
    setServices(nullptr, nullptr, nullptr, nullptr);
    m_timer = Clock::instance().every(Millis(kNightCheckMs), this, [this] { checkNight(); });
}

MapTilesModel::~MapTilesModel() = default;

QString MapTilesModel::userAgent() { return QStringLiteral(CORVANE_APP_ID); }
QString MapTilesModel::defaultTemplate() { return QStringLiteral(CORVANE_DEFAULT_TILES_URL); }

void MapTilesModel::setServices(offline::OfflineMaps *maps, nav::TileUsage *usage, PositionService *position, Lang *lang)
{
    // Links to the previous services go first, or a replaced service would still trigger rebuilds.
    for (const auto &link : m_serviceLinks)
        disconnect(link);
    m_serviceLinks.clear();
    m_maps = maps;
    m_usage = usage;
    m_position = position;
    // Remembered apart from the pointer, which turns null when the service is destroyed. A given
    // service that is gone then means no position, not a silent switch to the process-wide one.
    m_positionGiven = position != nullptr;
    m_lang = lang;
    m_serviceLinks.push_back(connect(&this->maps(), &Observable::changed, this, &MapTilesModel::mapsChanged));
    m_serviceLinks.push_back(connect(&this->lang(), &Observable::changed, this, &MapTilesModel::rebuild));
    // Both values must be fresh before rebuild: it reads m_night, and the next change signal is
    // compared with m_dataState.
    m_night = nightNow();
    m_dataState = dataState();
    rebuild();
}

bool MapTilesModel::nightNow() const
{
    PositionService *position = m_positionGiven ? m_position.get() : PositionService::instance();
    std::optional<nav::Point> at;
    if (position && position->fix())
        at = nav::Point{position->fix()->lat, position->fix()->lng};
    return nav::isNightNow(at, Clock::instance());
}


offline::OfflineMaps &MapTilesModel::maps() const { return m_maps ? *m_maps : offline::OfflineMaps::instance(); }
nav::TileUsage &MapTilesModel::usage() const { return m_usage ? *m_usage : nav::TileUsage::instance(); }
Lang &MapTilesModel::lang() const { return m_lang ? *m_lang : Lang::instance(); }

Session *MapTilesModel::session() const { return m_session.get(); }

void MapTilesModel::setSession(Session *session)
{
    if (!m_session.set(session))
        return;
    rebuild();
    emit sessionChanged();
}

QObject *MapTilesModel::sessionObject() const { return session(); }
void MapTilesModel::setSessionObject(QObject *session) { setSession(qobject_cast<Session *>(session)); }

void MapTilesModel::setNavigation(bool navigation)
{
    if (navigation == m_navigation)
        return;
    m_navigation = navigation;
    // The muted look changes the layer in place.
    applyRaster();
    applyVector();
    emit navigationChanged();
}

void MapTilesModel::checkNight()
{
    const bool night = nightNow();
    if (night == m_night)
        return;
    m_night = night;
    rebuild();
}

QString MapTilesModel::dataState() const
{
    const offline::OfflineMaps &m = maps();
    // A fingerprint made to be compared, not parsed: server base, build, number of countries,
    // enabled as 0 or 1, then the address of each layer in hex. A layer replaced by another object
    // shows up even when the counts stay equal.
    QString state = m.serverBase().value_or(QString()) + QLatin1Char('|') + m.manifestBuild().value_or(QString())
        + QLatin1Char('|') + QString::number(m.countries().size()) + QLatin1Char('|') + QString::number(m.enabled());
    for (const auto &layer : m.layers())
        state += QLatin1Char('|') + QString::number(quintptr(layer.get()), 16);
    return state;
}

void MapTilesModel::mapsChanged()
{
    // Tiles a layer could not get may be there now: a country was installed or removed, the
    // server's list came, offline maps were switched.
    const QString state = dataState();
    const bool dataChanged = state != m_dataState;
    m_dataState = state;
    const QString before = m_vectorKey;
    rebuild();
    // A retry is for a layer that stays. When the key changed, the component makes a fresh layer,
    // which has no failed tiles to ask for again.
    if (dataChanged && m_vector && m_vectorKey == before)
        m_vector->retryFailed();
}

// At most one of the two keys ends up filled. With the own style both stay empty while there is
// neither a ready server nor an enabled installed map, so no layer is shown until a later change
// signal leads back here.
void MapTilesModel::rebuild()
{
    QString rasterKey, rasterTemplate, vectorKey;
    Session *s = session();
    const Json config = s && s->mapConfig() ? *s->mapConfig() : Json();
    const nav::BaseStyle style = nav::chooseBaseStyle(s ? s->mapStyle() : std::nullopt, config, m_night);
    if (style.own) {
        offline::OfflineMaps &m = maps();
        if (!m.serverBase() || m.countries().empty())
            m.ensureList();
        if (m.onlineReady() || (m.enabled() && m.hasMaps()))
            vectorKey = nav::vectorLayerKey(m_night, lang().locale(), int(m.installed().size()), m.enabled(), m.onlineReady());
    } else {
        rasterTemplate = style.urlTemplate;
        // The key falls back to the default template while m_rasterTemplate stays empty.
        // applyRaster relies on that difference to leave the default source without the usage
        // provider.
        rasterKey = rasterTemplate.isEmpty() ? defaultTemplate() : rasterTemplate;
    }
    // Compared before the fields are overwritten and announced after, so that handlers of updated
    // read the new keys.
    const bool changed = rasterKey != m_rasterKey || vectorKey != m_vectorKey;
    m_rasterKey = rasterKey;
    m_rasterTemplate = rasterTemplate;
    m_vectorKey = vectorKey;
    if (changed)
        emit updated();
}

void MapTilesModel::setUpRaster(QObject *object)
{
    m_raster = qobject_cast<map::MapTileLayer *>(object);
    if (!m_raster)
        return;
    m_raster->setProperty("maxNativeZoom", kRasterNativeZoom);
    m_raster->setProperty("tileBuffer", 1);
    m_raster->setUserAgent(userAgent());
    applyRaster();
}

void MapTilesModel::applyRaster()
{
    if (!m_raster || m_rasterKey.isEmpty())
        return;
    // Only what differs is set: every change of the layer's source empties its tiles.
    map::TileProvider *provider = m_rasterTemplate.isEmpty() ? nullptr : usage().baseProvider();
    // A null provider is a valid setting here: it is what the default template uses. Configured
    // templates load through the provider of the usage service.
    if (m_raster->store()->config().provider != provider)
        m_raster->setProvider(provider);
    m_raster->setUrlTemplate(m_rasterKey);
    // The key names the filter in the layer's configuration, so an equal key means the filter is
    // already set. Its text repeats the value of kNavigationSaturation; change both together.
    const QString filterKey = m_navigation ? QStringLiteral("saturation:0.35") : QString();
    if (m_raster->store()->config().filterKey != filterKey) {
        if (m_navigation)
            m_raster->setImageFilter(map::colorMatrixFilter(map::saturationMatrix(kNavigationSaturation)), filterKey);
        else
            m_raster->setImageFilter({}, {});
    }
}

void MapTilesModel::setUpVector(QObject *object)
{
    m_vector = qobject_cast<map::MapVectorLayer *>(object);
    if (!m_vector)
        return;
    // The layer keeps server tiles in the shared 300 MiB vector cache of the app's folder.
    m_vector->setDiskCache(map::MapVectorLayer::sharedDiskCache());
    m_vector->setProvider(kVectorSource, maps().onlineProvider());
    applyVector();
}

void MapTilesModel::applyVector()
{
    if (!m_vector || m_vectorKey.isEmpty())
        return;
    auto theme = maps().theme(m_navigation, m_night);
    // Setting an equal theme again is avoided; this runs on each navigation switch as well as on
    // setup.
    if (m_vector->theme() != theme)
        m_vector->setTheme(std::move(theme));
}

void MapTilesModel::place(QObject *item)
{
    // The search starts at the item itself and stops at the nearest enclosing map view. A null
    // item, or one outside a map view, changes nothing.
    for (auto *it = qobject_cast<QQuickItem *>(item); it; it = it->parentItem()) {
        if (auto *view = qobject_cast<map::MapView *>(it)) {
            view->setBackgroundColor(background());
            return;
        }
    }
}

} // namespace corvane::ui
