/*
 * Turns each position update into the phrases to speak now, in a fixed order: reroute, arrival,
 * maneuver, lower speed limit, overtaking ban. update() runs repeatedly, so what was already said
 * is remembered by route metres in m_said, m_limitsSaid and m_zonesSaid, and m_zoneEnd holds the
 * end of the ban being followed. maneuver() picks the advance stage or the final call for the next
 * maneuver. When the route metres change, those memories must be moved with shifted() or dropped
 * with reset(), or phrases would be repeated or lost.
 */
#include "nav/voice_guide.h"

#include "i18n/tr.h"
#include "nav/instructions.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace corvane::nav {

using i18n::tr;

namespace {

// The farthest stage, 2000 m, with its 2 % slack.
constexpr double kFirstCallM = 2040;
constexpr double kFastKmh = 65;
constexpr double kStageSlack = 1.02;
constexpr double kFinalArrivalM = 50;
constexpr double kZoneSoonM = 300;
constexpr double kBackToBackM = 150;

// A count in words: masculine or feminine "two", digits beyond ten.
QString countWord(long long n, bool feminine)
{
    // The gender matters only for two: kilometres take the masculine form and miles the feminine.
    switch (n) {
    case 2: return feminine ? tr(QStringLiteral("две")) : tr(QStringLiteral("два"));
    case 3: return tr(QStringLiteral("три"));
    case 4: return tr(QStringLiteral("четири"));
    case 5: return tr(i18n::Sense::Number, QStringLiteral("пет"));
    case 6: return tr(QStringLiteral("шест"));
    case 7: return tr(QStringLiteral("седем"));
    case 8: return tr(QStringLiteral("осем"));
    case 9: return tr(QStringLiteral("девет"));
    case 10: return tr(QStringLiteral("десет"));
    default: return QString::number(n);
    }
}

// x rounded to whole steps, at least one step.
long long stepped(double x, double step)
{
    // The minimum keeps a short distance from being spoken as zero: 4 m with a step of 10 gives
    // 10.
    return std::max<long long>(std::llround(x / step), 1) * (long long)step;
}

QString limitPhrase(bool miles, int kmh)
{
    // 80 km/h is 49.7 mph and is spoken as 50.
    if (miles)
        return tr(QStringLiteral("Ограничение {n} мили в час"), {{QStringLiteral("n"), qlonglong(std::llround(kmh / 1.609))}});
    return tr(QStringLiteral("Ограничение {n} километра в час"), {{QStringLiteral("n"), kmh}});
}

std::pair<int, bool> zoneKey(const NoOvertaking &z)
{
    // The flag is part of the key, so a general ban and a truck ban starting at the same metre are
    // remembered separately.
    return {int(std::llround(z.fromM)), z.hgv};
}

} // namespace

VoiceGuide::VoiceGuide(const Clock &clock) : m_clock(clock) {}

QString VoiceGuide::speakable(const QString &text)
{
    // Drops a closing sentence that ends in a distance, as the spoken phrase brings its own: "Turn
    // right. Go for 2.5 km." becomes "Turn right." An earlier sentence must exist, so the text is
    // never emptied by this.
    static const QRegularExpression goFor(
        QStringLiteral(R"(^(.*?[.!?])\s+[^.!?]*?\d+(?:[.,]\d+)?\s*(?:km|m|mi|ft|yd|км|м)\.?\s*$)"),
        QRegularExpression::DotMatchesEverythingOption);
    // A slash between names is read as a pause: "A1 / E80" becomes "A1, E80".
    static const QRegularExpression slash(QStringLiteral(R"(\s*/\s*)"));
    QString s = text.trimmed();
    if (const auto match = goFor.match(s); match.hasMatch())
        s = match.captured(1);
    return s.replace(slash, QStringLiteral(", "));
}

double VoiceGuide::nowDistance(double v)
{
    // Five seconds of travel within limits: 25 m/s gives 125 m, standing still gives 25 m, and
    // from 36 m/s on it stays at 180 m.
    return std::clamp(5 * v, 25.0, 180.0);
}

