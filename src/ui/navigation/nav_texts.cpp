/*
 * Turns metres, km/h, seconds and route records into the short texts and symbols of the navigation
 * screen. The functions of navtext keep no state: each caller passes the value and, where it
 * matters, whether miles are wanted, and a missing value becomes a dash. The controller's methods
 * below them read its state and clock instead. nextStopLine brings the two together, taking
 * durations from the route's time profile, the arrival from etaAt, and the wording from mins and
 * dist.
 */
#include "ui/navigation/nav_texts.h"

#include "i18n/tr.h"
#include "nav/time_format.h"
#include "ui/navigation/navigation_controller.h"

#include <cmath>

namespace corvane::ui::navtext {

namespace {
const QString kNone = QStringLiteral("—");
constexpr double kMetresPerMile = 1609.34;
constexpr double kFeetPerMetre = 3.281;
constexpr double kKmhPerMph = 1.609;

// Fixed decimals with "." whatever the locale.
QString decimals(double v, int places) { return QString::number(v, 'f', places); }
} // namespace

bool mph(const QString &speedUnit) { return speedUnit == QLatin1String("mph"); }

QString dist(std::optional<double> metres, bool inMiles)
{
    // Only a missing value gives the dash; zero metres is a real distance and reads "0 м".
    if (!metres)
        return kNone;
    const double m = *metres;
    if (inMiles) {
        const double miles = m / kMetresPerMile;
        // The switch to feet is at 0.2 mi, about 321.9 m: 322 m gives "0.2 mi", 321 m gives "1053
        // ft".
        if (miles >= 0.2)
            return decimals(miles, miles < 10 ? 1 : 0) + QStringLiteral(" mi");
        return QString::number(std::llround(m * kFeetPerMetre)) + QStringLiteral(" ft");
    }
    if (m < 1000) {
        // The unit is chosen before rounding to tens, so 994 m reads "990 м", 996 m reads "1000
        // м", and 4 m reads "0 м".
        const long long n = std::llround(m / 10.0) * 10; // halves away from zero
        return i18n::tr(QStringLiteral("{n} м"), {{QStringLiteral("n"), QString::number(n)}});
    }
    // The number of decimals also follows the unrounded value: 9,960 m reads "10.0 км" and 10,000
    // m reads "10 км".
    return i18n::tr(QStringLiteral("{n} км"), {{QStringLiteral("n"), decimals(m / 1000.0, m < 10'000 ? 1 : 0)}});
}

QString speed(std::optional<double> kmh, bool inMiles)
{
    if (!kmh)
        return kNone;
    // 90 km/h becomes 55.9 and shows as "56" in mph.
    const double v = inMiles ? *kmh / kKmhPerMph : *kmh;
    return QString::number(std::llround(v));
}

QString speedUnitLabel(bool inMiles) { return inMiles ? QStringLiteral("mph") : i18n::tr(QStringLiteral("км/ч")); }

QString mins(int seconds)
{
    if (seconds < 60)
        return i18n::tr(QStringLiteral("под 1 мин"));
    // Rounding comes before the test for an hour, so "60 мин" cannot appear: 3569 s gives "59
    // мин", while 3570 s rounds to 60 and gives "1 ч 00 мин".
    const long long n = std::llround(seconds / 60.0);
    if (n < 60)
        return i18n::tr(QStringLiteral("{n} мин"), {{QStringLiteral("n"), QString::number(n)}});
    return i18n::tr(QStringLiteral("{h} ч {m} мин"),
                    {{QStringLiteral("h"), QString::number(n / 60)}, {QStringLiteral("m"), nav::_two(int(n % 60))}});
}

QString clockOnly(const QDateTime &local)
{
    return nav::_two(local.time().hour()) + QLatin1Char(':') + nav::_two(local.time().minute());
}

QString kindText(const nav::RoadStop &stop)
{
    QString text = stop.kindLabel();
    if (stop.food)
        text += QStringLiteral(" · ") + i18n::tr(QStringLiteral("храна"));
    return text;
}

NavIcon icon(const std::optional<nav::Maneuver> &maneuver)
{
    if (!maneuver)
        return NavIcon::straight;
    const QString &type = maneuver->type;
    // A missing direction becomes an empty string, which matches no row of the table below, so the
    // type decides.
    const QString direction = maneuver->direction.value_or(QString());
    // Arrival and departure are settled before the direction is looked at; an arrival with
    // direction "left" still shows the flag.
    if (type == QLatin1String("arrive"))
        return NavIcon::flag;
    if (type == QLatin1String("depart"))
        return NavIcon::navigation;
    if (type.startsWith(QLatin1String("roundabout")))
        return direction == QLatin1String("left") ? NavIcon::roundaboutLeft : NavIcon::roundaboutRight;
    static const std::pair<const char *, NavIcon> byDirection[] = {
        {"left", NavIcon::turnLeft},         {"right", NavIcon::turnRight},
        {"sharpLeft", NavIcon::sharpLeft},   {"sharpRight", NavIcon::sharpRight},
        {"slightLeft", NavIcon::slightLeft}, {"slightRight", NavIcon::slightRight},
    };
    for (const auto &[name, symbol] : byDirection)
        if (direction == QLatin1String(name))
            return symbol;
    // Reached only when the direction named no symbol. It catches types with "roundabout" further
    // in, since those that begin with it have returned above.
    if (type.contains(QLatin1String("roundabout")))
        return NavIcon::roundaboutRight;
    if (type.contains(QLatin1String("uTurn")))
        return NavIcon::uTurn;
    return NavIcon::straight;
}

QString iconName(NavIcon icon)
{
    switch (icon) {
    case NavIcon::flag: return QStringLiteral("flag");
    case NavIcon::navigation: return QStringLiteral("navigation");
    case NavIcon::roundaboutLeft: return QStringLiteral("roundabout_left");
    case NavIcon::roundaboutRight: return QStringLiteral("roundabout_right");
    case NavIcon::turnLeft: return QStringLiteral("turn_left");
    case NavIcon::turnRight: return QStringLiteral("turn_right");
    case NavIcon::sharpLeft: return QStringLiteral("turn_sharp_left");
    case NavIcon::sharpRight: return QStringLiteral("turn_sharp_right");
    case NavIcon::slightLeft: return QStringLiteral("turn_slight_left");
    case NavIcon::slightRight: return QStringLiteral("turn_slight_right");
    case NavIcon::uTurn: return QStringLiteral("u_turn_left");
    case NavIcon::straight: return QStringLiteral("straight");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that warns about enums can point out a symbol added without a name.
    return QStringLiteral("straight");
}

} // namespace corvane::ui::navtext

namespace corvane::ui {

nav::Point NavigationController::dest() const
{
    const StopModel &d = destination();
    return {d.lat, d.lng};
}

bool NavigationController::freePoint() const { return destination().id == 0; }

TimePoint NavigationController::etaAt(const nav::Progress &progress, double x) const
{
    const TimePoint now = clock().now();
    if (!m_s.route)
        return now;
    // The route's time from its start is taken at both places and subtracted: 1800 s at x and 600
    // s at the vehicle put the arrival 20 minutes from now.
    const double s = m_s.route->timeAt(x) - m_s.route->timeAt(progress.along);
    return now + std::chrono::seconds(std::llround(s));
}

std::optional<std::pair<QString, QString>>
NavigationController::nextStopLine(const std::optional<nav::Progress> &progress) const
{
    if (!progress || !m_s.route || m_s.vias.empty() || m_s.viaAlongs.empty() || m_s.offRouteSince)
        return std::nullopt;
    // The first via is the next one; vias and viaAlongs must keep the same order, as the name and
    // the distance are taken from their fronts.
    const double a = m_s.viaAlongs.front();
    const double v = m_s.estAlong.value_or(progress->along);
    // At or past the via there is nothing left to count down, so the line disappears instead of
    // showing a negative distance.
    if (v >= a)
        return std::nullopt;
    const int s = int(std::lround(m_s.route->timeAt(a) - m_s.route->timeAt(v)));
    const QString at = i18n::tr(QStringLiteral("в {time}"),
                                {{QStringLiteral("time"), nav::clockWithDay(etaAt(*progress, a), clock())}});
    const QString text = navtext::mins(s) + QStringLiteral(" · ") + navtext::dist(a - v, mph()) + QStringLiteral(" · ") + at;
    return std::pair{m_s.vias.front().name, text};
}

} // namespace corvane::ui
