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

// Starts from an explicit array, so an empty list is written as [] and not as null.
Json stringList(const QStringList &list)
{
    Json out = Json::array();
    for (const QString &s : list)
        out.push_back(json::str(s));
    return out;
}

} // namespace

// The record leaves m_installed before the first suspension, so whatever runs while the layer
// closes no longer finds the country. A code that is queued but not installed is only cancelled:
// nothing is deleted, saved or notified here.
QCoro::Task<void> OfflineMaps::remove(QString code)
{
    if (m_queue.contains(code))
        cancel(code);
    const auto it = std::find_if(m_installed.begin(), m_installed.end(), [&code](const InstalledMap &m) { return m.code == code; });
    if (it == m_installed.end())
        co_return;
    // A copy, because the erase below destroys the record while its paths are still needed to
    // close and delete the files.
    const InstalledMap map = *it;
    m_installed.erase(it);
    QPointer<OfflineMaps> self(this);
    // The layer closes before its files go, so that it does not read from a deleted file. The base
    // path is enough to find it, since the patches belong to the same layer.
    co_await closeFile(map.path);
    QFile::remove(map.path);
    for (const QString &p : map.patches)
        QFile::remove(p);
    // The deletions above work on the local copy and finish even if the store was destroyed during
    // the wait; saving and notifying need the store itself.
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
    // m_mobileCodes may hold codes that are no longer queued; those are left out. With queue [de,
    // fr] and mobile codes [fr, it], "q" becomes [de, fr] and "m" becomes [fr].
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

// Rebuilds m_layers from nothing in the order of m_installed. Each country is appended as soon as
// it is open, so during the waits the list holds only the layers opened so far.
QCoro::Task<void> OfflineMaps::reopen()
{
    // Closed explicitly, because layers() exposes shared pointers and clearing the list does not
    // end a layer that someone else still holds.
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
            // Kept and rethrown only after the loop, so the caller learns of the failure while the
            // other countries are open already. A later error is only logged.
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
            // Patches build on one another, so one that does not open discards the whole stack.
            // With three patches and the second failing, the first is closed again, the third is
            // never tried, and the country is served from its base file alone.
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
            // Looked up again by code, since `map` is part of the snapshot and the live list may
            // have changed. Setting the state back to the base build makes the record agree with
            // the layer that is really open.
            if (InstalledMap *entry = installedEntry(map.code)) {
                entry->patches.clear();
                entry->state = entry->build;
            }
            changed = true;
        }
        m_layers.push_back(std::make_shared<LayeredMap>(std::move(*base), std::move(patches)));
    }
    // Saved before the rethrow, so that a reset record is stored even when another country failed
    // to open.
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
            // The pointer is moved out before the erase, which would otherwise drop the list's
            // reference, and the layer is off the list by the time it closes.
            std::shared_ptr<LayeredMap> layer = std::move(*it);
            m_layers.erase(it);
            layer->close();
            co_return;
        }
    }
}

bool OfflineMaps::partOfQueued(const QString &name) const
{
    for (const QString &code : m_queue) {
        // A queued download resumes from "<code>-<build>.part"; a merge's "<code>-<from>-<to>
        // .merged.patch.part" is never resumed, whatever is queued.
        const QString prefix = code + QLatin1Char('-');
        const QString suffix = QStringLiteral(".part");
        if (name.startsWith(prefix) && name.endsWith(suffix)) {
            const QString build = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
            // For code "de", "de-5.part" leaves "5" and counts; "de-5-7.merged.patch.part" leaves
            // "5-7.merged.patch" and does not. The dash test also keeps a queued "us" from
            // claiming "us-ca-5.part".
            if (!build.isEmpty() && !build.contains(QLatin1Char('-')))
                return true;
        }
        // Patch links are known only through the manifest; when it lacks the country, only the
        // name form above can match.
        if (const OfflineCountry *c = country(code)) {
            for (const MapUpdate &link : c->updates) {
                if (link.file && name == *link.file + QStringLiteral(".part"))
                    return true;
            }
        }
    }
    return false;
}

// The manifest chooses the names of patch files, so they need not end in ".patch"; repair() relies
// on this to recognise the others.
bool OfflineMaps::linkFileName(const QString &name) const
{
    for (const OfflineCountry &c : m_countries) {
        for (const MapUpdate &link : c.updates) {
            if (link.file && name == *link.file)
                return true;
        }
    }
    return false;
}

