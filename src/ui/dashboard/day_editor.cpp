/*
 * Fills the day editor from the service's usage tracker and writes marks back to it. A rebuild
 * makes two lists in step, the maps for QML and the days behind them, so a row's index finds its
 * day. Title, hint and days are empty while there is no service or tracker.
 */
#include "ui/dashboard/day_editor.h"

#include "core/clock.h"
#include "ui/dashboard/dashboard_cards.h"

#include <QVariantMap>

namespace corvane::ui::dashboard {

void DayEditorModel::setServiceObject(QObject *service)
{
    auto *s = qobject_cast<tacho::TachoService *>(service);
    if (m_service == s)
        return;
    // m_listener holds one connection, so the old service's must go before it is overwritten, or
    // that service would keep triggering rebuilds.
    QObject::disconnect(m_listener);
    m_service = s;
    if (s)
        m_listener = connect(s, &Observable::changed, this, &DayEditorModel::refresh);
    refresh();
}

void DayEditorModel::setTens(bool tens)
{
    if (m_tens == tens)
        return;
    m_tens = tens;
    refresh();
}

void DayEditorModel::refresh()
{
    m_days.clear();
    m_offered.clear();
    m_title.clear();
    m_hint.clear();
    if (m_service && m_service->usage()) {
        const DayEditorView v = dayEditor(m_tens, *m_service->usage(), Clock::instance().nowUtc());
        m_title = v.title;
        m_hint = v.hint;
        for (const EditorDay &d : v.days) {
            m_offered << d.day;
            m_days << QVariantMap{{QStringLiteral("label"), d.label},
                                  {QStringLiteral("marked"), d.marked},
                                  {QStringLiteral("enabled"), d.enabled}};
        }
    }
    emit updated();
}

void DayEditorModel::toggle(int index, bool marked)
{
    corvane::tacho::UsageTracker *usage = m_service ? m_service->usageForEdit() : nullptr;
    // m_offered is as of the last rebuild; an index outside it changes nothing and saves nothing.
    if (!usage || index < 0 || index >= m_offered.size())
        return;
    if (m_tens)
        usage->setExtended(m_offered[index], marked);
    else
        usage->setReduced(m_offered[index], marked);
    m_service->saveUsage(); // tells the service's listeners, this one too
    refresh();
}

} // namespace corvane::ui::dashboard
