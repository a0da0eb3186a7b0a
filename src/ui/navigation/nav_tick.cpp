// The navigation's work once a second: the estimate while the fix is stale, the lanes of the next
// maneuver, the detour checks and the spoken guidance (maneuvers, limits, lanes, cameras and
// average-speed sections); and the voice switch.
#include "ui/navigation/navigation_controller.h"
#include "core/json.h"

#include "api/session.h"
#include "i18n/tr.h"
#include "location/distance.h"
#include "platform/tts.h"
#include "tacho/tacho_service.h"
#include "ui/navigation/nav_log.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane::ui {

namespace {
using Seconds = std::chrono::duration<double>;
// Dead reckoning runs while the fix is older than this and younger than kLongestReckoning.
constexpr auto kFreshFix = std::chrono::seconds(2);
constexpr auto kLongestReckoning = std::chrono::seconds(1200);
constexpr double kReckonFromKmh = 8;
constexpr double kStillMps = 1.5;
constexpr double kOdometerLagS = 30;
constexpr double kLaneLookS = 75;
constexpr double kLaneLookM = 2000;
constexpr double kLaneMarginM = 500;
constexpr double kLanesBeforeM = 50;
constexpr auto kLaneRetry = std::chrono::seconds(20);
constexpr double kLaneNearestM = 120;
constexpr double kLaneWithPhraseM = 1300;
constexpr double kLaneAloneM = 700;
constexpr double kZoneAheadM = 300;
constexpr double kSectionLookM = 1100;
constexpr double kSectionLateM = 2000;
constexpr double kCameraLookM = 700;
constexpr double kSectionEndM = 60;
constexpr double kSectionNearEndM = 600;
constexpr double kSectionLeavingM = 150;
constexpr auto kSectionShown = std::chrono::seconds(60);

double secondsBetween(TimePoint from, TimePoint to) { return Seconds(to - from).count(); }
} // namespace

// The order matters: the progress is renewed first because the lane, voice and camera steps read
// it, and rebuild comes last so that the screen shows what they changed.
void NavigationController::everySecond()
{
    if (!m_open || !m_s.follower)
        return;
    const TimePoint now = clock().now();
    const std::optional<Fix> fix = currentFix();
    // Without a fix the age is zero; reckoning is then refused by the test of the fix itself.
    const auto age = fix ? now - fix->recordedAt : Micros(0);
    const bool reckon = fix && age > kFreshFix && age < kLongestReckoning && m_s.fixSpeed * 3.6 >= kReckonFromKmh
        && m_s.anchorAlong;
    // The tachograph is told only when reckoning starts or stops, not on every tick.
    if (reckon != m_s.reckoning) {
        m_s.reckoning = reckon;
        if (m_in.tacho)
            m_in.tacho->setOdometerEveryPoll(reckon);
    }
    // While reckoning, the progress follows the estimate, so that the next maneuver and the
    // remaining distance go on changing without new fixes.
    if (m_s.reckoning && m_s.estAlong)
        m_s.progress = m_s.follower->progressAt(*m_s.estAlong);
    dropStaleOffer();
    askLanes();
    checkJamDetour();
    checkTrafficAhead();
    voiceTick();
    camerasTick();
    rebuild();
}

