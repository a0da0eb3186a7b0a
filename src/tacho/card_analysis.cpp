/*
 * Reads a server analysis of a driver card out of the JSON it arrived as. CardAnalysis keeps that
 * object whole, and its getters parse their member anew when called, so a badly shaped member
 * shows up at the getter that needs it rather than at construction. Single times, calendar dates,
 * whole numbers and lists of rests pass through shared helpers, which turn unreadable values into
 * none, 0 or a shorter list. sameHolder stands apart from this and compares two name texts as sets
 * of words.
 */
#include "tacho/card_analysis.h"

#include "core/iso_time.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <limits>

namespace corvane::tacho {

namespace {

// Lives as long as the program, because weekOf and cardOf return references to it when their
// member is absent.
const Json kEmptyObject = Json::object();

std::optional<QDateTime> timeOf(const Json *value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    const auto t = iso::parse(json::qstr(value->get_ref<const std::string &>()), QTimeZone::utc());
    if (!t)
        return std::nullopt;
    return t->toUTC();
}

// Only the calendar date counts: the server's time and offset are dropped.
std::optional<QDateTime> dateOf(const Json *value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    const QString text = json::qstr(value->get_ref<const std::string &>());
    // Ten characters are the length of yyyy-MM-dd; a shorter text cannot hold a full date.
    if (text.size() < 10)
        return std::nullopt;
    // "2024-03-05T23:30:00-05:00" becomes 2024-03-05 00:00 UTC; converting the full time instead
    // would give 6 March.
    const auto t = iso::parse(text.left(10) + QStringLiteral("T00:00:00Z"));
    if (!t)
        return std::nullopt;
    return t->toUTC();
}

// The integer part of a number; 0 for anything else.
int wholeOf(const Json &j, std::string_view key)
{
    const std::int64_t v = json::optNumberAsInt(j, key).value_or(0);
    // Clamped before narrowing, so 3000000000 gives 2147483647 instead of wrapping to a negative
    // number.
    return int(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// An object member that may also be absent or null (then nullptr); another kind is an error.
const Json *objectOrNull(const Json &j, std::string_view key)
{
    const Json *v = json::member(j, key); // null counts as absent
    if (!v)
        return nullptr;
    if (!v->is_object())
        throw json::JsonError("member \"" + std::string(key) + "\" must be an object or null");
    return v;
}

// Entries that are not objects or have no readable end are dropped, so the result can be shorter
// than the server's list.
QList<CardRest> restsOf(const Json &j, std::string_view key)
{
    QList<CardRest> rests;
    const Json *list = json::optArray(j, key);
    if (!list)
        return rests;
    for (const Json &item : *list) {
        if (!item.is_object())
            continue;
        if (auto rest = CardRest::fromJson(&item))
            rests.append(*rest);
    }
    return rests;
}

} // namespace

std::optional<CardRest> CardRest::fromJson(const Json *object)
{
    if (!object || !object->is_object())
        return std::nullopt;
    const auto end = timeOf(json::member(*object, "end"));
    if (!end)
        return std::nullopt;
    // Of the three members only the end is required; a rest without minutes counts 0 and one
    // without the flag is not reduced.
    return CardRest{*end, wholeOf(*object, "minutes"), json::optBool(*object, "reduced").value_or(false)};
}

std::optional<CardAnalysis> CardAnalysis::fromJson(Json value)
{
    if (!value.is_object())
        return std::nullopt;
    return CardAnalysis(std::move(value));
}

std::optional<QDateTime> CardAnalysis::asOf() const { return timeOf(json::member(m_raw, "as_of")); }

int CardAnalysis::twoWeekDrivingMin() const { return wholeOf(m_raw, "two_week_driving_min"); }

namespace {
const Json &weekOf(const Json &raw)
{
    // The result points into `raw` or at the shared empty object, so it must not outlive `raw`.
    // With an empty object the getters find no member and answer none, 0 or an empty list.
    const Json *week = objectOrNull(raw, "week");
    return week ? *week : kEmptyObject;
}

const Json &cardOf(const Json &raw)
{
    const Json *card = objectOrNull(raw, "card");
    return card ? *card : kEmptyObject;
}
} // namespace

std::optional<QDateTime> CardAnalysis::weekStart() const { return dateOf(json::member(weekOf(m_raw), "start")); }

int CardAnalysis::weekDrivingMin() const { return wholeOf(weekOf(m_raw), "driving_min"); }

QList<QDateTime> CardAnalysis::extendedDays() const
{
    QList<QDateTime> days;
    const Json *list = json::member(weekOf(m_raw), "extended_days");
    if (!list)
        return days;
    if (!list->is_array())
        throw json::JsonError("member \"extended_days\" must be a list or null");
    for (const Json &item : *list) {
        if (auto day = dateOf(&item))
            days.append(*day);
    }
    return days;
}

std::optional<CardRest> CardAnalysis::lastWeeklyRest() const
{
    // An absent or null rest arrives here as nullptr, which fromJson turns into none.
    return CardRest::fromJson(objectOrNull(m_raw, "last_weekly_rest"));
}

QList<CardRest> CardAnalysis::weeklyRests() const { return restsOf(m_raw, "weekly_rests"); }

QList<CardRest> CardAnalysis::reducedDailyRests() const { return restsOf(m_raw, "reduced_daily_rests"); }

std::optional<QDateTime> CardAnalysis::cardExpiry() const { return dateOf(json::member(cardOf(m_raw), "expiry")); }

std::optional<QDateTime> CardAnalysis::nextDownloadDue() const
{
    return dateOf(json::member(cardOf(m_raw), "next_download_due"));
}

namespace {
QSet<QString> wordsOf(const QString &name)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    // "Kowalski, Jan" and "jan kowalski" both give {jan, kowalski}. Being a set, it also ignores
    // how often a word is repeated.
    const QStringList words = name.toLower().split(separators, Qt::SkipEmptyParts);
    return QSet<QString>(words.begin(), words.end());
}
} // namespace

bool sameHolder(const std::optional<QString> &holder, const QString &driver)
{
    if (!holder)
        return false;
    const QSet<QString> held = wordsOf(*holder);
    const QSet<QString> driving = wordsOf(driver);
    // Two blank names would give two equal empty sets, so a holder without words is refused first.
    return !held.isEmpty() && held == driving;
}

} // namespace corvane::tacho
