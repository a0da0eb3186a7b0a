#pragma once

#include "core/json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace corvane::tacho {

// The infringement report of the server, kept as its answer object; every getter reads the object
// again (the screens call them while building; nothing else is kept).

// Counts of infringements: the total and one count per severity code.
struct InfringementTotals {
    qint64 total = 0;
    // Always "MSI", "VSI", "SI", "MI" and "none", in this order.
    std::vector<std::pair<QString, qint64>> byCategory;

    // Any value; a non-object reads as empty.
    static InfringementTotals fromJson(const Json &value);
    // The count of a code; none counts as "none", an unknown code as 0.
    qint64 of(const std::optional<QString> &code) const;
};

struct InfringementCategory {
    std::optional<QString> code;
    QString shortLabel; // "short"
};

// One infringement, read on demand from its object.
class InfringementItem {
public:
    explicit InfringementItem(Json object) : m_object(std::move(object)) {}

    const Json &object() const { return m_object; }

    QString id() const;
    QString title() const; // the rule when there is no title
    QString rule() const;
    std::optional<QString> category() const;
    QString categoryShort() const;
    QString categoryLabel() const;
    std::optional<QString> band() const;
    std::optional<QString> rowLabel() const;
    std::optional<QString> basis() const;
    std::optional<QString> type() const;
    std::optional<QString> note() const;
    std::optional<QString> atLocal() const;
    std::optional<QString> fromLocal() const;
    std::optional<QString> toLocal() const;
    qint64 valueMin() const;
    std::optional<QString> valueLabel() const;
    std::optional<qint64> limitMin() const;
    std::optional<QString> limitLabel() const;
    qint64 excessMin() const;
    std::optional<QString> excessLabel() const;

private:
    Json m_object;
};

struct InfringementDay {
    QString date; // yyyy-MM-dd
    QString label;
    std::vector<InfringementItem> items;
};

struct InfringementMonth {
    QString month; // yyyy-MM
    QString label;
    InfringementTotals totals;
    std::vector<InfringementDay> days;
};

struct InfringementReport {
    Json data;  // the answer object as it came
    QDateTime at; // local time of the fetch, or the stored "at"
    bool fresh = false;

    QString tz() const;
    std::optional<QString> asOfLocal() const;
    bool hasCard() const;
    std::optional<QString> holder() const;
    std::vector<InfringementCategory> categories() const;
    std::vector<InfringementMonth> months() const;
    InfringementTotals totals() const;
    qint64 recentDays() const;
    InfringementTotals recentTotals() const;

    // The items of a yyyy-MM-dd day; empty when no listed month holds it.
    std::vector<InfringementItem> ofDay(const QString &date) const;
};

} // namespace corvane::tacho
