#pragma once

#include "core/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace corvane::tacho {

// One rest named by the server's card analysis.
struct CardRest {
    QDateTime end; // UTC
    int minutes = 0;
    bool reduced = false;

    // None for a missing object, or one without a readable "end".
    static std::optional<CardRest> fromJson(const Json *object);
    bool operator==(const CardRest &) const = default;
};

// The server's analysis of the driver card, kept as it came and read on every call.
//
// Times are UTC; a zone-less time counts as UTC. Dates are midnight UTC of the calendar date the
// server wrote, whatever its time and offset. Unreadable dates and times are skipped or give none.
// "week", "card" and "last_weekly_rest" must be an object or null, "extended_days" an array or
// null; otherwise the getter that reads them throws json::JsonError naming the member.
class CardAnalysis {
public:
    // An analysis over a JSON object; none for anything else.
    static std::optional<CardAnalysis> fromJson(Json value);

    const Json &raw() const { return m_raw; }

    std::optional<QDateTime> asOf() const;
    int twoWeekDrivingMin() const;
    std::optional<QDateTime> weekStart() const;
    int weekDrivingMin() const;
    QList<QDateTime> extendedDays() const;
    std::optional<CardRest> lastWeeklyRest() const;
    QList<CardRest> weeklyRests() const;
    QList<CardRest> reducedDailyRests() const; // since the last weekly rest
    std::optional<QDateTime> cardExpiry() const;
    std::optional<QDateTime> nextDownloadDue() const;

private:
    explicit CardAnalysis(Json raw) : m_raw(std::move(raw)) {}
    Json m_raw;
};

// Whether two name texts name the same person: the same words in any order and letter case, with
// blanks and commas between them. A missing or empty holder never matches.
bool sameHolder(const std::optional<QString> &holder, const QString &driver);

} // namespace corvane::tacho
