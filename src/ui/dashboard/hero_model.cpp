/*
 * Turns the service's state into what the hero shows: a view of the times, a waiting state and a
 * link line. All three are recomputed together when the service reports a change and announced by
 * one `updated`, while the getters here only clamp or repack what is stored.
 */
#include "ui/dashboard/hero_model.h"

#include "core/clock.h"

#include <QVariantMap>

#include <algorithm>

namespace corvane::ui::dashboard {

// Fills the waiting state and link line before a service is set, by way of the null branch of
// refresh.
HeroModel::HeroModel(QObject *parent) : QObject(parent) { refresh(); }

QObject *HeroModel::service() const { return m_service.data(); }

void HeroModel::setService(QObject *service) { setService(qobject_cast<tacho::TachoService *>(service)); }

void HeroModel::setService(tacho::TachoService *service)
{
    if (m_service == service)
        return;
    QObject::disconnect(m_listener);
    m_service = service;
    if (service)
        m_listener = connect(service, &tacho::TachoService::changed, this, &HeroModel::refresh);
    emit serviceChanged();
    refresh();
}

void HeroModel::setRingSize(double size)
{
    if (m_ringSize == size)
        return;
    m_ringSize = size;
    emit updated();
}

// m_ringSize keeps the size as asked; only the reading is held within the limits.
double HeroModel::diameter() const { return std::clamp(m_ringSize, kMinDiameter, kMaxDiameter); }

double HeroModel::progress() const { return m_view ? std::clamp(m_view->progress, 0.0, 1.0) : 0.0; }

QVariantList HeroModel::tiles() const
{
    QVariantList out;
    if (!m_view)
        return out;
    for (const HeroTime &t : m_view->tiles) {
        QVariantMap tile{{QStringLiteral("icon"), t.icon},
                         {QStringLiteral("value"), t.value},
                         {QStringLiteral("caption"), t.caption}};
        // The key is left out when the tile has no colour of its own, so QML reads undefined
        // there.
        if (t.color)
            tile.insert(QStringLiteral("color"), *t.color);
        out << tile;
    }
    return out;
}

void HeroModel::refresh()
{
    const Clock &clock = Clock::instance();
    const tacho::TachoService *s = m_service.data();
    if (!s) {
        m_view.reset();
        m_waiting = heroWaiting(false, tacho::TachoLink::searching, std::nullopt);
        m_link = linkLine(tacho::TachoLink::searching, std::nullopt, std::nullopt);
    } else {
        m_view = heroView(s->remaining(), s->accumulated(), s->usage(), clock.nowLocal());
        m_waiting = heroWaiting(s->bleIssue().has_value(), s->link(), s->troubleText());
        std::optional<QDateTime> polled;
        if (s->lastPollAt())
            polled = s->lastPollAt()->toTimeZone(clock.localZone());
        m_link = linkLine(s->link(), s->deviceName(), polled);
    }
    emit updated();
}

} // namespace corvane::ui::dashboard
