#pragma once

#include "core/clock.h"
#include "core/hook.h"
#include "core/json.h"
#include "core/observable.h"
#include "location/fix.h"
#include "platform/app_lifecycle.h"
#include "platform/geo_source.h"
#include "tacho/tacho_gps_source.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

// The state of the geolocation stream. `nav` (best accuracy, no distance filter) exists for
// navigation but is not chosen yet.
enum class GpsMode { off, idle, active, nav };

QString toString(GpsMode mode);

// Why positions cannot come from geolocation.
enum class GpsProblem {
    off,    // the location service is switched off, or no position source can be opened
    denied, // this app may not use it
};

// Where the truck is: positions from the computer's geolocation and from the tachograph's GNSS,
// the choice between them, the latest accepted `fix`, and the buffer of positions for upload.
// One per process. Event-loop thread only.
//
// The geolocation stream follows the sources (checked on every tachograph fix, every 15 s and when
// the app comes back to the front):
//
//     tachograph fix younger than 25 s        -> off
//     else live tracking                      -> active (15 m filter)
//     else moved faster than 5 km/h in 180 s  -> active
//     else                                    -> idle (no filter)
//
// Each change of mode counts a generation; a change that finds a newer one started gives up, so a
// burst of changes opens one stream.
class PositionService : public Observable {
    Q_OBJECT
    Q_PROPERTY(bool navigating READ navigating WRITE setNavigating NOTIFY changed)
    Q_PROPERTY(bool live READ live NOTIFY changed)
    Q_PROPERTY(QString permissionProblem READ permissionProblemText NOTIFY changed)
    Q_PROPERTY(QString accuracyNote READ accuracyNoteText NOTIFY changed)
public:
    // Hands a list of position objects to the server; throws when the upload failed.
    using Uploader = std::function<QCoro::Task<void>(Json positions)>;

    // One buffered position and its place in the order of buffering.
    struct Queued {
        std::uint64_t seq;
        Json row; // Fix::toJson()
    };

    static constexpr std::chrono::seconds tickPeriod{15};
    static constexpr std::chrono::seconds flushPeriod{60};
    static constexpr std::chrono::seconds liveFlushPeriod{10};
    static constexpr std::size_t bufferLimit = 500;

    // Without a geolocation source positions come only from the tachograph; without a tachograph
    // only from geolocation. Without a clock it uses the process-wide one. The newest service is
    // the process-wide instance().
    explicit PositionService(GeoSource *geo, tacho::TachoGpsSource *tacho = nullptr,
                             AppLifecycle *lifecycle = nullptr, Clock *clock = nullptr, QObject *parent = nullptr);
    ~PositionService() override;

    static PositionService *instance();

    tacho::TachoGpsSource *tacho() const { return m_tacho; }
    const std::optional<Fix> &fix() const { return m_fix; }
    GpsMode mode() const { return m_mode; }
    std::optional<GpsProblem> problem() const { return m_problem; }
    // Only an approximate position is permitted. Nothing detects that yet.
    bool approximate() const { return m_approximate; }
    bool navigating() const { return m_navigating; }
    void setNavigating(bool on);
    bool live() const;
    std::optional<TimePoint> liveUntil() const { return m_liveUntil; }
    // The home shell installs the upload; the token clears it, only while it is still that one.
    core::HookToken setUploader(Uploader uploader) { return m_uploader.set(std::move(uploader)); }
    bool clearUploader(core::HookToken token) { return m_uploader.clear(token); }
    bool hasUploader() const { return m_uploader.isSet(); }

    // Positions waiting for upload, oldest first.
    const std::deque<Queued> &buffer() const { return m_buffer; }
    const std::optional<Fix> &lastQueued() const { return m_lastQueued; }
    const std::optional<Fix> &lastPhone() const { return m_lastPhone; }
    std::optional<TimePoint> lastTachoTime() const { return m_lastTachoTime; }
    TimePoint lastMovedAt() const { return m_lastMovedAt; }
    bool streamFailed() const { return m_streamFailed; }
    std::uint64_t generation() const { return m_generation; }

    // The driver's hint for `problem`, or none.
    std::optional<QString> permissionProblem() const;
    std::optional<QString> accuracyNote() const;

    // Listens to the tachograph and the app lifecycle, starts the timers, asks for permission and
    // chooses the first mode. Later calls do nothing.
    QCoro::Task<void> start();
    // Live tracking until `until`: uploads every 10 s while it lasts, and one at once.
    void setLiveUntil(TimePoint until);
    // Uploads the buffer; one upload runs at a time, and a flush asked for meanwhile follows it.
    QCoro::Task<void> flush();

private:
    struct StreamSettings {
        GeoAccuracy accuracy;
        double distanceFilterM;
    };
    static std::optional<StreamSettings> settingsOf(GpsMode mode);

    Clock &clock() const { return m_clock ? *m_clock : Clock::instance(); }
    QString permissionProblemText() const { return permissionProblem().value_or(QString()); }
    QString accuracyNoteText() const { return accuracyNote().value_or(QString()); }

    // Updates `problem`; true when a stream may be tried (no problem, or only a source that failed
    // to open and may open now).
    QCoro::Task<bool> ensurePermission(bool ask);
    QCoro::Task<void> tick();
    void updateMode(bool reopen = false);
    void setMode(GpsMode mode);
    QCoro::Task<void> switchStream(std::uint64_t generation, GpsMode mode, std::unique_ptr<GeoStream> old);
    QCoro::Task<void> takeLastKnown();
    void onPhone(const GeoPosition &position);
    void onStreamError(const GeoError &error);
    void onTacho();
    void accept(const Fix &fix);
    bool tachoFresh() const;
    bool phoneFresh() const;
    void setProblem(std::optional<GpsProblem> problem);
    // Logs a failure once until positions flow again or the problem clears.
    void logFailure(const QString &line);

    QPointer<GeoSource> m_geo;
    QPointer<tacho::TachoGpsSource> m_tacho;
    QPointer<AppLifecycle> m_lifecycle;
    Clock *m_clock;

    std::optional<Fix> m_fix;
    GpsMode m_mode = GpsMode::off;
    std::optional<GpsProblem> m_problem;
    bool m_approximate = false;
    bool m_navigating = false;
    core::Hook<QCoro::Task<void>(Json positions)> m_uploader;
    std::optional<TimePoint> m_liveUntil;
    std::deque<Queued> m_buffer;
    std::uint64_t m_nextSeq = 0;
    std::optional<Fix> m_lastQueued;
    std::optional<Fix> m_lastPhone;
    std::optional<TimePoint> m_lastTachoTime;
    TimePoint m_lastTachoTakenAt{}; // device time at which m_lastTachoTime was taken
    bool m_tachoTimeOdd = false;     // a jump of the tachograph's GNSS time has been logged
    TimePoint m_lastMovedAt{};
    bool m_streamFailed = false;
    std::uint64_t m_generation = 0;

    std::unique_ptr<GeoStream> m_stream;
    bool m_started = false;
    bool m_uploading = false;
    bool m_flushAgain = false;
    bool m_openFailed = false; // the last stream could not be opened: no source
    Timer *m_liveTimer = nullptr;
    QSet<QString> m_logged;
};

} // namespace corvane
