/*
 * Gives the map view what it needs from the offline store: an online tile provider made on first
 * use, themes cached by night, language and muted flag, a test of whether a tile touches a
 * country's box, and remote PMTiles files. Remote opens are shared by country code: the first
 * caller puts a Completer in m_remoteFiles before it starts, and later callers await that one. A
 * failed open is stamped in m_remoteFailedAt and holds off new tries until kRemoteRetry has
 * passed.
 */
#include "offline/corvane_tile_provider.h"
#include "offline/map_style.h"
#include "offline/offline_maps.h"

#include "core/clock.h"
#include "i18n/lang.h"
#include "map/vector_style.h"

#include <QPointer>

#include <cmath>
#include <numbers>

namespace corvane::offline {

CorvaneTileProvider *OfflineMaps::onlineProvider()
{
    if (!m_provider)
        m_provider = new CorvaneTileProvider(*this, this);
    return m_provider;
}

std::shared_ptr<const map::Theme> OfflineMaps::theme(bool muted, bool night)
{
    const QString language = (m_lang ? *m_lang : Lang::instance()).locale();
    const QString key = QString::fromLatin1(night ? "true" : "false") + QLatin1Char('-') + language + QLatin1Char('-')
        + QString::fromLatin1(muted ? "true" : "false");
    auto &slot = m_themes[key];
    if (!slot)
        slot = offlineTheme(language.toStdString(), muted, night);
    return slot;
}

// Turns the tile into degrees by the inverse Web Mercator formula; row 0 is the northernmost. At z
// 1, tile x 1, y 0 spans longitude 0 to 180 and latitude 85.05 down to 0. The box is west, south,
// east, north, and touching edges count.
bool OfflineMaps::_reaches(const OfflineCountry &country, int z, qint64 x, qint64 y)
{
    const auto &box = country.bbox;
    if (box.size() != 4)
        return true;
    const double n = std::exp2(z);
    const auto lat = [n](double t) {
        return std::atan(std::sinh(std::numbers::pi * (1 - 2 * t / n))) * 180 / std::numbers::pi;
    };
    const double west = x / n * 360 - 180, east = (x + 1) / n * 360 - 180;
    const double north = lat(double(y)), south = lat(double(y + 1));
    return east >= box[0] && west <= box[2] && north >= box[1] && south <= box[3];
}

QCoro::Task<std::optional<PmTilesFile>> OfflineMaps::_remoteFile(OfflineCountry country)
{
    if (!m_serverBase || !m_manifestBuild)
        co_return std::nullopt;
    const auto failed = m_remoteFailedAt.constFind(country.code);
    if (failed != m_remoteFailedAt.cend() && m_clock.now() - *failed < kRemoteRetry)
        co_return std::nullopt;
    if (const auto open = m_remoteFiles.constFind(country.code); open != m_remoteFiles.cend()) {
        const Completer<std::optional<PmTilesFile>> shared = *open;
        co_return co_await shared;
    }
    Completer<std::optional<PmTilesFile>> opening;
    m_remoteFiles.insert(country.code, opening);
    const quint64 generation = m_remoteGeneration;
    const QUrl url(*m_serverBase + QStringLiteral("/offline-maps/") + QString::fromUtf8(QUrl::toPercentEncoding(country.file)));
    QPointer<OfflineMaps> self(this);
    std::optional<PmTilesFile> file;
    try {
        if (openRemote) {
            file = co_await openRemote(url);
        } else {
            file = co_await PmTilesFile::openUrl(url, this, m_clock);
        }
    } catch (const std::exception &) {
        file.reset();
    }
    if (self && !file) {
        m_remoteFailedAt.insert(country.code, m_clock.now());
        // If the generation moved on during the wait, the entry under this code may belong to
        // another open and stays.
        if (generation == m_remoteGeneration)
            m_remoteFiles.remove(country.code);
    }
    opening.complete(file);
    co_return file;
}

} // namespace corvane::offline
