/*
 * Turns a stream of position fixes into questions about long stays. onFix() keeps one anchor, the
 * place where the truck stands, and moves a long stay to the pending list once the truck has left
 * it. due() picks what to ask from the anchor and that list, and done() or later() records the
 * outcome. Answered places go to the quiet list, which both onFix() and due() consult. load() and
 * toJson() carry the state over a restart, except the standing-still time, which has to build up
 * afresh.
 */
#include "parking/long_stop.h"

#include "core/iso_time.h"
#include "location/distance.h"
#include "parking/log.h"

namespace corvane::parking {

namespace {

Json timeJson(const QDateTime &t) { return json::str(iso::writeLocal(t)); }

Json anchorJson(const LongStopWatcher::Anchor &a)
{
    return Json{{"lat", json::number(a.lat)},
                {"lng", json::number(a.lng)},
                {"since", timeJson(a.since)},
                {"last", timeJson(a.last)},
                {"answered", a.answered}};
}

Json quietJson(const LongStopWatcher::Quiet &q)
{
    return Json{{"lat", json::number(q.lat)}, {"lng", json::number(q.lng)}, {"at", timeJson(q.at)}, {"always", q.always}};
}

const Json &requireObjectValue(const Json &v, const char *what)
{
    if (!v.is_object())
        throw json::JsonError(std::string(what) + " must be an object");
    return v;
}

} // namespace

Json LongStop::toJson() const
{
    return Json{{"lat", json::number(lat)}, {"lng", json::number(lng)}, {"from", timeJson(from)}, {"to", timeJson(to)}};
}

LongStopWatcher::LongStopWatcher(const Clock &clock)
    : m_clock(clock)
{
}

QDateTime LongStopWatcher::now() const { return m_clock.nowLocal(); }

// Gives the stored time in the clock's local zone. A missing member arrives here as null and
// throws, which ends the reading in load().
QDateTime LongStopWatcher::timeOf(const Json &value) const
{
    if (!value.is_string())
        throw json::JsonError("a time must be a text");
    const auto t = iso::parse(json::qstr(value.get_ref<const std::string &>()), m_clock.localZone());
    if (!t)
        throw json::JsonError("a time does not parse");
    return t->toTimeZone(m_clock.localZone());
}

void LongStopWatcher::load(const Json &o)
{
    try {
        const Json *anchor = json::member(o, "anchor");
        if (anchor && anchor->is_object()) {
            Anchor a;
            a.lat = json::requireNumber(*anchor, "lat");
            a.lng = json::requireNumber(*anchor, "lng");
            a.since = timeOf(anchor->value("since", Json()));
            a.last = timeOf(anchor->value("last", Json()));
            a.answered = json::boolOr(*anchor, "answered", false);
            // Assigned only once its members are all read, so a malformed anchor leaves the former
            // one in place.
            m_anchor = a;
        } else {
            m_anchor.reset();
        }

        // Cleared first and filled from a local list at the end, so a bad entry never leaves half
        // a list; an absent member also means an empty one.
        m_pending.clear();
        if (const Json *list = json::member(o, "pending")) {
            if (!list->is_array())
                throw json::JsonError("\"pending\" must be a list");
            std::deque<LongStop> read;
            for (const Json &e : *list) {
                requireObjectValue(e, "a pending stop");
                LongStop s;
                s.lat = json::requireNumber(e, "lat");
                s.lng = json::requireNumber(e, "lng");
                s.from = timeOf(e.value("from", Json()));
                s.to = timeOf(e.value("to", Json()));
                read.push_back(s);
            }
            m_pending = std::move(read);
        }

        m_quiet.clear();
        if (const Json *list = json::member(o, "quiet")) {
            if (!list->is_array())
                throw json::JsonError("\"quiet\" must be a list");
            std::deque<Quiet> read;
            for (const Json &e : *list) {
                requireObjectValue(e, "a quiet place");
                Quiet q;
                q.lat = json::requireNumber(e, "lat");
                q.lng = json::requireNumber(e, "lng");
                q.at = timeOf(e.value("at", Json()));
                q.always = json::boolOr(e, "always", false);
                read.push_back(q);
            }
            m_quiet = std::move(read);
        }

        m_snooze.reset();
        if (const Json *snooze = json::member(o, "snooze"); snooze && snooze->is_string()) {
            // A text that does not parse counts as no snooze and does not throw, so "off" below is
            // still read.
            const auto t = iso::parse(json::qstr(snooze->get_ref<const std::string &>()), m_clock.localZone());
            if (t)
                m_snooze = t->toTimeZone(m_clock.localZone());
        }
        m_off = json::boolOr(o, "off", false);
    } catch (const std::exception &e) {
        qCInfo(lcParking) << "long stops read in part:" << e.what();
    }
}

Json LongStopWatcher::toJson() const
{
    Json pending = Json::array();
    for (const LongStop &s : m_pending)
        pending.push_back(s.toJson());
    Json quiet = Json::array();
    for (const Quiet &q : m_quiet)
        quiet.push_back(quietJson(q));
    return Json{{"anchor", m_anchor ? anchorJson(*m_anchor) : Json()},
                {"pending", std::move(pending)},
                {"quiet", std::move(quiet)},
                {"snooze", m_snooze ? timeJson(*m_snooze) : Json()},
                {"off", m_off}};
}

// Measured between the first and the last fix at the place, not up to now: 21:00 to 05:00 is 28800
// s and just counts, 21:00 to 04:59 does not.
bool LongStopWatcher::isLong(const Anchor &a) const { return a.since.secsTo(a.last) >= std::chrono::seconds(minStay).count(); }

bool LongStopWatcher::isQuiet(double lat, double lng) const
{
    const QDateTime t = now();
    for (const Quiet &q : m_quiet) {
        if (distanceM(lat, lng, q.lat, q.lng) > quietRadiusM)
            continue;
        if (q.always || q.at.secsTo(t) < std::chrono::seconds(quietFor).count())
            return true;
    }
    return false;
}

bool LongStopWatcher::onFix(std::optional<double> speedKmh, double lat, double lng)
{
    const QDateTime t = now();
    // A fix without a speed can still restart the standing time through the distance test: 160 m
    // from the still point is over 150 m and starts the count again there, while 100 m lets it run
    // on.
    const bool moving = speedKmh.value_or(0) > movingAboveKmh;
    if (moving || !m_stillSince || distanceM(lat, lng, m_stillLat, m_stillLng) > stillRadiusM) {
        if (moving) {
            m_stillSince.reset();
        } else {
            m_stillSince = t;
            m_stillLat = lat;
            m_stillLng = lng;
        }
    }

    // The anchor keeps the position of its first fix, so small moves cannot drag it along: with
    // fixes 100, 200 and 260 m away, the first two extend the stay and the third ends it.
    if (m_anchor && distanceM(lat, lng, m_anchor->lat, m_anchor->lng) <= anchorRadiusM) {
        m_anchor->last = t;
        return false;
    }
    // The stay is over and must be queued before the anchor is overwritten below. It ends at the
    // last fix inside the circle, not at this one.
    if (m_anchor && isLong(*m_anchor) && !m_anchor->answered && !isQuiet(m_anchor->lat, m_anchor->lng)) {
        m_pending.push_back(LongStop{m_anchor->lat, m_anchor->lng, m_anchor->since, m_anchor->last, false});
        while (m_pending.size() > maxPending)
            m_pending.pop_front();
    }
    m_anchor = Anchor{lat, lng, t, t, false};
    return true;
}

std::optional<LongStop> LongStopWatcher::due(bool navigating)
{
    const QDateTime t = now();
    if (m_off || (m_snooze && t < *m_snooze) || !m_stillSince)
        return std::nullopt;
    const auto needed = navigating ? stillBeforeAskingNavigating : stillBeforeAsking;
    if (m_stillSince->secsTo(t) < needed.count())
        return std::nullopt;

    // Age counts from the last fix at the stop, so one left 49 hours ago is dropped. A stop whose
    // place went quiet after it was queued goes too.
    std::erase_if(m_pending, [&](const LongStop &s) {
        return s.to.secsTo(t) > std::chrono::seconds(pendingFor).count() || isQuiet(s.lat, s.lng);
    });

    // The stay in progress comes before the queued ones. Its last fix must be under 600 s old, or
    // it no longer shows that the truck is there.
    if (m_anchor && m_anchor->last.secsTo(t) < currentWithin.count() && isLong(*m_anchor) && !m_anchor->answered
        && !isQuiet(m_anchor->lat, m_anchor->lng))
        return LongStop{m_anchor->lat, m_anchor->lng, m_anchor->since, m_anchor->last, true};
    // The newest pending stop. It stays in the list until done() or its age removes it, so an
    // unanswered question can come up again.
    if (!m_pending.empty())
        return m_pending.back();
    return std::nullopt;
}

void LongStopWatcher::done(const LongStop &stop, bool always)
{
    std::erase_if(m_pending,
                  [&](const LongStop &s) { return distanceM(s.lat, s.lng, stop.lat, stop.lng) <= anchorRadiusM; });
    if (m_anchor && (stop.current || distanceM(m_anchor->lat, m_anchor->lng, stop.lat, stop.lng) <= anchorRadiusM))
        m_anchor->answered = true;
    const QDateTime t = now();
    m_quiet.push_back(Quiet{stop.lat, stop.lng, t, always});
    // Expired entries go before the size limit is applied, so they do not push out places that are
    // still quiet.
    std::erase_if(m_quiet, [&](const Quiet &q) {
        return !q.always && q.at.secsTo(t) > std::chrono::seconds(quietFor).count();
    });
    while (m_quiet.size() > maxQuiet)
        m_quiet.pop_front();
}

// Pending stops are kept and can be asked about after the pause, if they are not too old by then.
void LongStopWatcher::later() { m_snooze = now().addSecs(std::chrono::seconds(snoozeFor).count()); }

} // namespace corvane::parking
