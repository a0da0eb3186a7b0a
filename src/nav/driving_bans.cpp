/*
 * Keeps the driving bans along a route current and works out which of them the vehicle meets,
 * where and when. BansOnRoute::update, gated by due, sends the rows from points, has readReply
 * turn the answer into bans and windows, and stores them. hits passes the stored bans to bansHit,
 * which turns route metres into arrival times and compares these with the windows. Times stay
 * instants throughout; a window's offset comes in only when BanHit words them through banPhrase
 * and banClockText.
 */
#include "nav/driving_bans.h"

#include "core/iso_time.h"
#include "i18n/tr.h"
#include "nav/ban_json.h"
#include "nav/log.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

namespace corvane::nav {

namespace {

using namespace std::chrono_literals;
using json::JsonError;
using namespace banjson;

TimePoint time(const Json &j, std::string_view key, const QTimeZone &naiveZone)
{
    const Json *m = json::member(j, key);
    if (!m || !m->is_string())
        malformed("ban window", key, "is missing");
    const auto t = iso::parse(json::qstr(m->get_ref<const std::string &>()), naiveZone);
    if (!t)
        malformed("ban window", key, "is not a time");
    return fromDateTime(*t);
}

// The ban zone's day number since 1970-01-01 and its seconds into that day.
struct ZoneTime {
    std::int64_t day;
    int secondOfDay;
};

ZoneTime zoneTime(TimePoint t, int offsetMin)
{
    const std::int64_t s =
        std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count() + std::int64_t(offsetMin) * 60;
    // Rounds down for negative s as well, so secondOfDay stays in 0..86399: s = -1 gives day -1
    // and second 86399.
    const std::int64_t day = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    return {day, int(s - day * 86400)};
}

// ISO weekday (1 = Monday) of a day number; 1970-01-01 was a Thursday.
int isoWeekday(std::int64_t day) { return int(((day + 3) % 7 + 7) % 7) + 1; }

} // namespace

// ---- records ----

QString BanWindow::hours() const { return from + QStringLiteral("–") + to; }

BanWindow BanWindow::fromJson(const Json &j, const QTimeZone &naiveZone)
{
    if (!j.is_object())
        throw JsonError("ban window is not an object");
    BanWindow w;
    w.start = time(j, "start", naiveZone);
    w.end = time(j, "end", naiveZone);
    w.from = text(j, "from", "ban window");
    w.to = text(j, "to", "ban window");
    if (const Json *m = json::member(j, "offset_min")) {
        if (!m->is_number())
            malformed("ban window", "offset_min", "is not a number");
        // Clamping comes before the cast, since converting a double outside int's range is
        // undefined. 120.9 becomes 120 and 5000 becomes 1440.
        w.offsetMin = int(std::clamp(std::trunc(m->get<double>()), -1440.0, 1440.0));
    }
    return w;
}

QString RouteBan::where() const
{
    if (!road && refs.isEmpty())
        return inCountry;
    QStringList parts;
    if (!refs.isEmpty())
        parts.append(refs.join(QStringLiteral(", ")));
    if (road)
        parts.append(QLatin1Char('(') + *road + QLatin1Char(')'));
    parts.removeAll(QString());
    return parts.join(QLatin1Char(' '));
}

RouteBan RouteBan::fromJson(const Json &j, const QTimeZone &naiveZone)
{
    static constexpr const char *kRecord = "ban";
    if (!j.is_object())
        throw JsonError("ban is not an object");
    RouteBan b;
    b.code = text(j, "code", kRecord);
    if (json::member(j, "kind"))
        b.kind = text(j, "kind", kRecord);
    b.country = text(j, "country", kRecord);
    b.inCountry = text(j, "in_country", kRecord);
    b.title = text(j, "title", kRecord);
    b.rule = text(j, "rule", kRecord);
    b.vehicle = text(j, "vehicle", kRecord);
    b.road = optText(j, "road", kRecord);
    b.note = optText(j, "note", kRecord);
    b.source = optText(j, "source", kRecord);
    b.verified = optText(j, "verified", kRecord);
    b.refs = texts(j, "refs", kRecord);
    b.exemptions = texts(j, "exemptions", kRecord);
    b.fromM = json::requireNumber(j, "from_m");
    b.toM = json::requireNumber(j, "to_m");
    b.maybe = isText(j, "vehicle_fit", "maybe");
    b.goodsOnly = isTrue(j, "goods_only");
    if (const Json *m = json::member(j, "windows")) {
        if (!m->is_array())
            malformed(kRecord, "windows", "is not a list");
        // The server's order is kept, and bansHit takes the first overlapping window in that
        // order. One unreadable window raises out of the ban and, through readReply, out of the
        // whole reply.
        for (const Json &w : *m)
            b.windows.push_back(BanWindow::fromJson(w, naiveZone));
    }
    b.primary = !isText(j, "confidence", "secondary");
    b.manual = isTrue(j, "manual");
    return b;
}

// ---- hits ----

std::vector<BanHit> bansHit(const std::vector<RouteBan> &bans, const RouteData &route, TimePoint now, double along)
{
    const double length = route.distanceM;
    const double t0 = route.timeAt(along);
    // Adds the route seconds from the vehicle to x to now: with 600 s at along and 4200 s at x,
    // arrival is an hour from now. A place behind the vehicle counts as reached now, one past the
    // route's end as reached at the end. The inner max keeps clamp's bounds in order when along is
    // beyond length.
    const auto arrival = [&](double x) {
        const double s = route.timeAt(std::clamp(x, along, std::max(along, length))) - t0;
        return now + std::chrono::seconds(std::llround(s));
    };

    std::vector<BanHit> hits;
    for (const RouteBan &ban : bans) {
        if (ban.toM <= along || ban.goodsOnly)
            continue;
        const TimePoint enterAt = arrival(ban.fromM);
        const TimePoint leaveAt = arrival(ban.toM);
        // Both comparisons are strict, so touching is no overlap: leaving the stretch at 22:00
        // misses a window that starts at 22:00.
        const auto window = std::find_if(ban.windows.begin(), ban.windows.end(), [&](const BanWindow &w) {
            return w.start < leaveAt && enterAt < w.end;
        });
        if (window == ban.windows.end())
            continue;
        double atM = ban.fromM;
        if (window->start > enterAt) {
            // Where the vehicle will be when the window starts, to within 50 m.
            const double target =
                t0 + double(std::chrono::duration_cast<std::chrono::seconds>(window->start - now).count());
            // Bisection over timeAt, which must not fall with distance. hi stays where target has
            // been reached and lo before it, so taking hi errs late, not early. A 20 km stretch
            // takes nine halvings to get down to 39 m.
            double lo = ban.fromM, hi = ban.toM;
            for (int i = 0; i < 30 && hi - lo > 50; ++i) {
                const double mid = (lo + hi) / 2;
                if (route.timeAt(mid) >= target)
                    hi = mid;
                else
                    lo = mid;
            }
            atM = hi;
        }
        // Ban and window are copied, so a hit outlives the next replacement of the store's bans.
        // For a stretch already entered, max moves the ban up to the vehicle.
        hits.push_back({ban, *window, enterAt, leaveAt, std::max(atM, along)});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const BanHit &a, const BanHit &b) { return a.atM < b.atM; });
    return hits;
}