// Metres driven since the anchor, from the tachograph's odometer where it has a newer reading,
// else from the last speed. Also sets the text that names the source; the two early returns leave
// that text as it was.
double NavigationController::drivenSinceFix(TimePoint now)
{
    // Below 1.5 m/s (5.4 km/h) the vehicle counts as standing, so a small leftover speed does not
    // push the estimate along the route.
    if (m_s.fixSpeed < kStillMps)
        return 0;
    const double t = std::round(secondsBetween(m_s.anchorAt, now) * 1000.0) / 1000.0;
    // The estimate stops growing after 20 minutes: at 20 m/s it stays at 24 km.
    if (t > Seconds(kLongestReckoning).count())
        return m_s.fixSpeed * Seconds(kLongestReckoning).count();
    if (t > Seconds(kFreshFix).count() && m_s.anchorOdoKm && m_in.tacho) {
        const std::optional<double> odo = m_in.tacho->odometerKm();
        const std::optional<QDateTime> &at = m_in.tacho->odometerAt();
        // The reading must be later than the anchor and higher than the anchor's; otherwise it
        // says nothing about the way driven since the fix.
        if (odo && at && fromDateTime(*at) > m_s.anchorAt && *odo > *m_s.anchorOdoKm) {
            m_s.reckonSource = i18n::tr(QStringLiteral("километраж на тахографа"));
            // The time since the reading is bridged with the last speed, for 30 s at most. With
            // 0.5 km more on the odometer, read 10 s ago at 20 m/s, the result is 500 + 200 = 700
            // m. A reading stamped later than now adds nothing.
            const double since = std::clamp(secondsBetween(fromDateTime(*at), now), 0.0, kOdometerLagS);
            return (*odo - *m_s.anchorOdoKm) * 1000.0 + m_s.fixSpeed * since;
        }
    }
    m_s.reckonSource = i18n::tr(QStringLiteral("последна скорост {speed} км/ч"),
                                {{QStringLiteral("speed"), QString::number(std::llround(m_s.fixSpeed * 3.6))}});
    return m_s.fixSpeed * t;
}

void NavigationController::askLanes()
{
    if (!m_s.progress || !m_s.follower || !m_s.progress->next || m_s.offRouteSince)
        return;
    const nav::Maneuver &m = *m_s.progress->next;
    if (m.type == QLatin1String("arrive") || m.type == QLatin1String("depart")
        || m.type.contains(QLatin1String("roundabout")))
        return;
    // The distance looked ahead grows with speed but is at least 2000 m: 25 m/s gives 1875 m, so
    // 2000 holds; 30 m/s gives 2250 m. The margin then lets the request go out 500 m earlier.
    const double look = std::max(m_s.fixSpeed * kLaneLookS, kLaneLookM);
    if (m.atM - m_s.progress->along > look + kLaneMarginM)
        return;
    // The key is entered before the request, so later ticks do not ask again while it runs.
    // lanesFor takes it out after a failure.
    if (!m_s.lanesAsked.insert(m.atM).second)
        return;
    // Asked for a point 50 m before the maneuver, where the bearing is still that of the approach;
    // near the start of the route it is held at 0.
    lanesFor(m_s.route, m.atM, m_s.follower->peek(std::max(m.atM - kLanesBeforeM, 0.0)));
}

QCoro::Task<void> NavigationController::lanesFor(nav::RoutePtr route, int atM, nav::RoutePoint at)
{
    // The controller may be destroyed while the request is awaited, so after the await it is
    // reached only through this pointer.
    QPointer<NavigationController> self(this);
    try {
        auto call = m_in.session->lanes(at.bearing, at.point.lat, at.point.lng);
        auto lanes = co_await std::move(call);
        // On another route the key may name another maneuver; the new route asks for its own.
        if (self && self->m_open && self->m_s.route == route) {
            self->m_s.lanes[atM] = std::move(lanes);
            self->rebuild();
        } else if (self) {
            qCInfo(lcNavScreen).noquote() << QStringLiteral("lanes for a replaced route dropped (%1 m)").arg(atM);
        }
    } catch (const std::exception &e) {
        qCInfo(lcNavScreen).noquote() << QStringLiteral("lanes at %1 m: ").arg(atM) + json::quoted(QString::fromUtf8(e.what()));
        if (self)
            self->clock().singleShot(kLaneRetry, self, [self, route, atM] {
                // Freeing the key lets askLanes try again on a later tick. On another route the
                // same key may belong to a different maneuver, so it is left alone.
                if (self && self->m_s.route == route)
                    self->m_s.lanesAsked.erase(atM);
            });
    }
}

