/*
 * Checks the functions that turn card reports, file lists, download errors and daily distances
 * into the Bulgarian texts and colours of the card page. Input is mostly JSON text parsed into the
 * report types, often with members absent or of the wrong kind, and the results are compared as
 * strings. The fixture sets the local zone and the time first, because the dates are shown in
 * local time. Functions whose result depends on the current day take it as an argument, so a test
 * can move it without touching the clock.
 */
#include "core/iso_time.h"
#include "tacho/day_distance.h"
#include "tacho/vu_protocol.h"
#include "tacho/tacho_service.h"
#include "test_support.h"
#include "ui/card_hub/card_hub_format.h"
#include "ui/tacho/day_km_sheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <QTimeZone>

using namespace corvane;
using namespace corvane::ui::cardhub;
using corvane::tacho::CardAnalysis;

namespace {

// Colours are kept as strings because that is how tiles and rows carry them; an empty string means
// that no colour is set.
const QString kOrange = fixed(0xFFEF6C00);
const QString kAmber = fixed(0xFFFF8F00);
const QString kGreen = fixed(0xFF388E3C);

// The text must end in Z or carry an offset: Qt reads an ISO time without one as the machine's
// local time, and the result would then depend on where the test runs.
QDateTime utc(const char *text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC(); }

// The parsed result is dereferenced unchecked, so the text has to be an object that fromJson()
// accepts. Single members may still be of the wrong kind.
CardAnalysis analysis(const char *text) { return *CardAnalysis::fromJson(Json::parse(text)); }

// A Wednesday, 12:00 in Sofia. It is initialised after utc() is declared and is shared by the
// fixture and the tests.
const QDateTime kNow = utc("2025-03-05T10:00:00Z");

// Card report texts and colours, shown in Sofia.
class CardHubFormat : public ::testing::Test {
protected:
    // Sofia is two hours ahead of UTC on the winter dates used here. dt() and d() are given no
    // zone, so it has to be set before a test calls them.
    CardHubFormat()
    {
        sandbox.clock.setLocalZone(QTimeZone("Europe/Sofia"));
        sandbox.clock.setNow(fromDateTime(kNow));
    }
    test::Sandbox sandbox;
};

TEST_F(CardHubFormat, DatesAreLocalAndKilometresGrouped)
{
    EXPECT_EQ(dt(utc("2025-03-05T12:07:00Z")), "05.03.2025 14:07");
    EXPECT_EQ(dt(std::nullopt), "—");
    // 23:30 UTC is 01:30 on the next day in Sofia.
    EXPECT_EQ(d(utc("2025-03-04T23:30:00Z")), "05.03.2025"); // a day later than in UTC
    EXPECT_EQ(km(12345), "12 345 км");
    EXPECT_EQ(km(-1500), "-1 500 км");
    EXPECT_EQ(km(999), "999 км");
}

TEST_F(CardHubFormat, Tiles)
{
    using tacho::InfringementReport;
    // Wraps the given "recent" object in a report with an empty "card". The card member matters:
    // the case without it shows a dash although "recent" is there.
    auto infringements = [](const char *recent) {
        return InfringementReport{Json::parse(std::string(R"({"card": {}, "recent": )") + recent + "}"), {}, true};
    };
    // The tiles are built while this table is initialised, before the loop sets its trace, so an
    // exception from a tile function is reported without the name of its case.
    const struct {
        const char *name;
        // Durations arrive in minutes: 1260 gives "21 ч" and 540 left to compensate gives "9:00".
        // A due time of midnight on 17.03 is written as 24:00 on Sunday 16.03, the last day that
        // still counts.
        Tile tile;
        const char *value;
        const char *note;
        // The gravest infringement present picks the colour, not the number of them: one VSI
        // beside two SI gives the error colour, SI alone orange, MI alone amber and a total of 0
        // green. Compensations are green when nothing is left, orange when some is owed and in the
        // error colour once any is overdue.
        QString color;
    } cases[] = {
        {"no analysis", activitiesTile(std::nullopt, kNow), "—", "каране тази седмица", ""},
        {"week driving", activitiesTile(analysis(R"({"week": {"driving_min": 1260}})"), kNow), "21 ч", "каране тази седмица", ""},
        {"a week of the wrong kind", activitiesTile(analysis(R"({"week": [1]})"), kNow), "—", "каране тази седмица", ""},
        {"no infringements report", infringementsTile(std::nullopt), "—", "", ""},
        {"a report without a card", infringementsTile(InfringementReport{Json::parse(R"({"recent": {"days": 28}})"), {}, true}),
         "—", "", ""},
        {"none", infringementsTile(infringements(R"({"days": 28, "totals": {"total": 0}})")), "Няма",
         "за последните 28 дни", kGreen},
        {"one minor", infringementsTile(infringements(R"({"days": 28, "totals": {"total": 1, "MI": 1}})")), "1",
         "за последните 28 дни", kAmber},
        {"one serious", infringementsTile(infringements(R"({"days": 28, "totals": {"total": 1, "SI": 1}})")), "1",
         "за последните 28 дни", kOrange},
        {"one very serious", infringementsTile(infringements(R"({"days": 14, "totals": {"total": 3, "VSI": 1, "SI": 2}})")),
         "3", "за последните 14 дни", kError},
        {"no calendar", compensationsTile(std::nullopt), "—", "", ""},
        {"nothing owed",
         compensationsTile(tacho::Kept<tacho::CompCalendar>{tacho::CompCalendar::fromJson(Json::parse(R"({"summary": {"left_min": 0}})")), {}, true}),
         "Нищо", "не дължиш", kGreen},
        {"owed",
         compensationsTile(tacho::Kept<tacho::CompCalendar>{
             tacho::CompCalendar::fromJson(Json::parse(R"({"summary": {"left_min": 540, "next_due_by": "2025-03-17T00:00:00"}})")), {}, true}),
         "9:00", "дължиш до нд 16.03 24:00", kOrange},
        {"overdue",
         compensationsTile(tacho::Kept<tacho::CompCalendar>{
             tacho::CompCalendar::fromJson(Json::parse(R"({"summary": {"left_min": 600, "overdue": 2}})")), {}, true}),
         "10:00", "Просрочени: 2", kError},
        {"no travel report", travelTile(std::nullopt), "—", "", ""},
        {"one country", travelTile(*tacho::TravelReport::fromJson(Json::parse(R"({"from": "a", "to": "b", "totals": {"countries": 1, "km": 12345}})"))),
         "1", "държава · 12 345 км", ""},
        {"three countries", travelTile(*tacho::TravelReport::fromJson(Json::parse(R"({"from": "a", "to": "b", "totals": {"countries": 3, "km": -1500}})"))),
         "3", "държави · -1 500 км", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.tile.value, QString::fromUtf8(c.value));
        EXPECT_EQ(c.tile.note, QString::fromUtf8(c.note));
        EXPECT_EQ(c.tile.color, c.color);
    }
}

TEST_F(CardHubFormat, HeaderNamesTheCardAndColoursItsDates)
{
    const QDateTime now = utc("2025-03-05T10:00:00Z");
    // With no analysis, no name and no files the header falls back to a general title, and its
    // dates stay empty.
    const auto h0 = header(std::nullopt, std::nullopt, {}, now);
    EXPECT_EQ(h0.title, "Карта на водача");
    EXPECT_EQ(h0.subtitle, "Картата още не е сваляна");
    EXPECT_EQ(h0.due, "");
    EXPECT_EQ(h0.expiry, "");

    const tacho::TachoFile file{"/x/C_1.DDD", now, true, QStringLiteral("ИВАН ПЕТРОВ"), {}, 1};
    EXPECT_EQ(header(std::nullopt, std::nullopt, {file}, now).title, "ИВАН ПЕТРОВ");
    // A name passed in wins over the holder name stored with a file; the file's name serves when
    // none is passed.
    EXPECT_EQ(header(std::nullopt, QStringLiteral("PETROV IVAN"), {file}, now).title, "PETROV IVAN");

    // Soon means fewer than 60 days ahead, and a date already past counts as soon too. From 05.03
    // it is 59 days to 03.05 and 60 to 04.05, so the flag changes between these two.
    const struct {
        const char *expiry;
        bool soon;
    } expiries[] = {{"2025-05-03", true}, {"2025-05-04", false}, {"2025-03-01", true}}; // 59, 60 days, expired
    for (const auto &e : expiries) {
        SCOPED_TRACE(e.expiry);
        const auto h = header(analysis((std::string(R"({"as_of": "2025-03-04T18:00:00Z", "card": {"expiry": ")") + e.expiry
                                        + R"(", "next_download_due": "2025-03-01"}})").c_str()),
                              std::nullopt, {}, now);
        // 18:00 UTC is shown as 20:00 local time.
        EXPECT_EQ(h.subtitle, "Данните до 04.03.2025 20:00");
        EXPECT_EQ(h.expirySoon, e.soon);
        EXPECT_EQ(h.due, "01.03.2025");
        // The due date of 01.03 lies before the current day, 05.03.
        EXPECT_TRUE(h.dueLate);
    }
    // An as_of that is no date gives the same subtitle as having no analysis.
    const auto unreadable = header(analysis(R"({"as_of": "soon", "card": [1]})"), std::nullopt, {}, now);
    EXPECT_EQ(unreadable.subtitle, "Картата още не е сваляна");
    EXPECT_EQ(unreadable.expiry, ""); // logged, the header still builds
}