// Comparing the start is enough, because bansHit has already made sure that enterAt is before the
// window's end.
bool BanHit::inForceOnEntry() const { return window.start <= enterAt; }

QString BanHit::headline() const
{
    return ban.title + QLatin1Char(' ') + ban.where() + QLatin1Char(' ') + window.hours();
}

QString BanHit::clock(TimePoint t) const { return banClockText(t, window.offsetMin, false); }

bool BanHit::otherZone(const Clock &clock) const
{
    const QDateTime now = clock.nowUtc();
    // offsetFromUtc gives seconds while the window holds minutes: 10800 / 60 = 180 differs from
    // 120. The device's offset is that of this moment, not of the window's start.
    return clock.localZone().offsetFromUtc(now) / 60 != window.offsetMin;
}

QString BanHit::detail(TimePoint now, bool shortForm, const Clock &deviceClock) const
{
    const auto atText = [&](TimePoint t) { return banPhrase(t, window.offsetMin, now, false, false); };
    const auto untilText = [&](TimePoint t) { return banPhrase(t, window.offsetMin, now, true, false); };

    const QString local =
        otherZone(deviceClock) ? QLatin1Char(' ') + i18n::tr(QStringLiteral("(местно време)")) : QString();
    const i18n::Arg until{QStringLiteral("until"), untilText(window.end)};
    const i18n::Arg localArg{QStringLiteral("local"), local};
    if (inForceOnEntry()) {
        // Entering within two minutes is told as already in force; a later entry also tells when
        // the vehicle gets there.
        if (enterAt <= now + 120s)
            return i18n::tr(QStringLiteral("В сила сега – {until}{local}"), {until, localArg});
        return i18n::tr(QStringLiteral("Ще влезеш {at} · чакаш {until}{local}"),
                        {{QStringLiteral("at"), atText(enterAt)}, until, localArg});
    }
    const i18n::Arg at{QStringLiteral("at"), atText(window.start)};
    if (shortForm)
        return i18n::tr(QStringLiteral("Започва {at} · {until}{local}"), {at, until, localArg});
    return i18n::tr(QStringLiteral("Започва {at}, там си {leave} · {until}{local}"),
                    {at, {QStringLiteral("leave"), untilText(leaveAt)}, until, localArg});
}