QString VoiceGuide::distance(bool miles, double x)
{
    const auto n = [](auto value) { return i18n::Args{{QStringLiteral("n"), value}}; };
    if (!miles) {
        if (x >= 950) {
            // Counts half kilometres. From 950 m up this is at least 2, so the wordings for 2 and
            // 3 leave h / 2 at two or more: 2600 m gives 5, two and a half.
            const long long h = std::llround(x / 500);
            if (h == 2)
                return tr(QStringLiteral("1 километър"));
            if (h == 3)
                return tr(QStringLiteral("километър и половина"));
            const QString k = countWord(h / 2, false);
            return h % 2 == 0 ? tr(QStringLiteral("{n} километра"), n(k))
                              : tr(QStringLiteral("{n} километра и половина"), n(k));
        }
        // Coarser steps farther away: 72 m is spoken as 70, 240 m as 250 and 460 m as 500.
        const double step = x < 100 ? 10 : x < 300 ? 50 : 100;
        return tr(QStringLiteral("{n} метра"), n(qlonglong(stepped(x, step))));
    }
    const double feet = 3.281 * x;
    if (feet >= 1000) {
        const double m = x / 1609.34;
        // At 0.875 miles the doubled value rounds to 2, one mile. Below it, four times the value
        // rounds to 3 at most, so the quarter-mile wordings cover the rest.
        if (m >= 0.875) {
            const long long h = std::llround(2 * m);
            if (h == 2)
                return tr(QStringLiteral("1 миля"));
            if (h == 3)
                return tr(QStringLiteral("миля и половина"));
            const QString k = countWord(h / 2, true);
            return h % 2 == 0 ? tr(QStringLiteral("{n} мили"), n(k)) : tr(QStringLiteral("{n} мили и половина"), n(k));
        }
        const long long q = std::llround(4 * m);
        if (q <= 1)
            return tr(QStringLiteral("четвърт миля"));
        if (q == 2)
            return tr(QStringLiteral("половин миля"));
        return tr(QStringLiteral("три четвърти миля"));
    }
    const double step = feet < 300 ? 50 : 100;
    return tr(QStringLiteral("{n} фута"), n(qlonglong(stepped(feet, step))));
}

QString VoiceGuide::lowerFirst(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toLower() + text.mid(1);
}

QStringList VoiceGuide::update(bool miles, const std::optional<SpeedLimit> &limit, bool arrived,
                               const std::optional<Maneuver> &next, const std::optional<NoOvertaking> &zoneIn,
                               double along, double remainingM, double speedKmh, bool offRoute)
{
    // From here on the speed is in metres per second; a negative speed counts as standing still.
    const double v = std::max(speedKmh, 0.0) / 3.6;
    const double d = nowDistance(v);
    QStringList out;

    if (m_rerouted && !arrived)
        out << tr(QStringLiteral("Маршрутът е променен"));
    // Cleared even when nothing was said, so a reroute notice can't turn up after arrival.
    m_rerouted = false;

    // On the route the remaining distance decides; off it that distance is not used and the
    // caller's flag counts instead.
    if (!m_arrivedSaid && ((!offRoute && remainingM <= d) || (offRoute && arrived))) {
        m_arrivedSaid = true;
        out << tr(QStringLiteral("Пристигнахте"));
        return out;
    }
    // The memories stay untouched while off the route.
    if (offRoute)
        return out;

    if (next) {
        if (auto phrase = maneuver(*next, miles, next->atM - along, remainingM, v, d))
            out << *phrase;
    }

    if (limit && limit->kmh) {
        // Only a drop is announced. The insert comes last in the condition, so a limit is marked
        // as said only when it is spoken.
        if (m_lastKmh && *limit->kmh < *m_lastKmh && m_limitsSaid.insert(limit->atM).second)
            out << limitPhrase(miles, *limit->kmh);
        // An unknown limit in between leaves this value alone: 90, unknown, 60 still counts as a
        // drop.
        m_lastKmh = limit->kmh;
    }

    std::optional<NoOvertaking> zone = zoneIn;
    // A ban outside its hours is treated as no ban at all.
    if (zone && !zone->activeAt(m_clock.nowLocal()))
        zone.reset();

    if (m_zoneEnd && along >= *m_zoneEnd) {
        // With a ban ending at 5000, one starting at 5120 continues it silently, while one
        // starting at 5200 lets the end be announced first.
        if (!zone || zone->fromM > *m_zoneEnd + kBackToBackM) {
            m_zoneEnd.reset();
            out << tr(QStringLiteral("Край на забраната за изпреварване"));
        } else {
            // Back-to-back bans are one ban.
            m_zonesSaid.insert(zoneKey(*zone));
            m_zoneEnd = zone->toM;
        }
    }
    if (!zone || m_zonesSaid.count(zoneKey(*zone)))
        return out;
    const double into = along - zone->fromM;
    if (into > kZoneSoonM) {
        // Joined well inside: only its end is worth saying.
        m_zonesSaid.insert(zoneKey(*zone));
        m_zoneEnd = zone->toM;
        return out;
    }
    // Too early, and nothing is marked, so later updates try again. At 25 m/s the ban is announced
    // from 75 m ahead.
    if (into < 0 && -into > std::max(3 * v, 30.0))
        return out;
    m_zonesSaid.insert(zoneKey(*zone));
    m_zoneEnd = zone->toM;
    out << (zone->hgv ? tr(QStringLiteral("Забрана за изпреварване за камиони"))
                      : tr(QStringLiteral("Забрана за изпреварване")));
    return out;
}

