/*
 * Reads the server's ban map reply into BanMapReply and MapBan values and answers questions about
 * them for a given moment. BanMapReply::read() collects the country names, the check dates and the
 * end of the period, and hands each ban to MapBan::fromJson(); a malformed record throws and so
 * fails the whole read. at(), regionalAt() and next() then search the windows, and banState()
 * combines a country's bans into the state that banStateColor() turns into a colour.
 */
#include "ui/bans/driving_bans_screen.h"

#include "core/iso_time.h"
#include "nav/ban_json.h"

#include <algorithm>

namespace corvane::ui::bans {

using namespace std::chrono_literals;
using json::JsonError;
using namespace nav::banjson;

namespace {

constexpr const char *kRecord = "ban";

// The end is exclusive: a window from 08:00 to 22:00 is in force at 08:00 but not at 22:00, so of
// two back-to-back windows only one holds at the boundary.
bool inForce(const BanWindow &w, TimePoint time) { return w.start <= time && time < w.end; }

std::vector<BanWindow> windowsOf(const Json &j, const QTimeZone &zone)
{
    std::vector<BanWindow> out;
    if (const Json *l = list(j, "windows", kRecord))
        for (const Json &w : *l)
            out.push_back(BanWindow::fromJson(w, zone));
    return out;
}

// A flat list [lat1, lng1, lat2, lng2, ...]; a trailing odd number is ignored.
map::Path flatPath(const Json &flat)
{
    if (!flat.is_array())
        throw JsonError("ban road: a line is not a list");
    map::Path out;
    for (const Json &v : flat)
        if (!v.is_number())
            throw JsonError("ban road: a line holds something else than numbers");
    // Five numbers give two points: i takes 0 and 2, and at 4 the test 5 < 5 ends the loop.
    for (size_t i = 0; i + 1 < flat.size(); i += 2)
        out.push_back({flat[i].get<double>(), flat[i + 1].get<double>()});
    return out;
}

} // namespace

MapBan MapBan::fromJson(const Json &j, const QTimeZone &naiveZone)
{
    if (!j.is_object())
        throw JsonError("ban is not an object");
    MapBan b;
    text(j, "code", kRecord); // checked, not kept
    // kind and area may be absent, and then the defaults of MapBan stay.
    if (json::member(j, "kind"))
        b.kind = text(j, "kind", kRecord);
    b.country = text(j, "country", kRecord);
    if (json::member(j, "area"))
        b.area = text(j, "area", kRecord);
    b.title = text(j, "title", kRecord);
    b.rule = text(j, "rule", kRecord);
    b.vehicle = text(j, "vehicle", kRecord);
    b.windows = windowsOf(j, naiveZone);
    if (const Json *l = list(j, "regional_windows", kRecord)) {
        for (const Json &r : *l) {
            if (!r.is_object())
                throw JsonError("regional ban window is not an object");
            // The regions and the window's own fields lie in the same object, so r is read twice.
            b.regionalWindows.push_back({texts(r, "regions", "regional ban window"), BanWindow::fromJson(r, naiveZone)});
        }
    }
    if (const Json *l = list(j, "roads", kRecord)) {
        for (const Json &r : *l) {
            if (!r.is_object())
                throw JsonError("ban road is not an object");
            Road road{text(r, "ref", "ban road"), optText(r, "label", "ban road"), {}};
            if (const Json *lines = list(r, "lines", "ban road"))
                for (const Json &line : *lines)
                    road.lines.push_back(flatPath(line));
            b.roads.push_back(std::move(road));
        }
    }
    b.exemptions = texts(j, "exemptions", kRecord);
    b.note = optText(j, "note", kRecord);
    b.source = optText(j, "source", kRecord);
    // Only the confidence "secondary" makes a ban unofficial.
    b.official = !isText(j, "confidence", "secondary");
    b.manual = isTrue(j, "manual");
    return b;
}

const BanWindow *MapBan::at(TimePoint time) const
{
    // The first match in list order wins. The result points into this ban, so it must not outlive
    // the ban or a change of its windows.
    const auto w = std::find_if(windows.begin(), windows.end(), [&](const BanWindow &w) { return inForce(w, time); });
    return w == windows.end() ? nullptr : &*w;
}

const BanWindow *MapBan::regionalAt(TimePoint time) const
{
    for (const RegionalWindow &r : regionalWindows)
        if (inForce(r.window, time))
            return &r.window;
    return nullptr;
}

const BanWindow *MapBan::next(TimePoint time) const
{
    const BanWindow *best = nullptr;
    const auto consider = [&](const BanWindow &w) {
        // Strictly later, so a window starting exactly now is left to at() and regionalAt(). On
        // equal starts the one considered first stays, which puts the ban's own windows before
        // regional ones.
        if (w.start > time && (!best || w.start < best->start))
            best = &w;
    };
    for (const BanWindow &w : windows)
        consider(w);
    for (const RegionalWindow &r : regionalWindows)
        consider(r.window);
    return best;
}

QString MapBan::roadsText() const
{
    QStringList parts;
    // A road "A1" labelled "Север" becomes "A1 (Север)"; without a label, or with an empty one,
    // the ref stands alone.
    for (const Road &r : roads)
        parts << (r.label && !r.label->isEmpty() ? r.ref + QStringLiteral(" (") + *r.label + QLatin1Char(')') : r.ref);
    return parts.join(QStringLiteral(", "));
}

bool MapBan::startsSoon(const BanWindow &window, TimePoint time)
{
    // At 12:00 this holds for starts after 12:00 up to and including 15:00; a window that has
    // already begun is not soon.
    return window.start > time && window.start - time <= 3h;
}

BanState banState(std::span<const MapBan *const> bans, TimePoint time)
{
    BanState state = BanState::none;
    for (const MapBan *ban : bans) {
        // A country-wide ban in force settles the result at once. Otherwise partly replaces soon
        // but never the reverse, so a ban starting in two hours and a regional one in force give
        // partly in either order.
        const bool inForce = ban->at(time) != nullptr;
        if (inForce && ban->area == QLatin1String("country"))
            return BanState::whole;
        if (inForce || ban->regionalAt(time)) {
            state = BanState::partly;
        } else if (state == BanState::none) {
            const auto soon = [&](const BanWindow &w) { return MapBan::startsSoon(w, time); };
            if (std::any_of(ban->windows.begin(), ban->windows.end(), soon)
                || std::any_of(ban->regionalWindows.begin(), ban->regionalWindows.end(),
                               [&](const MapBan::RegionalWindow &r) { return soon(r.window); }))
                state = BanState::soon;
        }
    }
    return state;
}

quint32 banStateColor(BanState state)
{
    switch (state) {
    case BanState::none: return 0xFF2E4B3B;
    case BanState::soon: return 0xFFFDD835;
    case BanState::partly: return 0xFFFB8C00;
    case BanState::whole: return 0xFFE53935;
    }
    // Reached only for a value outside the four enumerators.
    return kNoDataColor;
}

BanMapReply BanMapReply::read(const Json &reply, const QTimeZone &naiveZone)
{
    if (!reply.is_object())
        throw JsonError("ban map reply is not an object");
    BanMapReply out;
    if (const Json *countries = list(reply, "countries", "ban map reply")) {
        for (const Json &c : *countries) {
            if (!c.is_object())
                throw JsonError("ban map country is not an object");
            const QString code = json::requireString(c, "country");
            const auto name = optText(c, "name", "ban map country");
            // A country without a name is listed under its code, so it still counts as a country
            // with data.
            out.names.emplace_back(code, name ? *name : code);
            if (const auto verified = json::optString(c, "verified"))
                out.verified[code] = *verified;
        }
    }
    if (const Json *bans = list(reply, "bans", "ban map reply"))
        for (const Json &b : *bans)
            out.bans.push_back(MapBan::fromJson(b, naiveZone));
    // A missing or unreadable end leaves out.to empty, and the view model then calls no ban
    // permanent.
    if (const auto to = json::optString(reply, "to"))
        if (const auto t = iso::parse(*to, naiveZone))
            out.to = fromDateTime(*t);
    return out;
}

QString dmy(const QString &text)
{
    // Turns year-month-day into day.month.year by swapping the parts as text; anything without
    // exactly three parts is returned unchanged.
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return text;
    return parts[2] + QLatin1Char('.') + parts[1] + QLatin1Char('.') + parts[0];
}

} // namespace corvane::ui::bans