TEST_F(CardHubFormat, WeekCardRows)
{
    // Puts a row's colour in brackets behind its value, so one list comparison covers both; rows
    // without a colour show the value alone.
    auto values = [](const QList<WeekRow> &rows) {
        QStringList out;
        for (const auto &r : rows)
            out << r.value + (r.color.isEmpty() ? QString() : QStringLiteral(" [") + r.color + QLatin1Char(']'));
        return out;
    };
    // Reaching a limit is enough for the error colour: 2 of 2 extended days has it, 2 of 3 reduced
    // rests does not. Driving is 1260 / 60 = 21 and 3960 / 60 = 66 hours. There is no last weekly
    // rest, hence four rows and not five.
    EXPECT_EQ(values(weekRows(analysis(R"({"week": {"driving_min": 1260, "extended_days": ["2025-03-03", "2025-03-04"]},
        "reduced_daily_rests": [{"end": "2025-03-04T05:00:00Z", "minutes": 540}, {"end": "2025-03-05T05:00:00Z", "minutes": 540}],
        "two_week_driving_min": 3960})"), kNow)),
              QStringList({"2 / 2 [error]", "2 / 3", "21 ч / 56 ч", "66 ч / 90 ч"}));
    // Absent driving figures count as zero and keep their rows. The weekly rest adds a fifth row:
    // 2160 minutes are 36 hours, and its end at 23:30 UTC on 02.03 falls on 03.03 in Sofia.
    EXPECT_EQ(values(weekRows(analysis(R"({"week": {"extended_days": ["2025-03-03"]},
        "reduced_daily_rests": [{"end": "2025-03-03T05:00:00Z"}, {"end": "2025-03-04T05:00:00Z"}, {"end": "2025-03-05T05:00:00Z"}],
        "last_weekly_rest": {"end": "2025-03-02T23:30:00Z", "minutes": 2160, "reduced": true}})"), kNow)),
              QStringList({"1 / 2", "3 / 3 [error]", "0 мин / 56 ч", "0 мин / 90 ч", "36 ч · 03.03.2025"}));
    const auto rows = weekRows(analysis(R"({"last_weekly_rest": {"end": "2025-03-02T20:00:00Z", "minutes": 2700}})"), kNow);
    // A fatal check, because the next line reads index 4.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[4].label, "Последна седмична: редовна");
    // A member of the wrong kind leaves its row out; the card still builds.
    const auto kept = weekRows(analysis(R"({"week": 5, "last_weekly_rest": 3, "two_week_driving_min": 600})"), kNow);
    // The wrong "week" removes the extended-days and weekly driving rows, and the wrong rest
    // removes its own. The absent list of reduced rests still gives a row.
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].label, "9 ч почивки след седмичната");
    EXPECT_EQ(kept[1].value, "10 ч / 90 ч");
}

