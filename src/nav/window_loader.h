#pragma once

#include "core/clock.h"

#include <QCoroTask>
#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvane::nav {

// How a store of objects along the route asks for its next window.
struct WindowRule {
    double windowM;                // length of one window
    double aheadM;                 // a new window is asked once less than this is left
    double overlapM;               // a new window starts this far before the end of the last
    std::chrono::seconds backOff;  // wait after a failed request
    const char *what;              // for the log
};

// The loading state of such a store: how far it has loaded, whether a request is on its way and
// when the last one failed. One request at a time; event-loop thread only.
class WindowLoader {
public:
    using Load = std::function<QCoro::Task<void>(double start, double end)>;

    WindowLoader(const WindowRule &rule, Clock &clock) : m_rule(rule), m_clock(clock) {}

    double loadedTo() const { return m_loadedTo; }
    bool busy() const { return m_busy; }
    const std::optional<QDateTime> &failedAt() const { return m_failedAt; }

    // Loads [start, end) through `load` when a window is due at `along` on a route of `length`;
    // true when a window was loaded. `alive` belongs to the store: when it has expired by the
    // time the answer comes, neither the store nor this state is touched again.
    QCoro::Task<bool> update(double along, double length, std::weak_ptr<int> alive, Load load);

private:
    WindowRule m_rule;
    Clock &m_clock;
    double m_loadedTo = -1;
    bool m_busy = false;
    std::optional<QDateTime> m_failedAt;
};

} // namespace corvane::nav
