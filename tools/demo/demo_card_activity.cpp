/*
 * Builds a driver card's activity as JSON: the months a card has, and the days of one month with
 * segments, totals, places, distance and incidents. It all rests on stretchesOf(), which turns a
 * date into a gapless list of stretches, taken from the crew constants for the newest day, from a
 * table for the told days and from a repeating pattern otherwise. As a date gives the same
 * stretches each time, the driving figures of demoDriving() agree with the segments of the month
 * view. Minutes are counted from the start of the day throughout.
 */
#include "demo_card_activity.h"

#include "demo_crew.h"

#include <QDate>
#include <QHash>

namespace corvane::demo {

namespace {

// The labels of one language. Both tables below fill it by position and the members share one
// type, so a swapped or misplaced entry would still compile and show under the wrong heading; a
// new member needs its text at the same place in both.
struct Words {
    const char *driving, *work, *availability, *rest, *unknown, *none, *manualRest, *manualWork;
    const char *driverSlot, *crew, *begin, *end, *overspeed, *noCard, *power;
};

const Words kBg{"Каране", "Друга работа", "Готовност", "Почивка", "Неизвестно", "Няма данни", "Почивка (ръчно)",
                "Друга работа (ръчно)", "Шофьор", "Екипаж", "Начало на работния ден", "Край на работния ден",
                "Превишена скорост", "Каране без карта", "Прекъсване на захранването"};
const Words kEn{"Driving", "Other work", "Availability", "Rest", "Unknown", "No data", "Rest (manual)",
                "Other work (manual)", "Driver", "Crew", "Start of the working day", "End of the working day",
                "Overspeeding", "Driving without a card", "Power interruption"};

// Takes minutes since the start of the day and does not wrap: 65 gives 01:05 and 1440, the end of
// a full day, gives 24:00.
QString hhmm(int minute) { return QStringLiteral("%1:%2").arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0')); }

// One activity from minute `from` up to `to`. In a day's list each stretch begins where the one
// before ended, and the first begins at 0. `truck` stays null where no vehicle belongs to the
// stretch.
struct Stretch {
    const char *kind;
    int from, to;
    bool manual = false;
    const char *truck = nullptr;
};

const char *const kTruck = crew::kTruckPlate;
const char *const kVan = crew::kVanPlate;

// Declared ahead because segment() looks up the day before, while the definition needs the tables
// further down.
std::vector<Stretch> stretchesOf(const QDate &date, int length);

Json segment(const Words &w, const QString &date, const Stretch &s)
{
    const QString kind = QString::fromLatin1(s.kind);
    // The manual flag changes the label for work and rest only. A kind not named here falls
    // through to the "no data" label.
    const char *label = kind == u"driving" ? w.driving
                        : kind == u"work"  ? (s.manual ? w.manualWork : w.work)
                        : kind == u"availability" ? w.availability
                        : kind == u"rest"         ? (s.manual ? w.manualRest : w.rest)
                        : kind == u"unknown"      ? w.unknown
                                                  : w.none;
    // Hand-entered time is by nature time without the card in the device, so it counts as not
    // inserted, like unknown stretches and those with no data.
    Json o{{"kind", s.kind},          {"manual", s.manual},       {"start_min", s.from},
           {"end_min", s.to},         {"from", json::str(hhmm(s.from))}, {"to", json::str(hhmm(s.to))},
           {"minutes", s.to - s.from}, {"label", label},          {"card_inserted", !s.manual && kind != u"none" && kind != u"unknown"}};
    if (s.truck)
        o["vehicle"] = Json{{"label", s.truck}};
    if (kind == u"driving")
        o["slot_label"] = w.driverSlot;
    // Only a rest touching midnight can continue one from the day before. The segment itself stays
    // cut at 0, and "whole" tells the full rest across the two dates.
    if (kind == u"rest" && s.from == 0) {
        // The rest began the day before, when that day's last rest did (at 19:10 when it ended otherwise).
        const QDate before = QDate::fromString(date, Qt::ISODate).addDays(-1);
        const std::vector<Stretch> previous = stretchesOf(before, 1440);
        const bool restBefore = QLatin1String(previous.back().kind) == u"rest";
        const int from = restBefore ? previous.back().from : 1150;
        // The part before midnight plus the part after: a rest from 21:10 (1270) to 04:10 (250) is
        // 1440 - 1270 + 250 = 420 minutes, seven hours.
        o["whole"] = Json{{"from", json::str(before.toString(Qt::ISODate) + QLatin1Char(' ') + hhmm(from))},
                          {"to", json::str(date + QLatin1Char(' ') + hhmm(s.to))},
                          {"minutes", 1440 - from + s.to}};
    }
    return o;
}

// The working day patterns the demo month repeats: a long day, a short day, a day off, a day with
// hand-entered stretches, and a day without the card.
std::vector<Stretch> pattern(int n, int length)
{
    // `n` counts days back from the last listed day, so the patterns repeat every five days
    // towards the past. A date after the newest day in its month gives a negative `n`; -1 % 5 is
    // -1 and lands in the default, unknown day.
    switch (n % 5) {
    case 0:
        // The one pattern with two vehicles: 270 and 195 minutes in the truck and 70 in the van,
        // 535 in all. day() adds the van to the distance by the same n % 5 == 0, so the two must
        // change together.
        return {{"rest", 0, 350}, {"work", 350, 380, false, kTruck}, {"driving", 380, 650, false, kTruck},
                {"availability", 650, 695, false, kTruck}, {"driving", 695, 890, false, kTruck},
                {"work", 890, 940, false, kTruck}, {"driving", 940, 1010, false, kVan}, {"rest", 1010, length}};
    case 1:
        return {{"rest", 0, 420}, {"driving", 420, 610, false, kTruck}, {"rest", 610, 655},
                {"driving", 655, 820, false, kTruck}, {"work", 820, 905, false, kTruck}, {"rest", 905, length}};
    case 2:
        return {{"rest", 0, length}};
    case 3:
        return {{"rest", 0, 300, true}, {"work", 300, 360, true}, {"driving", 360, 600, false, kTruck},
                {"availability", 600, 650, false, kTruck}, {"driving", 650, 870, false, kTruck},
                {"rest", 870, length}};
    default:
        return {{"unknown", 0, length}};
    }
}

// The newest day on the card, downloaded at 16:20 while driving: today as the tachograph counts it,
// nothing known after the download.
const QDate kNewestDay(2025, 3, 30);
// 16 * 60 + 20, the download time in minutes.
constexpr int kDownloadMin = 980;

// The days the infringements and the rests between them are told of, by date; the other days
// follow the patterns above.
const QHash<QDate, std::vector<Stretch>> &toldDays()
{
    // Built once, on first use. A told day replaces the pattern for its date, and
    // demoActivityMonth() must list enough days to reach it. Keep the stretches gapless and the
    // last one open to the end of the day, since stretchesOf() resets only that last end.
    static const QHash<QDate, std::vector<Stretch>> days{
        // Ten hours and three quarters of driving, after hand-entered stretches.
        {QDate(2025, 3, 27),
         {{"rest", 0, 300, true}, {"work", 300, 360, true}, {"driving", 360, 630, false, kTruck},
          {"availability", 630, 675, false, kTruck}, {"driving", 675, 945, false, kTruck}, {"rest", 945, 990},
          {"driving", 990, 1095, false, kTruck}, {"rest", 1095, 1440}}},
        // Twelve hours of driving on a ten-hour day.
        {QDate(2025, 3, 21),
         {{"rest", 0, 270}, {"work", 270, 300, false, kTruck}, {"driving", 300, 570, false, kTruck}, {"rest", 570, 615},
          {"driving", 615, 885, false, kTruck}, {"availability", 885, 930, false, kTruck},
          {"driving", 930, 1110, false, kTruck}, {"work", 1110, 1140, false, kTruck}, {"rest", 1140, 1440}}},
        // A day ending at 21:10, and seven hours of rest to 04:10.
        {QDate(2025, 3, 23),
         {{"rest", 0, 720}, {"work", 720, 750, false, kTruck}, {"driving", 750, 1020, false, kTruck},
          {"availability", 1020, 1065, false, kTruck}, {"driving", 1065, 1240, false, kTruck},
          {"work", 1240, 1270, false, kTruck}, {"rest", 1270, 1440}}},
        {QDate(2025, 3, 24),
         {{"rest", 0, 250}, {"work", 250, 280, false, kTruck}, {"driving", 280, 550, false, kTruck}, {"rest", 550, 595},
          {"driving", 595, 790, false, kTruck}, {"work", 790, 850, false, kTruck}, {"rest", 850, 1440}}},
        // Four hours fifty of driving without a break.
        {QDate(2025, 3, 29),
         {{"rest", 0, 420}, {"driving", 420, 710, false, kTruck}, {"rest", 710, 755},
          {"driving", 755, 900, false, kTruck}, {"work", 900, 960, false, kTruck}, {"rest", 960, 1440}}},
        // Five hours without a break, and nine hours twenty in all.
        {QDate(2025, 1, 23),
         {{"rest", 0, 340}, {"work", 340, 420, false, kTruck}, {"driving", 420, 720, false, kTruck}, {"rest", 720, 765},
          {"driving", 765, 1025, false, kTruck}, {"work", 1025, 1090, false, kTruck}, {"rest", 1090, 1440}}},
    };
    return days;
}

// The last day a month of the card lists.
QDate lastListed(const QDate &first)
{
    // The newest month stops at the download day; any other runs to its last calendar day. Both
    // the pattern index and the month list count back from here, which keeps them in step.
    return first.year() == kNewestDay.year() && first.month() == kNewestDay.month()
               ? kNewestDay
               : QDate(first.year(), first.month(), first.daysInMonth());
}

std::vector<Stretch> stretchesOf(const QDate &date, int length)
{
    std::vector<Stretch> stretches;
    if (date == kNewestDay) {
        // Worked out backwards from the download, so that the last driving lasts exactly
        // kDrivenSinceBreakMin and both drivings together kDrivenTodayMin. If those were 120 and
        // 300, the break would end at 860, the first driving would begin at 860 - 45 - 180 = 635
        // and the work at 605. Raising the constants moves the morning earlier, and it must not
        // pass 0.
        const int breakEnd = kDownloadMin - crew::kDrivenSinceBreakMin;
        const int firstDriving = breakEnd - 45 - (crew::kDrivenTodayMin - crew::kDrivenSinceBreakMin);
        stretches = {{"rest", 0, firstDriving - 30},
                     {"work", firstDriving - 30, firstDriving, false, kTruck},
                     {"driving", firstDriving, breakEnd - 45, false, kTruck},
                     {"availability", breakEnd - 45, breakEnd, false, kTruck},
                     {"driving", breakEnd, kDownloadMin, false, kTruck},
                     {"none", kDownloadMin, length}};
    } else if (const auto told = toldDays().find(date); told != toldDays().end()) {
        // Works on a copy, so the new end set below does not alter the shared table.
        stretches = *told;
    } else {
        const QDate first(date.year(), date.month(), 1);
        stretches = pattern(int(date.daysTo(lastListed(first))), length);
    }
    // The told days end at 1440, and this cuts them to a shorter day. Only the last stretch is
    // adjusted, so the others have to end before `length`.
    stretches.back().to = length;
    return stretches;
}

// Builds one day of the month. `n` is the day's distance from the last listed day, the same number
// stretchesOf() gives pattern(), and so n % 5 below tells which pattern an untold day has.
Json day(const Words &w, const QString &date, int n, int length, bool newest, bool utc)
{
    const std::vector<Stretch> stretches = stretchesOf(QDate::fromString(date, Qt::ISODate), length);
    Json segments = Json::array();
    QMap<QString, int> minutes;
    QMap<QString, int> manual;
    for (const Stretch &s : stretches) {
        segments.push_back(segment(w, date, s));
        // Hand-entered minutes are counted here as well as in `manual`; the second map holds a
        // share of the first, not an addition to it.
        minutes[QString::fromLatin1(s.kind)] += s.to - s.from;
        if (s.manual)
            manual[QString::fromLatin1(s.kind)] += s.to - s.from;
    }
    Json totals = Json::array();
    const std::pair<const char *, const char *> kinds[] = {{"driving", w.driving}, {"work", w.work},
                                                           {"availability", w.availability}, {"rest", w.rest},
                                                           {"unknown", w.unknown}};
    for (const auto &[kind, label] : kinds) {
        const int m = minutes.value(QString::fromLatin1(kind));
        // Kinds that do not occur get no entry. "none" is not in the list either, so the newest
        // day's totals add up to the 980 minutes before the download and not to the day's length.
        if (m == 0)
            continue;
        totals.push_back(Json{{"kind", kind}, {"minutes", m}, {"label", label}});
        // The manual share follows its total, marked "part" so that it is not added twice. On the
        // pattern with hand-entered stretches, a full day has 870 minutes of rest, of which 300
        // are the part. The label needs only two cases because just rest and work are ever entered
        // by hand.
        if (const int part = manual.value(QString::fromLatin1(kind)))
            totals.push_back(Json{{"kind", kind}, {"manual", true}, {"part", true}, {"minutes", part},
                                  {"label", kind == std::string_view("rest") ? w.manualRest : w.manualWork}});
    }
    Json ticks = Json::array();
    // A tick every six hours from the start: 00, 06, 12 and 18, for a day of 23 hours as for one
    // of 24.
    for (int h = 0; h < length / 60; h += 6)
        ticks.push_back(Json{{"min", h * 60}, {"label", json::str(QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')))}});
    Json o{{"date", json::str(date)}, {"length_min", length}, {"ticks", ticks}, {"complete", !newest},
           {"segments", segments}, {"totals", totals}};
    const int driving = minutes.value(QStringLiteral("driving"));
    if (driving > 0) {
        // Distance at a steady 72 km/h: 535 minutes of driving give 642 km.
        const int km = driving * 72 / 60;
        const int odo = 412'300 + n * 530;
        // The working day begins with the second stretch. That index is valid because each day
        // with driving opens with a rest; a day that opened with work would get a wrong start, and
        // one with a single stretch would read past the end.
        o["places"] = Json::array({Json{{"at_min", stretches[1].from}, {"time", json::str(hhmm(stretches[1].from))},
                                        {"label", w.begin}, {"country_code", "BG"}, {"odometer_km", odo},
                                        {"lat", 42.6977}, {"lng", 23.3219}},
                                   Json{{"at_min", 1010 < length ? 1000 : 900}, {"time", json::str(hhmm(1000))},
                                        {"label", w.end}, {"country_code", "RO"}, {"odometer_km", odo + km},
                                        {"lat", 44.4268}, {"lng", 26.1025}}});
        Json vehicles = Json::array({Json{{"label", kTruck}, {"km", km - 40}, {"from_km", odo}, {"to_km", odo + km - 40}}});
        // Only the long-day pattern drives the van. The newest day also has n = 0 but uses the
        // truck alone, hence the second condition.
        if (n % 5 == 0 && !newest)
            vehicles.push_back(Json{{"label", kVan}, {"km", 40}});
        o["distance"] = Json{{"km", km}, {"complete", !newest}, {"vehicles", vehicles}};
        // Days at n % 5 == 1 have no incidents, so both forms of a driving day occur. The power
        // fault starts at 23:40 the day before and therefore carries full dates, while the
        // overspeeding has clock times only.
        if (n % 5 != 1)
            o["incidents"] = Json::array({Json{{"kind", "event"}, {"start_min", 520}, {"from", json::str(hhmm(520))},
                                               {"to", json::str(hhmm(523))}, {"label", w.overspeed},
                                               {"vehicle", {{"label", kTruck}}}},
                                          Json{{"kind", "fault"}, {"start_min", 60},
                                               {"from", json::str(QDate::fromString(date, Qt::ISODate).addDays(-1).toString(Qt::ISODate) + QStringLiteral("T23:40"))},
                                               {"to", json::str(date + QStringLiteral("T01:00"))}, {"label", w.power}}});
    } else if (n % 5 == 4) {
        // The unknown day: no driving was recorded by the card, yet the van covered 35 km, which
        // the incident reports as driving without a card.
        o["distance"] = Json{{"km", 35}, {"complete", true}, {"vehicles", Json::array({Json{{"label", kVan}, {"km", 35}}})}};
        o["incidents"] = Json::array({Json{{"kind", "event"}, {"start_min", 600}, {"from", "10:00"}, {"label", w.noCard}}});
    }
    o["sources"] = Json::array({Json{{"downloaded_at", json::str(date + (newest ? QStringLiteral("T14:20:00Z") : QStringLiteral("T18:05:00Z")))}}});
    Q_UNUSED(utc);
    return o;
}

} // namespace

Json demoActivityMonths(const QString &card)
{
    const Json cards = Json::array(
        {Json{{"card", "BG-DRV-1"}, {"number", crew::kCardNumber}, {"holder_name", json::str(crew::driverName())},
              {"first", "2024-11-04"}, {"last", "2025-03-30T14:20:00Z"}},
         Json{{"card", "BG-DRV-2"}, {"number", "BG00000765432100"}, {"holder_name", json::str(crew::driverName() + QStringLiteral(" (стара карта)"))},
              {"first", "2019-10-01"}, {"last", "2024-11-03"}}});
    // Any other card number, an empty one included, gets the first card. Months are listed newest
    // first.
    const bool second = card == u"BG-DRV-2";
    return Json{{"card", cards[second ? 1 : 0]},
                {"cards", cards},
                {"months", second ? Json::array({"2024-11", "2024-10"}) : Json::array({"2025-03", "2025-02", "2025-01"})}};
}

DemoDriving demoDriving(const QDate &date)
{
    DemoDriving d;
    // `run` sums the driving since the last long enough break and `runFrom` is where it began, -1
    // while none is open.
    int run = 0, runFrom = -1;
    for (const Stretch &s : stretchesOf(date, 1440)) {
        const QLatin1String kind(s.kind);
        if (kind == u"driving") {
            d.minutes += s.to - s.from;
            if (d.firstMin < 0)
                d.firstMin = s.from;
            d.lastMin = s.to;
            if (runFrom < 0)
                runFrom = s.from;
            run += s.to - s.from;
            // Strictly greater, so of two equally long runs the earlier one is kept. Work inside a
            // run does not count towards `run`, so the clock span from runFromMin to runToMin can
            // be longer than runMin.
            if (run > d.runMin) {
                d.runMin = run;
                d.runFromMin = runFrom;
                d.runToMin = s.to;
            }
        } else if ((kind == u"rest" || kind == u"availability") && s.to - s.from >= 45) {
            // Only a single rest or availability of 45 minutes or more ends a run; work and
            // shorter pauses do not. In the long-day pattern the 45 minutes after 650 reset it,
            // the 50 of work before 940 do not: the runs are 270 and 195 + 70 = 265, and the first
            // is reported.
            run = 0;
            runFrom = -1;
        }
    }
    return d;
}

Json demoActivityMonth(const QString &month, const QString &card, const QString &tz, const QString &lang)
{
    const Words &w = lang == u"en" ? kEn : kBg;
    // An empty zone counts as UTC.
    const bool utc = tz.isEmpty() || tz == u"UTC";
    const QDate first = QDate::fromString(month + QStringLiteral("-01"), Qt::ISODate);
    // A month that does not form a date gives an answer with no days and no legend.
    if (!first.isValid())
        return Json{{"tz", json::str(utc ? QStringLiteral("UTC") : tz)}, {"month", json::str(month)}, {"days", Json::array()}};
    const bool older = card == u"BG-DRV-2";
    const QDate last = lastListed(first);
    // The counts must reach the told days: the furthest lies nine days back in the newest month
    // and eight in January, so fewer than ten and nine days would drop them. They must also stay
    // within the month, or the index here would no longer match the one in stretchesOf().
    const int count = month == u"2025-03" ? 12 : older ? 6 : 10;
    Json days = Json::array();
    for (int i = 0; i < count; ++i) {
        const QDate d = last.addDays(-i);
        // In local time the newest day is the one on which the clocks go forward in Europe, so it
        // has 23 hours, 1380 minutes; in UTC it keeps 1440. Any zone other than UTC is treated
        // this way.
        const int length = !utc && d == kNewestDay ? 1380 : 1440;
        days.push_back(day(w, d.toString(Qt::ISODate), i, length, d == kNewestDay, utc));
    }
    Json legend = Json::array();
    // Manual rest has an entry of its own beside plain rest; manual work and "none" have no entry,
    // though both occur as segments.
    const std::tuple<const char *, bool, const char *> kinds[] = {
        {"driving", false, w.driving}, {"work", false, w.work},      {"availability", false, w.availability},
        {"rest", false, w.rest},       {"rest", true, w.manualRest}, {"unknown", false, w.unknown}};
    for (const auto &[kind, manual, label] : kinds)
        legend.push_back(Json{{"kind", kind}, {"manual", manual}, {"label", label}});
    return Json{{"tz", json::str(utc ? QStringLiteral("UTC") : tz)}, {"month", json::str(month)}, {"legend", legend}, {"days", days}};
}

} // namespace corvane::demo
