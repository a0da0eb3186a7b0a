/*
 * Turns the server's decoded JSON into a TravelReport and answers small lookups on it.
 * TravelReport::fromJson() walks the members and gives each element to a helper, most of which
 * build one struct and fall back to defaults for missing values. Elements that lack what their
 * struct cannot do without are dropped singly: a trip without a start, a point without a time, a
 * card without its key. Just two things spoil the whole answer: missing "from" or "to" texts give
 * none, and a malformed "cards" throws.
 */
#include "tacho/travel_report.h"

#include "core/iso_time.h"
#include "tacho/report_cache.h"

namespace corvane::tacho {

using namespace report;

namespace {

// An ISO 8601 text as given (not moved to another zone).
std::optional<QDateTime> timeOf(const Json &o, std::string_view key)
{
    const auto t = optText(o, key);
    return t ? iso::parse(*t) : std::nullopt;
}

std::optional<double> doubleOf(const Json &o, std::string_view key) { return json::optNumber(o, key); }

TravelShare shareOf(const Json &o)
{
    // "code" wins over "country", and "?" is the last resort: an object with just "country" set to
    // "BG" gives "BG".
    const QString code = optText(o, "code").value_or(text(o, "country", QStringLiteral("?")));
    return {code, toInt(o, "days"), toInt(o, "km")};
}

std::vector<TravelShare> sharesOf(const Json &o, std::string_view key)
{
    std::vector<TravelShare> out;
    for (const Json &s : maps(o, key))
        out.push_back(shareOf(s));
    return out;
}

std::vector<TravelChange> changesOf(const Json &o, std::string_view key)
{
    std::vector<TravelChange> out;
    // Filled by position. Both ends are QStrings, so swapping those fields in the struct would
    // still compile and silently reverse the change.
    for (const Json &c : maps(o, key))
        out.push_back({text(c, "from", QStringLiteral("?")), text(c, "to", QStringLiteral("?")), toInt(c, "km")});
    return out;
}

TravelCountry countryOf(const Json &o)
{
    TravelCountry c;
    c.code = text(o, "code", QStringLiteral("?"));
    c.days = toInt(o, "days");
    c.daysRecorded = toInt(o, "days_recorded");
    c.km = toInt(o, "km");
    c.first = text(o, "first");
    c.last = text(o, "last");
    c.firstAt = timeOf(o, "first_at");
    c.lastAt = timeOf(o, "last_at");
    for (const Json &p : maps(o, "periods"))
        c.periods.push_back({text(p, "from"), text(p, "to"), toInt(p, "days")});
    return c;
}

std::optional<TravelTrip> tripOf(const Json &o)
{
    // TravelTrip::from is not optional, so a trip without a readable start cannot be represented.
    // A missing end is fine and stays empty.
    const auto from = timeOf(o, "from");
    if (!from)
        return std::nullopt;
    TravelTrip t;
    t.from = *from;
    t.to = timeOf(o, "to");
    t.fromDate = text(o, "from_date");
    t.toDate = text(o, "to_date");
    t.openStart = flag(o, "open_start");
    t.openEnd = flag(o, "open_end");
    t.days = toInt(o, "days");
    t.km = toInt(o, "km");
    t.countries = sharesOf(o, "countries");
    t.abroad = texts(o, "abroad");
    t.kmChanges = changesOf(o, "km_changes");
    return t;
}

TravelDay travelDayOf(const Json &o)
{
    TravelDay d;
    d.date = text(o, "date");
    d.countries = texts(o, "countries");
    d.recorded = texts(o, "recorded");
    // Set only when the array is there, so "not reported" stays apart from an empty list.
    if (json::optArray(o, "maybe"))
        d.maybe = texts(o, "maybe");
    d.gap = flag(o, "gap");
    // Unlike the plain counts, a missing distance stays empty instead of turning into 0.
    d.km = intOrNull(o, "km");
    // Just the exact text "odometer" gives false; a missing source compares unequal and counts as
    // the card.
    d.kmFromCard = optText(o, "km_source") != QStringLiteral("odometer");
    d.kmByCountry = sharesOf(o, "km_by_country");
    d.kmChanges = changesOf(o, "km_changes");
    return d;
}

TravelCrossing crossingOf(const Json &o)
{
    // By position again: the three times share one type, as do the two distances, so the order
    // must follow TravelCrossing.
    return {text(o, "from", QStringLiteral("?")), text(o, "to", QStringLiteral("?")), flag(o, "exact"),
            timeOf(o, "at"), timeOf(o, "from_at"), timeOf(o, "to_at"), intOrNull(o, "odometer_km"),
            intOrNull(o, "km")};
}

std::optional<TravelPoint> pointOf(const Json &o)
{
    const auto at = timeOf(o, "at");
    if (!at)
        return std::nullopt;
    return TravelPoint{*at, text(o, "kind"), optText(o, "country"), optText(o, "country_left"), optText(o, "region"),
                       doubleOf(o, "lat"), doubleOf(o, "lng"), intOrNull(o, "odometer_km"), flag(o, "manual")};
}

} // namespace

std::optional<TravelCardInfo> TravelCardInfo::fromJson(const Json &value)
{
    const auto card = optText(value, "card");
    if (!card)
        return std::nullopt;
    return TravelCardInfo{*card, optText(value, "number"), optText(value, "holder_name"), optText(value, "generation")};
}

// Converted before cutting, so the day can differ from the one in the text: 00:30 at +02:00 is
// 22:30 UTC and belongs to the day before.
QString TravelPoint::date() const { return at.toUTC().toString(Qt::ISODate).left(10); }

// Returns a copy of the first match; changing it does not change the report.
std::optional<TravelCountry> TravelReport::country(const QString &code) const
{
    for (const TravelCountry &c : countries) {
        if (c.code == code)
            return c;
    }
    return std::nullopt;
}

std::optional<TravelDay> TravelReport::day(const QString &date) const
{
    for (const TravelDay &d : dayList) {
        if (d.date == date)
            return d;
    }
    return std::nullopt;
}

QString TravelReport::name(const std::optional<QString> &code) const
{
    if (!code)
        return {};
    const auto it = names.find(*code);
    return it != names.end() ? it->second : *code;
}

// Trips, months, crossings and totals are not looked at, so a report holding nothing but those
// counts as empty.
bool TravelReport::empty() const { return countries.empty() && dayList.empty() && points.empty(); }

std::optional<TravelReport> TravelReport::fromJson(const Json &value)
{
    // The two texts serve as a check that this is a report at all; their values are not kept.
    if (!optText(value, "from") || !optText(value, "to"))
        return std::nullopt;
    TravelReport r;
    if (const Json *cards = json::member(value, "cards")) {
        if (!cards->is_array())
            throw json::JsonError("\"cards\" is neither an array nor null");
        // In Travel this is caught and logged: read() treats it as a miss, and fetchOnce() may
        // mark the shown report stale.
        r.cards.emplace();
        for (const Json &c : *cards) {
            if (auto info = TravelCardInfo::fromJson(c))
                r.cards->push_back(std::move(*info));
        }
    }
    r.home = optText(value, "home");
    r.dataFrom = optText(value, "data_from");
    r.dataTo = optText(value, "data_to");
    const Json &totals = objectOr(value, "totals");
    r.days = toInt(totals, "days");
    r.km = toInt(totals, "km");
    // Taken from the totals as sent, not counted from the list below, so the two may differ.
    r.countryCount = toInt(totals, "countries");
    r.abroadDays = toInt(totals, "abroad_days");
    for (const Json &c : maps(value, "countries"))
        r.countries.push_back(countryOf(c));
    for (const Json &t : maps(value, "trips")) {
        if (auto trip = tripOf(t))
            r.trips.push_back(std::move(*trip));
    }
    for (const Json &m : maps(value, "months"))
        r.months.push_back({text(m, "month"), toInt(m, "days"), toInt(m, "km"), sharesOf(m, "countries")});
    for (const Json &d : maps(value, "days"))
        r.dayList.push_back(travelDayOf(d));
    for (const Json &c : maps(value, "crossings"))
        r.crossings.push_back(crossingOf(c));
    for (const Json &p : maps(value, "points")) {
        if (auto point = pointOf(p))
            r.points.push_back(std::move(*point));
    }
    if (const Json *names = json::optObject(value, "names")) {
        for (auto it = names->begin(); it != names->end(); ++it) {
            // Entries that are not text are skipped; name() then falls back to the code.
            if (it->is_string())
                r.names[json::qstr(it.key())] = json::qstr(it->get_ref<const std::string &>());
        }
    }
    if (const Json *card = json::member(value, "card"))
        r.card = TravelCardInfo::fromJson(*card);
    return r;
}

} // namespace corvane::tacho
