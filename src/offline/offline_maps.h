#pragma once

#include "core/completer.h"
#include "core/json.h"
#include "core/observable.h"
#include "offline/layered_map.h"
#include "offline/map_transfer.h"
#include "offline/offline_records.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QStringList>

#include <functional>
#include <map>
#include <string>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {
class Clock;
class Lang;
class Preferences;
class Timer;
} // namespace corvane

namespace corvane::map {
struct Theme;
}


namespace corvane::offline {

class CorvaneTileProvider;

// Why the download queue waits.
enum class DownloadWait { network, wifi };

// How fetching one country ended.
enum class FetchResult {
    done,
    cancelled,
    wifi,   // stopped because the network became metered
    failed,
    gone,   // the server no longer has the file
    broken, // a failure that also calls for a fresh manifest
    noSpace, // the disk is full: the queue waits for room, not for the network
    // The file is longer than the manifest's size, or whole on a 200 but shorter: a broken file
    // that calls for a fresh manifest and waits the back-off before the next try.
    wrongSize,
};
QString toString(FetchResult result);

// Owner of everything about offline country maps: the server's manifest, the installed files with
// their patches, the download queue with its progress, the feature's settings, and the installed
// files opened as tile layers. One per process (`instance`); tests build their own over a clock,
// preferences and a maps folder of theirs. Event-loop thread only.
//
// The queue loop, one run at a time (`busy`):
//   idle --download/allowMobile/setWifiOnly/load with a queue/timer--> running
//   running --queue empty--> idle
//   running --no network, no Wi-Fi, no manifest, a failure--> waiting (retryTimer) --fires--> running
class OfflineMaps : public Observable {
    Q_OBJECT
public:
    static inline const QString kOnKey = QStringLiteral("offline_maps_on");
    static inline const QString kWifiOnlyKey = QStringLiteral("offline_maps_wifi_only");
    static inline const QString kNightlyKey = QStringLiteral("offline_maps_nightly");
    static inline const QString kManifestKey = QStringLiteral("offline_maps_manifest");
    static inline const QString kQueueKey = QStringLiteral("offline_maps_queue");
    static inline const QString kInstalledKey = QStringLiteral("offline_maps");
    static inline const QString kAliveKey = QStringLiteral("offline_maps_alive");

