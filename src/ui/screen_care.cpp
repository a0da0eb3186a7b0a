/*
 * Decides on a timer how far the picture is shifted and whether the device counts as hot. Some
 * ticks refresh the battery temperature; update() then recomputes the hot flag from it and the
 * time in front, and the shift moves along its cycle. The setters change a value, notify listeners
 * and store it, while load() reads the stored values back.
 */
#include "ui/screen_care.h"

#include "ui/log.h"

#include <QPointer>

#include <array>

namespace corvane {

namespace {

const QString kOledKey = QStringLiteral("screen_oled");
const QString kProtectKey = QStringLiteral("screen_protect");

// The shift cycle, x to the right and y downwards.
constexpr std::array<std::array<int, 2>, 9> kCycle{{
    {0, 0}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1},
}};

QCoro::Task<std::optional<double>> noReading() { co_return std::nullopt; }

} // namespace

ScreenCare::ScreenCare(Clock *clock, Preferences *prefs, QObject *parent)
    : Observable(parent), m_clock(clock), m_prefs(prefs), m_battery(noReading), m_since(this->clock().now())
{
}

ScreenCare &ScreenCare::instance()
{
    static auto *care = new ScreenCare(); // lives until the process ends
    return *care;
}

QCoro::Task<void> ScreenCare::load()
{
    m_oled = prefs().getBool(kOledKey).value_or(false);
    m_protect = prefs().getBool(kProtectKey).value_or(true);
    notifyChanged();
    co_return;
}

void ScreenCare::start()
{
    m_since = clock().now();
    if (!m_timer)
        m_timer = clock().every(tickPeriod, this, [this] { runTick(); });
}

void ScreenCare::foreground() { m_since = clock().now(); }

void ScreenCare::setOled(bool on)
{
    m_oled = on;
    notifyChanged();
    prefs().setBool(kOledKey, on);
}

void ScreenCare::setProtect(bool on)
{
    m_protect = on;
    if (!on)
        m_shift = {};
    update();
    notifyChanged();
    prefs().setBool(kProtectKey, on);
}

void ScreenCare::update()
{
    // A missing reading counts as 0, so then only the time in front can make it hot.
    m_hot = m_protect && (m_tempC.value_or(0.0) >= hotTempC || inFront() >= longInFront);
}

QCoro::Task<void> ScreenCare::tick()
{
    const int n = m_ticks++;
    if (n % 4 == 0) {
        QPointer<ScreenCare> self(this);
        std::optional<double> reading;
        try {
            reading = co_await m_battery();
        } catch (const std::exception &e) {
            qCWarning(lcUi) << "battery temperature:" << e.what();
        }
        if (!self)
            co_return;
        // A failed reading clears the last one, so an old temperature cannot keep the device hot.
        m_tempC = reading;
    }
    const bool wasHot = m_hot;
    const QPointF wasShift = m_shift;
    update();
    // m_ticks was raised above, so while not hot the shifts fall on ticks 4, 8, 12. Cycle entry
    // (-1, 1) becomes (-2, 2), or (-3, 3) when hot.
    if (m_protect && (m_hot || m_ticks % 4 == 0)) {
        m_step = (m_step + 1) % int(kCycle.size());
        const int scale = m_hot ? 3 : 2;
        m_shift = QPointF(kCycle[m_step][0] * scale, kCycle[m_step][1] * scale);
    }
    if (m_hot != wasHot || m_shift != wasShift)
        notifyChanged();
}

void ScreenCare::runTick()
{
    // The pointer is a parameter, not a capture: the lambda object is gone after this statement,
    // while parameters live on in the coroutine. Nothing awaits the task, so exceptions are caught
    // here.
    [](QPointer<ScreenCare> self) -> QCoro::Task<void> {
        try {
            if (self)
                co_await self->tick();
        } catch (const std::exception &e) {
            qCWarning(lcUi) << "screen care tick:" << e.what();
        }
    }(this);
}

} // namespace corvane