// Works in three steps: sort the files that no record holds, adopt the usable maps among them,
// then delete the rest. Deletion comes last, after the records are saved.
QCoro::Task<void> OfflineMaps::repair(bool recordsWhole)
{
    const QDir folder(m_mapsDir);
    if (!folder.exists())
        co_return;
    QPointer<OfflineMaps> self(this);
    QStringList strays;
    QStringList unrecorded; // country files, newest build of a country first
    for (const QString &name : folder.entryList(QDir::Files, QDir::Name | QDir::Reversed)) {
        const QString file = folder.filePath(name);
        if (holdsFile(file))
            continue;
        if (name.endsWith(QStringLiteral(".part"))) {
            if (!partOfQueued(name))
                strays.append(file);
        } else if (name.endsWith(QStringLiteral(".pmtiles"))) {
            unrecorded.append(file);
        } else if (name.endsWith(QStringLiteral(".patch")) || linkFileName(name)) {
            // A patch is in use only once its record names it; the chain is fetched again from
            // the recorded state.
            strays.append(file);
        }
    }

    bool adoptedAny = false;
    // Files that the adopted one replaces are only added to `strays` here. The path comparison
    // keeps a file from being listed for deletion when the existing record already names it.
    const auto adopt = [&](const QString &file, const QString &code, const QString &build, const std::vector<double> &bbox) {
        InstalledMap fresh(code, build, file, length(file), bbox);
        if (InstalledMap *entry = installedEntry(code)) {
            // The file that a cut install was replacing goes as the install would have removed it.
            if (entry->path != file)
                strays.append(entry->path);
            strays.append(entry->patches);
            *entry = fresh;
        } else {
            m_installed.append(fresh);
        }
        adoptedAny = true;
        qCInfo(lcOffline).noquote() << "offline maps: adopted" << file;
    };
    QStringList left;
    for (const QString &file : unrecorded) {
        // The file a download checked and renamed, when the process ended before its record.
        const OfflineCountry *match = nullptr;
        for (const OfflineCountry &c : m_countries) {
            // A country's own build takes precedence over the manifest's. Country "de" with build
            // "5" matches only "de-5.pmtiles" of exactly the listed size.
            const QString build = c.build.value_or(m_manifestBuild.value_or(QString()));
            if (QFileInfo(file).fileName() == c.code + QLatin1Char('-') + build + QStringLiteral(".pmtiles") && length(file) == c.size)
                match = &c;
        }
        if (match) {
            // A copy, because `match` points into m_countries, which may be replaced while the
            // check is awaited.
            const OfflineCountry found = *match;
            const bool sound = co_await checkFile(file);
            if (!self)
                co_return;
            if (sound) {
                adopt(file, found.code, found.build.value_or(m_manifestBuild.value_or(QString())), found.bbox);
                continue;
            }
        }
        left.append(file);
    }
    for (const QString &file : left) {
        // With the records lost, a map on disk is still the driver's map: the newest file of a
        // country that opens is taken as its name says.
        const QString stem = QFileInfo(file).completeBaseName();
        const qsizetype dash = stem.lastIndexOf(QLatin1Char('-'));
        // The last dash splits the name, so "us-ca-5" gives code "us-ca" and build "5", and both
        // parts must be non-empty. Once a country has a record, its older files fail the last test
        // and are not adopted.
        if (!recordsWhole && dash > 0 && dash + 1 < stem.size() && !installedMap(stem.left(dash))) {
            const bool sound = co_await checkFile(file);
            if (!self)
                co_return;
            if (sound) {
                const OfflineCountry *c = country(stem.left(dash));
                adopt(file, stem.left(dash), stem.mid(dash + 1), c ? c->bbox : std::vector<double>{});
                continue;
            }
        }
        // Without a manifest nothing tells whether the file is the one a download meant.
        if (m_manifestBuild || !recordsWhole)
            strays.append(file);
    }
    // The adopted file is on record before the one it replaces is deleted; ending in between
    // leaves a surplus file, not a record without its map.
    if (adoptedAny)
        co_await save();
    if (!self)
        co_return;
    // What a download queued meanwhile has taken up again stays.
    strays.removeIf([this](const QString &file) {
        const QString name = QFileInfo(file).fileName();
        return holdsFile(file) || (name.endsWith(QStringLiteral(".part")) && partOfQueued(name));
    });
    for (const QString &file : strays)
        QFile::remove(file);
    if (!strays.isEmpty()) {
        QStringList names;
        for (const QString &file : strays)
            names.append(QFileInfo(file).fileName());
        qCInfo(lcOffline).noquote() << "offline maps: removed what a cut run left:" << names.join(QStringLiteral(", "));
    }
}

// Creates the folder on each call, which does nothing when it exists. repair() reads m_mapsDir
// directly and so does not create it.
QString OfflineMaps::dir() const
{
    QDir().mkpath(m_mapsDir);
    return m_mapsDir;
}

// partOfQueued() takes this name apart again, so the two must change together.
QString OfflineMaps::partPath(const QString &dir, const QString &code, const QString &build)
{
    return QDir(dir).filePath(code + QLatin1Char('-') + build + QStringLiteral(".part"));
}

// A missing file counts as 0 bytes, the same as an empty one.
qint64 OfflineMaps::length(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

} // namespace corvane::offline