    static constexpr Millis kListTimeout{20'000};
    // The most a list of maps may hold. A real one lists a few dozen countries with their updates in
    // well under 1 MiB; a server that sends more is not read further, so a broken or hostile one
    // cannot fill the app's memory.
    static constexpr qint64 kMaxListBytes = 4 * 1024 * 1024;
    static constexpr Millis kListInterval{30'000};
    static constexpr Millis kNetworkWait{20'000};
    // A full disk is not freed by waiting a few seconds: the queue tries again when asked (the
    // row's retry, a return to the app, the nightly run) or after this long.
    static constexpr Millis kSpaceWait{15 * 60'000};
    static constexpr Millis kHeadTimeout{30'000};
    static constexpr Millis kSilenceTimeout{60'000};
    static constexpr Millis kNotifyInterval{400};
    static constexpr Millis kNetworkCheckInterval{5'000};
    static constexpr int kMaxChain = 91;
    // More patch files than this are merged into one.
    static constexpr int kMaxPatches = 7;
    static constexpr Millis kNightlyPeriod{600'000};
    static constexpr Millis kNightlyGap{4 * 3600'000};
    static constexpr Millis kOldState{48 * 3600'000};
    static constexpr Millis kAliveWindow{15 * 60'000};

    // The patch run of an installed country over `chain`; without one, an outdated country is
    // fetched whole.
    using PatchRun = std::function<QCoro::Task<FetchResult>(QString code, std::vector<MapUpdate> chain)>;
    using FileCheck = std::function<QCoro::Task<bool>(QString path)>;

    // `mapsDir` is made when first needed. `lang` null: the process-wide language.
    OfflineMaps(Clock &clock, Preferences &prefs, QString mapsDir, Lang *lang = nullptr, QObject *parent = nullptr);
    ~OfflineMaps() override;

    // The process-wide store: the one start-up set, else one over the process-wide clock and
    // preferences and "maps" in the support folder.
    static OfflineMaps &instance();
    static void setInstance(OfflineMaps *store);

    // --- state ---
    const std::optional<QString> &serverBase() const { return m_serverBase; }
    const std::vector<OfflineCountry> &countries() const { return m_countries; }
    const std::optional<QString> &manifestBuild() const { return m_manifestBuild; }
    const std::optional<QString> &manifestState() const { return m_manifestState; }
    bool listLoading() const { return m_listLoading; }
    const std::optional<QString> &listError() const { return m_listError; }
    const QList<InstalledMap> &installed() const { return m_installed; }
    const InstalledMap *installedMap(const QString &code) const;
    const QMap<QString, DownloadState> &downloads() const { return m_downloads; }
    const std::vector<std::shared_ptr<LayeredMap>> &layers() const { return m_layers; }
    bool loaded() const { return m_loaded; }
    bool enabled() const { return m_enabled; }
    bool wifiOnly() const { return m_wifiOnly; }
    bool nightlyOn() const { return m_nightlyOn; }
    const QStringList &queue() const { return m_queue; }
    const std::optional<QString> &currentCode() const { return m_currentCode; }
    std::optional<DownloadWait> waitReason() const { return m_waitReason; }
    int failures(const QString &code) const { return m_failures.value(code); }
    bool busy() const { return m_busy; }
    bool retryPending() const { return !m_retryTimer.isNull(); }
    const QString &mapsDir() const { return m_mapsDir; }

    // --- the store ---
    QCoro::Task<void> load();
    void useServer(QString base);
    QCoro::Task<void> refresh();
    void ensureList();

    const OfflineCountry *country(const QString &code) const;
    std::optional<std::vector<MapUpdate>> updatesFor(const QString &code) const;
    bool hasUpdate(const QString &code) const;
    qint64 updateBytes(const QString &code) const;
    qint64 totalBytes() const;
    qint64 pendingBytes() const;
    QStringList pending() const { return m_queue; }
    bool queued(const QString &code) const;
    bool mobileAllowed(const QString &code) const { return m_mobileCodes.contains(code); }
    bool hasMaps() const { return !m_layers.empty(); }
    bool onlineReady() const { return m_serverBase.has_value() && !m_countries.empty(); }

    QCoro::Task<void> setEnabled(bool value);
    QCoro::Task<void> setWifiOnly(bool value);
    QCoro::Task<void> setNightlyOn(bool value);
    // Removes an installed country: its queue entry, layer, files and record.
    QCoro::Task<void> remove(QString code);

    // --- vector tiles of the built-in map ---
    static constexpr Millis kRemoteRetry{30'000};
    // The store's tile provider, made on first use.
    CorvaneTileProvider *onlineProvider();
    // The built-in style's theme for the current language, built once per combination.
    std::shared_ptr<const map::Theme> theme(bool muted, bool night);
    // Whether the tile touches the country's bounding box (true without a usable box).
    static bool _reaches(const OfflineCountry &country, int z, qint64 x, qint64 y);
    // The country's file on the server, opened once per server and manifest build; none while
    // there is no server or manifest, and for 30 s after it failed to open.
    QCoro::Task<std::optional<PmTilesFile>> _remoteFile(OfflineCountry country);
    // Opens a server file; by default over range requests with the store's client.
    std::function<QCoro::Task<std::optional<PmTilesFile>>(QUrl url)> openRemote;

    // --- the queue ---
    void download(const QString &code, bool mobile = false);
    void cancel(const QString &code);
    void allowMobile();
    // Completes when the current (or last) loop run has ended; fails with its unexpected error.
    Completer<void> loop() const { return m_loop; }

    // --- patch chains ---
    // Downloads and applies `chain` to the installed country, link by link, saving after each;
    // the default `patchRun`.
    QCoro::Task<FetchResult> fetchPatches(QString code, std::vector<MapUpdate> chain);
    // Merges the country's patch files into one when it has more than kMaxPatches; the merge
    // itself runs on a worker thread. Neither notifies nor reopens the layers.
    QCoro::Task<void> mergeIfMany(QString code, QString folder);

    // --- nightly and background updates ---
    // Starts the periodic check once; every call stamps the app alive and checks at once.
    void startNightly();
    // Queues the installed countries that have an update when a pass is due and the last one is
    // at least 4 hours ago; at night only when this night has had no pass yet.
    QCoro::Task<void> nightly();
    // Whether an update pass is due at `time`: at night, or when a map's data is 48 hours old.
    bool due(TimePoint time) const;
    // 02:00 to 05:59 in the zone of `local`.
    static bool isNight(const QDateTime &local);
    // The app came to the foreground.
    void resume();
    // The work of the background task: a pass when due and the app has not stamped itself alive
    // within 15 minutes; ends when the queue has stopped or started to wait.
    QCoro::Task<void> runInBackground(QString server);
    std::optional<TimePoint> lastNightly() const { return m_lastNightly; }

    // Replaceable parts.
    FileCheck checkFile;
    PatchRun patchRun;
    std::function<void()> onSettingsChanged;
    PartWriterFactory partWriter = openPartWriter;
    // Told each point at which files on disk are ahead of the saved records ("file installed",
    // "patch in place", "merge written", "merge recorded"), so that a test can end the process
    // exactly there.
    std::function<void(const char *point)> reached;

    // --- shared with the patch, nightly and tile parts ---
    void applyManifest(const Json &document);
    QCoro::Task<void> save();
    QCoro::Task<void> saveQueue();
    QCoro::Task<void> reopen();
    QCoro::Task<void> closeFile(std::optional<QString> path);
    QString dir() const;
    static QString partPath(const QString &dir, const QString &code, const QString &build);
    static qint64 length(const QString &path);
    static Millis after(int failures);
    void kick();
    void later(Millis delay);
    static QString droppedText();
    static QString wrongSizeText();
    // The row text of a download that found the disk full, `needed` bytes short.
    static QString noSpaceText(qint64 needed);
    // Renames over an existing file and syncs the folder; throws MapError(io).
    static void renameOver(const QString &from, const QString &to);
    static QString fileUrl(const QString &base, const QString &file);

private:
    // How one file's transfer into its ".part" file ended.
    enum class BodyEnd { complete, cancelled, wifi, gone, tooLong, tooShort };

    bool english() const;
    // GETs `url` into `part`, resumed from `resume` bytes; the progress entry counts from `before`
    // (bytes of earlier files of the same run) and per chunk into `attemptBytes` when given.
    // Brings `part` to `size` bytes from `url`, resumed from its length, and checks its length; none
    // when it is whole, else the outcome to end with. `attemptBytes` given: a full download.
    QCoro::Task<std::optional<FetchResult>> fetchWhole(QString code, QString url, QString part, qint64 size, qint64 before,
                                                       qint64 *attemptBytes);
    // Stops as soon as the file grows past `size`.
    QCoro::Task<BodyEnd> fetchInto(QString code, QString url, QString part, qint64 size, qint64 resume, qint64 before,
                                   bool notifyChunks, qint64 *attemptBytes);
    QCoro::Task<FetchResult> applyChain(QString code, std::vector<MapUpdate> chain, QString base, QString folder, bool *touched);
    // Whether `path` is one of the files the installed maps stand on.
    bool holdsFile(const QString &path) const;
    void alive();
    QCoro::Task<void> queueUpdates();
    // The chain of the patch run for an installed country, when a patch run is set.
    std::optional<std::vector<MapUpdate>> patchChain(const QString &code) const;
    InstalledMap *installedEntry(const QString &code);
    QCoro::Task<void> fetchManifest();
    QCoro::Task<void> next();
    QCoro::Task<void> runQueue();
    QCoro::Task<void> showPending();
    QCoro::Task<FetchResult> fetch(QString code);
    QCoro::Task<FetchResult> transfer(QString code, OfflineCountry country, QString base, QString build);
    void deleteOlderParts(const QString &code, const QString &partPath) const;
    // Puts the maps folder and the records back in step after a run that was cut short: a country
    // file without a record is adopted when it is the manifest's file (size and header; any file
    // that opens as a map when records were lost), else removed; every part file that no queued
    // download resumes (a cut merge's among them) and patch files no record names are removed.
    QCoro::Task<void> repair(bool recordsWhole);
    // Whether a ".part" file of that name is one a queued country's download or patch run resumes.
    bool partOfQueued(const QString &name) const;
    // Whether the name is that of a patch file of the manifest.
    bool linkFileName(const QString &name) const;
    void reach(const char *point) const
    {
        if (reached)
            reached(point);
    }
    QCoro::Task<void> install(QString code, OfflineCountry country, QString build, QString part);
    void storeText(const QString &key, const QString &text);
    void storeSetting(bool &field, const QString &key, bool value);

    Clock &m_clock;
    Preferences &m_prefs;
    QString m_mapsDir;
    Lang *m_lang;

    std::optional<QString> m_serverBase;
    std::vector<OfflineCountry> m_countries;
    std::optional<QString> m_manifestBuild;
    std::optional<QString> m_manifestState;
    bool m_listLoading = false;
    std::optional<QString> m_listError;
    std::optional<Completer<void>> m_listRequest; // the manifest request in flight
    QList<InstalledMap> m_installed;
    QMap<QString, DownloadState> m_downloads;
    std::vector<std::shared_ptr<LayeredMap>> m_layers;
    bool m_loaded = false;
    bool m_enabled = true;
    bool m_wifiOnly = true;
    bool m_nightlyOn = true;
    QStringList m_queue;
    QStringList m_mobileCodes; // a set in insertion order
    std::optional<QString> m_currentCode;
    std::optional<DownloadWait> m_waitReason;
    QHash<QString, int> m_failures;
    QPointer<Timer> m_retryTimer;
    std::optional<TimePoint> m_lastListTry;
    Completer<void> m_loop = Completer<void>::completed();
    // Vector tiles.
    CorvaneTileProvider *m_provider = nullptr;
    QHash<QString, Completer<std::optional<PmTilesFile>>> m_remoteFiles;
    quint64 m_remoteGeneration = 0;
    QHash<QString, TimePoint> m_remoteFailedAt;
    std::map<QString, std::shared_ptr<const map::Theme>> m_themes;
    bool m_busy = false;
    QPointer<Timer> m_nightlyTimer;
    std::optional<TimePoint> m_lastNightly;
    QDate m_lastNight; // the local date of the last night that had its pass
};

} // namespace corvane::offline
