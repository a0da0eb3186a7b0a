#pragma once

#include "core/clock.h"
#include "core/json.h"

#include <QDateTime>

#include <chrono>
#include <deque>
#include <optional>

namespace corvane::parking {

// One stop to ask the driver about. Times are local wall times.
struct LongStop {
    double lat = 0;
    double lng = 0;
    QDateTime from; // when the truck arrived
    QDateTime to;   // the last fix there
    bool current = false; // the truck still stands there

    std::chrono::seconds length() const { return std::chrono::seconds(from.secsTo(to)); }
    // {"lat", "lng", "from", "to"}; read back as not current.
    Json toJson() const;

    friend bool operator==(const LongStop &, const LongStop &) = default;
};

// The driver's answer about a long stop.
enum class LongStopAnswer { sent, notParking, later, notHere, never };

// Finds the long stops of the truck from its position fixes and decides when to ask about which
// one: a stay of 8 hours or more within 250 m of one place, asked once the truck has stood still
// for 3 minutes (10 while navigating), not about places the driver asked to leave alone.
// Knows nothing of screens. Event-loop thread only.
class LongStopWatcher {
public:
    // The place where the truck is or was last.
    struct Anchor {
        double lat = 0;
        double lng = 0;
        QDateTime since; // first fix within 250 m
        QDateTime last;  // latest fix within 250 m
        bool answered = false;
        friend bool operator==(const Anchor &, const Anchor &) = default;
    };
    // A place not to ask about: for ever, or for 30 days from `at`.
    struct Quiet {
        double lat = 0;
        double lng = 0;
        QDateTime at;
        bool always = false;
        friend bool operator==(const Quiet &, const Quiet &) = default;
    };

    static constexpr std::chrono::hours minStay{8};
    static constexpr double anchorRadiusM = 250;
    static constexpr double stillRadiusM = 150;
    static constexpr double movingAboveKmh = 5;
    static constexpr double quietRadiusM = 300;
    static constexpr std::chrono::days quietFor{30};
    static constexpr std::size_t maxPending = 3;
    static constexpr std::size_t maxQuiet = 200;
    static constexpr std::chrono::seconds stillBeforeAsking{180};
    static constexpr std::chrono::seconds stillBeforeAskingNavigating{600};
    static constexpr std::chrono::hours pendingFor{48};
    static constexpr std::chrono::seconds currentWithin{600};
    static constexpr std::chrono::hours snoozeFor{2};

    explicit LongStopWatcher(const Clock &clock = Clock::instance());

    // Takes the state from a stored object. The first malformed member ends the reading: what was
    // read before it stays, a list whose entry failed stays empty, later members keep their values.
    void load(const Json &object);
    // {"anchor", "pending", "quiet", "snooze", "off"}; times as local ISO 8601 without a zone.
    Json toJson() const;

    // A position fix (no speed counts as standing). True when the anchor was replaced, so the
    // state should be saved now.
    bool onFix(std::optional<double> speedKmh, double lat, double lng);
    // The stop to ask about now, or none. Drops pending stops that are too old or quiet.
    std::optional<LongStop> due(bool navigating);
    // The driver answered about `stop`: its place goes quiet, for ever when `always`.
    void done(const LongStop &stop, bool always = false);
    // Nothing is asked for the next 2 hours.
    void later();

    const std::optional<Anchor> &anchor() const { return m_anchor; }
    const std::deque<LongStop> &pending() const { return m_pending; }
    const std::deque<Quiet> &quiet() const { return m_quiet; }
    const std::optional<QDateTime> &snooze() const { return m_snooze; }
    bool off() const { return m_off; }
    void setOff(bool off) { m_off = off; }
    const std::optional<QDateTime> &stillSince() const { return m_stillSince; }

private:
    QDateTime now() const;
    bool isQuiet(double lat, double lng) const;
    bool isLong(const Anchor &a) const;
    QDateTime timeOf(const Json &value) const;

    const Clock &m_clock;
    std::optional<Anchor> m_anchor;
    std::deque<LongStop> m_pending; // oldest first
    std::deque<Quiet> m_quiet;      // oldest first
    std::optional<QDateTime> m_snooze;
    bool m_off = false;
    // Not saved: since when and around which point the truck stands still.
    std::optional<QDateTime> m_stillSince;
    double m_stillLat = 0;
    double m_stillLng = 0;
};

} // namespace corvane::parking
