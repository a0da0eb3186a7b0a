/*
 * Turns the JSON of card activity reports into plain structs: the known cards with their months,
 * and a single month with its legend and days. A month is read from the top down,
 * ActivityMonth::fromJson handing each day to dayOf, which hands segments and places to their own
 * readers. Nothing is kept between calls, so each result depends only on the object passed in.
 */
#include "tacho/activity_report.h"

#include "core/iso_time.h"
#include "tacho/report_cache.h"

namespace corvane::tacho {

using namespace report;

namespace {

// A place coordinate: a number or null; any other kind makes the report invalid.
std::optional<double> coordinate(const Json &place, std::string_view key)
{
    // A missing key and an explicit null both give an empty optional; 52 becomes 52.0, while the
    // text "52" throws.
    const auto it = place.find(key);
    if (it == place.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number())
        throw json::JsonError("place \"" + std::string(key) + "\" is neither a number nor null");
    return it->get<double>();
}

// The label sits one level down, inside a nested "vehicle" object; the vehicles of a day's
// distance carry theirs directly and do not come through here.
std::optional<QString> vehicleLabel(const Json &object)
{
    return optText(objectOr(object, "vehicle"), "label");
}

ActivitySegment segmentOf(const Json &o)
{
    ActivitySegment s;
    s.kind = text(o, "kind", QStringLiteral("none"));
    s.manual = flag(o, "manual");
    s.startMin = toInt(o, "start_min");
    s.endMin = toInt(o, "end_min");
    s.from = text(o, "from");
    s.to = text(o, "to");
    s.minutes = toInt(o, "minutes");
    s.label = text(o, "label");
    s.cardInserted = flag(o, "card_inserted");
    s.slotLabel = optText(o, "slot_label");
    s.crewLabel = optText(o, "crew_label");
    s.vehicleLabel = vehicleLabel(o);
    // Set only when the object is there, so an empty optional, not a zeroed struct, marks a
    // segment without it.
    if (const Json *w = json::optObject(o, "whole"))
        s.whole = ActivityWhole{text(*w, "from"), text(*w, "to"), toInt(*w, "minutes")};
    return s;
}

ActivityPlace placeOf(const Json &o)
{
    ActivityPlace p;
    p.atMin = toInt(o, "at_min");
    p.time = text(o, "time");
    p.label = text(o, "label");
    p.countryCode = optText(o, "country_code");
    p.odometerKm = intOrNull(o, "odometer_km");
    // Each coordinate is read on its own, so one may be set while the other is empty. Nothing up
    // to ActivityMonth::fromJson catches the exception, so one bad value costs the whole month.
    p.lat = coordinate(o, "lat");
    p.lng = coordinate(o, "lng");
    return p;
}

ActivityDay dayOf(const Json &o)
{
    ActivityDay d;
    d.date = text(o, "date");
    // 1440 is 24 × 60; a day sent with 1380 minutes (23 hours) keeps that length, so minute
    // offsets belong against lengthMin, not a fixed day.
    d.lengthMin = intOrNull(o, "length_min").value_or(1440);
    for (const Json &t : maps(o, "ticks"))
        d.ticks.push_back({toInt(t, "min"), text(t, "label")});
    d.complete = flag(o, "complete");
    for (const Json &s : maps(o, "segments"))
        d.segments.push_back(segmentOf(s));
    // The braces fill ActivityTotal by position. Swapping the two flags would still compile, but
    // minutesOf() would then skip the wrong totals.
    for (const Json &t : maps(o, "totals"))
        d.totals.push_back({text(t, "kind"), flag(t, "manual"), flag(t, "part"), toInt(t, "minutes"), text(t, "label")});
    for (const Json &p : maps(o, "places"))
        d.places.push_back(placeOf(p));
    for (const Json &i : maps(o, "incidents")) {
        d.incidents.push_back({text(i, "kind") == QLatin1String("fault"), toInt(i, "start_min"), text(i, "from"),
                               optText(i, "to"), text(i, "label"), vehicleLabel(i)});
    }
    // Without this object km stays empty, which keeps an unknown distance apart from a distance of
    // 0.
    if (const Json *distance = json::optObject(o, "distance")) {
        d.km = intOrNull(*distance, "km");
        d.kmComplete = flag(*distance, "complete");
        for (const Json &v : maps(*distance, "vehicles"))
            d.vehicles.push_back({optText(v, "label"), intOrNull(v, "km"), intOrNull(v, "from_km"), intOrNull(v, "to_km")});
    }
    for (const Json &s : maps(o, "sources")) {
        // An entry without a time, or with one that does not parse, is dropped, so sources can be
        // shorter than the list sent.
        if (const auto at = optText(s, "downloaded_at")) {
            if (auto t = iso::parse(*at))
                d.sources.push_back(*t);
        }
    }
    return d;
}

} // namespace

std::optional<ActivityCard> ActivityCard::fromJson(const Json &value)
{
    const auto card = optText(value, "card");
    if (!value.is_object() || !card)
        return std::nullopt;
    return ActivityCard{*card, optText(value, "number"), optText(value, "holder_name"), optText(value, "first"),
                        optText(value, "last")};
}

std::vector<ActivityCard> ActivityCard::listOf(const Json &object, std::string_view key)
{
    std::vector<ActivityCard> out;
    if (const Json *a = json::optArray(object, key)) {
        for (const Json &item : *a) {
            if (auto c = fromJson(item))
                out.push_back(std::move(*c));
        }
    }
    return out;
}

ActivityMonths ActivityMonths::fromJson(const Json &object)
{
    ActivityMonths m;
    // A "card" that is present but has no usable key also leaves m.card empty; it is not an error.
    if (const Json *c = json::member(object, "card"))
        m.card = ActivityCard::fromJson(*c);
    m.cards = ActivityCard::listOf(object, "cards");
    m.months = texts(object, "months");
    return m;
}

qint64 ActivityDay::minutesOf(const QString &kind) const
{
    qint64 sum = 0;
    for (const ActivityTotal &t : totals) {
        // Totals of 300 and 20 plus a part of 45, all of one kind, give 320. The manual flag plays
        // no role, and a kind without totals gives 0.
        if (t.kind == kind && !t.part)
            sum += t.minutes;
    }
    return sum;
}

ActivityMonth ActivityMonth::fromJson(const Json &object)
{
    ActivityMonth m;
    m.tz = text(object, "tz", QStringLiteral("UTC"));
    m.month = text(object, "month");
    for (const Json &l : maps(object, "legend"))
        m.legend.push_back({text(l, "kind"), flag(l, "manual"), text(l, "label")});
    for (const Json &d : maps(object, "days"))
        m.days.push_back(dayOf(d));
    return m;
}

} // namespace corvane::tacho
