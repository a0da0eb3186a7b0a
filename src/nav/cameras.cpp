/*
 * Finds the speed cameras and average-speed sections along a route, answers what comes next, and
 * words the spoken warnings. Route points go out for one stretch at a time, and the answers are
 * merged into two lists kept sorted by distance along the route. The lookups depend on that order,
 * since they stop at the first entry too far ahead. SectionRun measures the drive through a
 * section from ticks, and CameraVoice remembers what it has said so that a warning is not
 * repeated.
 */
#include "nav/cameras.h"

#include "i18n/tr.h"
#include "nav/ban_json.h"
#include "nav/log.h"
#include "nav/overtaking.h"
#include "nav/voice_guide.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace corvane::nav {

using i18n::tr;

namespace {

// A member that may be missing or null but, when present, must be of its kind.
const Json *present(const Json &j, std::string_view key)
{
    const auto it = j.find(key);
    return it == j.end() || it->is_null() ? nullptr : &*it;
}

// Drops the fraction instead of rounding, so 89.9 gives 89. Also used for a section's length in
// metres.
std::optional<int> optKmh(const Json &j, std::string_view key)
{
    const Json *v = present(j, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        throw json::JsonError("\"" + std::string(key) + "\" is not a number");
    return int(std::trunc(v->get<double>()));
}

std::optional<QString> optText(const Json &j, std::string_view key)
{
    const Json *v = present(j, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw json::JsonError("\"" + std::string(key) + "\" is not a text");
    return json::qstr(v->get<std::string>());
}

void requireObject(const Json &j, const char *what)
{
    if (!j.is_object())
        throw json::JsonError(std::string(what) + ": not an object");
}

// The first vertex at or beyond `along` (within a metre), else the line's last point.
Point pointAt(const RouteData &route, double along)
{
    // cum and polyline are read with the same index, so they must match point for point; the scale
    // is applied before comparing with the along-distance.
    const auto &cum = route.cum();
    const double scale = route.scale();
    for (std::size_t i = 0; i < cum.size(); ++i)
        if (cum[i] * scale >= along - 1)
            return route.polyline[i];
    return route.polyline.empty() ? Point{} : route.polyline.back();
}

QString limitText(int kmh) { return tr(QStringLiteral("ограничение {kmh}"), {{QStringLiteral("kmh"), kmh}}); }

} // namespace

RoadCamera RoadCamera::fromJson(const Json &j)
{
    requireObject(j, "camera");
    RoadCamera c;
    const auto kind = j.find("kind");
    // A missing kind, one that is not a text, or an unfamiliar one counts as a speed camera; only
    // the position is required.
    c.kind = kind != j.end() && kind->is_string() && kind->get<std::string>() == "red_light" ? CameraKind::redLight
                                                                                              : CameraKind::speed;
    c.alongM = json::requireNumber(j, "along_m");
    c.maxspeed = optKmh(j, "maxspeed");
    c.restricted = banjson::isTrue(j, "restricted");
    return c;
}

SpeedSection SpeedSection::fromJson(const Json &j)
{
    requireObject(j, "speed section");
    SpeedSection s;
    s.startM = json::requireNumber(j, "start_m");
    s.endM = json::requireNumber(j, "end_m");
    const auto length = optKmh(j, "length_m");
    // Without a given length the rounded distance between the two ends stands in, so 1000.2 to
    // 3500.9 gives 2501.
    s.lengthM = length ? *length : int(std::lround(s.endM - s.startM));
    s.road = optText(j, "road");
    s.from = optText(j, "from");
    s.to = optText(j, "to");
    s.maxspeed = optKmh(j, "maxspeed");
    s.restricted = banjson::isTrue(j, "restricted");
    return s;
}

CamerasAhead::CamerasAhead(Fetch fetch, RoutePtr route, Clock &clock)
    : m_fetch(std::move(fetch)), m_route(std::move(route)), m_clock(clock),
      m_window({kWindowM, kAheadM, kOverlapM, kBackOff, "cameras"}, clock)
{
}

QCoro::Task<bool> CamerasAhead::update(double along)
{
    co_return co_await m_window.update(along, m_route->distanceM, m_alive,
                                       [this](double start, double end) { return load(start, end); });
}

QCoro::Task<void> CamerasAhead::load(double start, double end)
{
    // A stretch with fewer than two points has no line to ask about, so it ends without a request
    // and without an error.
    const auto points = m_route->alongPoints(start, end);
    if (points.size() < 2)
        co_return;
    // The call keeps its own copy: the store may be dropped while the answer is on its way.
    const Fetch fetch = m_fetch;
    // Taken before the wait and tested right after it: once the object is gone, no member may be
    // touched, and the answer is dropped.
    const std::weak_ptr<int> alive = m_alive;
    const Json answer = co_await fetch(alongPointsJson(points));
    if (alive.expired())
        co_return;
    if (!answer.is_object())
        throw json::JsonError("cameras: the answer is not an object");
    // What was read before a bad element stays, and both lists stay in order either way.
    try {
        // Appends at the end of the lists, so they may be out of order until the sorts below have
        // run, also when it raises halfway.
        take(answer);
    } catch (...) {
        std::stable_sort(m_cameras.begin(), m_cameras.end(),
                         [](const RoadCamera &a, const RoadCamera &b) { return a.alongM < b.alongM; });
        std::stable_sort(m_sections.begin(), m_sections.end(),
                         [](const SpeedSection &a, const SpeedSection &b) { return a.startM < b.startM; });
        throw;
    }
    std::stable_sort(m_cameras.begin(), m_cameras.end(),
                     [](const RoadCamera &a, const RoadCamera &b) { return a.alongM < b.alongM; });
    std::stable_sort(m_sections.begin(), m_sections.end(),
                     [](const SpeedSection &a, const SpeedSection &b) { return a.startM < b.startM; });
}

void CamerasAhead::take(const Json &answer)
{
    const auto list = [&](const char *key) -> const Json * {
        const Json *v = present(answer, key);
        if (v && !v->is_array())
            throw json::JsonError(std::string("cameras: \"") + key + "\" is not a list");
        return v;
    };
    if (const Json *cameras = list("cameras")) {
        for (const Json &item : *cameras) {
            RoadCamera c = RoadCamera::fromJson(item);
            // The same camera can come in more than one answer. The one already held stays and the
            // newcomer is dropped, also for two close entries within one answer.
            const bool known = std::any_of(m_cameras.begin(), m_cameras.end(), [&](const RoadCamera &o) {
                return std::abs(o.alongM - c.alongM) < kSameCameraM;
            });
            if (!known)
                m_cameras.push_back(c);
        }
    }
    if (const Json *sections = list("sections")) {
        for (const Json &item : *sections) {
            SpeedSection s = SpeedSection::fromJson(item);
            const bool known = std::any_of(m_sections.begin(), m_sections.end(), [&](const SpeedSection &o) {
                return std::abs(o.startM - s.startM) < kSameSectionM;
            });
            if (known)
                continue;
            // Worked out only for sections that are kept, since it walks the route from its start.
            s.endPoint = pointAt(*m_route, s.endM);
            m_sections.push_back(std::move(s));
        }
    }
}

// Relies on the cameras being sorted: the first one not skipped is the nearest, so if it lies
// beyond `within` the search can end. A camera just passed is still returned until it is kBehindM
// behind, with its distance held at 0.
std::optional<CameraAhead> CamerasAhead::nextCamera(bool includeRestricted, double along, double within) const
{
    for (const RoadCamera &c : m_cameras) {
        if (c.alongM < along - kBehindM || (!includeRestricted && c.restricted))
            continue;
        const double ahead = c.alongM - along;
        if (ahead > within)
            return std::nullopt;
        return CameraAhead{c, std::max(ahead, 0.0)};
    }
    return std::nullopt;
}

std::optional<SectionAt> CamerasAhead::section(bool includeRestricted, double along, double within) const
{
    for (const SpeedSection &s : m_sections) {
        // A section from 2000 to 5000 counts as entered at 2000 and as over at 5000. Where two
        // overlap, the one that starts first is returned until it ends.
        if (s.endM <= along || (!includeRestricted && s.restricted))
            continue;
        if (along >= s.startM)
            return SectionAt{s, true};
        if (s.startM - along > within)
            return std::nullopt;
        return SectionAt{s, false};
    }
    return std::nullopt;
}

// Carries what lies ahead over to a new route whose distances differ by a fixed shift. With along
// 3000 and shift -200, a camera at 4000 moves to 3800, and one at 3000 or before is left out. A
// section already begun is left out too. The same shift for all keeps the lists sorted, and a
// section's end point stays as it is because it is a place, not a distance.
std::unique_ptr<CamerasAhead> CamerasAhead::rejoined(RoutePtr route, double along, double shift) const
{
    auto next = std::make_unique<CamerasAhead>(m_fetch, std::move(route), m_clock);
    for (const RoadCamera &c : m_cameras) {
        if (c.alongM <= along)
            continue;
        RoadCamera moved = c;
        moved.alongM += shift;
        next->m_cameras.push_back(moved);
    }
    for (const SpeedSection &s : m_sections) {
        if (s.startM <= along)
            continue;
        SpeedSection moved = s;
        moved.startM += shift;
        moved.endM += shift;
        next->m_sections.push_back(std::move(moved));
    }
    return next;
}

// The limit the route has for most of the section, lowered to the section's own if that is less.
// For a section from 1000 to 4000 with 90 from 0 and 70 from 3000, 90 covers 2000 m and 70 covers
// 1000 m, so 90 wins; a section limit of 80 then gives 80.
std::optional<int> sectionLimit(const SpeedSection &section, const std::vector<SpeedLimit> &speedLimits)
{
    // Metres of the section under each km/h value, in the order the values are first met.
    std::vector<std::pair<int, double>> totals;
    for (std::size_t i = 0; i < speedLimits.size(); ++i) {
        const SpeedLimit &l = speedLimits[i];
        if (!l.kmh)
            continue;
        // A limit holds until the next entry begins, the last one without end, so the entries must
        // be ordered by position. An entry without a value still ends the one before it.
        const double next = i + 1 < speedLimits.size() ? double(speedLimits[i + 1].atM) : INFINITY;
        const double overlap = std::min(section.endM, next) - std::max(section.startM, double(l.atM));
        if (overlap <= 0)
            continue;
        const auto it = std::find_if(totals.begin(), totals.end(), [&](const auto &t) { return t.first == *l.kmh; });
        if (it == totals.end())
            totals.push_back({*l.kmh, overlap});
        else
            it->second += overlap;
    }
    std::optional<int> route;
    double best = 0;
    // The strict comparison gives a tie to the value met first.
    for (const auto &[kmh, metres] : totals)
        if (!route || metres > best) {
            route = kmh;
            best = metres;
        }
    if (!section.maxspeed)
        return route;
    if (!route)
        return section.maxspeed;
    return std::min(*route, *section.maxspeed);
}

// Each call stands for one second, so it must come once a second: at 25 m/s it adds 25 metres.
// Standing still adds time only, which lowers the average.
void SectionRun::tick(double speedMs)
{
    seconds += 1;
    if (speedMs > 0)
        metres += speedMs;
}

// At least one second is assumed, so the division also works before the first tick. 1500 m in 60 s
// gives 90 km/h.
double SectionRun::averageKmh() const { return metres / std::max(seconds, 1.0) * 3.6; }

std::optional<double> SectionRun::maxForRest() const
{
    // A limit of 0 or less gives no time at all: nothing sensible to advise.
    if (!limit || *limit <= 0)
        return std::nullopt;
    // The time the whole section takes at the limit, less the time used. For 3000 m at 90 km/h
    // that is 120 s; after 60 s and 1800 m, 1200 m remain for 60 s, which gives 72 km/h. With no
    // time left the result is 0.
    const double timeLeft = section.lengthM / (*limit / 3.6) - std::max(seconds, 1.0);
    if (timeLeft <= 0)
        return 0.0;
    return std::max(section.lengthM - metres, 0.0) / timeLeft * 3.6;
}

// True only the first time a letter and rounded position come together, such as c1234. The letter
// keeps the different announcements about one place apart.
bool CameraVoice::first(QChar letter, double along)
{
    return m_said.insert(QString(letter) + QString::number(std::llround(along))).second;
}

std::optional<QString> CameraVoice::camera(const RoadCamera &camera, double metresAhead, bool mph,
                                           std::optional<int> limit, double speedKmh)
{
    const double reach = speedKmh >= 65 ? 600 : 300;
    // first() must stay last in the condition: it records the camera as announced, which may only
    // happen once the distance fits.
    if (metresAhead < 30 || metresAhead > reach || !first(QLatin1Char('c'), camera.alongM))
        return std::nullopt;
    const QString dist = VoiceGuide::distance(mph, metresAhead);
    if (camera.kind == CameraKind::redLight)
        return tr(QStringLiteral("Камера на светофар след {dist}"), {{QStringLiteral("dist"), dist}});
    QString text = tr(QStringLiteral("Камера за скорост след {dist}"), {{QStringLiteral("dist"), dist}});
    // The limit passed in goes before the camera's own. For mph it is converted, so 100 becomes
    // 62.
    if (const auto kmh = limit ? limit : camera.maxspeed)
        text += QStringLiteral(", ") + limitText(mph ? int(std::lround(*kmh / 1.609)) : *kmh);
    return text;
}

std::optional<QString> CameraVoice::sectionAhead(const SpeedSection &section, std::optional<int> limit, bool mph,
                                                 double metresToStart)
{
    // Outside 150 to 1100 metres nothing is recorded, so the announcement can still come on a
    // later call.
    if (metresToStart < 150 || metresToStart > 1100 || !first(QLatin1Char('a'), section.startM))
        return std::nullopt;
    QString text = tr(QStringLiteral("След {dist} – контрол на средна скорост, {len}"),
                      {{QStringLiteral("dist"), VoiceGuide::distance(mph, metresToStart)},
                       {QStringLiteral("len"), VoiceGuide::distance(mph, section.lengthM)}});
    if (limit)
        text += QStringLiteral(", ") + limitText(*limit);
    return text;
}

std::optional<QString> CameraVoice::entered(const SpeedSection &section, std::optional<int> limit)
{
    if (!first(QLatin1Char('s'), section.startM))
        return std::nullopt;
    if (!limit)
        return tr(QStringLiteral("Начало на контрола за средна скорост"));
    return tr(QStringLiteral("Начало на контрола за средна скорост, ограничение {kmh}"),
              {{QStringLiteral("kmh"), *limit}});
}

std::optional<QString> CameraVoice::nearEnd(const SectionRun &run, bool mph)
{
    // Measured by the metres driven in the run, not by position: 2000 of 3000 m leaves 1000, which
    // is in range.
    const double rest = std::max(run.section.lengthM - run.metres, 0.0);
    if (rest < 300 || rest > 1100 || !first(QLatin1Char('n'), run.section.startM))
        return std::nullopt;
    return tr(QStringLiteral("Край на контрола след {dist}, средна скорост {kmh}"),
              {{QStringLiteral("dist"), VoiceGuide::distance(mph, rest)},
               {QStringLiteral("kmh"), qlonglong(std::llround(run.averageKmh()))}});
}

std::optional<QString> CameraVoice::exited(const SectionRun &run)
{
    if (!first(QLatin1Char('e'), run.section.startM))
        return std::nullopt;
    // Rounded before it is compared, so the verdict agrees with the spoken number: at a limit of
    // 90, an average of 90.4 is not over and 90.5 is.
    const qlonglong kmh = std::llround(run.averageKmh());
    if (run.limit && *run.limit < kmh)
        return tr(QStringLiteral("Край на контрола. Средна скорост за участъка {kmh} – над ограничението {limit}"),
                  {{QStringLiteral("kmh"), kmh}, {QStringLiteral("limit"), *run.limit}});
    return tr(QStringLiteral("Край на контрола. Средна скорост за участъка {kmh}"), {{QStringLiteral("kmh"), kmh}});
}

} // namespace corvane::nav