QString banClockText(TimePoint t, int offsetMin, bool midnightEnds)
{
    const int s = zoneTime(t, offsetMin).secondOfDay;
    // The same exact-second test as in banPhrase; the two have to agree, or "24:00" would stand
    // with the wrong day.
    if (midnightEnds && s == 0)
        return QStringLiteral("24:00");
    return _two(s / 3600) + QLatin1Char(':') + _two(s % 3600 / 60);
}

QString banPhrase(TimePoint t, int offsetMin, TimePoint now, bool until, bool midnightEnds)
{
    const ZoneTime zt = zoneTime(t, offsetMin);
    // A midnight end belongs to the day before: "до 24:00", not "до утре 00:00".
    const std::int64_t day = midnightEnds && zt.secondOfDay == 0 ? zt.day - 1 : zt.day;
    // Counts calendar days in the zone, not spans of 24 hours: at 23:50 an instant 20 minutes
    // later is tomorrow. Earlier days give a negative number and are worded like today.
    const std::int64_t ahead = day - zoneTime(now, offsetMin).day;
    i18n::Args args{{QStringLiteral("time"), banClockText(t, offsetMin, midnightEnds)}};
    if (ahead < 1)
        return i18n::tr(until ? QStringLiteral("до {time}") : QStringLiteral("в {time}"), args);
    if (ahead == 1)
        return i18n::tr(until ? QStringLiteral("до утре {time}") : QStringLiteral("утре в {time}"), args);
    args.prepend({QStringLiteral("day"), weekdayShort(isoWeekday(day))});
    return i18n::tr(until ? QStringLiteral("до {day} {time}") : QStringLiteral("{day} в {time}"), args);
}

QString weekdayShort(int weekday)
{
    switch (weekday) {
    case 1: return i18n::tr(QStringLiteral("пон"));
    case 2: return i18n::tr(QStringLiteral("вт"));
    case 3: return i18n::tr(QStringLiteral("ср"));
    case 4: return i18n::tr(QStringLiteral("чет"));
    case 5: return i18n::tr(QStringLiteral("пет"));
    case 6: return i18n::tr(QStringLiteral("съб"));
    default: return i18n::tr(QStringLiteral("нед"));
    }
}

