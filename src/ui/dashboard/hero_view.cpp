/*
 * Turns one reading of the tachograph's counters into texts, colours and tiles that are ready to
 * show. heroView() chooses the builder: driving() unless a rest is under way, shortRest() for a
 * rest below 1440 minutes and longRest() from there on. The builders share a Context, which
 * formats clock times and makes the tiles they have in common. heroWaiting() and linkLine() stand
 * apart and depend on the link state instead of the counters. Nothing is kept between calls, and
 * durations are whole minutes throughout.
 */
#include "ui/dashboard/hero_view.h"

#include "i18n/tr.h"
#include "ui/dashboard/dashboard_format.h"
#include "ui/dashboard/state_colors.h"

#include <algorithm>

namespace corvane::ui::dashboard {

using tacho::TachoLink;
using tacho::TimesAccumulated;
using tacho::TimesRemaining;
using tacho::UsageTracker;

namespace {

constexpr int kDay = 1440;         // a rest of this long may be a weekly one
constexpr int kRegularWeek = 2700; // a regular weekly rest
constexpr int kDrivingBlock = 270; // driving allowed before a break


// The pieces that several views share.
struct Context {
    // Both members are references, so a Context must not outlive the arguments of the heroView()
    // call that builds it.
    const TimesRemaining &r;
    const QDateTime &now;

    // The minutes are widened to 64 bits before the multiplication, so a large count cannot
    // overflow an int when it becomes seconds.
    QString at(int minutesFromNow) const { return when(now.addSecs(qint64(minutesFromNow) * 60), now); }

