/*
 * Merges phone and tachograph positions into one current fix and uploads a thinned series of them.
 * Phone readings enter through onPhone() and tachograph readings through onTacho(); both may end
 * in accept(), which sets the fix and queues rows that flush() sends. updateMode() decides how the
 * phone source runs, and setMode() swaps its stream in a coroutine guarded by a generation number.
 * start() sets up the timers; the periodic tick() notices what no event reports, such as a fix
 * growing stale. The service can be destroyed during a co_await, so its coroutines hold a QPointer
 * and test it before using members again.
 */
#include "location/position_service.h"
#include "core/json.h"

#include "core/error_text.h"
#include "core/pause.h"
#include "i18n/tr.h"
#include "location/distance.h"
#include "location/log.h"

#include <exception>
#include <utility>

namespace corvane {

using namespace std::chrono_literals;

namespace {

PositionService *g_instance = nullptr;

constexpr auto kTachoFresh = 25s;
constexpr auto kPhoneFresh = 3s;
constexpr double kPhoneFreshAccuracyM = 50;
constexpr auto kStillAfter = 180s;
constexpr double kMovingKmh = 5;
constexpr auto kFixStale = 120s;
constexpr double kCoarseNavigatingM = 50;
constexpr double kCoarseM = 100;
constexpr auto kLastKnownMaxAge = 30min;
constexpr double kHdopM = 5; // metres of accuracy per unit of HDOP
constexpr double kThinDistanceM = 30;
constexpr auto kThinPeriod = 60s;
constexpr auto kLiveThinPeriod = 4s;
// A tachograph fix whose time is this far from the device clock, or from where the last one's
// time should have moved by now, starts the GNSS times afresh.
constexpr auto kTachoTimeJump = 10min;

template<class D>
D magnitude(D d) { return d < D::zero() ? -d : d; }

// Runs `task` to its end without anyone awaiting it; nothing escapes.
void detach(QCoro::Task<void> task)
{
    // The task is a parameter, not a capture, because a parameter is moved into the coroutine's
    // frame, while a capture would die with the temporary lambda as the task is still running.
    [](QCoro::Task<void> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            qCWarning(lcLocation).noquote() << QStringLiteral("position service: %1").arg(json::quoted(QString::fromUtf8(e.what())));
        } catch (...) {
            qCWarning(lcLocation) << "position service: unknown error";
        }
    }(std::move(task));
}

// A fix without an accuracy counts as 0 m, so it is not held to be coarse.
double accuracyOrZero(const std::optional<double> &accuracyM) { return accuracyM.value_or(0.0); }

} // namespace

QString toString(GpsMode mode)
{
    switch (mode) {
    case GpsMode::off:
        return QStringLiteral("off");
    case GpsMode::idle:
        return QStringLiteral("idle");
    case GpsMode::active:
        return QStringLiteral("active");
    case GpsMode::nav:
        return QStringLiteral("nav");
    }
    return {};
}

PositionService::PositionService(GeoSource *geo, tacho::TachoGpsSource *tacho, AppLifecycle *lifecycle, Clock *clock,
                                 QObject *parent)
    : Observable(parent), m_geo(geo), m_tacho(tacho), m_lifecycle(lifecycle), m_clock(clock)
{
    g_instance = this;
}

PositionService::~PositionService()
{
    if (g_instance == this)
        g_instance = nullptr;
}

PositionService *PositionService::instance() { return g_instance; }

std::optional<PositionService::StreamSettings> PositionService::settingsOf(GpsMode mode)
{
    switch (mode) {
    case GpsMode::off:
        return std::nullopt;
    case GpsMode::idle:
        return StreamSettings{GeoAccuracy::high, 0};
    case GpsMode::active:
        return StreamSettings{GeoAccuracy::high, 15};
    case GpsMode::nav:
        return StreamSettings{GeoAccuracy::navigation, 0};
    }
    return std::nullopt;
}