// The figures of this week read the analysis in the UTC week of the clock: an analysis of an
// earlier week knows nothing of this one, and its own week is the one before or none of the two.
TEST_F(CardHubFormat, ThisWeeksFiguresAreThoseOfTheClocksWeek)
{
    // Week 13.01–19.01.2025: two ten-hour days, 40 h driven, 80 h in the two weeks.
    const std::string week = R"("week": {"driving_min": 2400, "extended_days": ["2025-01-14", "2025-01-16"])";
    const std::string figures = R"("two_week_driving_min": 4800, "reduced_daily_rests": [{"end": "2025-01-16T05:00:00Z"}])";
    // The week text above leaves its object open, so `start` lands inside "week" before the brace
    // closes it, while `asOf` is added at the top level. Both bring their own leading comma.
    const auto make = [&](const std::string &start, const std::string &asOf) {
        return "{" + week + start + "}, " + figures + asOf + "}";
    };
    const std::string started = make(R"(, "start": "2025-01-13")", "");
    const std::string asOfOnly = make("", R"(, "as_of": "2025-01-17T15:30:00+02:00")");
    const std::string neither = make("", "");
    // 15.01 is a Wednesday; its week still begins on Monday 13.01.
    const std::string midweekStart = make(R"(, "start": "2025-01-15T10:00:00+02:00")", "");
    // The first entry is the value of the activities tile, the other four are week rows. 2400
    // minutes are 40 hours and 4800 are 80.
    const QStringList same = {"40 ч", "2 / 2 [error]", "1 / 3", "40 ч / 56 ч", "80 ч / 90 ч"};
    // One week on, the analysed week is the earlier of the two, so its own 40 hours remain in the
    // two-week figure and the 40 from the week before it drop out. The reduced rests stay at 1
    // because they count from the weekly rest and not from Monday.
    const QStringList weekAfter = {"0 мин", "0 / 2", "1 / 3", "0 мин / 56 ч", "40 ч / 90 ч"};
    // From the second week on, the analysed week lies outside both weeks and the two-week figure
    // is zero as well.
    const QStringList later = {"0 мин", "0 / 2", "1 / 3", "0 мин / 56 ч", "0 мин / 90 ч"};
    const struct {
        const char *name;
        // A reference to one of the strings above, which have to outlive the table.
        const std::string &json;
        const char *now;
        QStringList want;
    } cases[] = {
        {"its own week, Friday", started, "2025-01-17T16:00:00Z", same},
        {"its own week's last second", started, "2025-01-19T23:59:59Z", same},
        {"Monday 00:00 UTC: the week after", started, "2025-01-20T00:00:00Z", weekAfter},
        {"the week after, Sunday", started, "2025-01-26T23:59:00Z", weekAfter},
        {"two weeks after", started, "2025-01-27T00:00:00Z", later},
        {"a month after", started, "2025-02-20T12:00:00Z", later},
        {"no week start: the week of as_of", asOfOnly, "2025-01-19T23:00:00Z", same},
        {"no week start, the week after as_of", asOfOnly, "2025-01-20T00:00:00Z", weekAfter},
        {"a start in mid-week names its week", midweekStart, "2025-01-20T00:00:00Z", weekAfter},
        {"neither: read as this week's", neither, "2025-02-20T12:00:00Z", same},
        {"a week after the clock's (a clock behind): as it is", started, "2025-01-10T12:00:00Z", same},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CardAnalysis a = analysis(c.json.c_str());
        const QDateTime now = utc(c.now);
        // The tile goes into the same list as the rows, so a tile and a row that disagree about
        // the week fail together.
        QStringList shown{activitiesTile(a, now).value};
        for (const WeekRow &r : weekRows(a, now))
            shown << r.value + (r.color.isEmpty() ? QString() : QStringLiteral(" [") + r.color + QLatin1Char(']'));
        EXPECT_EQ(shown, c.want);
    }
    // A week of the wrong kind in an analysis of an earlier week: this week's figures are none the
    // less nothing; the two weeks need its driving and are left out.
    const CardAnalysis broken = analysis(R"({"week": 5, "as_of": "2025-01-17T15:30:00Z", "two_week_driving_min": 600})");
    QStringList labels;
    for (const WeekRow &r : weekRows(broken, utc("2025-01-20T00:00:00Z")))
        labels << r.label + ": " + r.value;
    EXPECT_EQ(labels, (QStringList{"10 ч каране тази седмица: 0 / 2", "9 ч почивки след седмичната: 0 / 3",
                                   "Каране тази седмица: 0 мин / 56 ч"}));
}