    std::optional<HeroTime> dailyRestTile() const
    {
        // A negative value means there is no rest to announce. Zero still gives a tile, with the
        // present time.
        if (r.dailyRestIn < 0)
            return std::nullopt;
        return HeroTime{QStringLiteral("hotel"), at(r.dailyRestIn),
                        i18n::tr(QStringLiteral("почивка {time}"), {{QStringLiteral("time"), dur(r.dailyRestMin)}}),
                        std::nullopt};
    }
    HeroTime drivingTodayTile() const
    {
        return {QStringLiteral("today"), hm(r.dailyDrivingLeft), tr("каране днес"), std::nullopt};
    }
    static HeroTime doneTile() { return {QStringLiteral("check_circle"), tr("Готово"), tr("тръгвай"), kGreen}; }
    HeroTime leaveTile(int minutesFromNow) const
    {
        return {QStringLiteral("play_circle_outline"), at(minutesFromNow), tr("тръгваш"), std::nullopt};
    }
    HeroTime regularWeekTile(int rest) const
    {
        // Callers pass a rest below 2700, so the time lies ahead: a rest of 1500 gives the moment
        // 1200 minutes from now.
        return {QStringLiteral("weekend_outlined"), at(kRegularWeek - rest), tr("редовна 45 ч"), std::nullopt};
    }
    // The oldest week that still owes a compensation.
    std::optional<int> compensation() const
    {
        // The first positive debt wins, so one tile appears even when several weeks owe something.
        for (int owed : {r.compensation3, r.compensation2, r.compensation1})
            if (owed > 0)
                return owed;
        return std::nullopt;
    }
};

QString goalCaption(int goal) { return i18n::tr(QStringLiteral("от {goal}"), {{QStringLiteral("goal"), hm(goal)}}); }

HeroView longRest(const Context &c, int rest, const std::optional<UsageTracker> &usage)
{
    // Without usage data a rest this long is taken for a weekly one; only a tracker that says
    // otherwise makes it a long daily rest, which is shown as complete.
    if (usage && !usage->currentIsWeekly(rest, c.now))
        return {QStringLiteral("hotel"), tr("ДНЕВНА ПОЧИВКА"), hm(rest), tr("дълга дневна"), 1.0, kGreen,
                {Context::doneTile(), c.drivingTodayTile()}, 0};

    // After two or more reduced weekly rests in a row the goal is the full 2700 minutes. A rest of
    // 1800 then shows two thirds of the ring in blue and a leave time 900 minutes ahead; otherwise
    // it would be past the goal of 1440 and green.
    const bool regularDue = usage && usage->reducedInARow() > 1;
    const int goal = regularDue ? kRegularWeek : kDay;
    HeroView v{QStringLiteral("weekend"), tr("СЕДМИЧНА ПОЧИВКА"), hm(rest), goalCaption(goal),
               std::min(double(rest) / goal, 1.0), rest >= goal ? kGreen : kBlue, {}, 0};
    v.tiles << (rest >= goal ? Context::doneTile() : c.leaveTile(goal - rest));
    // When the regular rest is itself the goal, the leave tile already gives this time, so the
    // extra tile is left out.
    if (!regularDue && rest < kRegularWeek)
        v.tiles << c.regularWeekTile(rest);
    if (const auto owed = c.compensation())
        v.tiles << HeroTime{QStringLiteral("restore"), hm(*owed), tr("компенсация"), std::nullopt};
    return v;
}

HeroView shortRest(const Context &c, int rest, const std::optional<UsageTracker> &usage)
{
    const int left = c.r.restLeft;
    // The goal is the rest taken plus the rest still needed: 300 taken and 360 left make 660. With
    // nothing left the goal equals the rest, which makes it done below.
    int goal = left > 0 ? rest + left : rest;
    // A goal of a day or more is a weekly rest, so it snaps to a weekly length: 1440 while fewer
    // than two reduced rests stand in a row, else at least 2700. No usage data counts as none
    // reduced.
    if (goal >= kDay)
        goal = (usage ? usage->reducedInARow() : 0) < 2 ? kDay : std::max(goal, kRegularWeek);

    HeroView v;
    if (goal >= kDay) {
        v.icon = QStringLiteral("weekend");
        v.title = tr("СЕДМИЧНА ПОЧИВКА");
    } else if (goal > 60) {
        v.icon = QStringLiteral("hotel");
        v.title = tr("ДНЕВНА ПОЧИВКА");
    } else {
        v.icon = QStringLiteral("local_cafe");
        v.title = tr("ПАУЗА");
    }
    v.value = hm(rest);
    v.caption = goalCaption(goal);
    const bool done = goal - rest < 1;
    v.tiles << (done ? Context::doneTile() : c.leaveTile(goal - rest));
    // With a goal of 1440 the driver may also stay on for the regular rest, so its end is offered.
    // Other goals show today's driving left instead.
    v.tiles << (goal == kDay ? c.regularWeekTile(rest) : c.drivingTodayTile());
    if (goal <= 60)
        if (const auto daily = c.dailyRestTile())
            v.tiles << *daily;
    v.progress = goal < 1 ? 1.0 : double(rest) / goal;
    v.color = done ? kGreen : kBlue;
    return v;
}

HeroView driving(const Context &c, const TimesAccumulated *a)
{
    // An overdue break comes as a negative count and is shown as 0 minutes left.
    const int toBreak = std::max(c.r.drivingToBreak, 0);
    int left = toBreak;
    int pause = c.r.breakMin;
    QString caption = tr("до паузата");
    // The working-time limit takes over only when its counters are usable and it ends strictly
    // sooner. With a limit of 360, 300 worked and 120 of driving left, the ring shows 60 and the
    // caption names 6 hours. On a tie the driving limit stays.
    if (a && a->workNoBreakLimit >= 1 && a->workNoBreak >= 0 && a->workNoBreakLimit - a->workNoBreak < toBreak) {
        left = std::max(a->workNoBreakLimit - a->workNoBreak, 0);
        pause = 45;
        caption = i18n::tr(QStringLiteral("до паузата ({hours} ч работа)"),
                           {{QStringLiteral("hours"), a->workNoBreakLimit / 60}});
    }
    // Green lasts down to 61 minutes, orange covers 60 to 21, and red starts at 20. The share is
    // always of the 270 driving minutes, also when the working time decides: 135 left is half a
    // ring.
    HeroView v{QStringLiteral("local_shipping"), tr("КАРАНЕ"), hm(left), caption, double(left) / kDrivingBlock,
               left > 60 ? kGreen : left > 20 ? kOrange : kRed, {}, 9};
    v.tiles << HeroTime{QStringLiteral("local_cafe"), c.at(left),
                        i18n::tr(QStringLiteral("пауза {time}"), {{QStringLiteral("time"), dur(pause)}}), std::nullopt};
    v.tiles << c.drivingTodayTile();
    if (const auto daily = c.dailyRestTile())
        v.tiles << *daily;
    return v;
}

} // namespace

std::optional<HeroView> heroView(const std::shared_ptr<const TimesRemaining> &remaining,
                                 const std::shared_ptr<const TimesAccumulated> &accumulated,
                                 const std::optional<UsageTracker> &usage, const QDateTime &now)
{
    if (!remaining)
        return std::nullopt;
    const Context c{*remaining, now};
    const TimesAccumulated *a = accumulated.get();
    // A stop counts as a rest only once drivingSinceBreak is back at 0; until then the driving
    // view stays, however long currentRest is. Missing accumulated times also lead to the driving
    // view.
    const bool resting = a && a->currentRest >= 1 && a->drivingSinceBreak == 0;
    if (!resting)
        return driving(c, a);
    // resting is true only with a non-null `a`, so it can be dereferenced here.
    return a->currentRest >= kDay ? longRest(c, a->currentRest, usage) : shortRest(c, a->currentRest, usage);
}

HeroWaiting heroWaiting(bool bleIssue, TachoLink link, const std::optional<QString> &troubleText)
{
    HeroWaiting w;
    // Neither a Bluetooth issue nor a link error shows the busy indicator, so just these two get
    // an icon.
    w.busy = !bleIssue && link != TachoLink::error;
    if (!w.busy)
        w.icon = bleIssue ? QStringLiteral("bluetooth_disabled") : QStringLiteral("bluetooth_searching");
    // The Bluetooth issue outranks the trouble text. That text can also appear beside the busy
    // indicator.
    if (bleIssue)
        w.text = tr("Няма данни без Bluetooth");
    else if (troubleText)
        w.text = *troubleText;
    else
        w.text = tr("Чакам данни от тахографа…");
    return w;
}

LinkLineView linkLine(TachoLink link, const std::optional<QString> &name, const std::optional<QDateTime> &lastPollAt)
{
    LinkLineView v;
    v.icon = link == TachoLink::connected ? QStringLiteral("bluetooth_connected") : QStringLiteral("bluetooth_searching");
    // There is no default branch: a state without a case would leave the text empty and the colour
    // invalid.
    switch (link) {
    case TachoLink::choose:
        v.text = tr("Избор на тахограф");
        v.color = kGrey;
        break;
    case TachoLink::searching:
        v.text = tr("Търся тахограф…");
        v.color = kOrange;
        break;
    case TachoLink::connecting:
        v.text = tr("Свързване…");
        v.color = kOrange;
        break;
    case TachoLink::connected: {
        // A missing or blank device name falls back to the plain word for connected.
        const QString trimmed = name ? name->trimmed() : QString();
        v.text = trimmed.isEmpty() ? tr("Свързан") : trimmed;
        v.color = kGreen;
        break;
    }
    case TachoLink::error:
        v.text = tr("Няма връзка с тахографа");
        v.color = kRed;
        break;
    }
    if (lastPollAt)
        v.time = QStringLiteral(" · ") + clock(*lastPollAt);
    return v;
}

} // namespace corvane::ui::dashboard
