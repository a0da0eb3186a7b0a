#include "ui/tacho/day_km_sheet.h"

#include "i18n/tr.h"
#include "ui/log.h"

#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>

#include <cmath>

namespace corvane::ui::tacho {



DayKmSheetModel::DayKmSheetModel(QObject *parent) : QObject(parent)
{
    setDistances(&DayDistances::instance());
}

void DayKmSheetModel::setServiceObject(QObject *service)
{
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
    QObject::disconnect(m_distancesListener);
    m_distances = distances;
    if (distances)
        m_distancesListener = connect(distances, &Observable::changed, this, &DayKmSheetModel::changed);
    emit changed();
}

DayDistances &DayKmSheetModel::distances() const
{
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
    for (const corvane::tacho::DayKm &day : d.days()) {
        const bool isToday = today && today->date == day.date;
        double km = day.km;
        if (isToday && m_service)
            km = d.todayKm(*m_service).value_or(km);
        out.append(QVariantMap{
            {QStringLiteral("date"), isToday ? i18n::tr(QStringLiteral("днес")) : day.date},
            {QStringLiteral("km"), QString::number(std::lround(km))},
            {QStringLiteral("source"),
             day.source == QLatin1String("card") ? i18n::tr(QStringLiteral("карта")) : i18n::tr(QStringLiteral("тахограф"))},
            {QStringLiteral("final"), day.isFinal}});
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
    QObject *sheet = component.beginCreate(qmlContext(context) ? qmlContext(context) : engine->rootContext());
    if (!sheet) {
        qCWarning(lcUi) << "the km sheet did not load:" << component.errorString();
        return nullptr;
    }
    sheet->setParent(context->window() ? context->window()->contentItem() : context);
    // The sheet destroys itself when it closes.
    QJSEngine::setObjectOwnership(sheet, QJSEngine::JavaScriptOwnership);
    component.setInitialProperties(sheet, {{QStringLiteral("service"), QVariant::fromValue<QObject *>(service)}});
    component.completeCreate();
    QMetaObject::invokeMethod(sheet, "open");
    return sheet;
}

} // namespace corvane::ui::tacho