TEST_F(CardHubFormat, FileList)
{
    const QDateTime at = utc("2025-03-05T12:07:00Z");
    // Two unnamed files have paths with different separators, and both must be cut to the bare
    // file name on any platform. The third has a holder name, which replaces the file name. The
    // flag after the time tells whether the file has been sent.
    const QList<tacho::TachoFile> files{
        {"/home/d/.local/share/corvane/tacho_files/C_20250305_1207_X.DDD", at, false, {}, {}, 1},
        {"C:\\Users\\d\\AppData\\tacho_files\\C_20250301_0800_Y.DDD", at, true, {}, {}, 1},
        {"/x/C_3.DDD", at, true, QStringLiteral("ИВАН ПЕТРОВ"), {}, 2},
    };
    const FilesCard card = filesCard(files);
    EXPECT_EQ(card.title, "Свалени файлове (3)");
    EXPECT_EQ(card.subtitle, "1 чакат интернет");
    EXPECT_FALSE(card.allSent);
    ASSERT_EQ(card.rows.size(), 3);
    EXPECT_EQ(card.rows[0].title, "C_20250305_1207_X.DDD");
    EXPECT_EQ(card.rows[0].subtitle, "05.03.2025 14:07 · чака интернет");
    EXPECT_EQ(card.rows[1].title, "C_20250301_0800_Y.DDD");
    // Date and time come from the file's time field, not from its name, which says 01.03 08:00.
    EXPECT_EQ(card.rows[1].subtitle, "05.03.2025 14:07 · на сървъра");
    EXPECT_EQ(card.rows[2].title, "ИВАН ПЕТРОВ");
    // Without the unsent first file nothing is waiting, so the subtitle is empty.
    const FilesCard sent = filesCard({files[1], files[2]});
    EXPECT_TRUE(sent.allSent);
    EXPECT_EQ(sent.subtitle, "");
}