void PositionService::setNavigating(bool on)
{
    if (m_navigating == on)
        return;
    m_navigating = on;
    notifyChanged();
    updateMode();
}

bool PositionService::live() const { return m_liveUntil && clock().now() < *m_liveUntil; }

std::optional<QString> PositionService::permissionProblem() const
{
    if (!m_problem)
        return std::nullopt;
    switch (*m_problem) {
    case GpsProblem::off:
        return i18n::tr(QStringLiteral("Включи местоположението (GPS) на устройството."));
    case GpsProblem::denied:
        return i18n::tr(QStringLiteral("Няма разрешение за местоположение – позицията ще идва само от тахографа."));
    }
    return std::nullopt;
}

std::optional<QString> PositionService::accuracyNote() const
{
    if (!m_approximate)
        return std::nullopt;
    return i18n::tr(
        QStringLiteral("Позицията е приблизителна – разреши „Точно местоположение“ за Corvane в настройките."));
}

QCoro::Task<void> PositionService::start()
{
    if (m_started)
        co_return;
    // Set before the first await, so a second call cannot connect or start the timers twice.
    m_started = true;
    if (m_tacho)
        connect(m_tacho, &tacho::TachoGpsSource::changed, this, &PositionService::onTacho);
    clock().every(flushPeriod, this, [this] { detach(flush()); });
    clock().every(tickPeriod, this, [this] { detach(tick()); });
    if (m_lifecycle) {
        // A tick on return to the foreground looks again at once, for the user may have changed
        // the permission meanwhile.
        connect(m_lifecycle, &AppLifecycle::stateChanged, this, [this](AppState state) {
            if (state == AppState::resumed)
                detach(tick());
        });
    }
    QPointer<PositionService> self(this);
    const bool ok = co_await ensurePermission(true);
    if (self && ok)
        updateMode();
}

void PositionService::setProblem(std::optional<GpsProblem> problem)
{
    if (m_problem == problem)
        return;
    m_problem = problem;
    if (!problem)
        m_logged.clear();
    else if (*problem == GpsProblem::off)
        logFailure(QStringLiteral("gps: location off or no position source"));
    else
        logFailure(QStringLiteral("gps: location not permitted"));
    notifyChanged();
}

void PositionService::logFailure(const QString &line)
{
    if (m_logged.contains(line))
        return;
    m_logged.insert(line);
    qCWarning(lcLocation).noquote() << line;
}

// Works out the current problem, publishes it through setProblem() and tells whether opening a
// stream is worth trying. tick() passes `ask` as false, so the periodic check brings up no
// permission request.
QCoro::Task<bool> PositionService::ensurePermission(bool ask)
{
    QPointer<PositionService> self(this);
    QPointer<GeoSource> geo = m_geo;
    std::optional<GpsProblem> problem = m_problem;
    bool mayTry = false;
    try {
        if (!geo || !co_await geo->serviceEnabled()) {
            problem = GpsProblem::off;
        } else {
            auto permission = co_await geo->checkPermission();
            if (permission == GeoPermission::denied && ask && geo)
                permission = co_await geo->requestPermission();
            mayTry = permission == GeoPermission::granted;
            // Granted permission does not clear a failed open: the problem stays "off" while the
            // result is still true, so tick() retries and a successful open in switchStream()
            // clears it.
            if (!mayTry)
                problem = GpsProblem::denied;
            else
                problem = self && m_openFailed ? std::optional(GpsProblem::off) : std::nullopt;
        }
    } catch (...) {
        // The problem stays as it was.
        if (self) {
            logFailure(QStringLiteral("gps permission: ") + errorText(std::current_exception()));
            // Read again, since another coroutine may have changed it during the await. With no
            // known problem a failed check does not hold up the stream.
            problem = m_problem;
            mayTry = !problem;
        }
    }
    if (!self)
        co_return false;
    setProblem(problem);
    co_return mayTry;
}

