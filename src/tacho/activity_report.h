#pragma once

#include "core/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace corvane::tacho {

// The parsed activity report of the server: finished days with minute offsets, clock texts and
// labels, shown as they come. Members read leniently except a place's "lat"/"lng", which must be
// a number or null (JsonError otherwise).

// A driver card named in a report.
struct ActivityCard {
    QString card; // the key that requests pass back as "card="
    std::optional<QString> number;
    std::optional<QString> holderName;
    std::optional<QString> first;
    std::optional<QString> last;

    // None unless an object with a text "card".
    static std::optional<ActivityCard> fromJson(const Json &value);
    // The cards of an array member; items that give none are skipped.
    static std::vector<ActivityCard> listOf(const Json &object, std::string_view key);
};

struct ActivityMonths {
    std::optional<ActivityCard> card;
    std::vector<ActivityCard> cards;
    QStringList months; // yyyy-MM

    static ActivityMonths fromJson(const Json &object);
};

struct ActivityLegend {
    QString kind;
    bool manual = false;
    QString label;
};

struct ActivityTick {
    qint64 min = 0;
    QString label;
};

// The whole activity when a stretch runs over the day's edges.
struct ActivityWhole {
    QString from;
    QString to;
    qint64 minutes = 0;
};

struct ActivitySegment {
    QString kind = QStringLiteral("none");
    bool manual = false;
    qint64 startMin = 0;
    qint64 endMin = 0;
    QString from;
    QString to;
    qint64 minutes = 0;
    QString label;
    bool cardInserted = false;
    std::optional<QString> slotLabel;
    std::optional<QString> crewLabel;
    std::optional<QString> vehicleLabel;
    std::optional<ActivityWhole> whole;
};

struct ActivityTotal {
    QString kind;
    bool manual = false;
    bool part = false;
    qint64 minutes = 0;
    QString label;
};

struct ActivityPlace {
    qint64 atMin = 0;
    QString time;
    QString label;
    std::optional<QString> countryCode;
    std::optional<qint64> odometerKm;
    std::optional<double> lat;
    std::optional<double> lng;
};

struct ActivityIncident {
    bool fault = false;
    qint64 startMin = 0;
    QString from;
    std::optional<QString> to;
    QString label;
    std::optional<QString> vehicleLabel;
};

struct ActivityVehicle {
    std::optional<QString> label;
    std::optional<qint64> km;
    std::optional<qint64> fromKm;
    std::optional<qint64> toKm;
};

struct ActivityDay {
    QString date; // yyyy-MM-dd
    qint64 lengthMin = 1440;
    std::vector<ActivityTick> ticks;
    bool complete = false;
    std::vector<ActivitySegment> segments;
    std::vector<ActivityTotal> totals;
    std::vector<ActivityPlace> places;
    std::vector<ActivityIncident> incidents;
    std::optional<qint64> km;
    bool kmComplete = false;
    std::vector<ActivityVehicle> vehicles;
    std::vector<QDateTime> sources; // when the card downloads the day was built from were made

    // The minutes of the day's whole totals (not parts) of that kind.
    qint64 minutesOf(const QString &kind) const;
};

struct ActivityMonth {
    QString tz = QStringLiteral("UTC");
    QString month; // yyyy-MM
    std::vector<ActivityLegend> legend;
    std::vector<ActivityDay> days;

    static ActivityMonth fromJson(const Json &object);
};

} // namespace corvane::tacho
