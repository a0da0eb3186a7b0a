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

class QNetworkAccessManager;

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

    static constexpr Millis kListTimeout{20'000};
    static constexpr Millis kListInterval{30'000};
    static constexpr Millis kNetworkWait{20'000};
    static constexpr Millis kHeadTimeout{30'000};
    static constexpr Millis kSilenceTimeout{60'000};
    static constexpr Millis kNotifyInterval{400};
    static constexpr Millis kNetworkCheckInterval{5'000};
    static constexpr int kMaxChain = 91;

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

    // Replaceable parts.
    FileCheck checkFile;
    PatchRun patchRun;
    std::function<void()> onSettingsChanged;
    PartWriterFactory partWriter = openPartWriter;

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

private:
    bool english() const;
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
    QNetworkAccessManager *m_client = nullptr;
    std::map<QString, std::shared_ptr<const map::Theme>> m_themes;
    bool m_busy = false;
};

} // namespace corvane::offline
