// Nightly and background updates of the offline maps: when a pass is due, the installed countries
// with an update are queued.
#include "offline/offline_maps.h"

#include "core/clock.h"
#include "offline/log.h"
#include "platform/preferences.h"

#include <QDate>
#include <QRegularExpression>

#include <exception>

namespace corvane::offline {

namespace {

// A data state ("20240101") as its local midnight; none for a state that is not a date.
std::optional<TimePoint> stateTime(const QString &state, const QTimeZone &zone)
{
    static const QRegularExpression eightDigits(QStringLiteral("^\\d{8}$"));
    QDate date;
    if (eightDigits.match(state).hasMatch())
        date = QDate::fromString(state, QStringLiteral("yyyyMMdd"));
    else
        date = QDate::fromString(state, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return fromDateTime(QDateTime(date, QTime(0, 0), zone));
}

} // namespace

void OfflineMaps::startNightly()
{
    if (!m_nightlyTimer) {
        m_nightlyTimer = m_clock.every(kNightlyPeriod, this, [this] {
            alive();
            nightly();
        });
    }
    alive();
    nightly();
}

void OfflineMaps::alive()
{
    try {
        const auto ms = std::chrono::duration_cast<Millis>(m_clock.now().time_since_epoch()).count();
        m_prefs.setInt(kAliveKey, ms); // written out by the preferences on their own schedule
    } catch (const std::exception &e) {
        qCWarning(lcOffline).noquote() << "offline maps alive stamp:" << e.what();
    }
}

bool OfflineMaps::isNight(const QDateTime &local)
{
    const int hour = local.time().hour();
    return hour >= 2 && hour <= 5;
}

bool OfflineMaps::due(TimePoint time) const
{
    const QTimeZone zone = m_clock.localZone();
    if (isNight(toDateTime(time).toTimeZone(zone)))
        return true;
    for (const InstalledMap &m : m_installed) {
        if (const auto at = stateTime(m.state, zone); at && time - *at >= kOldState)
            return true;
    }
    return false;
}

QCoro::Task<void> OfflineMaps::nightly()
{
    // Started without being awaited: nothing may escape.
    try {
        if (!m_nightlyOn || m_installed.isEmpty())
            co_return;
        const TimePoint now = m_clock.now();
        if (m_lastNightly && now - *m_lastNightly < kNightlyGap)
            co_return;
        // One pass a night: when the clocks go back, hours 2 to 5 last five real hours.
        const QDateTime local = toDateTime(now).toTimeZone(m_clock.localZone());
        const bool night = isNight(local);
        if (night && local.date() == m_lastNight)
            co_return;
        if (!due(now))
            co_return;
        m_lastNightly = now;
        if (night)
            m_lastNight = local.date();
        QPointer<OfflineMaps> self(this);
        co_await queueUpdates();
        if (!self)
            co_return;
        notifyChanged();
        kick();
    } catch (const std::exception &e) {
        qCWarning(lcOffline).noquote() << "offline maps nightly:" << e.what();
    }
}

QCoro::Task<void> OfflineMaps::queueUpdates()
{
    QPointer<OfflineMaps> self(this);
    co_await refresh(); // a failed one leaves the manifest in force
    if (!self)
        co_return;
    const QList<InstalledMap> maps = m_installed;
    for (const InstalledMap &m : maps) {
        if (hasUpdate(m.code) && !m_queue.contains(m.code))
            m_queue.append(m.code);
    }
    co_await saveQueue();
}

void OfflineMaps::resume()
{
    kick();
    nightly();
}

QCoro::Task<void> OfflineMaps::runInBackground(QString server)
{
    QPointer<OfflineMaps> self(this);
    co_await load();
    if (!self)
        co_return;
    m_serverBase = std::move(server);
    if (!m_nightlyOn || m_installed.isEmpty())
        co_return;
    if (const auto stamp = m_prefs.getInt(kAliveKey)) {
        const TimePoint at{std::chrono::duration_cast<Micros>(Millis(*stamp))};
        if (m_clock.now() - at < kAliveWindow)
            co_return; // the running app takes care of it
    }
    if (!due(m_clock.now()))
        co_return;
    co_await queueUpdates();
    if (!self)
        co_return;
    kick();
    const Completer<void> running = m_loop;
    co_await running;
}

} // namespace corvane::offline