QCoro::Task<void> PositionService::tick()
{
    QPointer<PositionService> self(this);
    const bool ok = co_await ensurePermission(false);
    if (!self || !ok)
        co_return;
    // Reopening sets the same mode once more, which is how a stream that failed or is absent gets
    // another try.
    updateMode(m_streamFailed || (m_mode != GpsMode::off && !m_stream));
}

bool PositionService::tachoFresh() const
{
    // The age comes from the device's clock at acceptance, so a wrong tachograph clock does not
    // affect it.
    return m_lastTachoTime && m_fix && m_fix->source == FixSource::Tacho
        && clock().now() - m_fix->recordedAt < kTachoFresh;
}

bool PositionService::phoneFresh() const
{
    return m_lastPhone && clock().now() - m_lastPhone->recordedAt < kPhoneFresh
        && accuracyOrZero(m_lastPhone->accuracyM) <= kPhoneFreshAccuracyM;
}

// Picks the mode in order of precedence: a fresh tachograph fix closes the phone stream, a live
// period keeps it active, and more than 180 s without movement above 5 km/h lets it idle. Last
// moved at 10:00:00, it is still active at 10:03:00 and idle just after.
void PositionService::updateMode(bool reopen)
{
    GpsMode next = GpsMode::active;
    if (tachoFresh())
        next = GpsMode::off;
    else if (live())
        next = GpsMode::active;
    else if (clock().now() - m_lastMovedAt > kStillAfter)
        next = GpsMode::idle;
    if (next == m_mode && !reopen)
        return;
    setMode(next);
}

void PositionService::setMode(GpsMode mode)
{
    // The number is taken before listeners run. If one of them changes the mode again, this call's
    // switch finds its number outdated and only cancels the old stream.
    const auto generation = ++m_generation;
    m_mode = mode;
    auto old = std::move(m_stream);
    notifyChanged();
    detach(switchStream(generation, mode, std::move(old)));
}

QCoro::Task<void> PositionService::switchStream(std::uint64_t generation, GpsMode mode,
                                                std::unique_ptr<GeoStream> old)
{
    QPointer<PositionService> self(this);
    // The old stream is cancelled even when this switch is already outdated, since setMode() moved
    // it out of m_stream and it is held only here.
    if (old) {
        try {
            co_await old->cancel();
        } catch (...) {
            if (self)
                logFailure(QStringLiteral("gps stop: ") + errorText(std::current_exception()));
        }
        old.reset();
    } else {
        // The clock's next turn, after what the current one still does (or this service's end).
        co_await pauseFor(clock(), 0ms, this);
    }
    if (!self || generation != m_generation)
        co_return;
    m_streamFailed = false;
    const auto settings = settingsOf(mode);
    if (!settings)
        co_return;

    try {
        if (!m_geo)
            throw GeoError(GeoError::Reason::unavailable, QStringLiteral("no position source"));
        GeoListener listener{
            [self](const GeoPosition &p) {
                if (self)
                    self->onPhone(p);
            },
            [self](const GeoError &e) {
                if (self)
                    self->onStreamError(e);
            },
        };
        auto stream = co_await m_geo->open(settings->accuracy, settings->distanceFilterM, std::move(listener));
        if (!self)
            co_return;
        if (generation != m_generation) {
            // A newer mode took over while this one opened.
            co_await stream->cancel();
            co_return;
        }
        m_stream = std::move(stream);
        // Clears the "off" left by a failed open; a denied permission stays.
        if (std::exchange(m_openFailed, false) && m_problem == GpsProblem::off)
            setProblem(std::nullopt);
    } catch (const GeoError &e) {
        if (!self)
            co_return;
        logFailure(QStringLiteral("gps start: ") + e.message());
        m_streamFailed = true;
        m_openFailed = e.reason() == GeoError::Reason::unavailable;
        if (m_openFailed)
            setProblem(GpsProblem::off);
        else if (e.reason() == GeoError::Reason::accessDenied)
            setProblem(GpsProblem::denied);
    } catch (...) {
        if (!self)
            co_return;
        logFailure(QStringLiteral("gps start: ") + errorText(std::current_exception()));
        m_streamFailed = true;
    }

    if (!m_fix && m_geo)
        co_await takeLastKnown();
}

