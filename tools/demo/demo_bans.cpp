/*
 * Builds the ban answers as JSON from constants, time zones and the arguments alone, so the same
 * input gives the same answer and no state is kept between calls. ban() lays out the fields a ban
 * starts with, weekly() or windowAt() supplies its windows, and the caller then fills in what is
 * special to it. Windows come in two sorts: calendar ones, tied to a weekday and a wall clock, and
 * ones counted in seconds from `now`, which hold at whatever hour the demo runs. A window carries
 * UTC instants beside local clock texts, and both are made from the same two times.
 */
#include "demo_bans.h"

#include <QFile>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace corvane::demo {

namespace {

// Converting to UTC first makes the text end in Z, so instants from different zones can be
// compared.
QString iso(const QDateTime &t) { return t.toUTC().toString(Qt::ISODateWithMs); }

// Prints the clock of the zone `t` already carries; a caller that wants another zone must convert
// beforehand, as windowAt() does.
QString hhmm(const QDateTime &t) { return t.toString(QStringLiteral("HH:mm")); }

// A window from `from` on `day` in the zone for `minutes`.
Json window(const QTimeZone &zone, QDate day, QTime from, int minutes)
{
    // The wall clock is read in the ban's own zone, so 22:00 stays 22:00 local in summer and
    // winter while the UTC instant moves.
    const QDateTime start(day, from, zone);
    // Adds elapsed time, not clock time: 22:00 plus 7 hours ends at 05:00 on a usual night, but at
    // 06:00 on the night the clocks go forward.
    const QDateTime end = start.addSecs(qint64(minutes) * 60);
    // The offset is the one in force at the start, in minutes: 60 for Berlin in winter, 120 in
    // summer.
    return Json{{"start", json::str(iso(start))},
                {"end", json::str(iso(end))},
                {"from", json::str(hhmm(start))},
                {"to", json::str(hhmm(end))},
                {"offset_min", start.offsetFromUtc() / 60}};
}

// For windows given as instants. `start` and `end` may be in any zone, since they are converted to
// `zone` before the clock texts and the offset are taken.
Json windowAt(const QDateTime &start, const QDateTime &end, const QTimeZone &zone)
{
    return Json{{"start", json::str(iso(start))},
                {"end", json::str(iso(end))},
                {"from", json::str(hhmm(start.toTimeZone(zone)))},
                {"to", json::str(hhmm(end.toTimeZone(zone)))},
                {"offset_min", start.toTimeZone(zone).offsetFromUtc() / 60}};
}

// Every day of the period whose weekday (1 Monday) is in `days`, from `from` for `minutes`.
Json weekly(const QTimeZone &zone, QDate first, std::initializer_list<int> days, QTime from, int minutes)
{
    Json out = Json::array();
    // Starts a day early so that a window begun the evening before `first` and still running is
    // there: without -1 a 22:00–05:00 ban would be absent in the first night. The last step, 7, is
    // the eighth day of the period.
    for (int i = -1; i < 8; ++i) {
        const QDate d = first.addDays(i);
        if (std::find(days.begin(), days.end(), d.dayOfWeek()) != days.end())
            out.push_back(window(zone, d, from, minutes));
    }
    return out;
}

// Starts a ban with no windows, no exemptions and a null note and source, so those keys are
// present even when a caller sets none of them. `rule` is display text only: the windows are set
// separately, and changing one does not change the other.
Json ban(const char *code, const char *kind, const char *country, const char *title, const char *rule)
{
    return Json{{"code", code},
                {"kind", kind},
                {"country", country},
                {"area", "country"},
                {"title", title},
                {"rule", rule},
                {"vehicle", "Камиони над 7,5 т"},
                {"windows", Json::array()},
                {"exemptions", Json::array()},
                {"note", nullptr},
                {"source", nullptr}};
}

// A road line as one flat array of latitude, longitude pairs: 46.05, 14.51, 46.23, 14.95 is two
// points. The count of numbers must therefore be even.
Json line(std::initializer_list<double> flat) { return Json(std::vector<double>(flat)); }

} // namespace

Json banBorders()
{
    QFile file(QStringLiteral(":/demo/europe_outlines.json"));
    if (!file.open(QIODevice::ReadOnly))
        return Json{{"countries", Json::array()}};
    // Text that does not parse gives the same empty list as a resource that does not open, so
    // either failure still yields an answer with "countries".
    return json::parse(file.readAll()).value_or(Json{{"countries", Json::array()}});
}

