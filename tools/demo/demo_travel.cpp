/*
 * Makes up a travel report for one of two driver cards. history() lays out about two years of home
 * stays and trips, and demoTravel() cuts them to the asked range, then builds the JSON from what
 * is left: one pass for countries, months, days, crossings and points, another for trips. Nothing
 * is random, so the same arguments give the same report. Because the history is laid out before
 * the cut, a day keeps its countries and kilometres whatever range is asked, while odometer
 * readings and point positions count from the start of the range.
 */
#include "demo_travel.h"

#include "demo_crew.h"

#include <QDateTime>
#include <QTimeZone>

#include <map>
#include <vector>

namespace corvane::demo {

namespace {

struct Place {
    const char *code;
    const char *name;
    double lat, lng;
};

const Place kPlaces[] = {
    {"BG", "България", 42.70, 25.30}, {"RO", "Румъния", 45.90, 24.90},   {"HU", "Унгария", 47.20, 19.40},
    {"AT", "Австрия", 47.60, 14.10},  {"DE", "Германия", 50.90, 10.40}, {"NL", "Нидерландия", 52.20, 5.50},
    {"SK", "Словакия", 48.70, 19.50}, {"CZ", "Чехия", 49.80, 15.50},     {"RS", "Сърбия", 44.00, 20.90},
    {"SI", "Словения", 46.10, 14.80}, {"IT", "Италия", 44.50, 11.00},    {"GR", "Гърция", 39.50, 22.00},
    {"FR", "Франция", 46.60, 2.40},
};

// An unknown code gives the first entry, BG, so the returned reference is valid for any input.
const Place &place(const QString &code)
{
    for (const Place &p : kPlaces)
        if (code == QLatin1String(p.code))
            return p;
    return kPlaces[0];
}

// The routes of the trips, one country a day or so; the way back is the way out reversed.
const std::vector<std::vector<const char *>> kRoutes = {
    {"RO", "HU", "AT", "DE", "NL"}, {"RS", "HU", "SK", "CZ", "DE"}, {"RS", "HU", "SI", "IT"},
    {"GR"},                         {"RO", "HU", "AT", "DE", "FR"}, {"RO", "HU", "SK", "CZ"},
};

// One day of the card. `recorded` is the part of `countries` that the card holds; a day without a
// record leaves both empty and names its candidates in `maybe`. `gap` is set on the holiday days
// only, and `trip` stays -1 at home.
struct Day {
    QDate date;
    QStringList countries; // in order
    QStringList recorded;
    QStringList maybe;
    bool gap = false;
    int km = 0;
    bool kmFromCard = true;
    int trip = -1; // index of the trip it belongs to
};

// The card's days, oldest first, from `first` to `last`: home stays, trips along the routes,
// a holiday without records, and a trip still going at the end.
std::vector<Day> history(const QDate &first, const QDate &last, bool older)
{
    std::vector<Day> days;
    // `route` picks the path and `trip` numbers the journeys. The older card starts at the fourth
    // route, GR, so the two cards do not tell the same story.
    int route = older ? 3 : 0;
    int trip = 0;
    QDate d = first;
    const auto add = [&](Day day) {
        if (day.date <= last)
            days.push_back(std::move(day));
    };
    while (d <= last) {
        // Home: three days, once a long holiday without records.
        const int home = (trip % 5 == 4) ? 9 : 3;
        for (int i = 0; i < home && d <= last; ++i, d = d.addDays(1)) {
            Day day{d, {"BG"}, {"BG"}, {}};
            day.km = i == 0 ? 120 : 0;
            if (home > 3 && i > 0 && i < home - 1) {
                day.countries.clear();
                day.recorded.clear();
                day.maybe = {"BG", "BG"};
                day.gap = true;
            }
            add(day);
        }
        // Out and back along a route.
        const auto &r = kRoutes[size_t(route % int(kRoutes.size()))];
        std::vector<QString> legs{"BG"};
        for (const char *c : r)
            legs.push_back(QString::fromLatin1(c));
        // Adds the way back. For RS, HU, SI, IT the legs become BG RS HU SI IT SI HU RS BG: nine
        // stops, so eight driving days.
        for (int i = int(r.size()) - 1; i >= 0; --i)
            legs.push_back(i == 0 ? QStringLiteral("BG") : QString::fromLatin1(r[size_t(i - 1)]));
        // Each day runs from one stop to the next, so it starts in the country where the day
        // before ended. The date moves along with the leg, and the trip breaks off when the card's
        // last day is reached.
        for (size_t i = 1; i < legs.size() && d <= last; ++i, d = d.addDays(1)) {
            Day day{d, {legs[i - 1], legs[i]}, {legs[i - 1], legs[i]}, {}};
            // Between 480 and 739 km, taken from the date alone: day 10 of the year gives 370 %
            // 260 = 110, so 590 km.
            day.km = 480 + int((d.dayOfYear() * 37) % 260);
            day.trip = trip;
            if (legs[i - 1] == legs[i])
                day.countries = day.recorded = QStringList{legs[i]};
            // Leaving out the arrival makes the report add km_changes to this day and, for the
            // newer card, write no end point.
            if (i == 3) // the end of the day was not recorded
                day.recorded = QStringList{legs[i - 1]};
            // This runs after the step for the recorded countries because it clears them. With no
            // countries, the day counts for no country and has no crossing.
            if (i == 4 && !older) { // no record at all that day: uncertain between two
                day.maybe = QStringList{legs[i - 1], legs[i]};
                day.countries.clear();
                day.recorded.clear();
            }
            if (i == 2 && older)
                day.kmFromCard = false;
            add(day);
            // A rest day at the far end.
            if (i == r.size() && d < last) {
                // The extra step of the date puts the rest day between the way out and the way
                // back, under the same trip number, so the trip stays one unbroken run of days.
                d = d.addDays(1);
                Day rest{d, {legs[i]}, {legs[i]}, {}};
                rest.km = 90;
                rest.trip = trip;
                add(rest);
            }
        }
        ++route;
        ++trip;
    }
    return days;
}

Json card(bool older)
{
    return older ? Json{{"card", "BG-DRV-2"}, {"number", "BG00000765432100"}, {"holder_name", json::str(crew::driverName() + QStringLiteral(" (стара карта)"))},
                        {"generation", "gen1"}}
                 : Json{{"card", "BG-DRV-1"}, {"number", crew::kCardNumber}, {"holder_name", json::str(crew::driverName())},
                        {"generation", "gen2v1"}};
}

// UTC text with milliseconds: hour 5 and minute 40 end in "T05:40:00.000Z".
QString iso(const QDate &d, int hour, int minute = 0)
{
    return QDateTime(d, QTime(hour, minute), QTimeZone::utc()).toString(Qt::ISODateWithMs);
}

// Spreads points around the place's coordinates, by at most 0.35 degrees of latitude and 0.5 of
// longitude. `shift` is the running number of the point, so following points in one country do not
// fall on one spot.
Json position(const QString &code, double shift)
{
    const Place &p = place(code);
    return Json{{"lat", p.lat + 0.35 * std::sin(shift * 2.1)}, {"lng", p.lng + 0.5 * std::cos(shift * 1.7)}};
}

} // namespace

Json demoTravel(const QString &cardKey, const QString &from, const QString &to, const QDate &today)
{
    // Any key other than this one is answered as the newer card.
    const bool older = cardKey == u"BG-DRV-2";
    // The older card ends a year and 20 days before today, so the default range of the last twelve
    // months holds none of its days and gives the empty report.
    const QDate last = older ? today.addYears(-1).addDays(-20) : today;
    const QDate first = last.addYears(-2);
    QDate qFrom = QDate::fromString(from, Qt::ISODate), qTo = QDate::fromString(to, Qt::ISODate);
    // One unreadable date replaces both, with the twelve months that end today. A range whose
    // start is after its end is kept as it is and matches no day.
    if (!qFrom.isValid() || !qTo.isValid()) {
        qTo = today;
        qFrom = today.addMonths(-12).addDays(1);
    }
    std::vector<Day> days;
    for (Day &d : history(first, last, older))
        if (d.date >= qFrom && d.date <= qTo)
            days.push_back(std::move(d));

    Json names = Json::object();
    for (const Place &p : kPlaces)
        names[p.code] = p.name;
    Json report{{"from", json::str(qFrom.toString(Qt::ISODate))},
                {"to", json::str(qTo.toString(Qt::ISODate))},
                {"home", "BG"},
                {"names", names},
                {"card", card(older)},
                {"cards", Json::array({card(false), card(true)})}};
    // Has to come before front() and back() below, which need at least one day. The empty report
    // carries zero totals and leaves out the lists.
    if (days.empty()) {
        report["totals"] = Json{{"days", 0}, {"km", 0}, {"countries", 0}, {"abroad_days", 0}};
        return report;
    }
    report["data_from"] = json::str(days.front().date.toString(Qt::ISODate));
    report["data_to"] = json::str(days.back().date.toString(Qt::ISODate));

    // Countries, months, trips, days, crossings and points in one pass.
    struct Stay {
        // The totals of one country. periodFrom to periodTo is the stretch still running; finished
        // stretches are moved to `periods`, and the last one is closed after the pass.
        int days = 0, recorded = 0, km = 0;
        QString first, last;
        QString firstAt, lastAt;
        Json periods = Json::array();
        QString periodFrom, periodTo;
        int periodDays = 0;
    };
    std::map<QString, Stay> stays;
    // Countries in the order they were first visited. The map sorts by code, so this list is what
    // keeps that order among countries with equal days in the stable sort below.
    std::vector<QString> order;
    std::map<QString, std::map<QString, std::pair<int, int>>> months; // month -> code -> days, km
    std::map<QString, std::pair<int, int>> monthTotals;
    Json dayRows = Json::array(), crossings = Json::array(), points = Json::array();
    int abroad = 0, km = 0;
    QString lastCountry;
    QString lastSeenAt;
    int pointNo = 0;
    for (const Day &d : days) {
        const QString date = d.date.toString(Qt::ISODate);
        const QString month = date.left(7);
        km += d.km;
        monthTotals[month].first += 1;
        monthTotals[month].second += d.km;
        const QStringList here = d.countries.isEmpty() ? QStringList() : d.countries;
        bool away = false;
        for (const QString &c : here) {
            if (!stays.count(c))
                order.push_back(c);
            Stay &s = stays[c];
            // A border day counts as a whole day in both countries, so the countries' days can add
            // up to more than the days of the report.
            ++s.days;
            if (d.recorded.contains(c))
                ++s.recorded;
            // The day's kilometres are shared equally in whole numbers: 595 km over two countries
            // adds 297 to each.
            s.km += d.km / int(here.size());
            if (s.first.isEmpty()) {
                s.first = date;
                s.firstAt = iso(d.date, 6);
            }
            s.last = date;
            s.lastAt = iso(d.date, 18);
            // A stretch goes on only if it reached the day before. BG on days 1 to 3 and again on
            // day 13 gives a finished period of 3 days and a new one from day 13. On a country's
            // first day both texts are empty, so there is nothing to close. Days without a record
            // name no country and so break a stretch.
            if (s.periodTo == d.date.addDays(-1).toString(Qt::ISODate)) {
                s.periodTo = date;
                ++s.periodDays;
            } else {
                if (!s.periodFrom.isEmpty())
                    s.periods.push_back(Json{{"from", json::str(s.periodFrom)}, {"to", json::str(s.periodTo)}, {"days", s.periodDays}});
                s.periodFrom = s.periodTo = date;
                s.periodDays = 1;
            }
            months[month][c].first += 1;
            months[month][c].second += d.km / int(here.size());
            away = away || c != u"BG";
        }
        // A day counts once however many foreign countries it touches; a day known only by `maybe`
        // does not count.
        abroad += away ? 1 : 0;

        Json row{{"date", json::str(date)}, {"countries", Json::array()}, {"recorded", Json::array()}};
        for (const QString &c : d.countries)
            row["countries"].push_back(json::str(c));
        for (const QString &c : d.recorded)
            row["recorded"].push_back(json::str(c));
        if (!d.maybe.isEmpty()) {
            row["maybe"] = Json::array();
            for (const QString &c : d.maybe)
                row["maybe"].push_back(json::str(c));
        }
        if (d.gap)
            row["gap"] = true;
        if (d.km > 0) {
            row["km"] = d.km;
            if (!d.kmFromCard)
                row["km_source"] = "odometer";
            // The second country takes the remainder, so the two parts add up to the day: 595 km
            // becomes 297 and 298.
            if (here.size() == 2)
                row["km_by_country"] = Json::array({Json{{"code", json::str(here[0])}, {"km", d.km / 2}},
                                                    Json{{"code", json::str(here[1])}, {"km", d.km - d.km / 2}}});
        }
        // The arrival was not recorded, so the change is put a third of the way into the day's
        // kilometres, 200 of 600, the same figure an inexact crossing gets below.
        if (d.countries.size() == 2 && !d.recorded.contains(d.countries[1]))
            row["km_changes"] = Json::array({Json{{"from", json::str(d.countries[0])}, {"to", json::str(d.countries[1])}, {"km", d.km / 3}}});
        dayRows.push_back(row);

        // The points of the day.
        const auto point = [&](const QString &code, int hour, int minute, const char *kind, Json extra = Json::object()) {
            Json p{{"at", json::str(iso(d.date, hour, minute))}, {"kind", kind}, {"country", json::str(code)}};
            if (!older || (QString::fromLatin1(kind) != u"gnss" && QString::fromLatin1(kind) != u"border")) {
                const Json at = position(code, ++pointNo);
                p["lat"] = at["lat"];
                p["lng"] = at["lng"];
            }
            for (auto it = extra.begin(); it != extra.end(); ++it)
                p[it.key()] = it.value();
            points.push_back(p);
        };
        if (!d.recorded.isEmpty()) {
            point(d.recorded.front(), 5, 40, "begin", Json{{"odometer_km", 412000 + km}});
            // More than 300 km leaves just the driving days, as home and rest days have 120 at
            // most. The day of the month picks the work: loading on the 8th is followed by
            // unloading on the 9th, and the 2nd, 11th, 20th and 29th get a manual entry for both.
            if (!older && d.km > 300) {
                point(d.countries.front(), 9, 10, "gnss");
                if (d.date.day() % 4 == 0)
                    point(d.countries.front(), 10, 30, "load", Json{{"region", "Пловдив"}});
                if (d.date.day() % 4 == 1)
                    point(d.countries.front(), 11, 5, "unload");
                if (d.date.day() % 9 == 2)
                    point(d.countries.front(), 11, 40, "load_unload", Json{{"manual", true}});
            }
        }
        if (d.countries.size() == 2) {
            // The newer card knows the time of a crossing on even days of the month. Other
            // crossings get a window of time instead and no border point.
            const bool exact = !older && d.date.day() % 2 == 0;
            Json c{{"from", json::str(d.countries[0])}, {"to", json::str(d.countries[1])}, {"exact", exact}};
            if (exact) {
                c["at"] = json::str(iso(d.date, 13, 20));
                // `km` already includes this day, so half of the day is taken off again: with 1200
                // km so far and 500 today the reading is 412000 + 1200 - 250 = 412950.
                c["odometer_km"] = 412000 + km - d.km / 2;
                point(d.countries[1], 13, 20, "border",
                      Json{{"country_left", json::str(d.countries[0])}, {"odometer_km", 412000 + km - d.km / 2}, {"manual", d.date.day() % 6 == 0}});
            } else {
                // The window opens at the last recorded end of a day, or at 05:40 of this day if
                // there was none yet.
                c["from_at"] = json::str(lastSeenAt.isEmpty() ? iso(d.date, 5, 40) : lastSeenAt);
                c["to_at"] = json::str(iso(d.date, 18, 5));
                c["km"] = d.km / 3;
            }
            crossings.push_back(c);
            if (!older && d.countries[1] == u"GR")
                point(d.countries[1], 15, 0, "ferry_begin");
            if (!older && d.countries[0] == u"GR")
                point(d.countries[0], 8, 0, "ferry_end");
        }
        // A day of the newer card without a recorded arrival writes no end, so lastSeenAt keeps an
        // earlier evening. On a five-country route the third and fourth days both leave it alone,
        // and an inexact crossing on the fifth can reach back to the evening of the second.
        if (!d.recorded.isEmpty() && (d.recorded.size() == d.countries.size() || older)) {
            point(d.recorded.back(), 18, 5, "end", Json{{"odometer_km", 412000 + km}});
            // Set after the crossing has read it; set earlier, the window would open at this day's
            // own end.
            lastSeenAt = iso(d.date, 18, 5);
        }
        if (!here.isEmpty())
            lastCountry = here.back();
    }

    Json countries = Json::array();
    for (const QString &c : order) {
        Stay &s = stays[c];
        // The pass closes a stretch only when a later one begins, so the last is still open here.
        // A country in `order` has had at least one day, so the stretch is never empty.
        s.periods.push_back(Json{{"from", json::str(s.periodFrom)}, {"to", json::str(s.periodTo)}, {"days", s.periodDays}});
        countries.push_back(Json{{"code", json::str(c)}, {"days", s.days}, {"days_recorded", s.recorded}, {"km", s.km},
                                 {"first", json::str(s.first)}, {"last", json::str(s.last)},
                                 {"first_at", json::str(s.firstAt)}, {"last_at", json::str(s.lastAt)}, {"periods", s.periods}});
    }
    // Most days first, as the server sends them.
    std::stable_sort(countries.begin(), countries.end(), [](const Json &a, const Json &b) { return a["days"] > b["days"]; });

    Json monthRows = Json::array();
    // The keys are year and month as text, which sort by time, so walking backwards gives the
    // newest month first.
    for (auto it = monthTotals.rbegin(); it != monthTotals.rend(); ++it) {
        Json shares = Json::array();
        for (const auto &[code, v] : months[it->first])
            shares.push_back(Json{{"code", json::str(code)}, {"days", v.first}, {"km", v.second}});
        monthRows.push_back(Json{{"month", json::str(it->first)}, {"days", it->second.first}, {"km", it->second.second}, {"countries", shares}});
    }

    // Trips: the runs of days of one trip, newest first.
    Json trips = Json::array();
    // Home days have trip -1 and lie between the trips, so days next to each other with the same
    // number form one trip. `j` stops one past its last day, and the search goes on from there.
    for (size_t i = 0; i < days.size();) {
        if (days[i].trip < 0) {
            ++i;
            continue;
        }
        size_t j = i;
        std::map<QString, std::pair<int, int>> shares;
        QStringList abroadNames;
        int tripKm = 0;
        while (j < days.size() && days[j].trip == days[i].trip) {
            tripKm += days[j].km;
            for (const QString &c : days[j].countries) {
                shares[c].first += 1;
                shares[c].second += days[j].km / int(days[j].countries.size());
                if (c != u"BG" && !abroadNames.contains(c))
                    abroadNames << c;
            }
            ++j;
        }
        // The range may have cut the trip, so a run that touches the first or last day of the
        // report is marked open at that side. An open end also leaves out the "to" time below.
        const bool openEnd = j == days.size();
        const bool openStart = i == 0;
        Json t{{"from", json::str(iso(days[i].date, 5, 40))},
               {"from_date", json::str(days[i].date.toString(Qt::ISODate))},
               {"to_date", json::str(days[j - 1].date.toString(Qt::ISODate))},
               {"days", int(j - i)},
               {"km", tripKm},
               {"open_start", openStart},
               {"open_end", openEnd},
               {"abroad", Json::array()},
               {"countries", Json::array()}};
        if (!openEnd)
            t["to"] = json::str(iso(days[j - 1].date, 18, 5));
        for (const QString &c : abroadNames)
            t["abroad"].push_back(json::str(c));
        // Home keeps its days here but shows 0 km, while the trip's own total still includes the
        // part driven there.
        for (const auto &[code, v] : shares)
            t["countries"].push_back(Json{{"code", json::str(code)}, {"days", v.first}, {"km", code == u"BG" ? 0 : v.second}});
        // Needs two foreign countries to name, so a trip that only went to GR has no such entry.
        if (abroadNames.size() > 1)
            t["km_changes"] = Json::array({Json{{"from", json::str(abroadNames[0])}, {"to", json::str(abroadNames[1])}, {"km", 42}}});
        // The days run oldest first, so putting each trip at the front leaves the newest on top.
        trips.insert(trips.begin(), t);
        i = j;
    }

    // Newest day first, as the server sends them.
    Json newestFirst = Json::array();
    // Only the day rows are turned round; crossings and points keep the order of the pass, oldest
    // day first.
    for (auto it = dayRows.rbegin(); it != dayRows.rend(); ++it)
        newestFirst.push_back(*it);
    report["totals"] = Json{{"days", int(days.size())}, {"km", km}, {"countries", int(order.size())}, {"abroad_days", abroad}};
    report["countries"] = countries;
    report["months"] = monthRows;
    report["trips"] = trips;
    report["days"] = newestFirst;
    report["crossings"] = crossings;
    report["points"] = points;
    return report;
}

} // namespace corvane::demo
