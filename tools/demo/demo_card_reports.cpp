/*
 * Builds two fixed JSON answers for the demo driver's card: an infringement report and a
 * compensation calendar. The report walks a table of items month by month, groups them by day and
 * gives them texts in the chosen language; for daily driving and missing breaks it reads the
 * figures from demoDriving(), so that it agrees with the card's day page. The calendar is written
 * out by hand: its compensations, day marks, month sums and summary refer to one another by id and
 * have to be changed together. Nothing is kept between calls.
 */
#include "demo_card_reports.h"

#include "demo_card_activity.h"

#include <QDate>
#include <QTime>

namespace corvane::demo {

namespace {

// Filled by position, and the members are all C strings, so a text added or swapped in one
// language alone still compiles and appears under the wrong label. A new member needs its place in
// both tables below.
struct Texts {
    const char *daily, *weekly, *breakLabel, *dailyRest, *weeklyRest, *driven, *limit, *excess, *taken, *needed, *missing;
    const char *msi, *vsi, *si, *mi, *none;
    const char *msiLabel, *vsiLabel, *siLabel, *miLabel;
    const char *row, *basisDaily, *basisBreak, *basisRest, *typeDriving, *typeRest, *note;
    // Parallel to kMonths: months[0] is the label of "2025-03".
    const char *months[4];
    const char *weekdays[7];
};

const Texts kReportsBg{"Превишено дневно управление", "Превишено седмично управление", "Липсваща почивка след 4 ч 30 мин",
                "Недостатъчна дневна почивка", "Недостатъчна седмична почивка", "Управлявано", "Лимит", "Превишение",
                "Взета", "Нужна", "Липсва",
                "НСН", "МСН", "СН", "ЛН", "—",
                "Най-сериозно нарушение", "Много сериозно нарушение", "Сериозно нарушение", "Леко нарушение",
                "Ред 2", "чл. 6, ал. 1 от Регламент (ЕО) № 561/2006", "чл. 7 от Регламент (ЕО) № 561/2006",
                "чл. 8, ал. 2 от Регламент (ЕО) № 561/2006", "Време на управление", "Почивки",
                "Записът на картата е непълен за този ден.",
                {"Март 2025", "Февруари 2025", "Януари 2025", "Декември 2024"},
                {"пн", "вт", "ср", "чт", "пт", "сб", "нд"}};
const Texts kReportsEn{"Daily driving exceeded", "Weekly driving exceeded", "No break after 4 h 30 min",
                "Daily rest too short", "Weekly rest too short", "Driven", "Limit", "Excess",
                "Taken", "Needed", "Missing",
                "MSI", "VSI", "SI", "MI", "—",
                "Most serious infringement", "Very serious infringement", "Serious infringement", "Minor infringement",
                "Row 2", "Art. 6(1) of Regulation (EC) No 561/2006", "Art. 7 of Regulation (EC) No 561/2006",
                "Art. 8(2) of Regulation (EC) No 561/2006", "Driving time", "Rest periods",
                "The card record is incomplete for this day.",
                {"March 2025", "February 2025", "January 2025", "December 2024"},
                {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}};

// A null code is an infringement without a category. The kind picks title, labels and legal basis
// in itemJson(). For kinds 1, 3 and 4 the excess is written out and has to match the other two
// figures: 420 minutes of rest where 660 are needed leave 240 missing.
struct Item {
    const char *id, *date, *code;
    int kind; // 0 daily driving, 1 weekly driving, 2 break, 3 daily rest, 4 weekly rest
    int value, limit, excess;
    const char *from, *to;
    bool noted;
};

// Three months with infringements of every category (one without any), one clean month; newest
// first, as the server lists them. Those of a day's driving or of a missing break take their
// minutes and times from the card's day (value, excess, from and to left out here).
const Item kItems[] = {
    {"inf-2503-2", "2025-03-29", "MI", 2, 0, 270, 0, "", "", false},
    {"inf-2503-1", "2025-03-27", "SI", 0, 0, 540, 0, "", "", false},
    {"inf-2503-3", "2025-03-24", "MSI", 3, 420, 660, 240, "2025-03-23T21:10", "2025-03-24T04:10", true},
    {"inf-2503-4", "2025-03-21", "VSI", 0, 0, 600, 0, "", "", false},
    {"inf-2501-1", "2025-01-18", "SI", 4, 2100, 2700, 600, "2025-01-18T12:00", "2025-01-19T23:00", false},
    {"inf-2501-2", "2025-01-23", nullptr, 2, 0, 270, 0, "", "", true},
    {"inf-2501-3", "2025-01-23", "MI", 0, 0, 540, 0, "", "", false},
    {"inf-2412-1", "2024-12-12", "MSI", 1, 3540, 3360, 180, "2024-12-09T00:00", "2024-12-15T23:59", false},
};

// An item whose date begins with none of these is left out of the report and of its totals. A
// month without items stays in the answer with zero totals and no days, as 2025-02 does.
const char *const kMonths[] = {"2025-03", "2025-02", "2025-01", "2024-12"};

// The position of a category in the arrays of itemJson() and in the counts of totalsOf(). A null
// or unknown code gives 4, the slot for "no category", so those arrays need five entries.
int codeIndex(const char *code)
{
    const char *const codes[] = {"MSI", "VSI", "SI", "MI"};
    for (int i = 0; i < 4; ++i)
        if (code && std::string_view(code) == codes[i])
            return i;
    return 4;
}

// The five counts add up to "total", because codeIndex() puts an item without a category under
// "none" instead of dropping it.
Json totalsOf(const std::vector<const Item *> &items)
{
    int counts[5] = {};
    for (const Item *i : items)
        ++counts[codeIndex(i->code)];
    return Json{{"total", int(items.size())}, {"MSI", counts[0]}, {"VSI", counts[1]}, {"SI", counts[2]},
                {"MI", counts[3]}, {"none", counts[4]}};
}

Json itemJson(const Texts &t, const Item &i)
{
    const char *titles[] = {t.daily, t.weekly, t.breakLabel, t.dailyRest, t.weeklyRest};
    const char *shorts[] = {t.msi, t.vsi, t.si, t.mi, t.none};
    // The empty last entry keeps index 4 valid for an item without a category.
    const char *labels[] = {t.msiLabel, t.vsiLabel, t.siLabel, t.miLabel, ""};
    const int c = codeIndex(i.code);
    // Kinds 3 and 4 are rests, where too little was taken; the lower ones are driving, where too
    // much was done. This one flag switches the words taken, needed and missing against driven,
    // limit and excess.
    const bool rest = i.kind >= 3;
    Json o{{"id", i.id}, {"title", titles[i.kind]}, {"category_short", shorts[c]}, {"category_label", labels[c]},
           {"value_min", i.value}, {"value_label", rest ? t.taken : t.driven},
           {"limit_min", i.limit}, {"limit_label", rest ? t.needed : t.limit},
           {"excess_min", i.excess}, {"excess_label", rest ? t.missing : t.excess},
           {"from_local", i.from}, {"to_local", i.to},
           {"basis", i.kind == 2 ? t.basisBreak : rest ? t.basisRest : t.basisDaily},
           {"type", rest ? t.typeRest : t.typeDriving}};
    // Without a code the three keys are absent, not null. The band follows from the category
    // alone, and SI and MI share the last one.
    if (i.code) {
        o["category"] = i.code;
        o["row_label"] = t.row;
        o["band"] = c == 0 ? "> 4 h 30 min" : c == 1 ? "2 h – 4 h 30 min" : "1 h – 2 h";
    }
    // The day has to contain driving: demoDriving() gives -1 for its times otherwise, and at()
    // would turn that into 23:59.
    if (i.kind == 0 || i.kind == 2) { // the minutes and times of the card's day
        const QDate date = QDate::fromString(QLatin1String(i.date), Qt::ISODate);
        const DemoDriving d = demoDriving(date);
        const int value = i.kind == 0 ? d.minutes : d.runMin;
        // Joins the item's date with a minute of the day: 570 becomes "T09:30". QTime wraps at
        // midnight, so 1440 would come out as 00:00 of the same date.
        const auto at = [&i](int minute) {
            return json::str(QLatin1String(i.date) + QLatin1Char('T') + QTime(0, 0).addSecs(minute * 60).toString(QStringLiteral("HH:mm")));
        };
        o["value_min"] = value;
        // The limit still comes from the table: with 270 allowed, a run of 300 minutes gives an
        // excess of 30.
        o["excess_min"] = value - i.limit;
        o["from_local"] = at(i.kind == 0 ? d.firstMin : d.runFromMin);
        o["to_local"] = at(i.kind == 0 ? d.lastMin : d.runToMin);
    }
    // Has to follow the block above, which puts the end of the day's longest run into "to_local";
    // before it the value is still the empty one from the table.
    if (i.kind == 2)
        o["at_local"] = o["to_local"];
    if (i.noted)
        o["note"] = t.note;
    return o;
}

// Qt counts weekdays from Monday as 1, hence the minus one: 2025-03-29, a Saturday, is day 6,
// takes weekdays[5] and becomes "Sat, 29.03.2025". The date must be valid, since an invalid one
// has weekday 0 and would index before the array.
QString dayLabel(const Texts &t, const QString &date)
{
    const QDate d = QDate::fromString(date, Qt::ISODate);
    return QString::fromUtf8(t.weekdays[d.dayOfWeek() - 1]) + QStringLiteral(", ") + d.toString(QStringLiteral("dd.MM.yyyy"));
}

// A compensation with the members every one of them has.
Json comp(const char *id, const char *start, const char *end, int restMin, int owed, const char *dueBy,
          const char *status, int paid)
{
    return Json{{"id", id},          {"rest_start", start}, {"rest_end", end},   {"rest_min", restMin},
                {"owed_min", owed},  {"due_by", dueBy},     {"status", status},  {"paid_min", paid},
                {"left_min", owed - paid}};
}

Json rest(const char *start, const char *end, int minutes, const char *kind)
{
    // A null end means that the rest is still going on; the key is then left out.
    Json o{{"start", start}, {"minutes", minutes}, {"kind", kind}};
    if (end)
        o["end"] = end;
    return o;
}

Json marks(std::initializer_list<std::pair<const char *, const char *>> list)
{
    Json out = Json::array();
    for (const auto &[kind, id] : list)
        out.push_back(Json{{"kind", kind}, {"id", id}});
    return out;
}

// The ids name the compensations that touch the month, while count and minutes cover those whose
// reduced rest began in it. February 2025 lists c2, c3 and c4 but counts two: 540 for c3 and 480
// for c4 make 1020.
Json month(const char *m, Json ids, int count, int owed, int paid)
{
    return Json{{"month", m}, {"ids", std::move(ids)}, {"count", count}, {"owed_min", owed}, {"paid_min", paid},
                {"left_min", owed - paid}};
}

} // namespace

// The zone is only echoed back: dates and times are the fixed ones of the table and the card's
// day. A language other than "en" gets the Bulgarian texts.
Json demoInfringements(const QString &tz, const QString &lang)
{
    const Texts &t = lang == u"en" ? kReportsEn : kReportsBg;
    const Json cards = demoActivityMonths({});
    std::vector<const Item *> all;
    Json months = Json::array();
    for (int m = 0; m < 4; ++m) {
        std::vector<const Item *> inMonth;
        Json days = Json::array();
        QString day;
        for (const Item &i : kItems) {
            if (!QString::fromLatin1(i.date).startsWith(QLatin1String(kMonths[m])))
                continue;
            inMonth.push_back(&i);
            all.push_back(&i);
            // A day is opened when the date differs from the previous item's, so items of one date
            // must stand next to each other in kItems or the day appears twice. The empty start
            // value makes the first item open a day, which days.back() below relies on.
            if (day != QLatin1String(i.date)) {
                day = QString::fromLatin1(i.date);
                days.push_back(Json{{"date", i.date}, {"label", json::str(dayLabel(t, day))}, {"infringements", Json::array()}});
            }
            days.back()["infringements"].push_back(itemJson(t, i));
        }
        months.push_back(Json{{"month", kMonths[m]}, {"label", t.months[m]}, {"totals", totalsOf(inMonth)}, {"days", days}});
    }
    Json categories = Json::array({Json{{"code", "MSI"}, {"short", t.msi}, {"label", t.msiLabel}},
                                   Json{{"code", "VSI"}, {"short", t.vsi}, {"label", t.vsiLabel}},
                                   Json{{"code", "SI"}, {"short", t.si}, {"label", t.siLabel}},
                                   Json{{"code", "MI"}, {"short", t.mi}, {"label", t.miLabel}},
                                   Json{{"code", nullptr}, {"short", t.none}, {"label", "—"}}});
    // "recent" takes the first four items by position: they are the March ones, within 28 days of
    // the fixed "as_of_local". An item put at the top of kItems would shift that choice.
    return Json{{"tz", json::str(tz.isEmpty() ? QStringLiteral("UTC") : tz)},
                {"as_of_local", "2025-03-30T16:20:00"},
                {"card", cards["card"]},
                {"categories", categories},
                {"totals", totalsOf(all)},
                {"recent", {{"days", 28}, {"totals", totalsOf({&kItems[0], &kItems[1], &kItems[2], &kItems[3]})}}},
                {"months", months}};
}

// A card other than "BG-DRV-2" gets the longer calendar below, while "card" and "cards" come from
// demoActivityMonths(), which falls back to the first card for an empty or unknown one.
Json demoCompensations(const QString &card, const QString &tz)
{
    const Json activity = demoActivityMonths(card);
    const bool older = card == u"BG-DRV-2";
    Json out{{"tz", json::str(tz.isEmpty() ? QStringLiteral("UTC") : tz)}, {"card", activity["card"]}, {"cards", activity["cards"]}};
    if (older) {
        Json c = comp("c9", "2024-10-05T19:00", "2024-10-07T07:00", 2160, 540, "2024-10-28T00:00", "paid", 540);
        c["paid_at"] = "2024-10-20T06:00";
        c["paid_by"] = rest("2024-10-18T17:00", "2024-10-20T06:00", 3660, "weekly_regular");
        // The part of the paying rest that counts as the rest itself: 3660 minutes less 2700 leave
        // 960, enough for the 540 owed.
        c["paid_by"]["base_min"] = 2700;
        out["compensations"] = Json::array({c});
        out["days"] = Json::array({Json{{"date", "2024-10-05"}, {"marks", marks({{"reduced", "c9"}})}},
                                   Json{{"date", "2024-10-20"}, {"marks", marks({{"paid", "c9"}})}}});
        out["months"] = Json::array({month("2024-10", Json::array({"c9"}), 1, 540, 540)});
        out["as_of"] = "2024-11-03T18:00";
        // The two calendars meet: this period ends on 2024-11-03 and the other card's begins the
        // day after.
        out["period"] = {{"from", "2024-10-01"}, {"to", "2024-11-03"}};
        out["summary"] = {{"left_min", 0}, {"overdue", 0}};
        return out;
    }
    // Paid in time by a regular weekly rest.
    Json c1 = comp("c1", "2025-01-04T18:00", "2025-01-06T06:00", 2160, 540, "2025-01-27T00:00", "paid", 540);
    c1["paid_by"] = rest("2025-01-17T17:00", "2025-01-19T23:00", 3240, "weekly_regular");
    // An exact fit: 3240 minutes less 2700 leave just the 540 owed.
    c1["paid_by"]["base_min"] = 2700;
    // Paid after its deadline; a rest before it had room for part of it only.
    Json c2 = comp("c2", "2025-01-25T20:00", "2025-01-27T08:00", 2160, 540, "2025-02-17T00:00", "paid_late", 540);
    c2["paid_at"] = "2025-02-20T10:00";
    c2["paid_by"] = rest("2025-02-18T08:00", "2025-02-20T10:00", 3000, "weekly_regular");
    // What remains of the rest once the debt is taken out: 3000 less 540.
    c2["paid_by"]["base_min"] = 2460;
    c2["closest"] = rest("2025-02-08T12:00", "2025-02-10T00:00", 2880, "weekly_regular");
    c2["closest"]["room_min"] = 180;
    // Overdue: nothing paid.
    Json c3 = comp("c3", "2025-02-15T19:00", "2025-02-17T07:00", 2160, 540, "2025-03-10T00:00", "overdue", 0);
    c3["closest"] = rest("2025-03-01T14:00", "2025-03-03T05:00", 2940, "weekly_regular");
    c3["closest"]["room_min"] = 240;
    // Begun the month before; paid by the rest going on now.
    Json c4 = comp("c4", "2025-02-28T18:00", "2025-03-02T07:00", 2220, 480, "2025-03-31T00:00", "paid", 480);
    // No end, as the rest is still running: 1520 minutes from 13:00 lead to 14:20 the next day,
    // the "as_of" below. Taking out the 480 owed leaves the base of 1040.
    c4["paid_by"] = rest("2025-03-29T13:00", nullptr, 1520, "weekly_regular");
    c4["paid_by"]["current"] = true;
    c4["paid_by"]["base_min"] = 1040;
    // Open, due with the next weekly rest; its start pays an older one back.
    Json c5 = comp("c5", "2025-03-15T16:00", "2025-03-17T05:00", 2220, 540, "2025-03-31T00:00", "open", 0);
    // Of the 2220 minutes rested, 60 go to the older debt, so 2160 count and 540 are owed instead
    // of 480.
    c5["carried_min"] = 60;
    c5["due_reason"] = "next_weekly_rest";
    c5["closest"] = rest("2025-03-22T15:00", "2025-03-24T02:00", 2580, "weekly_regular");
    c5["closest"]["room_min"] = 120;
    out["compensations"] = Json::array({c1, c2, c3, c4, c5});
    // A deadline is a midnight, so its mark stands on the day before: c3 is due by
    // 2025-03-10T00:00 and is marked missed on 2025-03-09. The payment of c4 is marked on the day
    // its running rest began.
    out["days"] = Json::array({Json{{"date", "2025-01-04"}, {"marks", marks({{"reduced", "c1"}})}},
                               Json{{"date", "2025-01-19"}, {"marks", marks({{"paid", "c1"}})}},
                               Json{{"date", "2025-01-25"}, {"marks", marks({{"reduced", "c2"}})}},
                               Json{{"date", "2025-02-15"}, {"marks", marks({{"reduced", "c3"}})}},
                               Json{{"date", "2025-02-16"}, {"marks", marks({{"missed", "c2"}})}},
                               Json{{"date", "2025-02-20"}, {"marks", marks({{"paid_late", "c2"}})}},
                               Json{{"date", "2025-02-28"}, {"marks", marks({{"reduced", "c4"}})}},
                               Json{{"date", "2025-03-09"}, {"marks", marks({{"missed", "c3"}})}},
                               Json{{"date", "2025-03-15"}, {"marks", marks({{"reduced", "c5"}})}},
                               Json{{"date", "2025-03-29"}, {"marks", marks({{"paid", "c4"}})}},
                               Json{{"date", "2025-03-30"}, {"marks", marks({{"due", "c5"}})}}});
    out["months"] = Json::array({month("2025-01", Json::array({"c1", "c2"}), 2, 1080, 1080),
                                 month("2025-02", Json::array({"c2", "c3", "c4"}), 2, 1020, 480),
                                 month("2025-03", Json::array({"c3", "c4", "c5"}), 1, 540, 0)});
    out["as_of"] = "2025-03-30T14:20";
    out["period"] = {{"from", "2024-11-04"}, {"to", "2025-03-30"}};
    // The sum of what c3 and c5 still owe, 540 each. Only c3 is overdue, and the next deadline is
    // that of c5.
    out["summary"] = {{"left_min", 1080}, {"overdue", 1}, {"next_due_by", "2025-03-31T00:00"}};
    return out;
}

} // namespace corvane::demo