QCoro::Task<void> PositionService::takeLastKnown()
{
    QPointer<PositionService> self(this);
    try {
        const auto last = co_await m_geo->lastKnown();
        if (self && last && !m_fix && clock().now() - last->timestamp < kLastKnownMaxAge)
            onPhone(*last);
    } catch (...) {
        // The last known position is only a head start.
    }
}

void PositionService::onStreamError(const GeoError &error)
{
    logFailure(QStringLiteral("gps: ") + error.message());
    m_streamFailed = true;
    if (error.reason() == GeoError::Reason::accessDenied)
        setProblem(GpsProblem::denied);
}

void PositionService::onPhone(const GeoPosition &p)
{
    // A reading shows that the source works, so later failures are news and may be logged again.
    m_logged.clear();
    Fix f;
    f.lat = p.lat;
    f.lng = p.lng;
    // A negative speed or heading leaves the field empty. 25 m/s becomes 90 km/h.
    if (p.speedMps >= 0)
        f.speedKmh = p.speedMps * 3.6;
    if (p.headingDeg >= 0)
        f.heading = p.headingDeg;
    f.accuracyM = p.accuracyM;
    f.source = FixSource::Phone;
    f.recordedAt = clock().now();
    // Kept even when the fix is turned down below, as phoneFresh() judges the phone by it.
    m_lastPhone = f;

    const double accuracy = accuracyOrZero(f.accuracyM);
    // Lets a coarse fix through when nothing better is at hand. Not navigating, 120 m is over the
    // 100 m limit: it is accepted after a phone fix of 150 m, but after one of 80 m only once that
    // is more than 120 s old.
    const bool better = !m_fix || f.recordedAt - m_fix->recordedAt > kFixStale
        || (m_fix->source == FixSource::Phone && accuracy <= accuracyOrZero(m_fix->accuracyM));
    const bool coarse = accuracy > (m_navigating ? kCoarseNavigatingM : kCoarseM);
    if (!m_navigating && tachoFresh())
        return;
    if (!coarse || better)
        accept(f);
}

void PositionService::onTacho()
{
    if (!m_tacho)
        return;
    const auto gps = m_tacho->gps();
    if (!gps || !gps->valid || !gps->lat || !gps->lng)
        return;
    const TimePoint now = clock().now();
    const TimePoint time = gps->time && gps->time->isValid() ? fromDateTime(*gps->time) : now;
    // The same record seen again. Any other time is a new fix, also one before the last: a
    // tachograph clock that jumped ahead (or a device clock stepped back) must not hold off every
    // later fix.
    if (m_lastTachoTime && time == *m_lastTachoTime)
        return;
    const bool offClock = magnitude(time - now) > kTachoTimeJump;
    // Compares how far the two clocks moved since the last fix. If the device's advanced 60 s and
    // the tachograph's 3660 s, the gap of 3600 s is over the 600 s limit. The outcome steers the
    // warning only; the fix is handled the same either way.
    const bool jumped = m_lastTachoTime
        && magnitude((time - *m_lastTachoTime) - (now - m_lastTachoTakenAt)) > kTachoTimeJump;
    if (!offClock && !jumped) {
        m_tachoTimeOdd = false;
    } else if (!m_tachoTimeOdd) {
        // Warns once per odd spell: a clock that stays an hour off is reported at its first fix
        // alone.
        m_tachoTimeOdd = true;
        qCWarning(lcLocation).noquote() << QStringLiteral("tacho gps: fix time %1 (clock %2)%3 – taken as a new start")
                                               .arg(toDateTime(time).toUTC().toString(Qt::ISODate),
                                                    toDateTime(now).toUTC().toString(Qt::ISODate),
                                                    m_lastTachoTime ? QStringLiteral(", last ")
                                                                          + toDateTime(*m_lastTachoTime).toUTC().toString(Qt::ISODate)
                                                                    : QString());
    }
    // Recorded before the navigation test, so a record passed over is not taken up later as new.
    m_lastTachoTime = time;
    m_lastTachoTakenAt = now;
    if (m_navigating && phoneFresh())
        return;

    Fix f;
    f.lat = *gps->lat;
    f.lng = *gps->lng;
    f.speedKmh = gps->speedKmh;
    f.heading = gps->courseDeg;
    if (gps->hdop)
        f.accuracyM = *gps->hdop * kHdopM;
    f.source = FixSource::Tacho;
    f.recordedAt = now;
    accept(f);
    updateMode();
}

