#pragma once

#include "tacho/day_distance.h"
#include "tacho/tacho_service.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariantList>

namespace corvane::ui::tacho {

using corvane::tacho::DayDistances;
using corvane::tacho::TachoService;

// The sheet lists at most this many days (the store asks for 28) and names at most kMaxVehicles
// vehicles a day, the rest as "…".
constexpr int kMaxDayRows = 62;
constexpr int kMaxVehicles = 8;

// Where a day's kilometres come from: the card (the whole day, or up to a local time) or the
// tachograph's odometer (between two local times when both are known).
QString dayKmSource(const corvane::tacho::DayKm &day);
// Whole kilometres, halves away from zero, in groups of three: 12345.6 → "12 346"; "—" for a
// figure that is not a number or beyond any distance.
QString dayKmFigure(double km);
// "HH:mm" in the local zone of the app's clock.
QString localClock(const QDateTime &time);
// "2025-11-03" → "пн 03.11"; a text that is not a date unchanged.
QString dayLabel(const QString &date);

// The body of the per-day kilometre sheet: one row per day of DayDistances, today with the live
// odometer's progress, following DayDistances and the service.
class DayKmSheetModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *service READ serviceObject WRITE setServiceObject NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
public:
    explicit DayKmSheetModel(QObject *parent = nullptr);

    QObject *serviceObject() const { return m_service; }
    void setServiceObject(QObject *service);
    void setDistances(DayDistances *distances);

    // Each row: day ("днес" for today), source, vehicles (empty when none has a name), km ("{km} км")
    // and green (a final day from the card).
    QVariantList rows() const;
    bool empty() const;

    // The sheet opens: an unforced refresh (nothing within 120 s of the last answer).
    Q_INVOKABLE void opened();

    // Opens the km sheet over the window of `context`; null when it cannot be shown.
    static QObject *showDayKm(QQuickItem *context, TachoService *service);

signals:
    void changed();

private:
    DayDistances &distances() const;

    QPointer<TachoService> m_service;
    QPointer<DayDistances> m_distances;
    QMetaObject::Connection m_serviceListener;
    QMetaObject::Connection m_distancesListener;
};

} // namespace corvane::ui::tacho