void NavigationController::voiceTick()
{
    if (!m_s.route || !m_s.follower || !m_s.progress || m_s.choices)
        return;
    const nav::RouteData &route = *m_s.route;
    // The guidance works from its own position, the anchor plus the way driven since, held within
    // the route; without an anchor it uses the last progress.
    double here = m_s.progress->along;
    if (m_s.anchorAlong)
        here = std::clamp(*m_s.anchorAlong + drivenSinceFix(clock().now()), 0.0, double(route.distanceM));
    const nav::Progress p = m_s.follower->progressAt(here);

    std::optional<nav::SpeedLimit> limit;
    // Takes the last limit that starts at or before the vehicle and relies on the list being
    // ordered by atM: with limits at 0, 500 and 1200 m, the one from 500 holds at 800.
    for (const nav::SpeedLimit &l : route.speedLimits) {
        if (l.atM > here)
            break;
        limit = l;
    }
    std::optional<nav::NoOvertaking> zone;
    if (m_s.overtaking)
        if (const auto z = m_s.overtaking->at([this](const nav::NoOvertaking &n) { return overtakingSkip(n); }, here,
                                              kZoneAheadM))
            zone = z->zone;
    const bool lost = m_s.offRouteSince || !m_s.anchorAlong;
    const bool arrived = m_s.progress->remainingM <= double(destination().arrivalRadiusM);
    QStringList phrases = m_s.voice->update(mph(), limit, arrived, p.next, zone, here, p.remainingM,
                                            m_s.fixSpeed * 3.6, lost);

    if (p.next && !m_s.lanesSaid.contains(p.next->atM)) {
        const auto lanes = m_s.lanes.find(p.next->atM);
        // Lanes still awaited, or known to be absent, leave the maneuver unmarked, so an answer
        // that comes later can still be spoken.
        if (lanes != m_s.lanes.end() && lanes->second) {
            const double d = p.next->atM - here;
            // Lane advice joins another phrase from 1300 m on, but on its own waits until 700 m;
            // nearer than 120 m it is dropped. At 1200 m it is spoken only if this tick already
            // has a phrase.
            if (d >= kLaneNearestM && ((d <= kLaneWithPhraseM && !phrases.isEmpty()) || d <= kLaneAloneM)) {
                m_s.lanesSaid.insert(p.next->atM);
                if (const auto choice = laneChoice(*p.next, *lanes->second))
                    if (const auto phrase = nav::lanePhrase(*choice))
                        phrases << *phrase;
            }
        }
    }
    // Only the speaking depends on the switch. Lane advice passed while the voice is off is
    // already marked as said and does not come up when it is turned on.
    if (m_s.voiceOn)
        speak(phrases);
}

