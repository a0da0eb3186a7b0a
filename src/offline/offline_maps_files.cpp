// The offline map store's files: removal of a country, the saved records, and the open layers.
#include "offline/offline_maps.h"

#include "offline/log.h"
#include "offline/map_patch.h"
#include "offline/pmtiles_file.h"
#include "platform/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace corvane::offline {

namespace {

Json stringList(const QStringList &list)
{
    Json out = Json::array();
    for (const QString &s : list)
        out.push_back(json::str(s));
    return out;
}

} // namespace

QCoro::Task<void> OfflineMaps::remove(QString code)
{
    if (m_queue.contains(code))
        cancel(code);
    const auto it = std::find_if(m_installed.begin(), m_installed.end(), [&code](const InstalledMap &m) { return m.code == code; });
    if (it == m_installed.end())
        co_return;
    const InstalledMap map = *it;
    m_installed.erase(it);
    QPointer<OfflineMaps> self(this);
    co_await closeFile(map.path);
    QFile::remove(map.path);
    for (const QString &p : map.patches)
        QFile::remove(p);
    if (!self)
        co_return;
    co_await save();
    if (self)
        notifyChanged();
}

QCoro::Task<void> OfflineMaps::save()
{
    Json list = Json::array();
    for (const InstalledMap &m : m_installed)
        list.push_back(m.toJson());
    storeText(kInstalledKey, json::toQString(list));
    co_return;
}

QCoro::Task<void> OfflineMaps::saveQueue()
{
    QStringList mobile;
    for (const QString &code : m_mobileCodes) {
        if (m_queue.contains(code))
            mobile.append(code);
    }
    Json j = Json::object();
    j["q"] = stringList(m_queue);
    j["m"] = stringList(mobile);
    storeText(kQueueKey, json::toQString(j));
    co_return;
}

QCoro::Task<void> OfflineMaps::reopen()
{
    for (auto &layer : m_layers)
        layer->close();
    m_layers.clear();
    QPointer<OfflineMaps> self(this);
    bool changed = false;
    std::exception_ptr firstError;
    // A snapshot: the list may change while files open.
    const QList<InstalledMap> maps = m_installed;
    for (const InstalledMap &map : maps) {
        std::optional<PmTilesFile> base;
        try {
            base = co_await PmTilesFile::open(map.path);
        } catch (const std::exception &e) {
            // One unopenable file costs only its own layer.
            qCWarning(lcOffline).noquote() << "offline map" << map.code << ":" << e.what();
            if (!firstError)
                firstError = std::current_exception();
        }
        if (!self)
            co_return;
        if (!base)
            continue;
        std::vector<std::unique_ptr<MapPatch>> patches;
        bool all = true;
        for (const QString &p : map.patches) {
            std::unique_ptr<MapPatch> patch;
            try {
                patch = co_await MapPatch::open(p);
            } catch (const std::exception &e) {
                qCWarning(lcOffline).noquote() << "offline map patch" << p << ":" << e.what();
            }
            if (!self)
                co_return;
            if (!patch) {
                all = false;
                break;
            }
            patches.push_back(std::move(patch));
        }
        if (!all) {
            for (auto &patch : patches)
                patch->close();
            patches.clear();
            if (InstalledMap *entry = installedEntry(map.code)) {
                entry->patches.clear();
                entry->state = entry->build;
            }
            changed = true;
        }
        m_layers.push_back(std::make_shared<LayeredMap>(std::move(*base), std::move(patches)));
    }
    if (changed)
        co_await save();
    if (firstError)
        std::rethrow_exception(firstError);
}

QCoro::Task<void> OfflineMaps::closeFile(std::optional<QString> path)
{
    if (!path)
        co_return;
    for (auto it = m_layers.begin(); it != m_layers.end(); ++it) {
        if ((*it)->base().path() == *path) {
            std::shared_ptr<LayeredMap> layer = std::move(*it);
            m_layers.erase(it);
            layer->close();
            co_return;
        }
    }
}

QString OfflineMaps::dir() const
{
    QDir().mkpath(m_mapsDir);
    return m_mapsDir;
}

QString OfflineMaps::partPath(const QString &dir, const QString &code, const QString &build)
{
    return QDir(dir).filePath(code + QLatin1Char('-') + build + QStringLiteral(".part"));
}

qint64 OfflineMaps::length(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

} // namespace corvane::offline
