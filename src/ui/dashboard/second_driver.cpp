/*
 * Prepares what is shown about the second driver and opens the sheet with rules. The service's
 * changed signal leads to refresh(), which builds a new view through secondDriverView() and
 * announces it when it differs. The constructor refreshes once, so a view exists before a service
 * is set.
 */
#include "ui/dashboard/second_driver.h"

#include "ui/sheet_host.h"

#include <algorithm>

namespace corvane::ui::dashboard {

SecondDriverView secondDriverView(std::optional<bool> card2, const std::optional<QString> &driver2,
                                  std::optional<int> twoWeekMin)
{
    SecondDriverView view;
    // An unknown card state counts as no card, the same as false, and then the driver's name is
    // hidden too.
    view.noCard = card2 != true;
    view.name = !view.noCard && driver2 && !driver2->trimmed().isEmpty() ? *driver2 : QStringLiteral("—");
    view.twoWeekUsed = twoWeekMin;
    // Time over the limit is shown as 0 left, not as a negative number.
    if (twoWeekMin)
        view.twoWeekLeft = std::max(SecondDriverView::kTwoWeekLimit - *twoWeekMin, 0);
    return view;
}

SecondDriverModel::SecondDriverModel(QObject *parent) : QObject(parent) { refresh(); }

QObject *SecondDriverModel::service() const { return m_service.data(); }

void SecondDriverModel::setService(QObject *service)
{
    // An object of another type casts to null and so acts like clearing the service.
    auto *s = qobject_cast<tacho::TachoService *>(service);
    if (m_service == s)
        return;
    // Without this the previous service would go on triggering refresh().
    QObject::disconnect(m_listener);
    m_service = s;
    if (s)
        m_listener = connect(s, &tacho::TachoService::changed, this, &SecondDriverModel::refresh);
    emit serviceChanged();
    refresh();
}

void SecondDriverModel::refresh()
{
    const tacho::TachoService *s = m_service.data();
    SecondDriverView next = s ? secondDriverView(s->card2(), s->driver2(), s->driver2TwoWeekMin())
                              : secondDriverView(std::nullopt, std::nullopt, std::nullopt);
    // Without a service updated() is emitted even when the view is the same.
    if (next == m_view && s)
        return;
    m_view = std::move(next);
    emit updated();
}

QObject *showRules(QQuickItem *context, const QString &title, const QStringList &lines)
{
    QObject *sheet = openSheet(context, QUrl(QStringLiteral("qrc:/qt/qml/Corvane/Dashboard/RulesSheet.qml")),
                               {{QStringLiteral("title"), title}, {QStringLiteral("lines"), lines}});
    // deleteLater() waits until the sheet has finished emitting. After that the returned pointer
    // no longer points to a live object.
    if (sheet) // the sheet's own signal, declared in QML
        QObject::connect(sheet, SIGNAL(finished(QVariant)), sheet, SLOT(deleteLater()));
    return sheet;
}

void Rules::show(QQuickItem *context, const QString &title, const QStringList &lines)
{
    showRules(context, title, lines);
}

} // namespace corvane::ui::dashboard
