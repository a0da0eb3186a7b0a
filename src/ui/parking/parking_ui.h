#pragma once

#include "parking/amenity.h"
#include "parking/long_stop.h"
#include "parking/parking_info.h"

#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <cstdint>
#include <optional>

// Words, icons and colours of the parking screens.
namespace corvane::ui::parking {

using corvane::parking::Amenity;
using corvane::parking::Amenities;
using corvane::parking::PlaceKind;

// The icon name of each amenity and place kind (Material icon font).
QString amenityIcon(Amenity a);
QString placeKindIcon(PlaceKind k);
// The kind words and icon of a near place ("fuel" → "бензиностанция", a fuel pump).
QString nearPlaceWords(const QString &kind);
QString nearPlaceIcon(const QString &kind);

// Green for "free", orange for "almost_full", red for anything else.
QColor occupancyColor(const QString &status);

// "{h} ч" below 48 hours, else "{d} дни" with the days rounded.
QString hoursText(std::chrono::seconds length);
// Empty without a distance; "{km} км" to one decimal above 999 m, else "{m} м" to the nearest 10.
QString distanceText(std::optional<std::int64_t> metres);
// "Камионът стои тук 9 ч (от 05.03 20:00)." for a current stop, "Камионът стоя ..." for one left.
QString stayText(const corvane::parking::LongStop &stop);

// The parking's name, or the label of its kind when it has none.
QString parkingTitle(const corvane::parking::ParkingInfo &parking);

// [{key, label, icon}] of the amenities, in amenity order.
QVariantList amenityItems(const Amenities &amenities);

// QML access to the amenity rows: ParkingUi.amenityItems(["wifi", "toilets"]).
class ParkingUi : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QVariantList amenityItems(const QStringList &keys) const;
};

} // namespace corvane::ui::parking