void NavigationController::camerasTick()
{
    QStringList phrases;
    const TimePoint now = clock().now();
    const std::optional<Fix> fix = currentFix();
    const auto add = [&phrases](const std::optional<QString> &phrase) {
        if (phrase)
            phrases << *phrase;
    };
    // A section already being timed goes on even when cameras are switched off or the vehicle
    // leaves the route; those conditions only hold back the search further down.
    if (m_s.section) {
        nav::SectionRun &run = *m_s.section;
        run.tick(m_s.fixSpeed);
        double e = std::numeric_limits<double>::infinity();
        const nav::Point end = run.section.endPoint;
        // A default point means the section has no known end point; the distance then stays
        // infinite and only the driven length can end the section.
        if (fix && !(end == nav::Point{}))
            e = distanceM(fix->lat, fix->lng, end.lat, end.lng);
        // A section ends by its length, within 60 m of its end, or when the vehicle came nearer
        // than 600 m and is now over 150 m farther than its nearest: nearest 400 m, now 560 m,
        // ends it.
        const bool ended = run.metres >= run.section.lengthM || e < kSectionEndM
            || (m_s.sectionEndMin < kSectionNearEndM && e > m_s.sectionEndMin + kSectionLeavingM);
        m_s.sectionEndMin = std::min(m_s.sectionEndMin, e);
        if (ended) {
            // Copied before the reset, which destroys the object that run refers to.
            const nav::SectionRun done = run;
            m_s.section.reset();
            m_s.sectionDone = SectionDone{done, done.averageKmh(), now};
            add(m_s.cameraVoice->exited(done));
        } else {
            add(m_s.cameraVoice->nearEnd(run, mph()));
        }
    }
    const bool camerasOn = m_in.session->camerasOn();
    if (m_s.route && m_s.progress && m_s.cameras && camerasOn && !m_s.choices && !m_s.offRouteSince) {
        const bool restricted = m_in.session->camerasRestricted();
        const double here = m_s.estAlong.value_or(m_s.progress->along);
        if (!m_s.section) {
            const auto found = m_s.cameras->section(restricted, here, kSectionLookM);
            // The section just finished is not entered or announced again while its result is
            // kept; sections are told apart by where they start.
            if (found && !(m_s.sectionDone && m_s.sectionDone->run.section.startM == found->section.startM)) {
                const nav::SpeedSection &section = found->section;
                const std::optional<int> limit = nav::sectionLimit(section, m_s.route->speedLimits);
                if (found->inside) {
                    const double inside = std::max(here - section.startM, 0.0);
                    if (inside < kSectionLateM) { // joined far inside (after a reroute): not timed
                        // The part already driven is filled in at the present speed: 300 m inside
                        // at 20 m/s counts as 15 s. The floor of 1 m/s avoids dividing by zero.
                        m_s.section = nav::SectionRun{section, limit, inside, inside / std::max(m_s.fixSpeed, 1.0)};
                        // Without this, the nearest distance left from an earlier section could
                        // end the new one at once.
                        m_s.sectionEndMin = std::numeric_limits<double>::infinity();
                        add(m_s.cameraVoice->entered(section, limit));
                    }
                } else {
                    add(m_s.cameraVoice->sectionAhead(section, limit, mph(), section.startM - here));
                }
            }
        }
        if (const auto next = m_s.cameras->nextCamera(restricted, here, kCameraLookM))
            add(m_s.cameraVoice->camera(next->camera, next->aheadM, mph(), cameraLimit(next->camera),
                                        m_s.fixSpeed * 3.6));
    }
    // Outside the camera conditions, so the result expires after a minute even with cameras off.
    if (m_s.sectionDone && now - m_s.sectionDone->at > kSectionShown)
        m_s.sectionDone.reset();
    if (m_s.voiceOn && camerasOn)
        speak(phrases);
}

void NavigationController::speak(const QStringList &phrases)
{
    for (const QString &phrase : phrases)
        tts().speak(phrase);
}

QCoro::Task<void> NavigationController::initVoice()
{
    QPointer<NavigationController> self(this);
    auto call = tts().loadOn();
    const bool on = co_await std::move(call);
    // The screen may have closed, or the controller gone, while the setting was loading; members
    // are touched only after this test.
    if (!self || !self->m_open)
        co_return;
    m_s.voiceOn = on;
    rebuild();
    if (on)
        checkVoice();
}

void NavigationController::toggleVoice()
{
    if (!m_open)
        return;
    m_s.voiceOn = !m_s.voiceOn;
    rebuild();
    tts().saveOn(m_s.voiceOn);
    if (m_s.voiceOn)
        checkVoice();
    else
        tts().stop();
}

QCoro::Task<void> NavigationController::checkVoice()
{
    // Where the engine lacks the language's voice the voice page says so; the navigation goes on
    // either way.
    auto call = tts().prepare();
    const std::optional<TtsReadiness> readiness = co_await std::move(call);
    // Only logs, and touches no member after the await, so it needs no guard pointer. No answer at
    // all is not logged as a missing engine.
    if (readiness && !readiness->installed)
        qCInfo(lcNavScreen) << "no speech engine for guidance";
}

} // namespace corvane::ui