// `a` is the distance to the maneuver, `r` the distance to the destination, `v` the speed in m/s
// and `d` the distance of the final call. The result is empty when nothing is to be said now.
std::optional<QString> VoiceGuide::maneuver(const Maneuver &m, bool miles, double a, double r, double v, double d)
{
    if (m.type == QStringLiteral("depart") || a < -10)
        return std::nullopt;
    const QString s = speakable(shortInstruction(m));
    if (s.isEmpty())
        return std::nullopt;
    const bool arrive = m.type == QStringLiteral("arrive");
    // r - a is the road left after this maneuver; it is small at the destination and larger at a
    // stop on the way.
    const bool finalArrival = arrive && r - a < kFinalArrivalM;
    const bool cont = m.type == QStringLiteral("continue");

    Said &said = m_said[m.atM];
    if (said.done)
        return std::nullopt;
    if (!said.fast) {
        if (a > kFirstCallM)
            return std::nullopt;
        // Fixed once, when the maneuver first comes within range, so slowing down later doesn't
        // switch to another set of stages.
        said.fast = v * 3.6 >= kFastKmh;
    }
    // Each list must stay ascending, because the search below takes the first stage that covers
    // the distance.
    const std::vector<double> stages = cont ? (*said.fast ? std::vector<double>{400} : std::vector<double>{150})
                                            : (*said.fast ? std::vector<double>{400, 1000, 2000}
                                                          : std::vector<double>{150, 400});

    if (a > d) {
        // At high speed, 405 m falls in the 400 stage, which reaches to 408, while 410 m falls in
        // the 1000 stage.
        const auto stage = std::find_if(stages.begin(), stages.end(), [&](double D) { return a <= kStageSlack * D; });
        if (stage == stages.end() || said.stages.count(*stage))
            return std::nullopt;
        // Larger stages are used up as well, so a distance that grows a little can't bring them
        // back.
        for (auto it = stage; it != stages.end(); ++it)
            said.stages.insert(*it);
        // Keeps 10 seconds of travel, at least 50 m, between advance calls: 250 m at 25 m/s. The
        // skipped stage stays used up.
        if (said.lastAt && *said.lastAt - a < std::max(10 * v, 50.0))
            return std::nullopt;
        // The phrase at the maneuver follows within a few seconds: say only that one.
        if (!cont && !finalArrival && a - d < std::max(4 * v, 20.0))
            return std::nullopt;
        said.lastAt = a;
        if (cont)
            said.done = true;
        const QString dist = distance(miles, a);
        if (arrive)
            return tr(QStringLiteral("След {dist} – целта"), {{QStringLiteral("dist"), dist}});
        return tr(QStringLiteral("След {dist}, {instruction}"),
                  {{QStringLiteral("dist"), dist}, {QStringLiteral("instruction"), lowerFirst(s)}});
    }
    // Done even when silent: "continue" is spoken only in advance, and the final arrival is left
    // to the arrival phrase in update().
    said.done = true;
    if (cont || finalArrival)
        return std::nullopt;
    return s;
}

// m_lastKmh survives, so the first limit on the new route is still compared with the last one
// known.
void VoiceGuide::reset(bool rerouted)
{
    m_said.clear();
    m_limitsSaid.clear();
    m_zonesSaid.clear();
    m_zoneEnd.reset();
    // Only ever set here, so a later reset(false) doesn't cancel a notice still waiting for
    // update().
    if (rerouted)
        m_rerouted = true;
}

void VoiceGuide::shifted(double delta)
{
    std::map<int, Said> said;
    // Rounded the same way as in RouteData::rejoin, so a maneuver moved by the same shift finds
    // its entry: 5000 with -2800 becomes 2200. Map keys can't be changed in place, hence the new
    // containers.
    for (auto &[key, value] : m_said)
        said[int(std::llround(key + delta))] = std::move(value);
    m_said = std::move(said);
    std::set<int> limits;
    for (int at : m_limitsSaid)
        limits.insert(int(std::llround(at + delta)));
    m_limitsSaid = std::move(limits);
    std::set<std::pair<int, bool>> zones;
    for (const auto &[start, hgv] : m_zonesSaid)
        zones.insert({int(std::llround(start + delta)), hgv});
    m_zonesSaid = std::move(zones);
    if (m_zoneEnd)
        *m_zoneEnd += delta;
}

} // namespace corvane::nav
