#pragma once

#include "tacho/live_times.h"
#include "tacho/tacho_service.h"
#include "tacho/usage_tracker.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// What the top of the live dashboard shows: the remaining-time ring with its tiles, the wait for
// the first times, and the line with the state of the Bluetooth link.
namespace corvane::ui::dashboard {

// One small time tile.
struct HeroTime {
    QString icon;
    QString value;
    QString caption;
    std::optional<QColor> color; // only the done tile has its own
    bool operator==(const HeroTime &) const = default;
};

// The ring and its tiles. Icons are names of the icon table.
struct HeroView {
    QString icon;
    QString title;
    QString value;
    QString caption;
    double progress = 0; // the ring clamps it to 0..1
    QColor color;
    QList<HeroTime> tiles;
    int ticks = 0;
    bool operator==(const HeroView &) const = default;
};

// The most urgent answer of the live counters: while driving or working, the driving time to the
// next break (the working time when it ends sooner); during a break or a rest, the rest taken
// against the rest needed. None without remaining times. `now` is local time; the tiles' clock
// times are read in its zone.
std::optional<HeroView> heroView(const std::shared_ptr<const tacho::TimesRemaining> &remaining,
                                 const std::shared_ptr<const tacho::TimesAccumulated> &accumulated,
                                 const std::optional<tacho::UsageTracker> &usage, const QDateTime &now);

// What stands in for the ring while no times have come: a busy indicator or a Bluetooth icon, and a text.
struct HeroWaiting {
    bool busy = false;
    QString icon; // empty while busy
    QString text;
    bool operator==(const HeroWaiting &) const = default;
};
HeroWaiting heroWaiting(bool bleIssue, tacho::TachoLink link, const std::optional<QString> &troubleText);

// The link line: icon, text and colour of the link state, and " · HH:mm" of the last poll.
struct LinkLineView {
    QString icon;
    QString text;
    QColor color;
    QString time; // empty without a poll
    bool operator==(const LinkLineView &) const = default;
};
// `lastPollAt` is shown in its own zone, so the caller hands it in local time.
LinkLineView linkLine(tacho::TachoLink link, const std::optional<QString> &name,
                      const std::optional<QDateTime> &lastPollAt);

} // namespace corvane::ui::dashboard