TEST_F(CardHubFormat, DownloadFailures)
{
    // Takes the error by value with its exact type, because make_exception_ptr() stores the static
    // type of its argument; a base class parameter would slice it and lose the type that decides
    // the text.
    auto text = [](auto error) { return downloadError(std::make_exception_ptr(error)); };
    EXPECT_TRUE(text(tacho::VuTimeout("start", 0)).startsWith("Тахографът не отговори."));
    EXPECT_EQ(text(tacho::VuTimeout("card", 0)), "Тахографът не започна да праща картата. Опитай пак.");
    EXPECT_EQ(text(tacho::VuTimeout("transfer", 51200)), "Тахографът спря да праща картата при 50 KB. Опитай пак.");
    // Bytes are rounded to whole units of 1024: 51200 is exactly 50, and 1800 is about 1.76 and
    // becomes 2. The "close" stage has the same wording as "transfer".
    EXPECT_EQ(text(tacho::VuTimeout("close", 1800)), "Тахографът спря да праща картата при 2 KB. Опитай пак.");
    EXPECT_TRUE(text(tacho::VuRefused(0x36, 0x22)).startsWith("Тахографът отказа сега."));
    // The second code selects the text: 0x22 gives a refusal for now, 0x31 a refusal with its
    // reason.
    EXPECT_EQ(text(tacho::VuRefused(0x36, 0x31)), "Тахографът отказа: out of range");
    EXPECT_EQ(text(tacho::TachoStateError("Свалянето вече върви")), "Свалянето не стана: Свалянето вече върви");
    EXPECT_EQ(text(tacho::VuFrameError("checksum")), "Свалянето не стана: vu frame: checksum");
}

TEST_F(CardHubFormat, DayKmTexts)
{
    using namespace corvane::ui::tacho;
    EXPECT_EQ(dayKmFigure(12345.6), "12 346");
    EXPECT_EQ(dayKmFigure(999.4), "999");
    EXPECT_EQ(dayKmFigure(1000), "1 000");
    // Halves are rounded away from zero on both sides.
    EXPECT_EQ(dayKmFigure(0.5), "1");
    EXPECT_EQ(dayKmFigure(-0.5), "-1");
    // Not-a-number, infinities and figures as large as 1e9 give a dash. Converting a
    // floating-point value that the integer type cannot hold is undefined in C++, so these must be
    // sorted out before any such conversion.
    for (const double wild : {std::nan(""), 1e20, -1e20, std::numeric_limits<double>::infinity(), 1e9})
        EXPECT_EQ(dayKmFigure(wild), "—") << wild;
    EXPECT_EQ(dayLabel("2025-11-03"), "пн 03.11");
    // Text that is no date comes back unchanged.
    EXPECT_EQ(dayLabel("someday"), "someday");

    auto day = [](const char *source, bool final, std::optional<QDateTime> from, std::optional<QDateTime> until) {
        corvane::tacho::DayKm d;
        d.source = QString::fromLatin1(source);
        d.isFinal = final;
        d.from = from;
        d.until = until;
        return d;
    };
    // In Sofia these are 06:10 and 14:45.
    const QDateTime six = utc("2025-03-05T04:10:00Z"), two = utc("2025-03-05T12:45:00Z");
    EXPECT_EQ(dayKmSource(day("card", true, six, two)), "от картата – целият ден");
    EXPECT_EQ(dayKmSource(day("card", false, std::nullopt, two)), "от картата до 14:45");
    // Without an end time a card figure reads as the whole day even when it is not final.
    EXPECT_EQ(dayKmSource(day("card", false, std::nullopt, std::nullopt)), "от картата – целият ден");
    EXPECT_EQ(dayKmSource(day("tacho", false, six, two)), "по одометъра на тахографа 06:10–14:45");
    // The tachograph's odometer text names a span only when both ends are known; with one absent
    // it leaves the times out.
    EXPECT_EQ(dayKmSource(day("tacho", false, six, std::nullopt)), "по одометъра на тахографа");
}

} // namespace
