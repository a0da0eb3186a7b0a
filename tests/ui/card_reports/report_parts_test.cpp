/*
 * Feeds infringement and compensation data, much of it built as JSON and parsed by the tacho
 * types, into the report view functions and checks the texts, tones, colours and calendar cells
 * that come out. Case tables carry the inputs, and small helpers flatten the returned variant maps
 * so that one comparison covers content, order and absence together. The expected texts are
 * Bulgarian; one test switches the shared language and has to set it back for the others. The last
 * test uses 200,000 records and extreme minute values to check that grids, month lists and cards
 * stay within their limits.
 */
#include "i18n/lang.h"
#include "tacho/comp_calendar.h"
#include "ui/card_reports/comp_format.h"
#include "ui/card_reports/compensations_model.h"
#include "ui/card_reports/infringement_parts.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <limits>

using namespace corvane;
using namespace corvane::ui::reports;

namespace {

// A null pointer stands for an absent value, which lets the case tables mix absent and present
// codes in one column of plain literals. An empty literal would still be a present, empty string.
std::optional<QString> opt(const char *s) { return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt; }

// --- infringements ---

TEST(CategoryChip, ColourAndTextColourByCode)
{
    struct Case {
        const char *code;
        QRgb colour;
        bool blackText;
    };
    // An unknown code and an absent one share the same grey. The top byte of each colour is the
    // alpha, needed because the comparison below uses rgba().
    const Case cases[] = {{"MSI", 0xFF8B0000, false}, {"VSI", 0xFFD32F2F, false}, {"SI", 0xFFEF6C00, false},
                          {"MI", 0xFFF9A825, true},   {"X", 0xFF78909C, false},   {nullptr, 0xFF78909C, false}};
    for (const Case &c : cases) {
        const QVariantMap chip = categoryChip(opt(c.code), QStringLiteral("L"));
        SCOPED_TRACE(c.code ? c.code : "none");
        EXPECT_EQ(chip["color"].value<QColor>().rgba(), c.colour);
        const QColor text = chip["textColor"].value<QColor>();
        if (c.blackText) {
            EXPECT_EQ(text.rgb(), QColor(Qt::black).rgb());
            // rgb() leaves out the alpha, so it is checked apart. The tolerance is needed because
            // QColor stores alpha as an integer and 0.87 does not come back exactly.
            EXPECT_NEAR(text.alphaF(), 0.87, 0.01);
        } else {
            EXPECT_EQ(text.rgba(), QColor(Qt::white).rgba());
        }
    }
    // A count goes in front of the label; with the argument left out the label stands alone,
    // without a "1" or a leading blank.
    EXPECT_EQ(categoryChip(opt("SI"), QStringLiteral("СН"), 3)["text"], "3 СН");
    EXPECT_EQ(categoryChip(opt("SI"), QStringLiteral("СН"))["text"], "СН");
}

TEST(CategoryChip, DarkMeansTheLuminanceRuleNotTheLightness)
{
    // Pure green is bright by luminance though half its HSL lightness; a mid grey is dark.
    EXPECT_FALSE(isDark(QColor(0, 255, 0)));
    // This grey and the pure green above both have an HSL lightness of about one half (128 of
    // 255), so a threshold on lightness could not separate them. Swapping the rule for QColor's
    // lightness would break one of the two checks.
    EXPECT_TRUE(isDark(QColor(0x80, 0x80, 0x80)));
    EXPECT_FALSE(isDark(QColor(Qt::white)));
    EXPECT_TRUE(isDark(QColor(Qt::black)));
}

tacho::InfringementTotals totals(const Json &j) { return tacho::InfringementTotals::fromJson(j); }

std::vector<tacho::InfringementCategory> categories()
{
    // The order is deliberately not one of severity: SI comes last, after the entry without a
    // code. The expected chips "1 НСН", "3 —", "2 СН" can therefore only come from this list, not
    // from a sort or from the order of the JSON keys.
    return {{QStringLiteral("MSI"), QStringLiteral("НСН")}, {QStringLiteral("MI"), QStringLiteral("ЛН")},
            {std::nullopt, QStringLiteral("—")}, {QStringLiteral("SI"), QStringLiteral("СН")}};
}

QStringList chipTexts(const QVariantMap &view)
{
    // A missing "chips" key reads as an empty list here, so a view without the key and a view with
    // no chips compare as equal.
    QStringList out;
    for (const QVariant &c : view["chips"].toList())
        out << c.toMap()["text"].toString();
    return out;
}

TEST(Totals, ChipsInTheCategoriesOrderOrOnlyTheNoneText)
{
    struct Case {
        Json totals;
        QString none;
        QStringList chips;
    };
    const Case cases[] = {
        // A zero total wins over stray counts.
        {Json{{"total", 0}, {"MSI", 2}}, QStringLiteral("няма нарушения"), {}},
        // A positive total without counts gives no chip and no text.
        {Json{{"total", 4}}, QString(), {}},
        // Uncategorised ones are counted under "none"; a category without any gets no chip.
        {Json{{"total", 6}, {"SI", 2}, {"MSI", 1}, {"none", 3}}, QString(), {"1 НСН", "3 —", "2 СН"}},
    };
    for (const Case &c : cases) {
        const QVariantMap view = totalsView(totals(c.totals), categories());
        EXPECT_EQ(view["none"].toString(), c.none) << c.totals.dump();
        EXPECT_EQ(chipTexts(view), c.chips) << c.totals.dump();
    }
}

TEST(InfringementTile, SubtitleTakesOnlyThePartsWhoseLabelsArePresent)
{
    struct Case {
        Json item;
        QString subtitle;
    };
    // Minutes are cut to whole ones, not rounded: 645.9 becomes 645, which is 10 h 45 min, not 46.
    // A zero minutes part is dropped after full hours (540 gives "9 ч"), yet a plain zero still
    // reads "0 мин". In the last case there are minutes but no labels, so nothing is shown.
    const Case cases[] = {
        {Json{{"value_label", "Управлявано"}, {"value_min", 645.9}, {"limit_label", "Лимит"}, {"limit_min", 540},
              {"excess_label", "Превишение"}, {"excess_min", 105}},
         "Управлявано: 10 ч 45 мин · Лимит: 9 ч · Превишение: 1 ч 45 мин"},
        // A limit label without its minutes drops the part; absent minutes of the others read 0.
        {Json{{"value_label", "Взета"}, {"limit_label", "Нужна"}, {"excess_label", "Липсва"}},
         "Взета: 0 мин · Липсва: 0 мин"},
        {Json{{"value_min", 30}, {"limit_min", 20}}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(infringementSubtitle(tacho::InfringementItem(c.item)), c.subtitle) << c.item.dump();
}

QStringList rowLines(const Json &item)
{
    // Each row becomes "label=value", so a single list comparison catches a wrong text, a wrong
    // order, and a missing or extra row.
    QStringList out;
    for (const QVariant &r : infringementRows(tacho::InfringementItem(item)))
        out << r.toMap()["label"].toString() + QStringLiteral("=") + r.toMap()["value"].toString();
    return out;
}

TEST(InfringementTile, RowsInTheirOrderAndOnlyWhenTheirTextsArePresent)
{
    // The start and end share one row, and the row label and band are joined by a colon. The end
    // time carries seconds while the start does not; both must come out as hours and minutes.
    EXPECT_EQ(rowLines(Json{{"from_local", "2025-03-27T06:00"}, {"to_local", "2025-03-27T16:20:00"},
                            {"at_local", "2025-03-27T10:50"}, {"category_label", "Сериозно"},
                            {"row_label", "Ред 2"}, {"band", "1 – 2 ч"}, {"basis", "чл. 6"}}),
              (QStringList{"Кога=27.03.2025 06:00 – 27.03.2025 16:20", "Нарушено в=27.03.2025 10:50",
                           "Категория=Сериозно", "Ред=Ред 2: 1 – 2 ч", "Основание=чл. 6"}));
    // A band without its row label gives no row; the category row is always there.
    EXPECT_EQ(rowLines(Json{{"band", "1 – 2 ч"}}), QStringList{"Категория="});
    // The reverse of the case above: the row label is enough for a row, and without a band the
    // colon goes too.
    EXPECT_EQ(rowLines(Json{{"row_label", "Ред 2"}}), (QStringList{"Категория=", "Ред=Ред 2"}));
    // A missing end reads as the dash.
    EXPECT_EQ(rowLines(Json{{"from_local", "2025-03-27"}}).first(), "Кога=27.03.2025 – —");

    // The item has no category and no note, so this also covers the fallbacks for absent fields.
    const QVariantMap tile = infringementTile(tacho::InfringementItem(Json{{"id", "i7"}, {"rule", "Правило"}, {"type", "Почивки"}}));
    EXPECT_EQ(tile["key"], "i7");
    EXPECT_EQ(tile["title"], "Правило");
    EXPECT_EQ(tile["type"], "Почивки");
    EXPECT_EQ(tile["note"], "");
    // Without a category label the chip shows a dash, whereas the category row in the list above
    // keeps an empty value. The two fallbacks differ, so they can't share one helper as they
    // stand.
    EXPECT_EQ(tile["chip"].toMap()["text"], "—");
}

TEST(Shown, CutsTheReportsLocalTextsByPosition)
{
    EXPECT_EQ(shown(opt("2025-03-30")), "30.03.2025");
    EXPECT_EQ(shown(opt("2025-03-30T16:20")), "30.03.2025 16:20");
    EXPECT_EQ(shown(opt("2025-03-30T16:20:59.123")), "30.03.2025 16:20");
    // The time needs both hours and minutes. With the hour alone the text is too short for a
    // clock, so only the date is shown.
    EXPECT_EQ(shown(opt("2025-03-30T16")), "30.03.2025");
    // Anything shorter than a full date gives the dash, the same as an absent value.
    EXPECT_EQ(shown(opt("2025-03")), "—");
    EXPECT_EQ(shown(std::nullopt), "—");
}

// --- compensation forms ---

TEST(CompHm, HoursAndTwoDigitMinutes)
{
    // The sign has to be handled apart from the hours: -5 / 60 is 0 in integer division, so
    // "-0:05" would lose its minus if it came from the hour figure. Hours do not roll over into
    // days, so 6000 minutes read "100:00".
    const std::pair<qint64, const char *> cases[] = {{135, "2:15"}, {45, "0:45"}, {600, "10:00"}, {0, "0:00"},
                                                     {-135, "-2:15"}, {-5, "-0:05"}, {6000, "100:00"}};
    for (const auto &[minutes, text] : cases)
        EXPECT_EQ(compHm(minutes), text) << minutes;
}

TEST(CompForms, WeekdayAtDueAndDate)
{
    EXPECT_EQ(at("2025-03-05T14:07"), "ср 05.03 14:07");
    EXPECT_EQ(at("2025-03-05T14:07:33"), "ср 05.03 14:07");
    // Without a clock the text is returned as it came, with neither weekday nor reordering.
    EXPECT_EQ(at("2025-03-05"), "2025-03-05");
    // A deadline at midnight is shown as the end of the day before: Monday 3 March 00:00 becomes
    // Sunday 2 March 24:00. The weekday moves with the date.
    EXPECT_EQ(due("2025-03-03T00:00"), "нд 02.03 24:00");
    // Stepping back a day must cross a month, then a year, then land on 29 February in a leap
    // year, so it takes real calendar arithmetic rather than a change to the day digits.
    EXPECT_EQ(due("2025-03-01T00:00"), "пт 28.02 24:00");
    EXPECT_EQ(due("2025-01-01T00:00"), "вт 31.12 24:00");
    EXPECT_EQ(due("2024-03-01T00:00"), "чт 29.02 24:00");
    // Only midnight is moved; a deadline at another hour keeps its own day and clock.
    EXPECT_EQ(due("2025-03-03T18:00"), "пн 03.03 18:00");
    // The server's texts carry seconds too.
    EXPECT_EQ(due("2025-03-03T00:00:00"), "нд 02.03 24:00");
    EXPECT_EQ(due("2025-03-05T14:07:00"), "ср 05.03 14:07");
    // A midnight that is no date keeps its own clock rather than inventing a day before.
    EXPECT_EQ(due("2025-13-40T00:00"), " 40.13 00:00");
    EXPECT_EQ(due("2025-03"), "2025-03");
    EXPECT_EQ(weekday("2025-13-40"), "");
    EXPECT_EQ(at("2025-13-40T10:00"), " 40.13 10:00"); // no weekday: the text starts with the blank
    EXPECT_EQ(dmy("2025-03-14"), "14.03.2025");
    // A text too short for a date comes back unchanged here, while shown() turns the same input
    // into a dash.
    EXPECT_EQ(dmy("2025-03"), "2025-03");
}

TEST(CompForms, EnglishWeekdays)
{
    test::Sandbox sandbox;
    test::run(Lang::instance().set(Lang::kEnglish));
    EXPECT_EQ(at("2025-03-05T14:07"), "Wed 05.03 14:07");
    // The language belongs to a shared instance, so leaving English set would break tests that run
    // later in this process and expect Bulgarian. A failed EXPECT does not leave the test body, so
    // this line still runs; an ASSERT above it could skip it.
    test::run(Lang::instance().set(Lang::kBulgarian));
}

// --- the month grid ---

struct Grid {
    // Blanks after the last day are not counted on their own; they are cells - blanksBefore -
    // days, for example 35 - 0 - 30 = 5 for September 2025.
    int blanksBefore = 0;
    int days = 0;
    int cells = 0;
};

Grid gridOf(const QString &month)
{
    Grid g;
    const QVariantList cells = monthCells(month, {}, std::nullopt);
    g.cells = int(cells.size());
    bool seen = false;
    for (const QVariant &c : cells) {
        // A blank filler cell is recognised by its empty date.
        const bool day = !c.toMap()["date"].toString().isEmpty();
        if (day)
            ++g.days;
        if (!day && !seen)
            ++g.blanksBefore;
        // Updated after the counting, and never set back, so that blanks behind the last day are
        // not taken for leading ones.
        seen = seen || day;
    }
    return g;
}

TEST(MonthGrid, CellsStartOnMondayAndFillWholeWeeks)
{
    struct Case {
        const char *month;
        int blanksBefore, days, cells;
    };
    // The cell count is the blanks plus the days, rounded up to whole weeks: 6 + 30 = 36 gives 42,
    // and 3 + 29 = 32 gives 35. A text that is no month gives no cells at all, not a grid of
    // blanks.
    const Case cases[] = {{"2025-09", 0, 30, 35},  // starts on a Monday
                          {"2025-06", 6, 30, 42},  // starts on a Sunday
                          {"2024-02", 3, 29, 35},  // a leap February
                          {"2026-02", 6, 28, 35},
                          {"2025-13", 0, 0, 0},    // not a month
                          {"2025-0x", 0, 0, 0},
                          {"", 0, 0, 0}};
    for (const Case &c : cases) {
        const Grid g = gridOf(QString::fromLatin1(c.month));
        EXPECT_EQ(g.blanksBefore, c.blanksBefore) << c.month;
        EXPECT_EQ(g.days, c.days) << c.month;
        EXPECT_EQ(g.cells, c.cells) << c.month;
    }
    const QVariantList cells = monthCells(QStringLiteral("2025-06"), {}, QStringLiteral("2025-06-14"));
    EXPECT_EQ(cells[6].toMap()["date"], "2025-06-01");
    // June 2025 has six leading blanks, so day d sits at index 6 + d - 1: the 1st at 6 and the
    // 14th at 19.
    EXPECT_EQ(cells[19].toMap()["date"], "2025-06-14");
    EXPECT_TRUE(cells[19].toMap()["selected"].toBool()); // selected even without marks
}

TEST(MonthGrid, MarksInTheirFixedOrderAndUnlistedKindsLeftOut)
{
    std::map<QString, std::vector<tacho::CompMark>> days{
        {QStringLiteral("2025-09-03"), {{QStringLiteral("due"), "a"}, {QStringLiteral("reduced"), "b"}, {QStringLiteral("due"), "c"}}},
        {QStringLiteral("2025-09-04"), {{QStringLiteral("holiday"), "a"}}},
        {QStringLiteral("2025-09-05"), {{QStringLiteral("missed"), "a"}, {QStringLiteral("paid_late"), "a"}, {QStringLiteral("paid"), "b"}}}};
    const QVariantList cells = monthCells(QStringLiteral("2025-09"), days, std::nullopt);
    // September 2025 starts on a Monday, so the 3rd is at index 2. The two "due" marks collapse
    // into one, and "reduced" comes first although it was listed after a "due".
    EXPECT_EQ(cells[2].toMap()["kinds"].toStringList(), (QStringList{"reduced", "due"}));
    EXPECT_EQ(cells[3].toMap()["kinds"].toStringList(), QStringList()); // inert: no mark, no tap
    EXPECT_EQ(cells[4].toMap()["kinds"].toStringList(), (QStringList{"paid", "paid_late", "missed"}));
    // The tone lookup still answers for a kind the grid leaves out, and it falls back to the error
    // tone.
    EXPECT_EQ(markTone(QStringLiteral("holiday")), "error");
    QStringList legend;
    for (const QVariant &r : legendRows())
        legend << r.toMap()["text"].toString();
    // The legend follows the same order as the kinds in a cell, so that the two can be read
    // against each other.
    EXPECT_EQ(legend, (QStringList{"намалена седмична", "платена", "платена късно", "срок", "изпуснат срок"}));
}

TEST(MonthTotals, OnlyForAMonthWithReducedRests)
{
    EXPECT_EQ(monthTotalsLine(std::nullopt), "");
    // The count of reduced rests decides, not the minutes: 540 minutes paid with a count of 0
    // still give an empty line.
    EXPECT_EQ(monthTotalsLine(tacho::CompMonth{"2025-03", {}, 0, 0, 540, 0}), "");
    // After the ids come the count, then the owed, paid and left minutes: 1080 / 60 = 18:00, 600
    // gives 10:00 and 480 gives 8:00. They are positional, so a reordering of the struct's fields
    // would mix up the figures.
    EXPECT_EQ(monthTotalsLine(tacho::CompMonth{"2025-03", {}, 2, 1080, 600, 480}),
              "Намалени този месец: 2 · Дължи 18:00 · Платено 10:00 · Остава 8:00");
}

TEST(Summary, ToneIconAndTitleFollowWhatIsLeft)
{
    struct Case {
        Json summary;
        bool anyCompensation;
        const char *tone, *icon, *title;
    };
    // The tone and the icon are decided separately. Anything overdue makes the tone "error", even
    // with nothing left, while the icon looks only at the minutes left; the last case shows both
    // at once.
    const Case cases[] = {
        {Json{{"left_min", 540}, {"overdue", 1}}, true, "error", "restore", "Остава за компенсиране: 9:00"},
        {Json{{"left_min", 540}}, true, "blue", "restore", "Остава за компенсиране: 9:00"},
        {Json{{"left_min", 0}}, true, "green", "check_circle", "Всички компенсации са платени"},
        {Json{{"left_min", 0}}, false, "green", "check_circle", "Няма намалени седмични почивки"},
        {Json{{"left_min", 0}, {"overdue", 2}}, true, "error", "check_circle", "Всички компенсации са платени"},
    };
    for (const Case &c : cases) {
        Json j{{"summary", c.summary}};
        // With nothing left, the presence of a single compensation is what separates "all are
        // paid" from "there were no reduced rests".
        if (c.anyCompensation)
            j["compensations"] = Json::array({Json{{"id", "a"}}});
        const QVariantMap v = summaryView(tacho::CompCalendar::fromJson(j));
        EXPECT_EQ(v["tone"], c.tone) << j.dump();
        EXPECT_EQ(v["icon"], c.icon) << j.dump();
        EXPECT_EQ(v["title"], QString::fromUtf8(c.title)) << j.dump();
    }
    const QVariantMap full = summaryView(tacho::CompCalendar::fromJson(
        Json{{"summary", {{"left_min", 60}, {"overdue", 2}, {"next_due_by", "2025-03-03T00:00"}}}, {"as_of", "2025-03-05T14:07"}}));
    EXPECT_EQ(full["overdue"], "Просрочени: 2");
    // The next deadline follows the midnight rule of due(), so 3 March 00:00 reads as 2 March
    // 24:00.
    EXPECT_EQ(full["next"], "Следващ срок: нд 02.03 24:00");
    EXPECT_EQ(full["asOf"], "Данните от картата до ср 05.03 14:07");
}

// --- the compensation card ---

tacho::Compensation compensation(const Json &extra)
{
    // The default figures agree with each other: from Saturday 16:00 to Monday 04:00 is 36 hours,
    // or 2160 minutes, which is 540 short of 45 hours. Tests that change one of them may need to
    // change the others.
    Json c{{"id", "c"},       {"rest_start", "2025-03-15T16:00"}, {"rest_end", "2025-03-17T04:00"},
           {"rest_min", 2160}, {"owed_min", 540},                 {"due_by", "2025-04-07T00:00"}};
    // Keys in extra replace the defaults whole; a nested object is not merged.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        c[it.key()] = it.value();
    // Going through the calendar's parser gives the cards the same kind of object as the calendar
    // tests use. The entry is copied out before the temporary calendar is destroyed.
    return tacho::CompCalendar::fromJson(Json{{"compensations", Json::array({c})}}).compensations.front();
}

TEST(CompCard, StatusChipBarAndFiguresByStatus)
{
    struct Case {
        Json comp;
        const char *status, *statusTone, *barTone, *dueTone, *leftTone;
        double progress;
    };
    // Progress is paid over owed, so 135 / 540 gives 0.25. Nothing owed counts as full, which
    // avoids a division by zero. The tone of the left figure is empty when no minutes are left,
    // and an unknown status is shown like an open one.
    const Case cases[] = {
        {Json{{"status", "open"}, {"left_min", 540}}, "Тече срокът", "blue", "error", "", "blue", 0.0},
        {Json{{"status", "paid"}, {"paid_min", 540}}, "Платена", "green", "green", "", "", 1.0},
        {Json{{"status", "paid_late"}, {"paid_min", 540}}, "Платена късно", "orange", "orange", "error", "", 1.0},
        {Json{{"status", "overdue"}, {"paid_min", 135}, {"left_min", 405}}, "Просрочена", "error", "error", "error", "error", 0.25},
        {Json{{"status", "open"}, {"owed_min", 0}}, "Тече срокът", "blue", "error", "", "", 1.0},
        // Paid more than owed: the bar is full, not beyond.
        {Json{{"status", "paid"}, {"paid_min", 700}}, "Платена", "green", "green", "", "", 1.0},
        {Json{{"status", "unknown"}}, "Тече срокът", "blue", "error", "", "", 0.0},
    };
    for (const Case &c : cases) {
        const QVariantMap card = compCard(compensation(c.comp), QStringLiteral("2025-03"));
        SCOPED_TRACE(c.comp.dump());
        EXPECT_EQ(card["status"], QString::fromUtf8(c.status));
        EXPECT_EQ(card["statusTone"], c.statusTone);
        EXPECT_EQ(card["barTone"], c.barTone);
        EXPECT_EQ(card["dueTone"], c.dueTone);
        EXPECT_EQ(card["leftTone"], c.leftTone);
        EXPECT_DOUBLE_EQ(card["progress"].toDouble(), c.progress);
    }
}

TEST(CompCard, NotesOfThePaymentTheDeadlineAndTheClosestRest)
{
    // The joint figure differs from the own debt on purpose: together_min is 960 (16:00) against
    // 540 owed (9:00), so the texts reveal which of them was used.
    const QVariantMap open = compCard(compensation(Json{{"status", "open"}, {"due_reason", "next_weekly_rest"},
                                                        {"carried_min", 60}, {"pair", true}, {"together_min", 960},
                                                        {"closest", {{"start", "2025-03-22T15:00"}, {"minutes", 2580}, {"room_min", 120}}}}),
                                      QStringLiteral("2025-03"));
    EXPECT_EQ(open["period"], "сб 15.03 16:00 – пн 17.03 04:00 (36:00)");
    // The rest began in the month being viewed, so no month is named.
    EXPECT_EQ(open["fromMonth"], "");
    EXPECT_EQ(open["due"], "със следващата седмична, най-късно нд 06.04 24:00");
    // The carried hour is taken off the rest's length: 2160 - 60 = 2100 minutes, or 35:00.
    EXPECT_EQ(open["carried"], "В началото ѝ 1:00 са компенсация за по-стара намалена почивка – седмичната е 35:00.");
    EXPECT_EQ(open["pair"], "Две поредни намалени: компенсациите им се взимат само заедно, със следващата седмична почивка – 45 ч + 16:00 за двете.");
    // For an open pair the note asks for the joint 16:00 in one go, since the two can only be
    // taken together.
    EXPECT_EQ(open["closest"], "Най-близо: почивката сб 22.03 15:00 (43:00) имаше 2:00 отгоре – трябват 16:00 наведнъж.");
    EXPECT_EQ(open["late"], "");
    EXPECT_EQ(open["paidAt"], "");

    // A known next weekly rest: the deadline plainly. Begun the month before: the month named.
    const QVariantMap known = compCard(compensation(Json{{"due_reason", "next_weekly_rest"},
                                                         {"next_weekly", {{"start", "2025-03-29T13:00"}}},
                                                         {"rest_start", "2025-02-28T18:00"}}),
                                       QStringLiteral("2025-03"));
    // The same due_reason as before, but now next_weekly is present, and that alone drops the
    // wording about the following weekly rest.
    EXPECT_EQ(known["due"], "нд 06.04 24:00");
    EXPECT_EQ(known["fromMonth"], "от Февруари 2025");

    // Paid late: the in-time note uses what was owed, never the joint figure; no "closest" note.
    const QVariantMap late = compCard(compensation(Json{{"status", "paid_late"}, {"paid_min", 540}, {"together_min", 960},
                                                        {"paid_by", {{"start", "2025-04-18T08:00"}, {"end", "2025-04-20T10:00"}, {"minutes", 3000}, {"kind", "weekly_regular"}, {"base_min", 2460}}},
                                                        {"closest", {{"start", "2025-04-05T12:00"}, {"minutes", 2880}, {"room_min", 180}}}}),
                                      QStringLiteral("2025-03"));
    // No paid_at is given, so the moment of payment is the end of the rest that paid it.
    EXPECT_EQ(late["paidAt"], "нд 20.04 10:00");
    // The rest is split into its base and the paid part: 2460 minutes (41:00) plus 540 (9:00) make
    // the 3000 (50:00) in brackets.
    EXPECT_EQ(late["paidWith"], "с почивката пт 18.04 08:00 – нд 20.04 10:00 (50:00): седмична почивка 41:00 + 9:00");
    EXPECT_EQ(late["late"], "В срок най-много: 3:00 отгоре на почивката сб 05.04 12:00 – трябваха 9:00 наведнъж.");
    EXPECT_EQ(late["closest"], "");

    // Paid by the rest going on now, of an unlisted kind and without a base.
    const QVariantMap now = compCard(compensation(Json{{"status", "paid"}, {"paid_min", 540}, {"paid_at", "2025-03-30T09:00"},
                                                       {"paid_by", {{"start", "2025-03-29T13:00"}, {"current", true}, {"minutes", 1200}, {"kind", "odd"}}}}),
                                     QStringLiteral("2025-03"));
    // Here paid_at is given and the paying rest has no end yet, so the moment can't be taken from
    // the rest.
    EXPECT_EQ(now["paidAt"], "нд 30.03 09:00");
    // The current rest reads "сега" in place of an end, an absent base counts as 0:00, and an
    // unlisted kind falls back to the plain daily rest.
    EXPECT_EQ(now["paidWith"], "с почивката сб 29.03 13:00 – сега (20:00): дневна почивка 0:00 + 9:00");
    EXPECT_EQ(now["paidNow"], "Почиваш сега – компенсацията вече е взета.");
}

TEST(CompWords, StatusNamesAndRestKinds)
{
    EXPECT_EQ(statusName(QStringLiteral("overdue")), "Просрочена");
    // An empty status gets the same name as an open one, matching the fallback of the card.
    EXPECT_EQ(statusName(QString()), "Тече срокът");
    const std::pair<const char *, const char *> kinds[] = {
        {"weekly_regular", "седмична почивка"}, {"weekly_reduced", "намалена седмична почивка"},
        {"long_daily", "дълга дневна почивка"}, {"daily_split", "разделена дневна почивка (3 + 9 ч)"},
        {"daily_crew", "дневна почивка в екипаж"}, {"daily_reduced", "намалена дневна почивка"},
        {"other", "дневна почивка"}, {nullptr, "дневна почивка"}};
    for (const auto &[kind, text] : kinds)
        EXPECT_EQ(restKind(opt(kind)), QString::fromUtf8(text)) << (kind ? kind : "none");
}

// --- months ---

TEST(MonthsBetween, EveryMonthNewestFirstAtMost240)
{
    EXPECT_EQ(monthsBetween("2025-03", "2025-06"), (QStringList{"2025-06", "2025-05", "2025-04", "2025-03"}));
    EXPECT_EQ(monthsBetween("2024-11", "2025-02"), (QStringList{"2025-02", "2025-01", "2024-12", "2024-11"}));
    EXPECT_EQ(monthsBetween("2025-03", "2025-03"), QStringList{"2025-03"});
    // January 2000 to December 2024 is 300 months, 60 over the limit. The newest 60 are dropped,
    // so the list ends at 2019-12 although it is ordered newest first.
    const QStringList long_ = monthsBetween("2000-01", "2024-12");
    // An ASSERT, because last() and first() below must not be called on an empty list.
    ASSERT_EQ(long_.size(), 240);
    EXPECT_EQ(long_.last(), "2000-01");
    EXPECT_EQ(long_.first(), "2019-12"); // the 240 oldest
    // An unreadable bound gives nothing rather than invented months.
    for (const char *bad : {"2025-13", "2025-00", "2025-3", "25-03-01", "", "abcd-ef"}) {
        // Each bad text is tried as the start and then as the end, so both bounds have to be
        // validated. "abcd-ef" has the right length and dash, so checking the shape alone would
        // let it through.
        EXPECT_TRUE(monthsBetween(QString::fromLatin1(bad), "2025-06").isEmpty()) << bad;
        EXPECT_TRUE(monthsBetween("2025-01", QString::fromLatin1(bad)).isEmpty()) << bad;
    }
}

TEST(CalendarMonths, SpanOfThePeriodTheDataAndTheMonths)
{
    auto months = [](const Json &j) { return calendarMonths(tacho::CompCalendar::fromJson(j)); };
    EXPECT_EQ(months(Json::object()), QStringList());
    EXPECT_EQ(months(Json{{"period", {{"from", "2025-03-04"}}}, {"as_of", "2025-06-01T10:00"}}),
              (QStringList{"2025-06", "2025-05", "2025-04", "2025-03"}));
    // Without a period the earliest listed month opens the span and as_of closes it. January is
    // filled in although nothing mentions it.
    EXPECT_EQ(months(Json{{"as_of", "2025-02-10"}, {"months", Json::array({Json{{"month", "2024-12"}}})}}),
              (QStringList{"2025-02", "2025-01", "2024-12"}));
}

} // namespace

TEST(CompensationViewBounds, CountsFromTheServerDoNotGrowTheGridOrTheCards)
{
    test::Sandbox sandbox;
    constexpr int kMany = 200'000;
    tacho::CompCalendar c;
    // Owed is a large positive number and paid a large negative one, so exactly one figure in the
    // totals line should carry a minus.
    tacho::CompMonth june{QStringLiteral("2025-06"), {}, kMany, 1'000'000'000, -1'000'000'000, 0};
    std::vector<tacho::CompMark> marks;
    for (int i = 0; i < kMany; ++i) {
        tacho::Compensation comp;
        comp.id = QString::number(i);
        // Every compensation falls on the same day, so choosing by month and choosing by day both
        // face all 200,000 candidates.
        comp.restStart = QStringLiteral("2025-06-14T08:00");
        // The first value is the lowest a qint64 can hold, and its positive counterpart does not
        // fit the type. Formatting it by simply negating it would overflow.
        comp.owedMin = std::numeric_limits<qint64>::min() + i;
        c.compensations.push_back(comp);
        june.ids << comp.id;
        marks.push_back({markKinds()[i % 5], comp.id});
        // The years run from 1000 to 1899, and June 2025 is added after the loop, so the span
        // covers over a thousand years. The month is padded to two digits because monthsBetween()
        // rejects a form like "2025-3".
        c.months.push_back({QStringLiteral("%1-%2").arg(1000 + i % 900).arg(1 + i % 12, 2, 10, QLatin1Char('0')), {}, 0, 0, 0, 0});
    }
    c.months.push_back(june);
    c.days[QStringLiteral("2025-06-14")] = marks;

    const QVariantList cells = monthCells(QStringLiteral("2025-06"), c.days, QStringLiteral("2025-06-14"));
    EXPECT_LE(cells.size(), 42);
    // The marks cycle through five kinds, 40,000 of each, and the cell must list each kind once.
    EXPECT_EQ(cells[19].toMap()["kinds"].toStringList(), markKinds());
    EXPECT_LE(calendarMonths(c).size(), 240);
    // The first round has no day and covers the whole month; the second narrows the choice to 14
    // June.
    for (const std::optional<QString> &day : {std::optional<QString>(), std::optional(QStringLiteral("2025-06-14"))}) {
        const auto shown = shownCompensations(c, QStringLiteral("2025-06"), day);
        EXPECT_EQ(int(shown.size()), kMaxCards);
        EXPECT_EQ(shown.front().id, "0") << "in the calendar's order";
        // The lowest qint64 divided by 60 is about -1.5e17 hours, so the text has to start with
        // "-1". A lost sign or an overflow would show in these two characters.
        EXPECT_EQ(compCard(shown.front(), QStringLiteral("2025-06"))["owed"].toString().left(2), "-1");
    }
    // Only the paid figure is negative. A second minus would mean that another total had
    // overflowed on its way into the text.
    EXPECT_EQ(monthTotalsLine(june).count(QLatin1Char('-')), 1);
}
