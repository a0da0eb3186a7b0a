#pragma once

#include "core/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace corvane::tacho {

// The travel report of the server: countries, trips abroad, months, days, border crossings and the
// recorded places of the driver's card data. Members read leniently; a "cards" member that is
// neither an array nor null makes the answer unreadable (JsonError).

struct TravelCardInfo {
    QString card; // the key used in queries
    std::optional<QString> number;
    std::optional<QString> holderName;
    std::optional<QString> generation;

    // None unless an object with a text "card".
    static std::optional<TravelCardInfo> fromJson(const Json &value);
};

struct TravelPeriod {
    QString from;
    QString to;
    qint64 days = 0;
};

struct TravelCountry {
    QString code = QStringLiteral("?");
    qint64 days = 0;
    qint64 daysRecorded = 0;
    qint64 km = 0;
    QString first;
    QString last;
    std::optional<QDateTime> firstAt;
    std::optional<QDateTime> lastAt;
    std::vector<TravelPeriod> periods;
};

struct TravelShare {
    QString code = QStringLiteral("?");
    qint64 days = 0;
    qint64 km = 0;
};

// A change of country without a recorded border crossing.
struct TravelChange {
    QString from = QStringLiteral("?");
    QString to = QStringLiteral("?");
    qint64 km = 0;
};

struct TravelTrip {
    QDateTime from;
    std::optional<QDateTime> to;
    QString fromDate;
    QString toDate;
    bool openStart = false;
    bool openEnd = false;
    qint64 days = 0;
    qint64 km = 0;
    std::vector<TravelShare> countries;
    QStringList abroad;
    std::vector<TravelChange> kmChanges;
};

struct TravelMonth {
    QString month;
    qint64 days = 0;
    qint64 km = 0;
    std::vector<TravelShare> countries;
};

struct TravelDay {
    QString date;
    QStringList countries;
    QStringList recorded;
    std::optional<QStringList> maybe;
    bool gap = false;
    std::optional<qint64> km;
    bool kmFromCard = true; // false when the kilometres come from odometer readings
    std::vector<TravelShare> kmByCountry;
    std::vector<TravelChange> kmChanges;
};

struct TravelCrossing {
    QString from = QStringLiteral("?");
    QString to = QStringLiteral("?");
    bool exact = false;
    std::optional<QDateTime> at;
    std::optional<QDateTime> fromAt;
    std::optional<QDateTime> toAt;
    std::optional<qint64> odometerKm;
    std::optional<qint64> km;
};

struct TravelPoint {
    QDateTime at;
    QString kind;
    std::optional<QString> country;
    std::optional<QString> countryLeft;
    std::optional<QString> region;
    std::optional<double> lat;
    std::optional<double> lng;
    std::optional<qint64> odometerKm;
    bool manual = false;

    // The UTC calendar day of `at` (yyyy-MM-dd).
    QString date() const;
};

struct TravelReport {
    std::optional<QString> home;
    std::optional<QString> dataFrom;
    std::optional<QString> dataTo;
    qint64 days = 0;
    qint64 km = 0;
    qint64 countryCount = 0;
    qint64 abroadDays = 0;
    std::vector<TravelCountry> countries;
    std::vector<TravelTrip> trips;
    std::vector<TravelMonth> months;
    std::vector<TravelDay> dayList;
    std::vector<TravelCrossing> crossings;
    std::vector<TravelPoint> points;
    std::map<QString, QString> names; // country code -> display name
    std::optional<TravelCardInfo> card;
    std::optional<std::vector<TravelCardInfo>> cards;

    std::optional<TravelCountry> country(const QString &code) const;
    std::optional<TravelDay> day(const QString &date) const;
    // "" for none, else the display name, else the code itself.
    QString name(const std::optional<QString> &code) const;
    bool empty() const;

    // None unless an object whose "from" and "to" are texts. Raises JsonError for a bad "cards".
    static std::optional<TravelReport> fromJson(const Json &value);
};

} // namespace corvane::tacho
