/*
 * Turns the per-day distances of DayDistances into rows of display text for QML, and opens the
 * sheet that shows them. No row is cached: each read of rows() asks the store again, and a change
 * in the store or in the service is passed on as the same changed signal, after which QML reads
 * the properties anew. The service adds today's live figure and may be missing. opened() asks the
 * store for a refresh, while showDayKm builds the sheet, gives it its service and parent item
 * before completing it, and then opens it.
 */
#include "ui/tacho/day_km_sheet.h"

#include "core/clock.h"
#include "i18n/tr.h"
#include "ui/card_activity_screen/activity_format.h"
#include "ui/log.h"

#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>

#include <cmath>

namespace corvane::ui::tacho {

QString dayKmSource(const corvane::tacho::DayKm &day)
{
    if (day.source == u"card") {
        // A final day counts as whole even when until is set, so isFinal is tested together with
        // it.
        if (!day.isFinal && day.until)
            return i18n::tr(QStringLiteral("от картата до {time}"), {{QStringLiteral("time"), localClock(*day.until)}});
        return i18n::tr(QStringLiteral("от картата – целият ден"));
    }
    // Both ends are needed for a range; with one of them missing the text names just the odometer.
    if (day.from && day.until)
        return i18n::tr(QStringLiteral("по одометъра на тахографа {from}–{until}"),
                        {{QStringLiteral("from"), localClock(*day.from)}, {QStringLiteral("until"), localClock(*day.until)}});
    return i18n::tr(QStringLiteral("по одометъра на тахографа"));
}

QString dayKmFigure(double km) { return activity::roundedDigits(km, QLatin1Char(' ')); }

QString localClock(const QDateTime &time)
{
    return time.toTimeZone(Clock::instance().localZone()).toString(QStringLiteral("HH:mm"));
}

QString dayLabel(const QString &date)
{
    // Midnight is written as UTC and read back as UTC below, so no time zone can move the date:
    // "2025-11-03" becomes 2025-11-03T00:00:00Z and stays 3 November. Read as local time, it could
    // land on the day before.
    const QDateTime midnight = QDateTime::fromString(date + QStringLiteral("T00:00:00Z"), Qt::ISODate);
    if (!midnight.isValid())
        return date;
    const QString iso = midnight.toUTC().date().toString(Qt::ISODate);
    return activity::weekday(iso) + QLatin1Char(' ') + activity::dm(iso);
}

namespace {

// "CB 1234 AX (100 280 → 100 560)" for each vehicle with a name, joined by ", ".
QString vehicleLine(const QList<corvane::tacho::DayKmVehicle> &vehicles)
{
    QStringList parts;
    for (const auto &v : vehicles) {
        // The first value that is set wins: plate, then registration, then tachograph. A vehicle
        // with none of them is skipped and does not use up one of the kMaxVehicles places.
        const std::optional<QString> name = v.plate ? v.plate : v.registration ? v.registration : v.tachograph;
        if (!name)
            continue;
        // Tested after the name check, so "…" appears when a ninth named vehicle really exists.
        // Eight named and three nameless vehicles give eight parts and no "…".
        if (parts.size() == kMaxVehicles) {
            parts.append(QStringLiteral("…"));
            break;
        }
        QString part = *name;
        if (v.fromKm && v.toKm)
            part += QStringLiteral(" (") + dayKmFigure(*v.fromKm) + QStringLiteral(" → ") + dayKmFigure(*v.toKm)
                    + QLatin1Char(')');
        parts.append(part);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

DayKmSheetModel::DayKmSheetModel(QObject *parent) : QObject(parent)
{
    setDistances(&DayDistances::instance());
}

void DayKmSheetModel::setServiceObject(QObject *service)
{
    // The cast gives null for null and for an object of another type, so either one clears the
    // service.
    auto *s = qobject_cast<TachoService *>(service);
    if (s == m_service)
        return;
    QObject::disconnect(m_serviceListener);
    m_service = s;
    if (s)
        m_serviceListener = connect(s, &Observable::changed, this, &DayKmSheetModel::changed);
    emit changed();
}

void DayKmSheetModel::setDistances(DayDistances *distances)
{
    // There is no test for the same store here, so the old connection must go first; otherwise
    // setting one store twice would emit changed twice per change.
    QObject::disconnect(m_distancesListener);
    m_distances = distances;
    if (distances)
        m_distancesListener = connect(distances, &Observable::changed, this, &DayKmSheetModel::changed);
    emit changed();
}

DayDistances &DayKmSheetModel::distances() const
{
    // The pointer turns null when the store it watches is destroyed, and the app-wide store then
    // takes over.
    return m_distances ? *m_distances : DayDistances::instance();
}

bool DayKmSheetModel::empty() const
{
    return distances().days().isEmpty();
}

QVariantList DayKmSheetModel::rows() const
{
    QVariantList out;
    const DayDistances &d = distances();
    const std::optional<corvane::tacho::DayKm> today = d.today();
    // Without a service, or without a live figure from the store, today's row falls back to its
    // stored kilometres. With 310.2 stored and 325.7 live, the row shows "326".
    const std::optional<double> live = m_service ? d.todayKm(*m_service) : std::nullopt;
    for (const corvane::tacho::DayKm &day : d.days()) {
        if (out.size() >= kMaxDayRows)
            break;
        const bool isToday = today && today->date == day.date;
        const double km = isToday && live ? *live : day.km;
        out.append(QVariantMap{
            {QStringLiteral("day"), isToday ? i18n::tr(QStringLiteral("днес")) : dayLabel(day.date)},
            {QStringLiteral("source"), dayKmSource(day)},
            {QStringLiteral("vehicles"), vehicleLine(day.vehicles)},
            {QStringLiteral("km"), i18n::tr(QStringLiteral("{km} км"), {{QStringLiteral("km"), dayKmFigure(km)}})},
            {QStringLiteral("green"), day.source == u"card" && day.isFinal}});
    }
    return out;
}

void DayKmSheetModel::opened()
{
    distances().refresh();
}

QObject *DayKmSheetModel::showDayKm(QQuickItem *context, TachoService *service)
{
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine) {
        qCWarning(lcUi) << "no screen to open the km sheet over";
        return nullptr;
    }
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Corvane/Tacho/DayKmSheet.qml")));
    // beginCreate leaves the object unfinished so that service and parent can be set before its
    // bindings are completed. The opener's own context is preferred, the engine's root context
    // being the fallback.
    QObject *sheet = component.beginCreate(qmlContext(context) ? qmlContext(context) : engine->rootContext());
    if (!sheet) {
        qCWarning(lcUi) << "the km sheet did not load:" << component.errorString();
        return nullptr;
    }
    // Shown over the whole window, but ends with the item that opened it: its QML context ends there.
    sheet->setParent(context);
    QQmlEngine::setObjectOwnership(sheet, QQmlEngine::JavaScriptOwnership); // it destroys itself once closed
    // The window's content item lets the sheet cover everything; an item that is in no window
    // serves as the parent itself.
    QQuickItem *area = context->window() ? context->window()->contentItem() : context;
    component.setInitialProperties(sheet, {{QStringLiteral("service"), QVariant::fromValue<QObject *>(service)},
                                           {QStringLiteral("parent"), QVariant::fromValue<QObject *>(area)}});
    component.completeCreate();
    // Called by name because open belongs to the QML type, and after completeCreate, when the
    // sheet is fully built.
    QMetaObject::invokeMethod(sheet, "open");
    return sheet;
}

} // namespace corvane::ui::tacho
