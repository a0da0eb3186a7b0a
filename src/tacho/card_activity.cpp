/*
 * Fetches card activity reports, either the list of months or one month, in the time zone the user
 * chose. Both requests first await zone(), which loads the stored choice once, then build a path
 * and cache keys and hand them with the matching parser to fetchKept. The choice, the device's
 * zone name and the fetcher live in one shared instance, so a new choice applies to later
 * requests.
 */
#include "tacho/card_activity.h"

#include "core/clock.h"
#include "core/url_text.h"
#include "i18n/lang.h"
#include "platform/preferences.h"

namespace corvane::tacho {

namespace {
// Without a card the parameter is left out entirely. The leading "&" means this can only follow
// another parameter.
QString cardQuery(const std::optional<QString> &card)
{
    return card ? QStringLiteral("&card=") + formComponent(*card) : QString();
}
} // namespace

CardActivities &CardActivities::instance()
{
    static CardActivities store;
    return store;
}

QCoro::Task<void> CardActivities::load()
{
    if (m_loaded)
        co_return;
    // Set before the read, so a read that throws is logged once and not repeated on every request;
    // reset() allows another try.
    m_loaded = true;
    try {
        if (auto stored = Preferences::instance().getString(kZonePreference))
            m_zoneChoice = *stored;
    } catch (...) {
        logReportLine(QStringLiteral("card activity zone: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<void> CardActivities::choose(QString zone)
{
    // Memory changes before listeners are told, so one that reads the choice sees the new value.
    // Storing comes last, and its failure reaches neither them nor the caller.
    m_zoneChoice = zone;
    notifyChanged();
    try {
        Preferences &prefs = Preferences::instance();
        prefs.setString(kZonePreference, zone);
        prefs.sync();
    } catch (...) {
    }
    // The body awaits nothing, so this statement is what makes the function a coroutine.
    co_return;
}

std::optional<QString> CardActivities::phoneZone()
{
    // Only a name that was found is remembered, until reset(); after a failure the next call asks
    // again.
    if (m_phoneZoneName)
        return m_phoneZoneName;
    try {
        const QString name = zoneSource ? zoneSource() : QString::fromUtf8(Clock::instance().localZone().id());
        if (name.isEmpty())
            throw std::runtime_error("no zone name");
        m_phoneZoneName = name;
        return name;
    } catch (...) {
        logReportLine(QStringLiteral("time zone: ") + errorText(std::current_exception()));
        return std::nullopt;
    }
}

QCoro::Task<QString> CardActivities::zone()
{
    co_await load();
    // "utc" and "phone" are the special values; any other text is taken as the zone name itself.
    // "phone" falls back to UTC when the device gives no name.
    if (m_zoneChoice == QLatin1String("utc"))
        co_return QStringLiteral("UTC");
    if (m_zoneChoice != QLatin1String("phone"))
        co_return QString(m_zoneChoice); // a copy: the task moves what it returns
    co_return phoneZone().value_or(QStringLiteral("UTC"));
}

QString CardActivities::monthsPath(const QString &zone, const std::optional<QString> &card)
{
    return QStringLiteral("/my/tacho/activity/months?tz=") + formComponent(zone) + cardQuery(card);
}

QString CardActivities::monthPath(const QString &month, const QString &zone, const QString &lang,
                                  const std::optional<QString> &card)
{
    // Month and language go in unescaped, so they must hold no characters special to a query.
    // Month "2024-03", zone "UTC" and language "de" without a card give
    // "/my/tacho/activity?month=2024-03&tz=UTC&lang=de".
    return QStringLiteral("/my/tacho/activity?month=") + month + QStringLiteral("&tz=") + formComponent(zone)
           + QStringLiteral("&lang=") + lang + cardQuery(card);
}

QString CardActivities::key(const QString &kind, const std::optional<QString> &card, const QString &month,
                            const QString &zone, const QString &lang)
{
    // Kind, card and month must stay first and in this order, because lookup() builds its prefix
    // from the same three. No card counts as an empty one.
    return cacheKey({kind, card.value_or(QString()), month, zone, lang});
}

ReportLookup CardActivities::lookup(const QString &kind, const std::optional<QString> &card, const QString &month,
                                    const QString &zone, QString path) const
{
    const QString lang = Lang::instance().locale();
    // Kind, card and month name the same report in any zone and language.
    const QString prefix = cacheKey({kind, card.value_or(QString()), month}) + QStringLiteral("__");
    return ReportLookup{std::move(path), key(kind, card, month, zone, lang), prefix, QStringLiteral("card activity")};
}

QCoro::Task<std::optional<Kept<ActivityMonths>>> CardActivities::months(bool cachedOnly, std::optional<QString> card)
{
    const QString z = co_await zone();
    co_return co_await fetchKept<ActivityMonths>(fetcher.function(), m_folder,
                                                 lookup(QStringLiteral("months"), card, {}, z, monthsPath(z, card)),
                                                 cachedOnly, &ActivityMonths::fromJson);
}

QCoro::Task<std::optional<Kept<ActivityMonth>>> CardActivities::month(QString month, bool cachedOnly,
                                                                      std::optional<QString> card)
{
    const QString z = co_await zone();
    // Nothing suspends between this line and lookup(), which reads the language again, so path and
    // key name the same one.
    const QString path = monthPath(month, z, Lang::instance().locale(), card);
    co_return co_await fetchKept<ActivityMonth>(fetcher.function(), m_folder, lookup(QStringLiteral("month"), card, month, z, path),
                                                cachedOnly, &ActivityMonth::fromJson);
}

void CardActivities::reset()
{
    fetcher.reset();
    zoneSource = nullptr;
    m_zoneChoice = QStringLiteral("utc");
    m_phoneZoneName.reset();
    // Makes the next zone() read the preferences again. The stored choice is not erased, so it
    // replaces the "utc" set above.
    m_loaded = false;
    m_folder.reset();
}

} // namespace corvane::tacho
