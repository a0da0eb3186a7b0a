/*
 * Builds the cards of the map style page from the session's map configuration and hands the
 * driver's pick back to the session. The static helpers work on a session or a raw configuration,
 * so names and lists can be had without a model. An instance adds the current fix for the preview
 * tile and repeats the session's change signal as `updated`, on which the page reads `cards`
 * again. No style list is kept: each read parses the configuration afresh.
 */
#include "ui/offline/map_style_model.h"

#include "api/session.h"
#include "i18n/tr.h"
#include "location/position_service.h"
#include "ui/root_view.h"
#include "ui/tile_pictures.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace corvane::ui::offline {

namespace {
constexpr double kDefaultLat = 42.6977;
constexpr double kDefaultLng = 23.3219;
// The latitude limit of the square Web Mercator world; beyond it the formula has no tile.
constexpr double kMaxLat = 85.0511;
} // namespace

MapStyleModel::MapStyleModel(Session &session, PositionService *position, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_position(position)
{
    // Any session change makes the page read its cards again. The position service is not
    // connected, so a new fix moves the previews only at the next read.
    connect(&m_session, &Session::changed, this, &MapStyleModel::updated);
    m_session.loadMapConfig();
}

namespace {
Session *g_session = nullptr;
PositionService *g_position = nullptr;

Session &appSession()
{
    Session *session = g_session ? g_session : RootView::appSession();
    if (!session)
        throw std::logic_error("the map style page needs a session");
    return *session;
}
} // namespace

// The position follows the session's source: with a session set through `useSession`, a null
// position stays null and is not replaced by the app's service.
MapStyleModel::MapStyleModel(QObject *parent)
    : MapStyleModel(appSession(), g_session ? g_position : PositionService::instance(), parent)
{
}

void MapStyleModel::useSession(Session *session, PositionService *position)
{
    g_session = session;
    g_position = position;
}

MapStyleEntry MapStyleModel::own() { return {kOwnKey, i18n::tr(QStringLiteral("Corvane карта")), {}, {}}; }

std::vector<MapStyleEntry> MapStyleModel::providerStyles(const std::optional<Json> &config)
{
    std::vector<MapStyleEntry> out;
    if (!config || !config->is_object())
        return out;
    const Json *list = json::optArray(*config, "styles");
    if (!list)
        return out;
    // An entry that is not an object is skipped; one without a day URL stays and ends up as a card
    // marked broken.
    for (const Json &entry : *list) {
        if (!entry.is_object())
            continue;
        out.push_back({json::stringOr(entry, "key"), json::stringOr(entry, "name"), json::optString(entry, "day_url"),
                       json::optString(entry, "night_url")});
    }
    return out;
}

std::vector<MapStyleEntry> MapStyleModel::providerStyles(const Session &session)
{
    return providerStyles(session.mapConfig());
}

std::vector<MapStyleEntry> MapStyleModel::styles(const Session &session)
{
    std::vector<MapStyleEntry> out{own()};
    for (MapStyleEntry &e : providerStyles(session))
        out.push_back(std::move(e));
    return out;
}

QString MapStyleModel::currentName(const Session &session)
{
    // The own style is first in the list, so it wins should a server style carry the same key.
    const QString key = session.mapStyle().value_or(kOwnKey);
    for (const MapStyleEntry &e : styles(session)) {
        if (e.key == key)
            return e.name;
    }
    return own().name;
}

QString MapStyleModel::whyNone(const Session &session)
{
    const auto &config = session.mapConfig();
    // A JSON null counts as absent, so a key sent without a value does not pick a message.
    auto holds = [&](std::string_view key) {
        const Json *value = config && config->is_object() ? json::member(*config, key) : nullptr;
        return value && !value->is_null();
    };
    if (holds("tiles_provider"))
        return i18n::tr(QStringLiteral("Платформата е избрала един вид карта"));
    if (holds("tiles_url"))
        return i18n::tr(QStringLiteral("Сървърът не предлага други стилове"));
    return i18n::tr(QStringLiteral("Няма ключ за HERE карти в платформата"));
}

map::TileId MapStyleModel::previewTile(const std::optional<Fix> &fix)
{
    // Clamping keeps y within 0..32767; towards a pole the logarithm would grow without limit.
    const double lat = std::clamp(fix ? fix->lat : kDefaultLat, -kMaxLat, kMaxLat);
    const double lng = fix ? fix->lng : kDefaultLng;
    // Tiles per side at zoom 15, so it must change together with the 15 returned below. Longitude
    // 0 gives x = 180 / 360 * 32768 = 16384; latitude 0 gives log(0 + 1) = 0 and y = 16384. The
    // default longitude 23.3219 gives 18506.8, floored to 18506.
    const double n = 32768.0;
    const double phi = lat * std::numbers::pi / 180.0;
    const auto x = int(std::floor((lng + 180.0) / 360.0 * n));
    const auto y = int(std::floor((1.0 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / std::numbers::pi) / 2.0 * n));
    return {15, x, y};
}

QString MapStyleModel::preview(const QString &tmpl, const std::optional<Fix> &fix)
{
    const map::TileId tile = previewTile(fix);
    QString out = tmpl;
    out.replace(QStringLiteral("{z}"), QString::number(tile.z));
    out.replace(QStringLiteral("{x}"), QString::number(tile.x));
    out.replace(QStringLiteral("{y}"), QString::number(tile.y));
    return out;
}

QString MapStyleModel::title() const { return i18n::tr(QStringLiteral("Стил на картата")); }

QString MapStyleModel::currentKey() const { return m_session.mapStyle().value_or(kOwnKey); }

QVariantList MapStyleModel::cards() const
{
    const QString current = currentKey();
    // One fix serves the whole list, so `picture` and `preview` describe the same tile. The
    // pointer turns null if the service is destroyed; the default place is used then.
    const std::optional<Fix> fix = m_position ? m_position->fix() : std::nullopt;
    QVariantList out;
    const MapStyleEntry mine = own();
    out.append(QVariantMap{
        {QStringLiteral("key"), mine.key},
        {QStringLiteral("name"), mine.name},
        {QStringLiteral("subtitle"), i18n::tr(QStringLiteral("OpenStreetMap · без такси, офлайн където е изтеглена"))},
        {QStringLiteral("preview"), QString()},
        {QStringLiteral("picture"), QString()},
        {QStringLiteral("broken"), false},
        {QStringLiteral("own"), true},
        {QStringLiteral("selected"), current == kOwnKey},
    });
    const map::TileId tile = previewTile(fix);
    for (const MapStyleEntry &e : providerStyles(m_session)) {
        // Only an absolute web address is fetched, by the app's tile client; anything else shows
        // as a failed preview.
        const QString picture = e.dayUrl ? TilePictures::instance().address(*e.dayUrl, tile) : QString();
        // A missing day URL leaves `picture` empty, which also guards the dereference of `dayUrl`
        // for `preview`. Two missing URLs compare equal, so such a style is described as the same
        // by day and night.
        out.append(QVariantMap{
            {QStringLiteral("key"), e.key},
            {QStringLiteral("name"), e.name},
            {QStringLiteral("subtitle"), e.nightUrl == e.dayUrl ? i18n::tr(QStringLiteral("еднаква денем и нощем"))
                                                                 : i18n::tr(QStringLiteral("нощем тъмна"))},
            {QStringLiteral("preview"), picture.isEmpty() ? QString() : preview(*e.dayUrl, fix)},
            {QStringLiteral("picture"), picture},
            {QStringLiteral("broken"), picture.isEmpty()},
            {QStringLiteral("own"), false},
            {QStringLiteral("selected"), e.key == current},
        });
    }
    return out;
}

void MapStyleModel::choose(const QString &key) { m_session.setMapStyle(key); }

} // namespace corvane::ui::offline
