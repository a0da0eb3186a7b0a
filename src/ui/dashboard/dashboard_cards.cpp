/*
 * Turns the tachograph's readings and the app's own usage counts into the texts, colours, bars and
 * rows that the dashboard cards show. The functions keep no state, and those that depend on the
 * time get it from the caller. Missing or out-of-range readings lead to a dash, an unset colour or
 * a part left out. Weeks and marked days are reckoned in UTC, while the moments shown to the
 * driver mostly follow the zone of now, so the two must not be mixed.
 */
#include "ui/dashboard/dashboard_cards.h"

#include "i18n/tr.h"
#include "ui/card_activity_screen/activity_format.h"
#include "ui/dashboard/dashboard_format.h"
#include "ui/dashboard/state_colors.h"

#include <algorithm>
#include <cmath>

namespace corvane::ui::dashboard {

using tacho::Allowance;
using tacho::TimesAccumulated;
using tacho::TimesRemaining;
using tacho::UsageTracker;

namespace {

constexpr int kNineHours = 540;
constexpr int kTenHours = 600;
constexpr int kLongestDay = 900; // more daily driving than this is no reading to count
// Minutes: 56 h in one week, and below it 90 h in two.
constexpr int kWeekLimit = 3360;
constexpr int kTwoWeekLimit = 5400;
constexpr int kDayMin = 1440;
constexpr int kRegularWeeklyMin = 2700;
constexpr int kListedDays = 20; // recorded long rests stay choosable this many whole days
const QChar kNarrowSpace(0x202F);

// dayOfWeek starts at 1 for Monday, and an invalid date gives 0; value then answers index -1 with
// an empty text.
QString weekday(const QDate &date) { return days().value(date.dayOfWeek() - 1); }

} // namespace

// Reads the date in the zone that the time carries, so the caller converts first.
QString dayMonth(const QDateTime &time) { return two(time.date().day()) + QLatin1Char('.') + two(time.date().month()); }

QString thousands(qint64 n) { return activity::groupedDigits(n, kNarrowSpace); }

TodayCardView todayCard(const TimesRemaining &remaining, const std::optional<TimesAccumulated> &accumulated,
                        const QDateTime &now)
{
    TodayCardView v;
    // No reading, 0 and a negative one all count as nothing driven.
    const int driven = accumulated && accumulated->dailyDriving > 0 ? accumulated->dailyDriving : 0;
    const int left = remaining.dailyDrivingLeft;
    // A negative rest of driving time means there is no figure: the day's possible total is then 0
    // and the colour below stays unset. Otherwise 300 driven and 240 left make 540.
    const int possible = left < 0 ? 0 : driven + left;
    v.figure.value = hm(left);
    v.figure.caption = tr("остава каране");
    // Up to 20 minutes is red, 21 to 60 orange, more is green.
    if (left >= 0)
        v.figure.color = left <= 20 ? kRed : left <= 60 ? kOrange : kGreen;
    v.figure.side = hm(driven) + QStringLiteral(" / ") + hm(possible);
    v.driven = driven;
    // The bar spans at least 9 h, so it does not shrink on a short day. With 600 possible both
    // marks fit; with 540 only the 9 is drawn.
    v.scale = std::max(possible, kNineHours);
    for (auto [mark, label] : {std::pair{kNineHours, "9"}, std::pair{kTenHours, "10"}}) {
        if (mark <= v.scale) {
            v.marks << mark;
            v.markLabels << QString::fromLatin1(label);
        }
    }
    // A limit of 0 or less leaves the bar out, as there would be nothing to measure against.
    if (accumulated && accumulated->workDayLimit > 0)
        v.work = BarView{QStringLiteral("work"), tr("Работа"), accumulated->workDay, accumulated->workDayLimit};
    if (accumulated && accumulated->workNoBreakLimit > 0)
        v.noBreak = BarView{QStringLiteral("coffee"), tr("Без пауза"), accumulated->workNoBreak,
                            accumulated->workNoBreakLimit};
    // The minutes are widened before the multiplication so that the seconds cannot overflow an
    // int.
    if (remaining.dailyRestIn >= 0)
        v.restLine = tr("Почивка {rest} най-късно {at}",
                        {{QStringLiteral("rest"), dur(remaining.dailyRestMin)},
                         {QStringLiteral("at"), when(now.addSecs(qint64(remaining.dailyRestIn) * 60), now)}});
    v.rules = {tr("Каране: до 9 ч на ден, два пъти седмично до 10 ч."),
               tr("Работа (каране + друга работа): след 6 ч подред – пауза 45 мин. Каране: 15 мин пауза след около "
                  "2 ч, 45 мин след 3 ч и най-късно след 4:30."),
               tr("Дневната почивка трябва да започне така, че да свърши до 24 ч след края на предишната.")};
    return v;
}

WeekCardView weekCard(const TimesRemaining &remaining, const TimesAccumulated &accumulated)
{
    WeekCardView v;
    // The week's remainder is passed on as read, while the two-week one is computed here: 5000
    // driven leaves 400, and an overrun leaves 0.
    v.week = {std::max(accumulated.weeklyDriving, 0), kWeekLimit, remaining.weeklyDrivingLeft, tr("тази седмица"),
              tr("от 56 ч")};
    const int twoWeeks = std::max(accumulated.twoWeekDriving, 0);
    v.twoWeeks = {twoWeeks, kTwoWeekLimit, std::max(kTwoWeekLimit - twoWeeks, 0), tr("2 седмици"), tr("от 90 ч")};
    if (accumulated.weeklyWorkLimit > 0)
        v.work = BarView{QStringLiteral("work"), tr("Работа"), accumulated.weeklyWork, accumulated.weeklyWorkLimit};
    v.rules = {tr("Каране: до 56 ч за седмица (понеделник – неделя) и до 90 ч за две поредни седмици.")};
    return v;
}

WeeklyRestCardView weeklyRestCard(const TimesRemaining &remaining, const std::optional<TimesAccumulated> &accumulated,
                                  const std::optional<UsageTracker> &usage, const QDateTime &now,
                                  const std::optional<QDateTime> &readAt)
{
    WeeklyRestCardView v;
    const QDateTime nowUtc = now.toUTC();
    // Without accumulated times -1 stands in, which fails the 24 h test.
    const int currentRest = accumulated ? accumulated->currentRest : -1;
    const bool longRestNow = accumulated && currentRest >= kDayMin && accumulated->drivingSinceBreak < 1;
    // Without usage data any long rest counts as weekly; with it the tracker decides.
    const bool countsAsWeekly = longRestNow && (!usage || usage->currentIsWeekly(currentRest, nowUtc));
    const int reducedInARow = usage ? usage->reducedInARow() : 0;
    // After two reduced rests in a row the next one must be the regular 45 h.
    const bool mustRegular = reducedInARow > 1;

    // Compensations: the weeks before the reading's, each owed by the end of the third week after
    // it. The weeks are UTC weeks: their dates are the same in every zone.
    const QDateTime weekStart = tacho::weekStart(readAt.value_or(nowUtc));
    // weeksBack and weeksLeft add up to 3 in each row, in keeping with a deadline at the end of
    // the third week after.
    const struct {
        int minutes;
        int weeksBack;
        int weeksLeft;
    } owed[] = {{remaining.compensation1, 1, 2}, {remaining.compensation2, 2, 1}, {remaining.compensation3, 3, 0}};
    for (const auto &o : owed) {
        // Values from 65535 up are skipped just like 0 and less.
        if (o.minutes <= 0 || o.minutes >= 65535)
            continue;
        // Counted from the start of the reading's week: compensation1 belongs to the week 7 days
        // back and is due 14 + 6 = 20 days ahead, on a week's last day; compensation3 lies 21 days
        // back and is due 6 days ahead.
        const QDateTime week = weekStart.addDays(-7 * o.weeksBack);
        const QDateTime deadline = weekStart.addDays(7 * o.weeksLeft + 6);
        CompensationView c;
        c.text = tr("+{time} до {date}", {{QStringLiteral("time"), hm(o.minutes)}, {QStringLiteral("date"), dayMonth(deadline)}});
        // With two weeks left the colour stays unset.
        if (o.weeksLeft == 0)
            c.color = kRed;
        else if (o.weeksLeft == 1)
            c.color = kOrange;
        c.tooltip = tr("За седмицата {from}–{to}",
                       {{QStringLiteral("from"), dayMonth(week)}, {QStringLiteral("to"), dayMonth(week.addDays(6))}});
        c.weeksLeft = o.weeksLeft;
        v.compensations << c;
    }

    FigureView &f = v.figure;
    // While a weekly rest runs the figure shows its length so far, otherwise the latest start of
    // the next one.
    if (countsAsWeekly) {
        f.value = hm(currentRest);
        f.caption = tr("почиваш");
        f.color = currentRest >= kRegularWeeklyMin ? kGreen : kBlue;
        // At 30 h the pill says reduced, but after two reduced rests it asks for 45 h in orange.
        // From 2700 minutes on it is regular in either case.
        f.pill = currentRest >= kRegularWeeklyMin ? tr("редовна ✓")
                 : mustRegular                    ? tr("нужни са 45 ч")
                                                  : tr("намалена ✓ · редовна от 45 ч");
        f.pillColor = currentRest < kRegularWeeklyMin && mustRegular ? kOrange : kGreen;
    } else {
        const int in = remaining.weeklyRestIn;
        // Outside 0 to 65534 no deadline is set, which gives the dash and no colour below.
        if (in >= 0 && in < 65535)
            v.deadline = now.addSecs(qint64(in) * 60);
        f.value = v.deadline ? when(*v.deadline, now) : QStringLiteral("—");
        f.caption = tr("най-късно начало");
        if (v.deadline)
            f.color = in <= 360 ? kRed : in <= kDayMin ? kOrange : kGreen;
        const Allowance allowance(remaining, accumulated);
        // The choice between a reduced and a regular rest is offered only when the allowance lies
        // from 1 to 2699 minutes and no regular rest is due.
        const bool reducedOffered = !mustRegular && allowance.weeklyRestMin >= 1 && allowance.weeklyRestMin < kRegularWeeklyMin;
        if (mustRegular) {
            f.pill = tr("45 ч задължително");
            f.pillColor = kOrange;
        } else if (reducedOffered) {
            f.pill = tr("{h} ч или 45 ч", {{QStringLiteral("h"), remaining.weeklyRestMin / 60}});
        } else {
            f.pill = tr("45 ч");
        }
    }
    // The figure still shows the deadline in this case, so the running rest needs a line of its
    // own.
    if (longRestNow && !countsAsWeekly)
        v.restingLine = tr("Почиваш {time} – дълга дневна почивка, скоро след седмичната",
                           {{QStringLiteral("time"), hm(currentRest)}});

    if (usage) {
        // The running rest has no record yet, hence the index -1. The rows below carry their
        // position in longRests, which must therefore not be replaced by the position among the
        // rows.
        if (longRestNow)
            v.rows << LongRestRow{tr("Сега · {time}", {{QStringLiteral("time"), hm(currentRest)}}), countsAsWeekly, true, -1};
        const auto &rests = usage->state.longRests;
        // Walks from the last record back, so that the latest added stand on top.
        for (int i = int(rests.size()) - 1; i >= 0; --i) {
            const tacho::LongRest &r = rests[i];
            // Whole days, rounded down: a rest that ended 20 days and 23 h ago is still listed,
            // one of 21 days is not.
            const qint64 wholeDays = qint64(std::floor(double(r.end.secsTo(nowUtc)) / 86400.0));
            // Rests of 45 h and more get no row, as only shorter ones leave open whether they
            // count as weekly.
            if (r.minutes >= kRegularWeeklyMin || wholeDays > kListedDays)
                continue;
            // Shown in the zone of now, so near midnight the day may differ from the UTC date.
            const QDateTime start = r.start().toTimeZone(now.timeZone());
            v.rows << LongRestRow{weekday(start.date()) + QLatin1Char(' ') + dayMonth(start) + QStringLiteral(" · ") + hm(r.minutes),
                                  usage->isWeekly(r), false, i};
        }
        if (!v.rows.isEmpty())
            v.heading = tr("Почивки над 24 ч");
    }

    v.rules << tr("Редовна – поне 45 ч; намалена – поне 24 ч, с компенсация до края на 3-тата седмица след нея.")
            << tr("Започва най-късно 6 денонощия след края на предишната седмична почивка.");
    // This hint and the next exclude each other: one reduced rest still allows another, two or
    // more do not.
    if (reducedInARow == 1)
        v.rules << tr("Последната беше намалена – може още една 24 ч, после 45 + 21 + 21.");
    if (reducedInARow > 1)
        v.rules << tr("Последните 2 бяха намалени.");
    v.rules << tr("Може 2 поредни намалени (24 + 24), но след тях задължително редовна 45 ч + компенсациите (по 21 ч за "
                  "всяка намалена): 45 + 21 или 45 + 21 + 21. Компенсацията – до края на 3-тата седмица.")
            << tr("Компенсацията се взима заедно с почивка от поне 9 ч.")
            << tr("Почивка от 24 ч и повече до 4 дни след седмичната (например чакане за товар) се брои за дълга "
                  "дневна: не изяжда намалена седмична и не нулира 9-ките. Можеш да я смениш в картата.");
    return v;
}

AllowanceCardView allowanceCard(const TimesRemaining &remaining, const std::optional<TimesAccumulated> &accumulated,
                                const std::optional<UsageTracker> &usage, std::optional<int> tenHourDaysUsed,
                                std::optional<int> reducedRestsUsed, const QDateTime &now)
{
    AllowanceCardView v;
    const Allowance allowance(remaining, accumulated);
    const QDateTime nowUtc = now.toUTC();
    const QDate today = nowUtc.date();

    const QList<QDateTime> extended = usage ? usage->extendedThisWeek(nowUtc) : QList<QDateTime>{};
    // The driving period in progress counts once, under the day it passed 9 h: that may be
    // yesterday when it runs over midnight.
    const auto pastNine = [](int minutes) { return minutes > kNineHours && minutes <= kLongestDay; };
    // Holds when both the current reading and the tracker's last one lie between 541 and 900
    // minutes and some day is marked. A drive over midnight is thus taken as counted although its
    // mark carries yesterday's date.
    const bool periodCounted = usage && accumulated && pastNine(accumulated->dailyDriving)
                               && pastNine(usage->state.lastDailyDriving) && !extended.isEmpty();
    const bool todayCounted = periodCounted || std::any_of(extended.begin(), extended.end(), [&](const QDateTime &d) {
                                  return d.toUTC().date() == today;
                              });
    TokenRowView &tens = v.tens;
    tens.title = tr("10 ч каране · седмица");
    tens.coin = QStringLiteral("10");
    tens.count = 2;
    // Joins the marked days, the tachograph's allowance, whether today is already among them, and
    // the tachograph's own count if it gives one.
    tens.left = tacho::tensLeft(int(extended.size()), allowance, todayCounted, tenHourDaysUsed);
    for (const QDateTime &d : extended)
        tens.used << weekday(d.toUTC().date());
    // The pill follows today's limit, not the number of coins left: 600 minutes or more means that
    // 10 h are open today.
    if (allowance.dailyLimitMin >= kTenHours) {
        tens.pill = tr("днес до 10 ч");
        tens.pillColor = kGreen;
    } else {
        tens.pill = tr("днес до 9 ч");
    }
    // Marking days by hand needs a tracker to hold the marks and is off once the tachograph
    // delivers the count itself.
    tens.editable = usage && !tenHourDaysUsed;

    const QList<QDateTime> reduced = usage ? usage->reduced() : QList<QDateTime>{};
    TokenRowView &nines = v.nines;
    nines.title = tr("9 ч почивка · до седмичната");
    nines.coin = QStringLiteral("9");
    nines.count = 3;
    // A split rest whose first part is done is passed along too, since 3 h + 9 h counts as a
    // regular rest and uses no coin.
    nines.left = tacho::ninesLeft(int(reduced.size()), allowance, usage && usage->state.splitFirstPart, reducedRestsUsed);
    for (const QDateTime &d : reduced)
        nines.used << weekday(d.toUTC().date());
    // Below 660 minutes, that is 11 h, the next rest may be a reduced one; 0 or less falls into
    // the other branch.
    if (allowance.dailyRestMin >= 1 && allowance.dailyRestMin < 660) {
        nines.pill = tr("следващата може 9 ч");
        nines.pillColor = kGreen;
    } else {
        nines.pill = tr("следващата {time}", {{QStringLiteral("time"), dur(allowance.dailyRestMin)}});
        nines.pillColor = kOrange;
    }
    nines.editable = usage && !reducedRestsUsed;

    v.rules << tr("10 ч каране – до 2 пъти седмично.")
            << tr("9 ч дневна почивка (намалена) – до 3 пъти между две седмични почивки. Почивка 3 ч + 9 ч се брои "
                  "за редовна 11 ч.")
            << tr("Работен ден (каране, работа и паузи) над 13 ч оставя по-малко от 11 ч почивка – тя става намалена "
                  "и изяжда една 9-ка.");
    // The explanation depends on where the count of 10 h days comes from: seen by the app, or
    // delivered by the tachograph.
    if (!tenHourDaysUsed)
        v.rules << tr("Тахографът не дава тези броячи. Приложението брои каквото е видяло, докато е свързано, а "
                      "тахографът го поправя: ако днес не дава 10 ч, не остават 10-ки; ако следващата почивка е 11 ч, "
                      "не остават 9-ки.");
    else
        v.rules << tr("Броят на 10-ките идва от тахографа. 9-ките приложението брои каквото е видяло, докато е "
                      "свързано, а тахографът го поправя: ако следващата почивка е 11 ч, не остават 9-ки.");
    v.rules << tr("Ако броят не е верен, докосни монетите и отбележи дните.");
    // Shown only after the counts have been checked against a card file, with its time turned into
    // the zone of now.
    if (usage && usage->state.cardAsOf) {
        const QDateTime at = usage->state.cardAsOf->toTimeZone(now.timeZone());
        v.rules << tr("Сверено с файла от картата до {date}.",
                      {{QStringLiteral("date"), dayMonth(at) + QLatin1Char(' ') + clock(at)}});
    }
    return v;
}

DayEditorView dayEditor(bool tens, const UsageTracker &usage, const QDateTime &now)
{
    DayEditorView v;
    const QDateTime nowUtc = now.toUTC();
    // Midnight in UTC, where each day has 24 h, so stepping by days keeps landing on midnights and
    // matches the dates of the marks.
    const QDateTime today(nowUtc.date(), QTime(0, 0), QTimeZone::utc());
    // Together with today this makes 14 rows at most.
    const QDateTime earliest = today.addDays(-13);
    QDateTime first;
    if (tens) {
        first = tacho::weekStart(nowUtc);
    } else {
        const auto last = usage.lastWeekly();
        // Starts on the day the last weekly rest ended; if none is known, the last 7 days
        // including today are offered.
        first = last ? QDateTime(last->end.toUTC().date(), QTime(0, 0), QTimeZone::utc()) : today.addDays(-6);
    }
    // A weekly rest that ended 20 days ago is cut to 13 days back, and an end later than today to
    // today, so there is at least one row. earliest is never after today, as clamp requires.
    first = std::clamp(first, earliest, today);

    QList<QDate> marked;
    for (const QDateTime &d : tens ? usage.extendedThisWeek(nowUtc) : usage.reduced())
        marked << d.toUTC().date();
    const int most = tens ? 2 : 3;
    // Once 2 tens or 3 nines are marked the other days lock, while the marked ones stay open so
    // that one can be taken back and moved.
    const bool full = marked.size() >= most;
    v.title = tens ? tr("10 ч каране тази седмица") : tr("9 ч почивки след седмичната");
    v.hint = tens ? tr("Отбележи дните с над 9 ч каране.") : tr("Отбележи дните, в които свърши почивка от 9 до 11 ч.");
    for (QDateTime d = first; d <= today; d = d.addDays(1)) {
        const bool on = marked.contains(d.date());
        v.days << EditorDay{d, weekday(d.date()) + QLatin1Char(' ') + dayMonth(d), on, on || !full};
    }
    return v;
}

// truckCard reads lat and lng without a further check, so this test has to cover both. Speed and
// satellites may still be absent and have fallbacks there.
bool usableFix(const std::optional<tacho::GpsFix> &gps) { return gps && gps->valid && gps->lat && gps->lng; }

TruckCardView truckCard(const TruckInput &in)
{
    TruckCardView v;
    const bool usable = usableFix(in.gps);
    const QString none = QStringLiteral("—");
    // Trimming only tests for a blank text; the plate is shown as it came, and the driver below
    // likewise.
    v.plate = in.plate && !in.plate->trimmed().isEmpty() ? *in.plate : none;
    v.driver = in.driver && !in.driver->trimmed().isEmpty() ? *in.driver : none;
    if (usable)
        v.stats << StatView{QStringLiteral("speed"), QString::number(qRound(in.gps->speedKmh.value_or(0))), tr("км/ч"), {}};
    if (in.odometerKm)
        v.stats << StatView{QStringLiteral("route"), activity::roundedDigits(*in.odometerKm, kNarrowSpace), tr("км"), {}};
    // There are two levels of absence here: without the outer value the stat is left out, with an
    // empty inner one it stays as a dash.
    if (in.dayKm)
        v.stats << StatView{QStringLiteral("today"), *in.dayKm ? activity::roundedDigits(**in.dayKm, kNarrowSpace) : none, tr("км днес"),
                            QStringLiteral("dayKm")};
    if (in.power)
        v.stats << StatView{in.power->ignition ? QStringLiteral("key") : QStringLiteral("key_off"),
                            QString::number(in.power->volts, 'f', 1), QStringLiteral("V"), {}};
    // The satellite place is filled either way: a missing count shows as a question mark, an
    // unusable fix as a dash with its own icon.
    if (usable)
        v.stats << StatView{QStringLiteral("satellite_alt"),
                            in.gps->satellites ? QString::number(*in.gps->satellites) : QStringLiteral("?"), tr("сат."), {}};
    else
        v.stats << StatView{QStringLiteral("gps_off"), none, tr("сат."), {}};
    // Until an address is there the coordinates stand in, with 5 decimals, about a metre of
    // latitude.
    if (usable)
        v.place = in.address ? *in.address
                             : QString::number(*in.gps->lat, 'f', 5) + QStringLiteral(", ") + QString::number(*in.gps->lng, 'f', 5);
    else
        v.place = tr("Тахографът не вижда сателити");
    v.mapButton = usable;
    return v;
}

} // namespace corvane::ui::dashboard
