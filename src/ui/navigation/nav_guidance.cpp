/*
 * Turns navigation values into the board, texts and speed that the guidance displays. Each
 * function works from its arguments alone and keeps nothing between calls, so the caller can ask
 * again on every change. Being off the route takes precedence: it removes the board and replaces
 * the instruction.
 */
#include "ui/navigation/nav_guidance.h"

#include "i18n/tr.h"
#include "nav/instructions.h"
#include "ui/navigation/nav_texts.h"

#include <QRegularExpression>

#include <cmath>

namespace corvane::ui::navguide {

namespace {

// Decides the board's color, first by maneuver type and then by the road refs on the sign.
bool motorway(const nav::Maneuver &m)
{
    static const QStringList types{QStringLiteral("exit"), QStringLiteral("keep"), QStringLiteral("ramp"),
                                    QStringLiteral("enterHighway"), QStringLiteral("continueHighway")};
    if (types.contains(m.type))
        return true;
    // Matches an A or M followed by a digit, with at most one space between: "A1" and "A 1" match,
    // "E80" does not.
    static const QRegularExpression motorwayRef(QStringLiteral("^[AM]\\s?\\d"));
    for (const QString &ref : m.signRefs)
        if (motorwayRef.match(ref).hasMatch())
            return true;
    return false;
}

} // namespace

std::optional<SignBoard> signBoard(const std::optional<nav::Maneuver> &next, double along, bool offRoute, bool mph)
{
    if (!next || offRoute)
        return std::nullopt;
    // Negative once the maneuver is passed, which is why the lower bound is below zero.
    const double d = next->atM - along;
    if (d < -10 || d > 2000)
        return std::nullopt;
    const QString exit = next->exit.value_or(QString()).trimmed();
    if (next->signRefs.isEmpty() && next->signTo.isEmpty() && exit.isEmpty())
        return std::nullopt;
    SignBoard board;
    board.color = QColor::fromRgba(motorway(*next) ? kMotorwayGreen : kRoadBlue);
    const QString direction = next->direction.value_or(QString());
    board.arrow = direction == QLatin1String("left")    ? SignBoard::Arrow::upLeft
                  : direction == QLatin1String("right") ? SignBoard::Arrow::upRight
                                         : SignBoard::Arrow::up;
    if (!exit.isEmpty())
        board.exitPlate = i18n::tr(QStringLiteral("Изход {exit}"), {{QStringLiteral("exit"), exit}});
    board.refs = next->signRefs;
    board.towards = next->signTo;
    board.distance = navtext::dist(d, mph);
    return board;
}

QString trafficNote(std::optional<int> delayS)
{
    // Exactly 120 s still shows nothing; 150 s is 2.5 minutes and rounds to 3.
    if (!delayS || *delayS <= 120)
        return {};
    return i18n::tr(QStringLiteral("+{min} мин трафик"), {{QStringLiteral("min"), int(std::lround(*delayS / 60.0))}});
}

QString instruction(const std::optional<nav::Progress> &progress, bool hasRoute, bool offRoute, const QString &error)
{
    if (offRoute)
        return i18n::tr(QStringLiteral("Извън маршрута – нов маршрут…"));
    // The next maneuver wins over an error, which shows only while there is no route.
    if (progress && progress->next)
        return nav::shortInstruction(*progress->next);
    if (!hasRoute)
        return error.isEmpty() ? i18n::tr(QStringLiteral("Изчислявам маршрута…")) : error;
    return i18n::tr(QStringLiteral("Продължете по маршрута"));
}

QString destination(const StopModel &stop, const QMap<QString, QString> &stopTypes)
{
    const QString place = stop.name.value_or(stop.address.value_or(QString()));
    // Id 0 marks a free point, which has no type label.
    if (stop.id == 0)
        return place;
    return stopTypes.value(stop.type) + QStringLiteral(": ") + place;
}

std::optional<double> bubbleKmh(bool reckoning, double fixSpeedMps, const std::optional<Fix> &fix)
{
    // The kept speed is in metres per second, while a fix carries km/h.
    if (reckoning)
        return fixSpeedMps * 3.6;
    return fix ? fix->speedKmh : std::nullopt;
}

} // namespace corvane::ui::navguide