void PositionService::accept(const Fix &f)
{
    if (f.speedKmh.value_or(0.0) > kMovingKmh)
        m_lastMovedAt = f.recordedAt;
    m_fix = f;

    // The fix is current by now, but a row is queued only if it lies 30 m or 60 s from the last
    // queued one: 20 m after 40 s is skipped, 35 m after 2 s is kept. Measuring from the last
    // queued row lets small steps add up. While live, 4 s alone is enough.
    if (m_lastQueued) {
        const auto since = f.recordedAt - m_lastQueued->recordedAt;
        if (!live() || since < kLiveThinPeriod) {
            const double moved = distanceM(m_lastQueued->lat, m_lastQueued->lng, f.lat, f.lng);
            if (moved < kThinDistanceM && since < kThinPeriod) {
                notifyChanged();
                return;
            }
        }
    }

    m_buffer.push_back(Queued{m_nextSeq++, f.toJson()});
    m_lastQueued = f;
    // Over the limit the oldest rows go, so a long time offline costs the start of the series.
    while (m_buffer.size() > bufferLimit)
        m_buffer.pop_front();
    notifyChanged();
}

void PositionService::setLiveUntil(TimePoint until)
{
    m_liveUntil = until;
    if (!m_liveTimer) {
        m_liveTimer = clock().every(liveFlushPeriod, this, [this] {
            if (live()) {
                detach(flush());
                return;
            }
            m_liveTimer->stop();
            // Deleted later because this callback is running from that very timer.
            m_liveTimer->deleteLater();
            m_liveTimer = nullptr;
        });
    }
    notifyChanged();
    updateMode();
    detach(flush());
}

QCoro::Task<void> PositionService::flush()
{
    if (m_buffer.empty() || !m_uploader)
        co_return;
    if (m_uploading) {
        // The running upload sends what came in meanwhile once it is through.
        m_flushAgain = true;
        co_return;
    }
    QPointer<PositionService> self(this);
    m_uploading = true;
    for (;;) {
        // Cleared before the rows are copied, so a request made during the upload is not lost.
        m_flushAgain = false;
        Json rows = Json::array();
        for (const auto &q : m_buffer)
            rows.push_back(q.row);
        // Rows are matched by number. Sent 5 to 9, with 5 and 6 dropped by the limit and 10 added
        // meanwhile, the cleanup removes 7 to 9 and leaves 10.
        const std::uint64_t lastSent = m_buffer.back().seq;
        // Held in a local object, so the function survives a change of m_uploader during the
        // await.
        const Uploader upload = m_uploader.function();
        bool sent = false;
        try {
            co_await upload(std::move(rows));
            sent = true;
        } catch (...) {
            if (self)
                qCWarning(lcLocation).noquote()
                    << QStringLiteral("positions upload: ") + errorText(std::current_exception());
        }
        if (!self)
            co_return;
        // Exactly what was sent goes: the limit may have dropped some of it meanwhile, and what
        // came in since stays.
        if (sent) {
            while (!m_buffer.empty() && m_buffer.front().seq <= lastSent)
                m_buffer.pop_front();
        }
        // After a failure the rows stay queued and wait for a later flush().
        if (!sent || !m_flushAgain || m_buffer.empty() || !m_uploader)
            break;
    }
    m_uploading = false;
}

} // namespace corvane
