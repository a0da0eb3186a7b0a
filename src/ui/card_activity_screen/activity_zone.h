#pragma once

#include "tacho/card_activity.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

#include <optional>
#include <vector>

class QQuickItem;

// The time zone in which the card reports cut their days: the offered zones, their names and the
// sheet that chooses one.
namespace corvane::ui::activity {

struct ActivityZone {
    QString id;   // IANA zone id, never translated
    QString name; // shown name, in the current language
};

// The 28 zones on offer, in their fixed order, named in the current language.
std::vector<ActivityZone> activityZones();
// "utc" → "UTC (като тахографа)"; "phone" → "Времето на телефона" with the computer's zone in
// brackets when known; a listed zone id → its name; anything else unchanged.
QString activityZoneName(const QString &zone, const std::optional<QString> &phone = std::nullopt);

// The rows of the zone sheet: [{value, title, subtitle, selected, divider}], UTC and the phone's
// zone first, then the listed zones; `divider` marks the first listed zone.
QVariantList zoneSheetRows(const QString &current, const std::optional<QString> &phone);

// Stores the value that came back from the sheet when there is one and it differs from the
// store's choice; true then.
QCoro::Task<bool> takeZoneChoice(tacho::CardActivities &store, std::optional<QString> value);

// Shows the zone sheet over the window of `context` and stores the driver's choice: true when
// another zone was stored; false when the same one was chosen, the sheet was dismissed, or
// `context` went away before the sheet could open.
QCoro::Task<bool> pickActivityZone(QQuickItem *context);

// Makes a sheet of this module (a BottomSheet whose finished(var) gives its result) over the
// window of `context`, opens it and waits until it closes; none when it was dismissed or could
// not be made.
QCoro::Task<std::optional<QVariant>> sheetResult(QQuickItem *context, QString file, QVariantMap properties);

// QML access: ActivityZones.pick(item) runs pickActivityZone and answers by picked(changed).
class ActivityZones : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString name(const QString &zone) const;
    Q_INVOKABLE void pick(QQuickItem *context);

signals:
    void picked(bool changed);
};

} // namespace corvane::ui::activity
