/*
 * Keeps the state of the offline maps: what is installed, what the server offers, what waits for
 * download, and the settings, with copies in Preferences. load() reads the stored values, repairs
 * and opens the maps and then starts the queue. useServer and ensureList lead through refresh and
 * fetchManifest to applyManifest, which replaces the country list. The queries join that list with
 * the installed maps by country code. Coroutines can outlast the store, so they test a QPointer
 * after an await before they touch members again.
 */
#include "offline/offline_maps.h"

#include "core/clock.h"
#include "i18n/lang.h"
#include "i18n/tr.h"
#include "net/transport.h"
#include "offline/log.h"
#include "offline/map_error.h"
#include "offline/map_patch.h"
#include "offline/pmtiles_file.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <exception>

namespace corvane::offline {

namespace {

// Ascending by the texts' UTF-16 code units, whatever the locale.
bool codeUnitsLess(const QString &a, const QString &b)
{
    return std::lexicographical_compare(a.utf16(), a.utf16() + a.size(), b.utf16(), b.utf16() + b.size());
}

// Takes the path by value, because the coroutine needs its own copy across the await. The file is
// opened just as a test and closed again; an exception counts as "no" and is logged.
QCoro::Task<bool> opensAsVectorMap(QString path)
{
    try {
        auto file = co_await PmTilesFile::open(path);
        if (!file)
            co_return false;
        file->close();
        co_return true;
    } catch (const std::exception &e) {
        qCWarning(lcOffline).noquote() << "offline map check of" << path << ":" << e.what();
        co_return false;
    }
}

// A record names its files by path, but the profile may have been copied or moved since it was
// written: only the file name counts, taken inside the store's own folder. False when a recorded
// path ends in no plain file name.
bool placeInFolder(InstalledMap &map, const QDir &folder)
{
    // Rewrites the path in place: "/old/maps/bg.pmtiles" becomes "bg.pmtiles" inside folder. When
    // a later patch fails, earlier paths are already changed, so a map that got false must be
    // dropped, as load() does.
    const auto inFolder = [&folder](QString &path) {
        const QString name = AppPaths::fileName(path);
        if (!AppPaths::isPlainName(name))
            return false;
        path = folder.filePath(name);
        return true;
    };
    return inFolder(map.path) && std::all_of(map.patches.begin(), map.patches.end(), inFolder);
}

// Items that are not strings are skipped, and a key without a list gives an empty result, so one
// odd entry does not spoil the rest.
QStringList readStringList(const Json &j, std::string_view key)
{
    QStringList out;
    if (const Json *list = json::optArray(j, key)) {
        for (const Json &v : *list) {
            if (v.is_string())
                out.append(json::qstr(v.get<std::string>()));
        }
    }
    return out;
}

} // namespace

QString toString(FetchResult result)
{
    // With no default case, a compiler can warn when a new enumerator lacks a name; a value
    // outside the enum gives an empty string.
    switch (result) {
    case FetchResult::done: return QStringLiteral("done");
    case FetchResult::cancelled: return QStringLiteral("cancelled");
    case FetchResult::wifi: return QStringLiteral("wifi");
    case FetchResult::failed: return QStringLiteral("failed");
    case FetchResult::gone: return QStringLiteral("gone");
    case FetchResult::broken: return QStringLiteral("broken");
    case FetchResult::wrongSize: return QStringLiteral("wrongSize");
    case FetchResult::noSpace: return QStringLiteral("noSpace");
    }
    return {};
}

// A null lang means the global Lang, see english(). checkFile and patchRun are function members,
// so what they do can be replaced on a store.
OfflineMaps::OfflineMaps(Clock &clock, Preferences &prefs, QString mapsDir, Lang *lang, QObject *parent)
    : Observable(parent)
    , checkFile(opensAsVectorMap)
    , m_clock(clock)
    , m_prefs(prefs)
    , m_mapsDir(std::move(mapsDir))
    , m_lang(lang)
{
    patchRun = [this](QString code, std::vector<MapUpdate> chain) { return fetchPatches(std::move(code), std::move(chain)); };
}

OfflineMaps::~OfflineMaps()
{
    // delete accepts null, so a timer that does not exist needs no test.
    delete m_retryTimer.data();
    delete m_nightlyTimer.data();
    for (auto &layer : m_layers)
        layer->close();
}

namespace {
// Not owned. It must be set back to null before the store it points to goes, or instance() would
// return a dead object.
OfflineMaps *g_store = nullptr;
}

void OfflineMaps::setInstance(OfflineMaps *store) { g_store = store; }

OfflineMaps &OfflineMaps::instance()
{
    if (g_store)
        return *g_store;
    // Never released: listeners and running downloads may outlive static destruction order.
    static auto *store = new OfflineMaps(Clock::instance(), Preferences::instance(),
                                         QDir(AppPaths::supportDir()).filePath(QStringLiteral("maps")));
    return *store;
}

bool OfflineMaps::english() const { return (m_lang ? *m_lang : Lang::instance()).isEnglish(); }

// Points into m_installed, so the result holds only until that list changes; null when the code is
// not installed.
const InstalledMap *OfflineMaps::installedMap(const QString &code) const
{
    for (const InstalledMap &m : m_installed) {
        if (m.code == code)
            return &m;
    }
    return nullptr;
}

InstalledMap *OfflineMaps::installedEntry(const QString &code)
{
    for (InstalledMap &m : m_installed) {
        if (m.code == code)
            return &m;
    }
    return nullptr;
}

void OfflineMaps::storeText(const QString &key, const QString &text)
{
    m_prefs.setString(key, text);
    m_prefs.sync(); // a process killed right after still finds what was saved
}

// --- loading and the manifest ---

QCoro::Task<void> OfflineMaps::load()
{
    if (m_loaded)
        co_return;
    // Set before the first await, so a second call made while loading returns at once instead of
    // reading everything twice.
    m_loaded = true;
    QPointer<OfflineMaps> self(this);
    // Each stored value is read on its own: one that cannot be read costs only what it holds, and
    // it is reported once: forgotten, or written anew from what was read.
    const auto unreadable = [this](const QString &key, const QString &why) {
        qCWarning(lcOffline).noquote() << "offline maps: stored" << key << "unreadable:" << why;
        // The installed record is not removed here: it stays until save() below writes the
        // readable entries anew, so stopping in between does not lose them.
        if (key != kInstalledKey) {
            m_prefs.remove(key);
            m_prefs.sync();
        }
    };
    // A setting never stored counts as on. A value that exists but is no bool is reported, removed
    // and also counts as on.
    const auto setting = [&](const QString &key) {
        if (const auto value = m_prefs.getBool(key))
            return *value;
        if (const auto text = m_prefs.getString(key))
            unreadable(key, *text);
        return true;
    };
    m_enabled = setting(kOnKey);
    m_wifiOnly = setting(kWifiOnlyKey);
    m_nightlyOn = setting(kNightlyKey);
    try {
        // A list already in memory is newer than the stored one and is not overwritten by it.
        if (const auto text = m_prefs.getString(kManifestKey); text && m_countries.empty())
            applyManifest(json::parseOrThrow(text->toUtf8()));
    } catch (const std::exception &e) {
        unreadable(kManifestKey, QString::fromUtf8(e.what()));
    }
    try {
        if (const auto text = m_prefs.getString(kQueueKey)) {
            const Json stored = json::parseOrThrow(text->toUtf8());
            const QStringList queued = readStringList(stored, "q");
            const QStringList mobile = readStringList(stored, "m");
            for (const QString &code : queued) {
                // Codes already queued keep their place, and duplicates in the stored list are
                // dropped.
                if (!m_queue.contains(code))
                    m_queue.append(code);
            }
            for (const QString &code : mobile) {
                if (!m_mobileCodes.contains(code))
                    m_mobileCodes.append(code);
            }
        }
    } catch (const std::exception &e) {
        unreadable(kQueueKey, QString::fromUtf8(e.what()));
    }
    bool recordsWhole = true; // every stored record was read
    try {
        if (const auto text = m_prefs.getString(kInstalledKey)) {
            const Json stored = json::parseOrThrow(text->toUtf8());
            if (!stored.is_array())
                throw json::JsonError("the installed maps are not a list");
            QString firstError;
            int bad = 0;
            for (const Json &entry : stored) {
                std::optional<InstalledMap> map;
                // Caught for each entry, so one bad record costs one map and not the whole list.
                try {
                    map = InstalledMap::fromJson(entry);
                    if (!placeInFolder(*map, QDir(m_mapsDir)))
                        throw json::JsonError("a path names no file");
                } catch (const std::exception &e) {
                    if (bad++ == 0)
                        firstError = QString::fromUtf8(e.what());
                    continue;
                }
                // A record whose file is gone is dropped quietly. It does not count as unreadable
                // and so does not by itself cause the save below.
                if (!QFileInfo::exists(map->path))
                    continue;
                // When a code is stored twice, the later record wins but takes the place of the
                // earlier one.
                if (InstalledMap *existing = installedEntry(map->code))
                    *existing = std::move(*map);
                else
                    m_installed.append(std::move(*map));
            }
            if (bad > 0) {
                recordsWhole = false;
                unreadable(kInstalledKey, QStringLiteral("%1 of %2 entries, the first: %3").arg(bad).arg(stored.size()).arg(firstError));
            }
        }
    } catch (const std::exception &e) {
        recordsWhole = false;
        unreadable(kInstalledKey, QString::fromUtf8(e.what()));
    }
    try {
        // repair() learns whether the records are complete. It comes before save() and reopen(),
        // so both work on the repaired list.
        co_await repair(recordsWhole);
        if (!self)
            co_return;
        if (!recordsWhole)
            co_await save();
        co_await reopen();
    } catch (const std::exception &e) {
        qCWarning(lcOffline).noquote() << "offline maps:" << e.what();
    }
    // Tested again because the store may have gone during reopen(), and because an exception also
    // leads here.
    if (!self)
        co_return;
    notifyChanged();
    if (!m_queue.isEmpty())
        kick();
}

void OfflineMaps::useServer(QString base)
{
    if (m_serverBase == base)
        return;
    m_serverBase = std::move(base);
    // Files known from the old server say nothing about the new one. The generation moves on with
    // the clearing, here as in applyManifest.
    m_remoteFiles.clear();
    ++m_remoteGeneration;
    refresh(); // not awaited: it reports through the store's fields
}

QCoro::Task<void> OfflineMaps::refresh()
{
    if (!m_serverBase)
        co_return;
    if (m_listRequest) {
        // One request at a time; a second caller waits for the one in flight.
        const Completer<void> running = *m_listRequest;
        // Waits on a local copy, since the first caller resets m_listRequest before completing it.
        // Nothing of the store is touched afterwards, so no test that it still lives is needed.
        co_await running;
        co_return;
    }
    Completer<void> request;
    m_listRequest = request;
    m_listLoading = true;
    m_listError.reset();
    notifyChanged();
    QPointer<OfflineMaps> self(this);
    co_await fetchManifest();
    if (self) {
        m_listLoading = false;
        m_listRequest.reset();
        notifyChanged();
    }
    // Completed even when the store is gone, or the waiting callers would hang; the local copy
    // makes that possible. The fields are cleared first, so woken callers see a finished request.
    request.complete();
}

// Lets no standard exception out: a failure ends in m_listError and the list already held stays as
// it was.
QCoro::Task<void> OfflineMaps::fetchManifest()
{
    QPointer<OfflineMaps> self(this);
    try {
        // Calls within one minute share an address, while a later minute gets a new one that a
        // cache cannot answer with an old copy.
        const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(m_clock.now().time_since_epoch()).count();
        const QUrl url(*m_serverBase + QStringLiteral("/offline-maps/manifest.json?t=") + QString::number(minutes));
        // Read within the list's bound: a longer answer ends the request at once, however long this
        // thread is held meanwhile.
        bool headIn = false;
        net::Watch watch;
        // A status other than 200 ends the request at the head, without reading the body. The
        // reference to headIn stays valid because it lives in this coroutine's frame across the
        // await.
        watch.headRead = [&headIn](const net::HttpAnswer &head) {
            headIn = true;
            return head.status == 200 ? std::exception_ptr()
                                      : std::make_exception_ptr(
                                            MapError(MapError::Reason::http, QStringLiteral("HTTP %1").arg(head.status)));
        };
        // The request ends with the store: nothing of it outlives the store, however long the server waits.
        watch.context = this;
        net::Limits limits;
        limits.timeout = kListTimeout;
        limits.maxBody = kMaxListBytes;
        limits.maxRedirects = 5;
        // Named: brace temporaries inside co_await are destroyed twice by GCC 12.
        net::HttpRequest request{"GET", url, {}, {}, {}};
        const QString label = QStringLiteral("GET the maps list");
        QByteArray body;
        try {
            net::HttpAnswer answer = co_await net::HttpTransport::instance().fetch(m_clock, std::move(request), limits,
                                                                                   std::move(watch), label);
            body = std::move(answer.body);
        } catch (const net::HttpError &e) {
            // TooLarge is blamed on the list only once the head was in; before that it keeps the
            // transport's own message.
            if (e.reason() == net::HttpError::Reason::TooLarge && headIn)
                throw MapError(MapError::Reason::http, QStringLiteral("the list is larger than %1 bytes").arg(kMaxListBytes));
            throw MapError(MapError::Reason::http, e.message());
        }
        if (!self)
            co_return;
        // Applied first and stored second, so a text that cannot be parsed or read never replaces
        // the stored list.
        applyManifest(json::parseOrThrow(body));
        storeText(kManifestKey, QString::fromUtf8(body));
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // Users get one translated message whatever failed; the cause goes to the log.
        m_listError = i18n::tr(QStringLiteral("Списъкът с карти не се зареди – провери интернета."));
        qCWarning(lcOffline).noquote() << "offline maps list:" << e.what();
    }
}

void OfflineMaps::applyManifest(const Json &document)
{
    // Read whole first: a manifest that fails halfway changes nothing.
    Manifest manifest = readManifest(document);
    const bool en = english();
    // Sorted by the name shown in the current language; countries with equal names keep the
    // manifest's order.
    std::stable_sort(manifest.countries.begin(), manifest.countries.end(),
                     [en](const OfflineCountry &a, const OfflineCountry &b) { return codeUnitsLess(a.name(en), b.name(en)); });
    if (manifest.build != m_manifestBuild) {
        m_remoteFiles.clear();
        ++m_remoteGeneration;
    }
    m_manifestBuild = manifest.build;
    m_manifestState = manifest.state;
    m_countries = std::move(manifest.countries);
}

void OfflineMaps::ensureList()
{
    if (!m_serverBase || m_listLoading || !m_countries.empty())
        return;
    const TimePoint now = m_clock.now();
    // Tries are counted, not successes: after a failed one, too, the next waits for kListInterval.
    // The first call finds no earlier try and passes.
    if (m_lastListTry && now - *m_lastListTry < kListInterval)
        return;
    m_lastListTry = now;
    // After the caller (the map layer, while it builds) has finished.
    QMetaObject::invokeMethod(this, [this] { refresh(); }, Qt::QueuedConnection);
}

// --- queries ---

const OfflineCountry *OfflineMaps::country(const QString &code) const
{
    // The pointer leads into m_countries and is void once applyManifest replaces the list.
    for (const OfflineCountry &c : m_countries) {
        if (c.code == code)
            return &c;
    }
    return nullptr;
}

// Follows the patches link by link from the installed state to the country's. No value means the
// patches cannot or should not be used; an empty chain means the map is already current.
std::optional<std::vector<MapUpdate>> OfflineMaps::updatesFor(const QString &code) const
{
    const InstalledMap *map = installedMap(code);
    const OfflineCountry *c = country(code);
    if (!map || !c || !c->state)
        return std::nullopt;
    std::vector<MapUpdate> chain;
    QString at = map->state;
    qint64 bytes = 0;
    while (at != *c->state) {
        auto link = std::find_if(c->updates.begin(), c->updates.end(), [&at](const MapUpdate &u) { return u.from == at; });
        // The length limit also ends a circle: links A to B and B to A would otherwise be followed
        // for ever.
        if (link == c->updates.end() || int(chain.size()) >= kMaxChain)
            return std::nullopt;
        chain.push_back(*link);
        bytes += link->size;
        at = link->to;
    }
    // Patches totalling more than half the full map are not worth it. For a size of 400, patches
    // of 90 and 120 make 210, above 200, so no chain is given; 90 and 100 make 190 and pass.
    if (bytes > c->size / 2)
        return std::nullopt;
    return chain;
}

bool OfflineMaps::hasUpdate(const QString &code) const
{
    const InstalledMap *map = installedMap(code);
    const OfflineCountry *c = country(code);
    if (!map || !c)
        return false;
    // A country without a state of its own is measured against the manifest's build. States are
    // tested for being different, not for being newer.
    const std::optional<QString> target = c->state ? c->state : m_manifestBuild;
    return target && *target != map->state;
}

qint64 OfflineMaps::updateBytes(const QString &code) const
{
    // An up-to-date map has an empty chain and gives 0. Without a usable chain the whole map
    // counts, as it does for a country not installed.
    if (const auto chain = updatesFor(code)) {
        qint64 sum = 0;
        for (const MapUpdate &u : *chain)
            sum += u.size;
        return sum;
    }
    if (const OfflineCountry *c = country(code))
        return c->size;
    return 0;
}

qint64 OfflineMaps::totalBytes() const
{
    qint64 sum = 0;
    // The map's size comes from its record, while patches are measured through length() at each
    // call.
    for (const InstalledMap &m : m_installed) {
        sum += m.size;
        for (const QString &p : m.patches)
            sum += length(p);
    }
    return sum;
}

qint64 OfflineMaps::pendingBytes() const
{
    qint64 sum = 0;
    for (const QString &code : m_queue) {
        const OfflineCountry *c = country(code);
        if (!c)
            continue;
        const qint64 bytes = installedMap(code) ? updateBytes(code) : c->size;
        // Counts what is still to come: a map of 100 with 30 received adds 70. Codes missing from
        // the manifest add nothing, as their size is unknown.
        sum += bytes - (m_downloads.contains(code) ? m_downloads.value(code).received : 0);
    }
    return sum;
}

// The map being fetched may still stand in m_queue, but it is not reported as waiting.
bool OfflineMaps::queued(const QString &code) const { return m_queue.contains(code) && m_currentCode != code; }

// --- settings ---

void OfflineMaps::storeSetting(bool &field, const QString &key, bool value)
{
    // field refers to the member itself, so listeners told in the next step already read the new
    // value; saving follows.
    field = value;
    notifyChanged();
    m_prefs.setBool(key, value);
    m_prefs.sync();
}

QCoro::Task<void> OfflineMaps::setEnabled(bool value)
{
    storeSetting(m_enabled, kOnKey, value);
    co_return;
}

QCoro::Task<void> OfflineMaps::setWifiOnly(bool value)
{
    storeSetting(m_wifiOnly, kWifiOnlyKey, value);
    // Called after the value is set and stored, so the callback sees the new rule; an empty
    // callback is skipped.
    if (onSettingsChanged)
        onSettingsChanged();
    kick(); // the new rule applies at once
    co_return;
}

QCoro::Task<void> OfflineMaps::setNightlyOn(bool value)
{
    storeSetting(m_nightlyOn, kNightlyKey, value);
    if (onSettingsChanged)
        onSettingsChanged();
    // Switching on starts a run at once; switching off starts nothing.
    if (value)
        nightly(); // not awaited: it reports through the store's fields
    co_return;
}

} // namespace corvane::offline
