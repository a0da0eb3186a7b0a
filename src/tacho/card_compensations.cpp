/*
 * Loads the compensation calendar and decides which result the screens get to see. A request takes
 * its zone and fetcher from the activity store, goes through fetchKept for the server's answer or
 * a stored copy, and then through keepRule, which returns it unchanged but may also make it the
 * current calendar and announce it.
 */
#include "tacho/card_compensations.h"

#include "core/url_text.h"
#include "tacho/card_activity.h"

namespace corvane::tacho {

CardCompensations &CardCompensations::instance()
{
    static CardCompensations store;
    return store;
}

QString CardCompensations::path(const QString &zone, const std::optional<QString> &card)
{
    QString p = QStringLiteral("/my/tacho/compensations?tz=") + formComponent(zone);
    if (card)
        p += QStringLiteral("&card=") + formComponent(*card);
    return p;
}

QString CardCompensations::key(const std::optional<QString> &card, const QString &zone)
{
    // No card gives an empty first part, which keeps the current card's entry apart from those of
    // cards asked for by number.
    return cacheKey({card.value_or(QString()), zone});
}

QCoro::Task<std::optional<Kept<CompCalendar>>> CardCompensations::calendar(bool cachedOnly, std::optional<QString> card)
{
    CardActivities &activities = CardActivities::instance();
    const QString zone = co_await activities.zone();
    // The same card in any zone stands in when this zone's copy is missing.
    ReportLookup lookup{path(zone, card), key(card, zone), cacheKeyPart(card.value_or(QString())) + QStringLiteral("__"),
                        QStringLiteral("compensations")};
    auto result = co_await fetchKept<CompCalendar>(activities.fetcher.function(), m_folder, std::move(lookup), cachedOnly,
                                                   &CompCalendar::fromJson);
    co_return keepRule(card.has_value(), std::move(result));
}

std::optional<Kept<CompCalendar>> CardCompensations::keepRule(bool cardAsked, std::optional<Kept<CompCalendar>> result)
{
    if (!result)
        return result;
    // Browsing another card must not change what the screens show, so its calendar goes back to
    // the caller only.
    if (cardAsked && !result->data.forCurrentCard())
        return result;
    // A stored copy never replaces a fresh answer of the same zone.
    if (m_current && m_current->fresh && !result->fresh && m_current->data.tz == result->data.tz)
        return result;
    m_current = result;
    notifyChanged();
    return result;
}

QCoro::Task<void> CardCompensations::load()
{
    // The stored copy comes first so that the screens can show something while the server is
    // asked.
    co_await calendar(true);
    co_await calendar(false);
}

QCoro::Task<void> CardCompensations::ensure()
{
    // Once a run has ended nothing is pending, so the next call loads again.
    if (!m_pending.isPending())
        m_pending = SharedResult<void>::start(load());
    return m_pending.wait();
}

void CardCompensations::reset()
{
    m_current.reset();
    m_pending = {};
    m_folder.reset();
}

} // namespace corvane::tacho
