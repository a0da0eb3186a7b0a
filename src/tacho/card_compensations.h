#pragma once

#include "core/observable.h"
#include "core/shared_result.h"
#include "tacho/comp_calendar.h"
#include "tacho/report_cache.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace corvane::tacho {

// The compensation calendar store: fetched in the driver's zone through the activity store's
// fetcher, kept on disk per card and zone, and the calendar of the current card held for the
// screens. Event-loop thread only.
class CardCompensations : public Observable {
    Q_OBJECT
public:
    static CardCompensations &instance();

    // The calendar of the current card last loaded.
    const std::optional<Kept<CompCalendar>> &current() const { return m_current; }

    // The calendar of `card` (the current card when none) in the chosen zone: the server's, or the
    // stored copy. May replace `current`. Raises JsonError when only a stored copy is left and it
    // is not valid.
    QCoro::Task<std::optional<Kept<CompCalendar>>> calendar(bool cachedOnly = false, std::optional<QString> card = {});
    // Loads `current` (stored copy, then the server's); callers meanwhile share the running load.
    QCoro::Task<void> ensure();
    bool loading() const { return m_pending.isPending(); }

    static QString path(const QString &zone, const std::optional<QString> &card);
    static QString key(const std::optional<QString> &card, const QString &zone);

    // Back to a fresh start (tests).
    void reset();

private:
    QCoro::Task<void> load();
    std::optional<Kept<CompCalendar>> keepRule(bool cardAsked, std::optional<Kept<CompCalendar>> result);

    std::optional<Kept<CompCalendar>> m_current;
    SharedResult<void> m_pending;
    ReportFolder m_folder{QStringLiteral("card_compensations")};
};

} // namespace corvane::tacho
