#pragma once

#include "core/clock.h"
#include "core/hook.h"
#include "core/json.h"
#include "core/observable.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace corvane {
class Preferences;
}

namespace corvane::tacho {

class TachoService;

// One vehicle driven on a day.
struct DayKmVehicle {
    std::optional<QString> plate;
    std::optional<QString> registration;
    std::optional<QString> tachograph; // the Bluetooth name of the vehicle's tachograph
    std::optional<double> fromKm;      // odometer at the start of the day's driving in it
    std::optional<double> toKm;        // odometer at the end of it
};

// The server's figures of one UTC day.
struct DayKm {
    QString date; // yyyy-MM-dd, a UTC day
    double km = 0;
    QString source; // "card" or "tacho"
    bool isFinal = false;
    std::optional<QDateTime> from;
    std::optional<QDateTime> until;
    QList<DayKmVehicle> vehicles;

    // None when `j` is not an object, its "date" is not a text or its "km" not a number. Raises
    // json::JsonError when "vehicles" or a member of a vehicle is of the wrong kind: such an
    // answer is not read at all.
    static std::optional<DayKm> fromJson(const Json &j);
};

// The driven kilometres of the last 28 UTC days, from the company server: fetched through the
// installed fetcher at once and then every 300 s (at most every 120 s unless forced), the last
// answer kept in the preference "tacho.dayKm" and read back from it after a restart. Works out
// today's kilometres with what the live odometer has added since the server last heard of it.
// One per process (instance()). Event-loop thread only.
class DayDistances : public Observable {
    Q_OBJECT
public:
    // (from day, to day) -> the server's decoded answer {"days": [...]}; raises what the call raises.
    using FetcherSlot = core::Hook<QCoro::Task<std::optional<Json>>(QString from, QString to)>;
    using Fetcher = FetcherSlot::Function;
    using Token = FetcherSlot::Token;

    static inline const QString kPrefKey = QStringLiteral("tacho.dayKm");
    static constexpr Millis refreshEvery{std::chrono::seconds(300)};
    static constexpr Millis throttle{std::chrono::seconds(120)};
    static constexpr int spanDays = 28;
    // Odometer progress at or above this is taken for a different odometer, not for driving.
    static constexpr double maxProgressKm = 1500;

    // Null clock or preferences: the process-wide ones, looked up at each use.
    explicit DayDistances(Clock *clock = nullptr, Preferences *prefs = nullptr, QObject *parent = nullptr);
    ~DayDistances() override;

    // The process-wide store, made on first use.
    static DayDistances &instance();

    // Installs the fetcher: reads the stored days, then refreshes at once (forced) and every 300 s.
    // The token removes it again only while it is still the one installed; removing stops the
    // timer and keeps the days. Listeners are told either way.
    Token setFetcher(Fetcher fetcher);
    bool clearFetcher(Token token);
    bool hasFetcher() const { return m_fetcher.isSet(); }

    // Fetches the days from 27 days before today to today (UTC). Does nothing without a fetcher,
    // while a refresh runs, or, unless forced, within 120 s of the last answer. Never fails.
    QCoro::Task<void> refresh(bool force = false);
    // Reads the stored days; only the first call reads. Never fails.
    QCoro::Task<void> load();

    // Newest date first.
    const QList<DayKm> &days() const { return m_days; }
    const std::optional<QDateTime> &lastFetchAt() const { return m_lastFetchAt; }
    bool busy() const { return m_busy; }
    bool loaded() const { return m_loaded; }

    // The entry of today's UTC date.
    std::optional<DayKm> today() const;
    // Today's kilometres with the service's live odometer progress.
    std::optional<double> todayKm(const TachoService &service) const;
    // The same from the values the service reads: its odometer, its plate and its tachograph's name.
    std::optional<double> todayKm(std::optional<double> odometerKm, const std::optional<QString> &plate,
                                  const std::optional<QString> &tachographName) const;

    // The UTC calendar day of `t`, yyyy-MM-dd.
    static QString utcDay(const QDateTime &t);
    // The comparison key of a plate: upper case, without blanks, "-" and ".", Cyrillic letters
    // that look Latin made Latin.
    static QString plateKey(const std::optional<QString> &plate);

    // Back to a fresh start: no fetcher, no days, nothing read (tests).
    void reset();

private:
    Clock &clock() const;
    Preferences &prefs() const;
    // Replaces the days from a decoded "days" array; false for anything but an array. Raises
    // json::JsonError for an invalid item, changing nothing.
    bool replaceDays(const Json &days);
    QCoro::Task<void> loadThenRefresh();
    void log(const QString &text) const;

    Clock *m_clockPort;
    Preferences *m_prefsPort;
    FetcherSlot m_fetcher;
    QList<DayKm> m_days;
    std::optional<QDateTime> m_lastFetchAt;
    std::optional<Micros> m_lastFetchMonotonic; // the throttle's, on the clock's monotonic reading
    QPointer<Timer> m_timer;
    bool m_loaded = false;
    bool m_busy = false;
};

} // namespace corvane::tacho