// ---- store ----

BansOnRoute::BansOnRoute(Fetch fetch, RoutePtr route, const Clock &clock, QObject *parent)
    : QObject(parent), fetch(std::move(fetch)), route(std::move(route)), m_clock(clock)
{
}

bool BansOnRoute::due(TimePoint now) const
{
    if (busy)
        return false;
    // Tested before fetchedAt, so a first request that fails also has to wait: after a failure
    // stamped 10:00:00 the next is due at 10:02:00.
    if (failedAt && now - *failedAt < 120s)
        return false;
    if (!fetchedAt)
        return true;
    if (until && now > *until - 12h)
        return true;
    return now - *fetchedAt > 30min;
}

Json BansOnRoute::points(double along) const
{
    Json rows = Json::array();
    if (!route)
        return rows;
    const double t0 = route->timeAt(along);
    for (const AlongPoint &p : route->alongPoints(along, route->distanceM, {.toleranceM = 30, .maxPoints = 3000})) {
        // Seconds count from the vehicle, not from the route's start, and are held between 0 and
        // fourteen days (14 × 86400).
        const double seconds = std::round(std::clamp(route->timeAt(p.along) - t0, 0.0, 1209600.0));
        rows.push_back(Json::array({p.lat, p.lng, p.along, seconds}));
    }
    return rows;
}

BansOnRoute::Reply BansOnRoute::readReply(const Json &reply, const QTimeZone &naiveZone)
{
    if (!reply.is_object())
        throw JsonError("bans reply is not an object");
    Reply out;
    if (const Json *list = json::member(reply, "bans")) {
        if (!list->is_array())
            malformed("bans reply", "bans", "is not a list");
        for (const Json &b : *list)
            out.bans.push_back(RouteBan::fromJson(b, naiveZone));
    }
    // A text that iso::parse cannot read is no error here: until stays empty, and only the
    // answer's age makes it due again.
    if (const auto text = json::optString(reply, "until"))
        if (const auto t = iso::parse(*text, naiveZone))
            out.until = fromDateTime(*t);
    return out;
}

QCoro::Task<bool> BansOnRoute::update(TimePoint now, double along)
{
    if (!due(now))
        co_return false;
    // Set before the first suspension, so that due refuses a second call while the request is
    // under way.
    busy = true;
    Json rows = points(along);
    // Fewer than two rows describe no stretch. This does not count as a failure, so no back-off
    // starts and the next call tries again.
    if (rows.size() < 2) {
        busy = false;
        co_return false;
    }
    // The store can be destroyed while the request is suspended. QPointer then turns null, so each
    // way out of the co_await checks it before touching a member.
    QPointer<BansOnRoute> self(this);
    try {
        const Json reply = co_await fetch(std::move(rows));
        if (!self)
            co_return false;
        // The whole reply is read before anything is replaced: a malformed ban keeps the bans of
        // the last good answer.
        Reply read = readReply(reply, m_clock.localZone());
        bans = std::move(read.bans);
        until = read.until;
        // now is the time of the call, not of the reply, so the 30 minutes count from the asking;
        // the same goes for failedAt and its 120 s.
        fetchedAt = now;
        failedAt.reset();
        busy = false;
        co_return true;
    } catch (const std::exception &e) {
        if (!self)
            co_return false;
        qCWarning(lcNav) << "driving bans along the route failed:" << e.what();
    } catch (...) {
        if (!self)
            co_return false;
        qCWarning(lcNav) << "driving bans along the route failed";
    }
    // bans, until and fetchedAt are left alone, so the last good answer stays in use during the
    // wait.
    failedAt = now;
    busy = false;
    co_return false;
}

std::vector<BanHit> BansOnRoute::hits(TimePoint now, double along) const
{
    if (!route)
        return {};
    return bansHit(bans, *route, now, along);
}

} // namespace corvane::nav