Json banMap(QDate first, const QDateTime &now)
{
    const QTimeZone cet("Europe/Berlin"), vienna("Europe/Vienna"), eet("Europe/Sofia"), bucharest("Europe/Bucharest");
    Json bans = Json::array();

    Json de = ban("de-sunday", "weekend", "DE", "Неделна забрана", "Неделя 00:00–22:00 · Над 7,5 т · Всички пътища");
    de["windows"] = weekly(cet, first, {7}, QTime(0, 0), 22 * 60);
    de["exemptions"] = Json::array({"Пресни плодове и зеленчуци", "Мляко и млечни продукти", 12, "Комбиниран транспорт до 200 км"});
    de["source"] = "https://example.test/de/sonntagsfahrverbot";
    bans.push_back(de);

    Json at = ban("at-night", "night", "AT", "Нощна забрана", "22:00–05:00 · Над 7,5 т · Шумни камиони");
    // Seven hours from 22:00 reach 05:00 of the next day, so each night belongs to the weekday on
    // which it begins.
    at["windows"] = weekly(vienna, first, {1, 2, 3, 4, 5, 6, 7}, QTime(22, 0), 7 * 60);
    at["source"] = "https://example.test/at/nachtfahrverbot";
    at["note"] = "Камиони с отличие „L“ (нисък шум) са освободени.";
    bans.push_back(at);
    Json atWeekend = ban("at-weekend", "weekend", "AT", "Забрана в събота и неделя", "Събота 15:00 – Неделя 22:00");
    // One window over two days: 15:00 on Saturday plus 31 hours is 22:00 on Sunday. Only Saturday
    // is listed, as adding Sunday would start a second, overlapping window. When `first` is a
    // Sunday, the one begun the day before is still included.
    atWeekend["windows"] = weekly(vienna, first, {6}, QTime(15, 0), 31 * 60);
    bans.push_back(atWeekend);

    Json fr = ban("fr-weekend", "weekend", "FR", "Забрана в уикенда", "Събота 22:00 – Неделя 22:00 · Над 7,5 т");
    fr["windows"] = weekly(QTimeZone("Europe/Paris"), first, {6}, QTime(22, 0), 24 * 60);
    fr["source"] = "https://example.test/fr/interdiction";
    bans.push_back(fr);

    Json ch = ban("ch-night", "night", "CH", "Нощна и неделна забрана", "22:00–05:00 · Неделя цял ден");
    ch["windows"] = weekly(QTimeZone("Europe/Zurich"), first, {1, 2, 3, 4, 5, 6, 7}, QTime(22, 0), 7 * 60);
    ch["exemptions"] = Json::array({"Превоз на животни"});
    bans.push_back(ch);

    // Extraordinary, by hand, starting two hours from now.
    Json it = ban("it-manual", "holiday", "IT", "Извънредна забрана", "Празник · Над 7,5 т");
    const QTimeZone rome("Europe/Rome");
    // Lasts seven hours: with `now` at 10:00 in Rome it runs from 12:00 to 19:00.
    it["windows"] = Json::array({windowAt(now.addSecs(2 * 3600), now.addSecs(9 * 3600), rome)});
    it["manual"] = true;
    it["source"] = "https://example.test/it/calendario";
    bans.push_back(it);
    Json itSunday = ban("it-sunday", "weekend", "IT", "Неделна забрана", "Неделя 09:00–22:00");
    itSunday["windows"] = weekly(rome, first, {7}, QTime(9, 0), 13 * 60);
    bans.push_back(itSunday);

    // Regional: some regions only.
    Json pl = ban("pl-summer", "summer", "PL", "Лятна забрана", "Петък 18:00–22:00 · Някои области");
    pl["area"] = "regions";
    Json regional = Json::array();
    // The daily 08:00–20:00 windows are made as usual, then each gets its list of regions. They go
    // under "regional_windows", and "windows" stays the empty array from ban().
    for (const Json &w : weekly(QTimeZone("Europe/Warsaw"), first, {1, 2, 3, 4, 5, 6, 7}, QTime(8, 0), 12 * 60)) {
        Json r = w;
        r["regions"] = Json::array({"Малополско", "Поморско"});
        regional.push_back(r);
    }
    pl["regional_windows"] = regional;
    bans.push_back(pl);

    // On named roads, drawn while in force.
    Json si = ban("si-roads", "road", "SI", "Забрана по магистралите", "Събота 08:00–13:00 · A1, A2");
    si["area"] = "roads";
    si["windows"] = weekly(QTimeZone("Europe/Ljubljana"), first, {1, 2, 3, 4, 5, 6, 7}, QTime(6, 0), 16 * 60);
    // "lines" is a list of lines, so one road can be drawn in several separate pieces; each here
    // has one. The label may be null, leaving only the road number.
    si["roads"] = Json::array(
        {Json{{"ref", "A1"}, {"label", "Любляна – Марибор"},
              {"lines", Json::array({line({46.05, 14.51, 46.23, 14.95, 46.33, 15.27, 46.55, 15.65})})}},
         Json{{"ref", "A2"}, {"label", nullptr},
              {"lines", Json::array({line({46.45, 13.75, 46.27, 14.3, 46.05, 14.51, 45.9, 15.0, 45.85, 15.6})})}}});
    bans.push_back(si);

    // From a secondary source, without a link.
    Json ro = ban("ro-dn1", "road", "RO", "Забрана по DN1 Прахова", "Петък–неделя · Над 7,5 т");
    ro["area"] = "roads";
    ro["confidence"] = "secondary";
    // Began an hour ago and ends in four hours, so this road ban is in force at `now` whatever the
    // day or hour.
    ro["windows"] = Json::array({windowAt(now.addSecs(-3600), now.addSecs(4 * 3600), bucharest)});
    ro["roads"] = Json::array({Json{{"ref", "DN1"}, {"label", "Плоещ – Брашов"},
                                    {"lines", Json::array({line({44.94, 26.02, 45.2, 25.82, 45.35, 25.55, 45.65, 25.6})})}}});
    bans.push_back(ro);

    Json bg = ban("bg-kresna", "transit", "BG", "Забрана за транзит през Кресненското дефиле", "Над 12 т · Транзит");
    bg["area"] = "roads";
    bg["windows"] = weekly(eet, first, {5, 6, 7}, QTime(14, 0), 8 * 60);
    bg["roads"] = Json::array({Json{{"ref", "I-1"}, {"label", "Кресна"}, {"lines", Json::array({line({41.86, 23.16, 41.78, 23.15, 41.72, 23.17})})}}});
    bg["source"] = "https://example.test/bg/kresna";
    bans.push_back(bg);

    Json hu = ban("hu-weekend", "weekend", "HU", "Забрана в уикенда", "Събота 22:00 – Неделя 22:00");
    hu["windows"] = weekly(QTimeZone("Europe/Budapest"), first, {6}, QTime(22, 0), 24 * 60);
    bans.push_back(hu);

    Json countries = Json::array();
    const std::pair<const char *, const char *> names[] = {
        {"AT", "Австрия"}, {"BG", "България"}, {"CH", "Швейцария"}, {"CZ", "Чехия"}, {"DE", "Германия"},
        {"FR", "Франция"}, {"HU", "Унгария"}, {"IT", "Италия"},     {"NL", "Нидерландия"}, {"PL", "Полша"},
        {"RO", "Румъния"}, {"SI", "Словения"}, {"SK", "Словакия"},
    };
    for (const auto &[code, name] : names) {
        Json c{{"country", code}, {"name", name}};
        // Wrapping the code in QByteArray compares the text; two plain char pointers would compare
        // addresses. NL gets a null date, and it is also the one listed country without a ban.
        c["verified"] = QByteArray(code) == "NL" ? Json() : Json("2025-05-30");
        countries.push_back(c);
    }
    Json cz = ban("cz-sunday", "weekend", "CZ", "Неделна забрана", "Неделя 13:00–22:00");
    cz["windows"] = weekly(cet, first, {7}, QTime(13, 0), 9 * 60);
    bans.push_back(cz);
    Json sk = ban("sk-sunday", "weekend", "SK", "Неделна забрана", "Неделя 00:00–22:00");
    sk["windows"] = weekly(cet, first, {7}, QTime(0, 0), 22 * 60);
    bans.push_back(sk);

    // "to" is an exclusive end: midnight in Sofia after the eighth day, matching the last day
    // weekly() visits. Written in UTC it falls on the evening before, at 21:00 in summer.
    return Json{{"countries", countries},
                {"bans", bans},
                {"to", json::str(iso(QDateTime(first.addDays(8), QTime(0, 0), eet)))}};
}

