/*
 * Works out which lanes to take before a maneuver and puts the advice into words. chooseLanes
 * first looks for lanes whose indications match wantedTurns; if there are none, it falls back on
 * the side of the turn, using laneSide to find the indications furthest that way. The result holds
 * parallel lists with one entry per lane from the left, and lanePhrase reads the preferred list to
 * build its sentence.
 */
#include "nav/lane_choice.h"

#include "i18n/tr.h"

#include <algorithm>
#include <cmath>

namespace corvane::nav {

using i18n::tr;

namespace {

constexpr double kMinBendDeg = 2;

QList<bool> allowedBy(const Lanes &lanes, const QSet<QString> &wanted)
{
    QList<bool> allowed;
    // One shared indication is enough: a lane for both through and right is allowed for a right
    // turn.
    for (const QStringList &lane : lanes)
        allowed << std::any_of(lane.begin(), lane.end(), [&](const QString &i) { return wanted.contains(i); });
    return allowed;
}

QString nthLane(int n)
{
    switch (n) {
    case 2: return tr(QStringLiteral("втората"));
    case 3: return tr(QStringLiteral("третата"));
    case 4: return tr(QStringLiteral("четвъртата"));
    case 5: return tr(QStringLiteral("петата"));
    default: return tr(QStringLiteral("шестата"));
    }
}

} // namespace

int laneSide(const QString &indication)
{
    // The reverse indication counts as left here, though wantedTurns does not list it for a left
    // turn; the fallback in chooseLanes can therefore still pick such a lane.
    static const QSet<QString> left{QStringLiteral("left"), QStringLiteral("slight_left"), QStringLiteral("sharp_left"),
                                    QStringLiteral("merge_to_left"), QStringLiteral("reverse")};
    static const QSet<QString> right{QStringLiteral("right"), QStringLiteral("slight_right"),
                                     QStringLiteral("sharp_right"), QStringLiteral("merge_to_right")};
    return left.contains(indication) ? -1 : right.contains(indication) ? 1 : 0;
}

QSet<QString> wantedTurns(const QString &type, const std::optional<QString> &direction)
{
    if (type.contains(QStringLiteral("uTurn")))
        return {QStringLiteral("reverse")};
    if (direction == QStringLiteral("left"))
        return {QStringLiteral("left"), QStringLiteral("slight_left"), QStringLiteral("sharp_left"),
                QStringLiteral("merge_to_left")};
    if (direction == QStringLiteral("right"))
        return {QStringLiteral("right"), QStringLiteral("slight_right"), QStringLiteral("sharp_right"),
                QStringLiteral("merge_to_right")};
    return {QStringLiteral("through")};
}

std::optional<LaneChoice> chooseLanes(const Lanes &lanes, const QString &type, const std::optional<QString> &direction,
                                      std::optional<double> bend)
{
    // A single lane leaves no choice, and a lane without indications makes the layout unusable.
    // Past this check lane.first() below is valid.
    if (lanes.size() < 2 || std::any_of(lanes.begin(), lanes.end(), [](const QStringList &l) { return l.isEmpty(); }))
        return std::nullopt;
    QSet<QString> wanted = wantedTurns(type, direction);
    QList<bool> allowed = allowedBy(lanes, wanted);

    if (!allowed.contains(true)) {
        // No lane names the turn: take the lanes on the turn's side.
        int side = 0;
        if (direction == QStringLiteral("left"))
            side = -1;
        else if (direction == QStringLiteral("right"))
            side = 1;
        else if (bend && std::abs(*bend) >= kMinBendDeg)
            side = *bend > 0 ? 1 : -1;
        if (side == 0)
            return std::nullopt;
        // Starts at the opposite side and moves towards the turn. For a left turn with lanes
        // through and right it goes from 1 to 0, so the through lane is taken although nothing
        // points left.
        int extreme = side < 0 ? 1 : -1;
        for (const QStringList &lane : lanes)
            for (const QString &i : lane)
                extreme = side < 0 ? std::min(extreme, laneSide(i)) : std::max(extreme, laneSide(i));
        wanted.clear();
        for (const QStringList &lane : lanes)
            for (const QString &i : lane)
                if (laneSide(i) == extreme)
                    wanted.insert(i);
        allowed = allowedBy(lanes, wanted);
    }
    // When all lanes lead into the maneuver there is nothing to advise.
    if (!allowed.contains(false))
        return std::nullopt;

    LaneChoice choice;
    QList<bool> only;
    for (std::size_t k = 0; k < lanes.size(); ++k) {
        const QStringList &lane = lanes[k];
        const bool ok = allowed[qsizetype(k)];
        // Marks lanes that serve nothing but the maneuver. Turning right with the lanes through,
        // through+right and right, the last two are allowed but just the last is marked, and it
        // becomes the preferred one.
        only << (ok && std::all_of(lane.begin(), lane.end(), [&](const QString &i) { return wanted.contains(i); }));
        QString arrow = lane.first();
        // An allowed lane shows its first matching arrow, so through+right is drawn as right for a
        // right turn; the others show their first indication.
        if (ok)
            arrow = *std::find_if(lane.begin(), lane.end(), [&](const QString &i) { return wanted.contains(i); });
        choice.arrows << arrow;
    }
    choice.allowed = allowed;
    // If every allowed lane also leads elsewhere, all the allowed ones are preferred, so the list
    // is never without a lane to take.
    choice.preferred = only.contains(true) ? only : allowed;
    return choice;
}

std::optional<QString> lanePhrase(const LaneChoice &choice)
{
    QList<int> p;
    for (qsizetype i = 0; i < choice.preferred.size(); ++i)
        if (choice.preferred[i])
            p << int(i);
    const int k = int(p.size()), n = int(choice.preferred.size());
    // The empty case must be tested first, since first() and last() need an element. Lanes 0 and 2
    // span 3 places but count 2, so they are not side by side and get no phrase.
    if (k == 0 || k == n || p.last() - p.first() + 1 != k)
        return std::nullopt;
    const i18n::Args count{{QStringLiteral("n"), k}};
    if (p.first() == 0) {
        if (k == 1)
            return tr(QStringLiteral("Задръжте лявата лента"));
        if (k == 2)
            return tr(QStringLiteral("Задръжте левите две ленти"));
        return tr(QStringLiteral("Задръжте левите {n} ленти"), count);
    }
    if (p.last() == n - 1) {
        if (k == 1)
            return tr(QStringLiteral("Задръжте дясната лента"));
        if (k == 2)
            return tr(QStringLiteral("Задръжте десните две ленти"));
        return tr(QStringLiteral("Задръжте десните {n} ленти"), count);
    }
    if (k > 1)
        return tr(QStringLiteral("Задръжте средните ленти"));
    if (n == 3)
        return tr(QStringLiteral("Задръжте средната лента"));
    // A single lane away from both edges, among at least four; positions count from 0, so the
    // phrase adds 1.
    return tr(QStringLiteral("Задръжте {nth} лента отляво"), {{QStringLiteral("nth"), nthLane(p.first() + 1)}});
}

} // namespace corvane::nav
