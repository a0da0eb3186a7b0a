/*
 * Turns the server's compensation answer into plain structs and answers a few questions about
 * them. CompCalendar::fromJson builds the whole calendar in one pass: rests nested in a
 * compensation become optional values, days go into a map by date, and months stay a list in the
 * server's order. Optional fields keep "not given" apart from 0 or an empty text. forCurrentCard()
 * is what the compensation store relies on when it decides whether a calendar may be shown as the
 * current one.
 */
#include "tacho/comp_calendar.h"

#include "tacho/report_cache.h"

namespace corvane::tacho {

using namespace report;

namespace {

std::optional<CompRest> restAt(const Json &object, std::string_view key)
{
    const Json *m = json::member(object, key);
    return m ? CompRest::fromJson(*m) : std::nullopt;
}

Compensation compensationOf(const Json &o)
{
    Compensation c;
    c.id = text(o, "id");
    c.restStart = text(o, "rest_start");
    c.restEnd = text(o, "rest_end");
    c.restMin = toInt(o, "rest_min");
    c.carriedMin = toInt(o, "carried_min");
    c.togetherMin = intOrNull(o, "together_min");
    c.owedMin = toInt(o, "owed_min");
    c.dueBy = text(o, "due_by");
    // Without a reason or a status, a compensation counts as due under "three_weeks" and as
    // "open", the same values the struct starts with.
    c.dueReason = text(o, "due_reason", QStringLiteral("three_weeks"));
    c.pair = flag(o, "pair");
    c.status = text(o, "status", QStringLiteral("open"));
    c.paidMin = toInt(o, "paid_min");
    c.leftMin = toInt(o, "left_min");
    c.nextWeekly = restAt(o, "next_weekly");
    c.paidAt = optText(o, "paid_at");
    c.paidBy = restAt(o, "paid_by");
    c.closest = restAt(o, "closest");
    return c;
}

} // namespace

std::optional<CompRest> CompRest::fromJson(const Json &value)
{
    // The start decides whether there is a rest at all: without it the whole rest is none, while a
    // missing end or length still leaves one.
    const auto start = optText(value, "start");
    if (!start)
        return std::nullopt;
    return CompRest{*start,
                    text(value, "end"),
                    toInt(value, "minutes"),
                    optText(value, "kind"),
                    flag(value, "current"),
                    intOrNull(value, "base_min"),
                    intOrNull(value, "room_min")};
}

// Any other status, an unknown one included, counts as not paid.
bool Compensation::paid() const { return status == QLatin1String("paid") || status == QLatin1String("paid_late"); }

std::optional<CompMonth> CompCalendar::month(const QString &m) const
{
    for (const CompMonth &entry : months) {
        if (entry.month == m)
            return entry;
    }
    return std::nullopt;
}

bool CompCalendar::forCurrentCard() const
{
    // With no list there is nothing to pick from, so the calendar counts as the current card's.
    if (cards.empty())
        return true;
    // The first card in the list is taken as the current one. With cards A and B, a calendar of A
    // passes, while one of B or one without a card does not.
    return card && card->card == cards.front().card;
}

CompCalendar CompCalendar::fromJson(const Json &object)
{
    CompCalendar c;
    // Read before the rest, so a summary or period of the wrong kind raises before any list is
    // parsed.
    const Json &summary = objectOrNull(object, "summary");
    const Json &period = objectOrNull(object, "period");
    c.tz = text(object, "tz", QStringLiteral("UTC"));
    if (const Json *card = json::member(object, "card"))
        c.card = ActivityCard::fromJson(*card);
    c.cards = ActivityCard::listOf(object, "cards");
    for (const Json &o : maps(object, "compensations"))
        c.compensations.push_back(compensationOf(o));
    for (const Json &d : maps(object, "days")) {
        const auto date = optText(d, "date");
        // The date is the map key, so a day without one cannot be kept.
        if (!date)
            continue;
        std::vector<CompMark> marks;
        for (const Json &m : maps(d, "marks"))
            marks.push_back({text(m, "kind"), text(m, "id")});
        // If a date comes twice, the later entry replaces the marks of the earlier one.
        c.days[*date] = std::move(marks);
    }
    for (const Json &m : maps(object, "months")) {
        // Duplicate months are all kept here; month() then answers with the first.
        c.months.push_back({text(m, "month"), texts(m, "ids"), toInt(m, "count"), toInt(m, "owed_min"),
                            toInt(m, "paid_min"), toInt(m, "left_min")});
    }
    c.asOf = optText(object, "as_of");
    c.periodFrom = optText(period, "from");
    c.leftMin = toInt(summary, "left_min");
    c.overdue = toInt(summary, "overdue");
    c.nextDueBy = optText(summary, "next_due_by");
    return c;
}

} // namespace corvane::tacho