Json bansAlong(const Json &body, const QDateTime &now)
{
    const Json *points = json::member(body, "points");
    // A route needs two rows at least; anything less gives an empty list without "until".
    if (!points || !points->is_array() || points->size() < 2)
        return Json{{"bans", Json::array()}};
    // Reads one cell of the request. A row that is no array or is too short, or a cell that is not
    // a number, counts as 0.
    const auto value = [&](size_t i, size_t k) {
        const Json &row = (*points)[i];
        return row.is_array() && row.size() > k && row[k].is_number() ? row[k].get<double>() : 0.0;
    };
    const size_t n = points->size();
    // Column 3 of the last row is the travel time of the whole route, and the stretches below are
    // placed at shares of it.
    const double total = value(n - 1, 3);
    // The along-distance and the seconds of the first row reached `seconds` from now.
    const auto reached = [&](double seconds) {
        // Takes a whole row, with no interpolation: with rows at 0, 1000 and 2500 seconds, asking
        // for 1800 gives the row at 2500. This relies on seconds rising from row to row; past the
        // end the last row is used.
        for (size_t i = 0; i < n; ++i)
            if (value(i, 3) >= seconds)
                return std::pair(value(i, 2), value(i, 3));
        return std::pair(value(n - 1, 2), value(n - 1, 3));
    };
    const QTimeZone eet("Europe/Sofia");
    // Makes a ban between two travel times and returns with it the seconds of the rows actually
    // hit, so the windows fit the rows and not the times asked for.
    const auto stretch = [&](const char *code, const char *kind, const char *title, double fromS, double toS) {
        const auto [fromM, fromSec] = reached(fromS);
        const auto [toM, toSec] = reached(toS);
        Json b = ban(code, kind, "BG", title, "Над 12 т · Транзит");
        b["from_m"] = std::round(fromM);
        // On sparse rows both ends can hit the same row; the minimum keeps the stretch 1000 m long
        // instead of empty.
        b["to_m"] = std::round(std::max(toM, fromM + 1000));
        b["refs"] = Json::array({"I-1"});
        b["road"] = "Кресна";
        b["in_country"] = "в България";
        b["verified"] = "2025-05-30";
        return std::pair(b, std::pair(fromSec, toSec));
    };
    // Met within 3 hours: in force before the vehicle gets there.
    auto [soon, soonAt] = stretch("demo-soon", "transit", "Забрана за транзит", std::min(3600.0, total * 0.2),
                                  std::min(3600.0, total * 0.2) + 1800);
    // Opens 15 minutes before the stretch is reached and closes two hours after it is left: rows
    // hit at 2100 and 3900 seconds give a window from 1200 to 11100 seconds after `now`.
    soon["windows"] = Json::array({windowAt(now.addSecs(qint64(soonAt.first) - 900),
                                            now.addSecs(qint64(soonAt.second) + 7200), eet)});
    soon["exemptions"] = Json::array({"Местен превоз"});
    soon["source"] = "https://example.test/bg/kresna";
    // Later on the route, starting while the vehicle is inside; the server cannot tell whether it concerns the truck.
    auto [later, laterAt] = stretch("demo-later", "night", "Нощна забрана", total * 0.6, total * 0.8);
    // Starts halfway between entering and leaving: with rows hit at 6000 and 8000 seconds, 7000
    // seconds from now.
    later["windows"] = Json::array({windowAt(now.addSecs(qint64((laterAt.first + laterAt.second) / 2)),
                                             now.addSecs(qint64(laterAt.second) + 8 * 3600), eet)});
    later["vehicle_fit"] = "maybe";
    later["verified"] = "2025-04-01";
    // For certain goods only: listed, never met.
    auto [goods, goodsAt] = stretch("demo-goods", "sectoral", "Забрана за опасни товари", total * 0.4, total * 0.5);
    goods["goods_only"] = true;
    // In force from an hour ago until a day from now, so its times do not depend on when the
    // stretch is reached.
    goods["windows"] = Json::array({windowAt(now.addSecs(-3600), now.addSecs(24 * 3600), eet)});
    Q_UNUSED(goodsAt);
    return Json{{"bans", Json::array({soon, later, goods})}, {"until", json::str(iso(now.addDays(1)))}};
}

} // namespace corvane::demo
