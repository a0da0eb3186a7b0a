/*
 * Reads no-overtaking zones and their time windows from JSON, keeps the zones of one route sorted
 * by start, and finds the one the vehicle is in or nears. update() passes the position to the
 * window loader, which runs load() for a stretch; load() sends the route points and merges the
 * answer into m_zones. at() and rejoined() work on that list without fetching, and at() depends on
 * its order.
 */
#include "nav/overtaking.h"

#include "nav/log.h"

#include <algorithm>
#include <cmath>

namespace corvane::nav {

namespace {

// "HH:MM" as minutes of the day; both parts decimal digits.
int minuteOfDay(const Json &j, std::string_view key)
{
    const QString text = json::requireString(j, key);
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const auto bad = [&] {
        return json::JsonError("time rule: \"" + std::string(key) + "\" is not a time of the form HH:MM");
    };
    // indexOf gives -1 without a colon, so the first test catches both that and an empty hour; the
    // second catches empty minutes.
    if (colon <= 0 || colon == text.size() - 1)
        throw bad();
    const QString hours = text.left(colon), minutes = text.mid(colon + 1);
    const auto digits = [](const QString &s) {
        return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    };
    // toInt would take a sign, as in "+7:30", so the characters are checked first. Only the first
    // colon splits: "10:20:30" leaves "20:30" as minutes and fails here.
    if (!digits(hours) || !digits(minutes))
        throw bad();
    bool okH = false, okM = false;
    const int h = hours.toInt(&okH), m = minutes.toInt(&okM);
    // Digits alone can still overflow an int.
    if (!okH || !okM)
        throw bad();
    // "24:00" becomes 1440, one past the last minute of a day, so a window ending there still
    // covers 23:59.
    return h * 60 + m;
}

// No list means every day, while an empty list matches no day.
bool holds(const std::optional<std::vector<int>> &days, int weekday)
{
    return !days || std::find(days->begin(), days->end(), weekday) != days->end();
}

} // namespace

TimeRule TimeRule::fromJson(const Json &j)
{
    if (!j.is_object())
        throw json::JsonError("time rule: not an object");
    TimeRule r;
    if (const auto it = j.find("days"); it != j.end() && !it->is_null()) {
        if (!it->is_array())
            throw json::JsonError("time rule: \"days\" is not a list");
        std::vector<int> days;
        for (const Json &d : *it) {
            if (!d.is_number())
                throw json::JsonError("time rule: a day is not a number");
            days.push_back(int(std::trunc(d.get<double>())));
        }
        r.days = std::move(days);
    }
    r.fromMin = minuteOfDay(j, "from");
    r.toMin = minuteOfDay(j, "to");
    return r;
}

bool TimeRule::covers(const QDateTime &time) const
{
    const int m = time.time().hour() * 60 + time.time().minute();
    const int weekday = time.date().dayOfWeek();
    // A window from 22:00 to 06:00 is 1320 to 360. Monday 23:00 (1380) is tested against Monday;
    // Tuesday 05:00 (300) is the tail of Monday's window, so it is tested against Monday too.
    // Before Monday comes 7, Sunday.
    if (toMin < fromMin) {
        if (m >= fromMin)
            return holds(days, weekday);
        if (m < toMin)
            return holds(days, weekday == 1 ? 7 : weekday - 1);
        return false;
    }
    if (!holds(days, weekday))
        return false;
    // The end minute is outside the window, so windows that touch do not overlap.
    return fromMin <= m && m < toMin;
}

NoOvertaking NoOvertaking::fromJson(const Json &j)
{
    if (!j.is_object())
        throw json::JsonError("no-overtaking zone: not an object");
    NoOvertaking z;
    z.fromM = json::requireNumber(j, "from_m");
    z.toM = json::requireNumber(j, "to_m");
    z.hgv = json::optBool(j, "hgv") == true;
    z.when = json::optString(j, "when");
    z.minWeightT = json::optNumber(j, "min_weight_t");
    if (const auto it = j.find("times"); it != j.end() && !it->is_null()) {
        if (!it->is_array())
            throw json::JsonError("no-overtaking zone: \"times\" is not a list");
        // A bad rule throws out of here and rejects its whole zone, so a ban is not kept with part
        // of its times.
        for (const Json &t : *it)
            z.times.push_back(TimeRule::fromJson(t));
    }
    return z;
}

bool NoOvertaking::activeAt(const QDateTime &time) const
{
    return times.empty() ||
           std::any_of(times.begin(), times.end(), [&](const TimeRule &r) { return r.covers(time); });
}

Json alongPointsJson(const std::vector<AlongPoint> &points)
{
    Json rows = Json::array();
    for (const AlongPoint &p : points)
        rows.push_back(Json::array({p.lat, p.lng, json::number(p.along)}));
    return rows;
}

OvertakingAhead::OvertakingAhead(Fetch fetch, RoutePtr route, Clock &clock)
    : m_fetch(std::move(fetch)), m_route(std::move(route)), m_clock(clock),
      m_window({kWindowM, kWindowM / 3, kOverlapM, kBackOff, "no-overtaking zones"}, clock)
{
}

QCoro::Task<bool> OvertakingAhead::update(double along)
{
    co_return co_await m_window.update(along, m_route->distanceM, m_alive,
                                       [this](double start, double end) { return load(start, end); });
}

QCoro::Task<void> OvertakingAhead::load(double start, double end)
{
    const auto points = m_route->alongPoints(start, end);
    if (points.size() < 2)
        co_return;
    // The call keeps its own copy: the store may be dropped while the answer is on its way.
    const Fetch fetch = m_fetch;
    // Destroying the store during the await releases m_alive. No member may be touched after the
    // await until this has been checked.
    const std::weak_ptr<int> alive = m_alive;
    const Json answer = co_await fetch(alongPointsJson(points));
    if (alive.expired())
        co_return;

    // None is what the session gives when it refused the call: a failure like any other.
    if (answer.is_null())
        throw std::runtime_error("no answer");
    if (!answer.is_array() && !answer.is_object())
        throw json::JsonError("no-overtaking zones: the answer is neither a list nor an object");
    const Json *list = answer.is_array() ? &answer : json::optArray(answer, "zones");
    if (!list)
        co_return;
    // Zones read before a bad one stay, and the list stays in order either way.
    const auto sortZones = [this] {
        std::stable_sort(m_zones.begin(), m_zones.end(),
                         [](const NoOvertaking &a, const NoOvertaking &b) { return a.fromM < b.fromM; });
    };
    try {
        for (const Json &item : *list) {
            NoOvertaking z = NoOvertaking::fromJson(item);
            // A later window can bring a zone again. Starts at 79,800 and 79,830 with the same hgv
            // flag are 30 m apart, under kSameZoneM, so the first is kept; with differing flags
            // both stay.
            const bool known = std::any_of(m_zones.begin(), m_zones.end(), [&](const NoOvertaking &o) {
                return o.hgv == z.hgv && std::abs(o.fromM - z.fromM) < kSameZoneM;
            });
            if (!known)
                m_zones.push_back(std::move(z));
        }
    } catch (...) {
        sortZones();
        throw;
    }
    sortZones();
}

std::optional<ZoneAt> OvertakingAhead::at(const std::function<bool(const NoOvertaking &)> &skip, double along,
                                          double within) const
{
    for (const NoOvertaking &z : m_zones) {
        // A zone is passed once `along` reaches its end. An empty `skip` rejects nothing.
        if (z.toM <= along || (skip && skip(z)))
            continue;
        if (along >= z.fromM)
            return ZoneAt{z, true};
        // The list is sorted by start, so the zones after this one begin no nearer and the search
        // can end.
        if (z.fromM - along > within)
            return std::nullopt;
        return ZoneAt{z, false};
    }
    return std::nullopt;
}

std::unique_ptr<OvertakingAhead> OvertakingAhead::rejoined(RoutePtr route, double along, double shift) const
{
    auto next = std::make_unique<OvertakingAhead>(m_fetch, std::move(route), m_clock);
    for (const NoOvertaking &z : m_zones) {
        if (z.toM <= along)
            continue;
        NoOvertaking moved = z;
        // With the join at 5,000 and a shift of -1,200, a zone from 4,000 to 6,000 becomes 3,800
        // to 4,800. Clamping and shifting keep the starts in order, so the new list needs no sort.
        moved.fromM = std::max(z.fromM, along) + shift;
        moved.toM = z.toM + shift;
        next->m_zones.push_back(std::move(moved));
    }
    return next;
}

} // namespace corvane::nav
