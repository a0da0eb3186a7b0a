#pragma once

#include "core/clock.h"
#include "core/completer.h"
#include "platform/app_lifecycle.h"
#include "platform/ble_central.h"
#include "tacho/gps_fix.h"
#include "tacho/link_error.h"
#include "tacho/live_times.h"
#include "tacho/live_values.h"
#include "tacho/tacho_files.h"
#include "tacho/tacho_gps_source.h"
#include "tacho/usage_tracker.h"
#include "tacho/vdo_client.h"

#include <QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

namespace corvane {
class Preferences;
}

namespace corvane::tacho {

// Where the link to the tachograph stands. Screens switch on this order.
//   choose     -> (choose)                      connecting
//   connecting -> open ok                       connected
//   connecting -> open failed                   searching -> seen -> connecting
//   any        -> failure or Bluetooth issue    error -> (wait) -> connecting
//   any        -> forgetDevice                  choose
enum class TachoLink { choose, searching, connecting, connected, error };
// Why Bluetooth cannot be used; none = usable.
enum class BleIssue { off, noPermission, unsupported };
// Why the link last failed.
enum class LinkTrouble { notSeen, lost, bluetooth };

QString toString(TachoLink link);
QString toString(BleIssue issue);
// "not_seen", "lost", "bluetooth".
QString toString(LinkTrouble trouble);

// A tachograph seen by the chooser scan.
struct FoundTacho {
    QString id;
    QString name; // trimmed
    std::optional<int> rssi;
    bool operator==(const FoundTacho &) const = default;
};

// The chosen tachograph did not show up in a scan; its message is the driver's text.
class NotSeenError : public LinkError {
public:
    explicit NotSeenError(const i18n::Text &userText);
};

// A command that cannot run in the link's current state; its message is the driver's text.
class TachoStateError : public std::runtime_error {
public:
    explicit TachoStateError(const QString &text) : std::runtime_error(text.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The app-wide manager of the tachograph link: chooses the device, keeps a link to it with
// back-off and Bluetooth waits, polls its live values every 10 s while connected, tracks the
// driver's allowances and runs card downloads. Every change is announced by changed(), which also
// follows every poll round (the GNSS source contract). One per process. Event-loop thread only.
//
// Loop generations: each start of the loop takes a new generation number; forgetDevice() ends the
// current one. A loop whose generation is no longer current stops at its next check without
// touching the state, so at most one loop drives the state at any time.
class TachoService final : public TachoGpsSource {
    Q_OBJECT
public:
    static constexpr int maxLogLines = 200;
    static constexpr Millis firstBackoff{std::chrono::seconds(3)};
    static constexpr Millis maxBackoff{std::chrono::seconds(60)};
    static constexpr Millis backgroundWait{std::chrono::seconds(180)};
    static constexpr Millis backgroundAfter{std::chrono::minutes(15)};
    static constexpr Millis bluetoothRetest{std::chrono::seconds(30)};
    static constexpr Millis seenLimit{std::chrono::seconds(20)};
    static constexpr Millis pollPause{std::chrono::seconds(10)};
    static constexpr Millis timesFresh{std::chrono::seconds(45)};
    // Where the chosen tachograph is remembered.
    static inline const QString kDeviceIdKey = QStringLiteral("tacho.deviceId");
    static inline const QString kDeviceNameKey = QStringLiteral("tacho.deviceName");

    TachoService(BleCentral &central, Clock &clock, Preferences &prefs, AppLifecycle &lifecycle,
                 TachoFiles &files, QObject *parent = nullptr);
    ~TachoService() override;
    // The service the app made (the latest one alive), or null.
    static TachoService *instance();

    // Listens to the card files, the adapter and the app, then opens the chooser or starts the
    // loop for the saved device. Returns once Bluetooth has been checked; call once.
    QCoro::Task<void> start();

    // The chooser.
    void choose(const FoundTacho &found);
    void rescan();
    void retry();
    // Forgets the device and opens the chooser; keepPrevious() (the change page closing without a
    // choice) takes the forgotten device back.
    void changeDevice();
    void keepPrevious();
    void forgetDevice();
    QCoro::Task<bool> askPermission();
    QCoro::Task<bool> turnOnBluetooth();
    // Devices paired with this computer: the platform does not tell, so `paired` stays empty.
    void loadPaired() {}

    // Downloads the card in slot 1 or 2 and stores it with the card files. Refuses with
    // TachoStateError while not connected or while another download runs; other failures are the
    // download's or the store's own. The trace goes to the store in every case.
    QCoro::Task<TachoFile> downloadCard(int slot);
    // After the driver corrected the tracker.
    void saveUsage();
    // The times are older than 45 s, or the link is not connected.
    bool timesStale() const;

    static bool idFits(const QString &id, bool uuidPlatform);
    static bool isTachographName(const QString &name);

    // State.
    TachoLink link() const { return m_link; }
    const std::optional<QString> &deviceId() const { return m_deviceId; }
    const std::optional<QString> &deviceName() const { return m_deviceName; }
    // In the language of the moment; a change of language tells the listeners to read it again.
    std::optional<QString> troubleText() const;
    std::optional<LinkTrouble> trouble() const { return m_trouble; }
    std::optional<BleIssue> bleIssue() const { return m_bleIssue; }
    int generation() const { return m_generation; }
    bool running() const { return m_running; }
    const std::optional<QDateTime> &lastPollAt() const { return m_lastPollAt; }
    const QMap<QString, FoundTacho> &nearby() const { return m_nearby; }
    const QMap<QString, FoundTacho> &paired() const { return m_paired; }
    const std::optional<FoundTacho> &previous() const { return m_previous; }
    const QStringList &logLines() const { return m_logLines; }
    VdoClient *client() const { return m_client; }

    // Live values. A new reading of the times is a new object, so a listener tells it from the
    // last one by identity.
    std::shared_ptr<const TimesRemaining> remaining() const { return m_remaining; }
    std::shared_ptr<const TimesAccumulated> accumulated() const { return m_accumulated; }
    const std::optional<QDateTime> &timesAt() const { return m_timesAt; }
    std::optional<double> odometerKm() const { return m_odometerKm; }
    const std::optional<QDateTime> &odometerAt() const { return m_odometerAt; }
    const std::optional<UsageTracker> &usage() const { return m_usage; }
    UsageTracker *usageForEdit() { return m_usage ? &*m_usage : nullptr; }
    std::optional<int> tenHourDaysUsed() const { return m_tenHourDaysUsed; }
    std::optional<int> reducedRestsUsed() const { return m_reducedRestsUsed; }
    const QSet<std::uint16_t> &unsupported() const { return m_unsupported; }
    std::optional<int> downloadSlot() const { return m_downloadSlot; }
    std::optional<int> downloadBytes() const { return m_downloadBytes; }
    const std::optional<QString> &usageDriver() const { return m_usageDriver; }
    bool odometerEveryPoll() const { return m_odometerEveryPoll; }
    void setOdometerEveryPoll(bool on) { m_odometerEveryPoll = on; }
    const std::optional<PowerInfo> &power() const { return m_power; }
    std::optional<GpsFix> gps() const override { return m_gps; }
    const std::optional<QString> &plate() const { return m_plate; }
    const std::optional<QString> &driver1() const { return m_driver1; }
    const std::optional<QString> &driver2() const { return m_driver2; }
    std::optional<bool> card1() const { return m_card1; }
    std::optional<bool> card2() const { return m_card2; }
    std::optional<int> driver2TwoWeekMin() const { return m_driver2TwoWeekMin; }

    // The log: local time and text, the last 200 lines. The clients log through it too.
    void log(const QString &text);

private:
    // Link loop (tacho_service.cpp).
    QCoro::Task<void> checkBle(bool ask = false);
    QCoro::Task<void> onAvailability(BleAdapterState state);
    void cameOn(std::optional<BleIssue> old);
    // Asks the platform for something, checks Bluetooth again and answers whether `solves` is gone.
    QCoro::Task<bool> askPlatform(QCoro::Task<bool> ask, QString logPrefix, BleIssue solves);
    QCoro::Task<void> startChooser();
    void startLoop();
    QCoro::Task<void> runLoop(int generation);
    // Opens a client for the chosen device, scanning for it when the direct connect fails. False
    // when the generation ended meanwhile.
    QCoro::Task<bool> openLink(int generation);
    QCoro::Task<void> waitUntilSeen(QString id);
    QCoro::Task<void> sleepFor(Millis d);
    void wakeUp();
    bool isLive(int generation) const { return m_running && m_generation == generation; }
    bool inForeground() const;
    i18n::Text friendly(std::exception_ptr failure) const;
    VdoClient *newClient();
    void dropClient();
    void setLink(TachoLink link);
    void stopScanQuietly();

    // Poll rounds, usage and download (tacho_service_poll.cpp).
    QCoro::Task<void> poll(int generation);
    QCoro::Task<void> pollRound(int round);
    QCoro::Task<std::optional<QByteArray>> ok(std::uint16_t did, bool count = false);
    QCoro::Task<std::optional<int>> countOf(std::uint16_t did);
    QCoro::Task<void> readCards();
    QCoro::Task<void> readStatic();
    QCoro::Task<void> readStandardTimes();
    QCoro::Task<void> readOdometer();
    void trackUsage();
    void applyCard();
    void loadUsage(const QString &driver);
    void saveUsageQuietly(const QString &driver);

    BleCentral &m_central;
    Clock &m_clock;
    Preferences &m_prefs;
    AppLifecycle &m_lifecycle;
    TachoFiles &m_files;

    TachoLink m_link = TachoLink::searching;
    std::optional<QString> m_deviceId;
    std::optional<QString> m_deviceName;
    std::optional<i18n::Text> m_troubleText;
    std::optional<LinkTrouble> m_trouble;
    QMetaObject::Connection m_lifecycleListener;
    std::optional<BleIssue> m_bleIssue;
    QMetaObject::Connection m_availabilitySubscription;
    int m_generation = 0;
    std::optional<Completer<void>> m_sleeper;
    std::optional<QDateTime> m_lastPollAt;
    QMap<QString, FoundTacho> m_nearby;
    QMap<QString, FoundTacho> m_paired;
    std::shared_ptr<const TimesRemaining> m_remaining;
    std::shared_ptr<const TimesAccumulated> m_accumulated;
    std::optional<QDateTime> m_timesAt;
    std::optional<Micros> m_timesAtMonotonic; // when m_timesAt was, on the clock's monotonic reading
    std::optional<double> m_odometerKm;
    std::optional<QDateTime> m_odometerAt;
    std::optional<UsageTracker> m_usage;
    std::optional<int> m_tenHourDaysUsed;
    std::optional<int> m_reducedRestsUsed;
    QSet<std::uint16_t> m_unsupported;
    std::optional<int> m_downloadSlot;
    std::optional<int> m_downloadBytes;
    // Set as the destructor starts: a download its clients end from there does nothing more here.
    bool m_going = false;
    std::optional<QString> m_usageDriver;
    bool m_filesListened = false;
    bool m_odometerEveryPoll = false;
    std::optional<PowerInfo> m_power;
    std::optional<GpsFix> m_gps;
    std::optional<QString> m_plate;
    std::optional<QString> m_driver1;
    std::optional<bool> m_card1;
    std::optional<bool> m_card2;
    std::optional<QString> m_driver2;
    std::optional<int> m_driver2TwoWeekMin;
    QStringList m_logLines;
    QPointer<VdoClient> m_client;
    bool m_running = false;
    QMetaObject::Connection m_scanSubscription;
    std::optional<FoundTacho> m_previous;
    int m_chooserRun = 0; // a newer chooser start or a choice makes an older chooser start stop
    bool m_started = false;
};

} // namespace corvane::tacho
