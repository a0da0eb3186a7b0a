#pragma once

#include "core/clock.h"
#include "core/observable.h"
#include "platform/preferences.h"

#include <QCoroTask>
#include <QPointF>
#include <QVariant>

#include <chrono>
#include <functional>
#include <optional>

namespace corvane {

// Protects the panel against burn-in: black surfaces for OLED screens, a slow pixel shift of the
// whole picture, and a faint darkening while the device is hot or the app has long been in front.
// Event-loop thread only.
//
// Every 30 s a tick runs: the 1st, 5th, 9th ... tick reads the battery temperature; then `hot` is
// recomputed, and with protection on the picture moves one step along a nine-step cycle on every
// 4th tick (every tick while hot). Listeners hear of it only when `hot` or `shift` changed.
class ScreenCare : public Observable {
    Q_OBJECT
    Q_PROPERTY(bool oled READ oled WRITE setOled NOTIFY changed)
    Q_PROPERTY(bool protect READ protect WRITE setProtect NOTIFY changed)
    Q_PROPERTY(QPointF shift READ shift NOTIFY changed)
    Q_PROPERTY(bool hot READ hot NOTIFY changed)
    Q_PROPERTY(QVariant tempC READ tempCValue NOTIFY changed)
    Q_PROPERTY(bool dimmed READ dimmed NOTIFY changed)
public:
    using BatteryReader = std::function<QCoro::Task<std::optional<double>>()>;

    static constexpr auto tickPeriod = std::chrono::seconds(30);
    static constexpr auto longInFront = std::chrono::hours(2);
    static constexpr double hotTempC = 40.0;
    static constexpr double dimOpacity = 0.12;

    // Without a clock or preferences it uses the process-wide ones of the moment.
    explicit ScreenCare(Clock *clock = nullptr, Preferences *prefs = nullptr, QObject *parent = nullptr);

    // The process-wide instance, on the process-wide clock and preferences.
    static ScreenCare &instance();

    // The battery reading; by default none (the desktop has no reading).
    void setBatteryReader(BatteryReader reader) { m_battery = std::move(reader); }

    bool oled() const { return m_oled; }
    bool protect() const { return m_protect; }
    QPointF shift() const { return m_shift; }
    bool hot() const { return m_hot; }
    std::optional<double> tempC() const { return m_tempC; }
    // The 12 % dark layer over everything: protection, OLED and hot all on.
    bool dimmed() const { return m_protect && m_oled && m_hot; }
    std::chrono::microseconds inFront() const { return clock().now() - m_since; }

    // Reads "screen_oled" and "screen_protect", then notifies.
    QCoro::Task<void> load();
    // Starts the time-in-front count and the tick; a second call only restarts the count.
    void start();
    // The app came back to the front: the time-in-front count starts again.
    Q_INVOKABLE void foreground();

    void setOled(bool on);
    void setProtect(bool on);

    // One 30 s step (the timer runs it; tests may call it directly).
    QCoro::Task<void> tick();

private:
    QVariant tempCValue() const { return m_tempC ? QVariant(*m_tempC) : QVariant(); }
    Clock &clock() const { return m_clock ? *m_clock : Clock::instance(); }
    Preferences &prefs() const { return m_prefs ? *m_prefs : Preferences::instance(); }
    void update();
    void runTick();

    Clock *m_clock;
    Preferences *m_prefs;
    BatteryReader m_battery;
    bool m_oled = false;
    bool m_protect = true;
    QPointF m_shift;
    bool m_hot = false;
    std::optional<double> m_tempC;
    TimePoint m_since;
    int m_ticks = 0;
    int m_step = 0;
    Timer *m_timer = nullptr;
};

} // namespace corvane
