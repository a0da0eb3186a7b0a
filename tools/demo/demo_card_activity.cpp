#include "demo_card_activity.h"

#include <QDate>

namespace corvane::demo {

namespace {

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

QString hhmm(int minute) { return QStringLiteral("%1:%2").arg(minute / 60, 2, 10, QLatin1Char('0')).arg(minute % 60, 2, 10, QLatin1Char('0')); }

struct Stretch {
    const char *kind;
    int from, to;
    bool manual = false;
    const char *truck = nullptr;
};

const char *const kTruck = "CB 4721 KM";
const char *const kVan = "CB 1180 PT";

Json segment(const Words &w, const QString &date, const Stretch &s)
{
    const QString kind = QString::fromLatin1(s.kind);
    const char *label = kind == u"driving" ? w.driving
                        : kind == u"work"  ? (s.manual ? w.manualWork : w.work)
                        : kind == u"availability" ? w.availability
                        : kind == u"rest"         ? (s.manual ? w.manualRest : w.rest)
                        : kind == u"unknown"      ? w.unknown
                                                  : w.none;
    Json o{{"kind", s.kind},          {"manual", s.manual},       {"start_min", s.from},
           {"end_min", s.to},         {"from", json::str(hhmm(s.from))}, {"to", json::str(hhmm(s.to))},
           {"minutes", s.to - s.from}, {"label", label},          {"card_inserted", !s.manual && kind != u"none" && kind != u"unknown"}};
    if (s.truck)
        o["vehicle"] = Json{{"label", s.truck}};
    if (kind == u"driving")
        o["slot_label"] = w.driverSlot;
    if (kind == u"rest" && s.from == 0)
        o["whole"] = Json{{"from", json::str(QDate::fromString(date, Qt::ISODate).addDays(-1).toString(Qt::ISODate) + QStringLiteral(" 19:10"))},
                          {"to", json::str(date + QLatin1Char(' ') + hhmm(s.to))},
                          {"minutes", 290 + s.to}};
    return o;
}

// The working day patterns the demo month repeats: a long day, a short day, a day off, a day with
// hand-entered stretches, and a day without the card.
std::vector<Stretch> pattern(int n, int length)
{
    switch (n % 5) {
    case 0:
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

Json day(const Words &w, const QString &date, int n, int length, bool newest, bool utc)
{
    std::vector<Stretch> stretches = pattern(n, length);
    if (newest) // the last download was made at 16:20: nothing known after it
        stretches = {{"rest", 0, 360}, {"driving", 360, 615, false, kTruck}, {"availability", 615, 660, false, kTruck},
                     {"driving", 660, 900, false, kTruck}, {"work", 900, 980, false, kTruck}, {"none", 980, length}};
    Json segments = Json::array();
    QMap<QString, int> minutes;
    QMap<QString, int> manual;
    for (const Stretch &s : stretches) {
        segments.push_back(segment(w, date, s));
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
        if (m == 0)
            continue;
        totals.push_back(Json{{"kind", kind}, {"minutes", m}, {"label", label}});
        if (const int part = manual.value(QString::fromLatin1(kind)))
            totals.push_back(Json{{"kind", kind}, {"manual", true}, {"part", true}, {"minutes", part},
                                  {"label", kind == std::string_view("rest") ? w.manualRest : w.manualWork}});
    }
    Json ticks = Json::array();
    for (int h = 0; h < length / 60; h += 6)
        ticks.push_back(Json{{"min", h * 60}, {"label", json::str(QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')))}});
    Json o{{"date", json::str(date)}, {"length_min", length}, {"ticks", ticks}, {"complete", !newest},
           {"segments", segments}, {"totals", totals}};
    const int driving = minutes.value(QStringLiteral("driving"));
    if (driving > 0) {
        const int km = driving * 72 / 60;
        const int odo = 412'300 + n * 530;
        o["places"] = Json::array({Json{{"at_min", stretches[1].from}, {"time", json::str(hhmm(stretches[1].from))},
                                        {"label", w.begin}, {"country_code", "BG"}, {"odometer_km", odo},
                                        {"lat", 42.6977}, {"lng", 23.3219}},
                                   Json{{"at_min", 1010 < length ? 1000 : 900}, {"time", json::str(hhmm(1000))},
                                        {"label", w.end}, {"country_code", "RO"}, {"odometer_km", odo + km},
                                        {"lat", 44.4268}, {"lng", 26.1025}}});
        Json vehicles = Json::array({Json{{"label", kTruck}, {"km", km - 40}, {"from_km", odo}, {"to_km", odo + km - 40}}});
        if (n % 5 == 0 && !newest)
            vehicles.push_back(Json{{"label", kVan}, {"km", 40}});
        o["distance"] = Json{{"km", km}, {"complete", !newest}, {"vehicles", vehicles}};
        if (n % 5 != 1)
            o["incidents"] = Json::array({Json{{"kind", "event"}, {"start_min", 520}, {"from", json::str(hhmm(520))},
                                               {"to", json::str(hhmm(523))}, {"label", w.overspeed},
                                               {"vehicle", {{"label", kTruck}}}},
                                          Json{{"kind", "fault"}, {"start_min", 60},
                                               {"from", json::str(QDate::fromString(date, Qt::ISODate).addDays(-1).toString(Qt::ISODate) + QStringLiteral("T23:40"))},
                                               {"to", json::str(date + QStringLiteral("T01:00"))}, {"label", w.power}}});
    } else if (n % 5 == 4) {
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
        {Json{{"card", "BG-DRV-1"}, {"number", "BG00000123456700"}, {"holder_name", "Иван Петров"},
              {"first", "2024-11-04"}, {"last", "2025-03-30T14:20:00Z"}},
         Json{{"card", "BG-DRV-2"}, {"number", "BG00000765432100"}, {"holder_name", "Иван Петров (стара карта)"},
              {"first", "2019-10-01"}, {"last", "2024-11-03"}}});
    const bool second = card == u"BG-DRV-2";
    return Json{{"card", cards[second ? 1 : 0]},
                {"cards", cards},
                {"months", second ? Json::array({"2024-11", "2024-10"}) : Json::array({"2025-03", "2025-02", "2025-01"})}};
}

Json demoActivityMonth(const QString &month, const QString &card, const QString &tz, const QString &lang)
{
    const Words &w = lang == u"en" ? kEn : kBg;
    const bool utc = tz.isEmpty() || tz == u"UTC";
    const QDate first = QDate::fromString(month + QStringLiteral("-01"), Qt::ISODate);
    if (!first.isValid())
        return Json{{"tz", json::str(utc ? QStringLiteral("UTC") : tz)}, {"month", json::str(month)}, {"days", Json::array()}};
    const bool older = card == u"BG-DRV-2";
    const QDate last = month == u"2025-03" ? QDate(2025, 3, 30) : QDate(first.year(), first.month(), first.daysInMonth());
    const int count = month == u"2025-03" ? 12 : older ? 6 : 10;
    Json days = Json::array();
    for (int i = 0; i < count; ++i) {
        const QDate d = last.addDays(-i);
        const int length = !utc && d == QDate(2025, 3, 30) ? 1380 : 1440;
        days.push_back(day(w, d.toString(Qt::ISODate), i, length, i == 0 && month == u"2025-03", utc));
    }
    Json legend = Json::array();
    const std::tuple<const char *, bool, const char *> kinds[] = {
        {"driving", false, w.driving}, {"work", false, w.work},      {"availability", false, w.availability},
        {"rest", false, w.rest},       {"rest", true, w.manualRest}, {"unknown", false, w.unknown}};
    for (const auto &[kind, manual, label] : kinds)
        legend.push_back(Json{{"kind", kind}, {"manual", manual}, {"label", label}});
    return Json{{"tz", json::str(utc ? QStringLiteral("UTC") : tz)}, {"month", json::str(month)}, {"legend", legend}, {"days", days}};
}

} // namespace corvane::demo
