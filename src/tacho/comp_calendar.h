#pragma once

#include "core/json.h"
#include "tacho/activity_report.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace corvane::tacho {

// The compensation calendar of the server: what is owed for each reduced weekly rest, what has been
// paid back, and the marks of the calendar days. Members read leniently except "summary" and
// "period", which must be an object or null (JsonError otherwise).

// A rest named by a compensation.
struct CompRest {
    QString start;
    QString end;
    qint64 minutes = 0;
    std::optional<QString> kind;
    bool current = false;
    std::optional<qint64> baseMin;
    std::optional<qint64> roomMin;

    // None unless an object whose "start" is a text.
    static std::optional<CompRest> fromJson(const Json &value);
};

struct Compensation {
    QString id;
    QString restStart;
    QString restEnd;
    qint64 restMin = 0;
    qint64 carriedMin = 0;
    std::optional<qint64> togetherMin;
    qint64 owedMin = 0;
    QString dueBy;
    QString dueReason = QStringLiteral("three_weeks");
    bool pair = false;
    QString status = QStringLiteral("open");
    qint64 paidMin = 0;
    qint64 leftMin = 0;
    std::optional<CompRest> nextWeekly;
    std::optional<QString> paidAt;
    std::optional<CompRest> paidBy;
    std::optional<CompRest> closest;

    // Paid back, in time or late.
    bool paid() const;
};

struct CompMark {
    QString kind;
    QString id; // the compensation it belongs to
};

struct CompMonth {
    QString month;
    QStringList ids;
    qint64 count = 0;
    qint64 owedMin = 0;
    qint64 paidMin = 0;
    qint64 leftMin = 0;
};

struct CompCalendar {
    QString tz = QStringLiteral("UTC");
    std::optional<ActivityCard> card;
    std::vector<ActivityCard> cards;
    std::vector<Compensation> compensations;
    std::map<QString, std::vector<CompMark>> days; // by yyyy-MM-dd
    std::vector<CompMonth> months;
    std::optional<QString> asOf;
    std::optional<QString> periodFrom;
    qint64 leftMin = 0;
    qint64 overdue = 0;
    std::optional<QString> nextDueBy;

    // The first month entry of that yyyy-MM text.
    std::optional<CompMonth> month(const QString &month) const;
    // Whether the calendar is of the driver's current card (not one picked from "cards").
    bool forCurrentCard() const;

    static CompCalendar fromJson(const Json &object);
};

} // namespace corvane::tacho
