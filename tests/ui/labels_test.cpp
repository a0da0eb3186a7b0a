/*
 * Checks the texts, colours and date formats that the UI derives from codes and times. The table
 * tests call a builder function for each table, so the texts follow the language set at that
 * moment. Bulgarian is expected wherever a test sets no language, which makes the language a state
 * shared between tests: the one that switches to English has to switch back. Tests whose result
 * depends on today's date first fix the time and the local zone on the sandbox clock.
 */
#include "ui/labels.h"

#include "i18n/lang.h"

#include "test_support.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <tuple>

using namespace corvane;
using namespace corvane::ui;

namespace {

// Holds the builder rather than a finished table, because kTables is filled during static
// initialisation and the table should be built while the test runs. The order of expected doesn't
// matter, as entries are looked up by code.
struct LabelCase {
    const char *table;
    LabelTable (*build)();
    std::vector<std::pair<const char *, const char *>> expected;
};

const std::vector<LabelCase> kTables = {
    {"taskStatus", taskStatus,
     {{"draft", "Чернова"}, {"assigned", "Нова"}, {"accepted", "Приета"}, {"in_progress", "В процес"},
      {"completed", "Завършена"}, {"cancelled", "Анулирана"}}},
    {"stopStatus", stopStatus,
     {{"pending", "Чака"}, {"en_route", "На път"}, {"arrived", "Пристигнал"}, {"working", "Товари / разтоварва"},
      {"done", "Готово"}, {"skipped", "Пропусната"}}},
    {"stopType", stopType,
     {{"load", "Товарене"}, {"unload", "Разтоварване"}, {"waypoint", "Междинна"}, {"service", "Сервиз"},
      {"border", "Граница"}, {"other", "Друго"}}},
    {"docType", docType,
     {{"cmr", "ЧМР"}, {"delivery_note", "Стокова разписка"}, {"photo", "Снимка"}, {"seal", "Пломба"},
      {"signature", "Подпис"}, {"other", "Документ"}}},
};

} // namespace

// The size and the lookups work together: a missing code fails its lookup, and an extra one, which
// no lookup would notice, makes the sizes differ.
TEST(Labels, EveryTableHoldsExactlyItsCodes)
{
    for (const auto &c : kTables) {
        const LabelTable table = c.build();
        EXPECT_EQ(table.size(), qsizetype(c.expected.size())) << c.table;
        for (const auto &[code, label] : c.expected)
            EXPECT_EQ(table.value(QString::fromUtf8(code)), QString::fromUtf8(label)) << c.table << " " << code;
    }
}

TEST(Labels, EnglishLabelsComeFromTheTableAndCodesStay)
{
    test::Sandbox sandbox;
    test::run(Lang::instance().set("en"));
    const std::vector<std::tuple<LabelTable (*)(), const char *, const char *>> cases = {
        {taskStatus, "assigned", "New"},          {taskStatus, "in_progress", "In progress"},
        {stopStatus, "pending", "Pending"},       {stopStatus, "working", "Loading / unloading"},
        {stopType, "border", "Border"},           {docType, "cmr", "CMR"},
        {docType, "other", "Document"},
    };
    for (const auto &[build, code, want] : cases) {
        const LabelTable table = build();
        EXPECT_TRUE(table.contains(code)) << code;
        EXPECT_EQ(table.value(code), QString::fromUtf8(want)) << code;
    }
    // Sweeps the labels of all four tables for the Cyrillic block, U+0400 to U+04FF, so a label
    // absent from the cases above still fails if it stayed Bulgarian.
    for (auto build : {taskStatus, stopStatus, stopType, docType})
        for (const QString &label : build())
            EXPECT_FALSE(label.contains(QRegularExpression("[\\x{0400}-\\x{04FF}]"))) << "untranslated: " << label.toStdString();
    const QDateTime now = QDateTime(QDate(2025, 3, 5), QTime(23, 59), QTimeZone::utc());
    sandbox.clock.setNow(fromDateTime(now));
    sandbox.clock.setLocalZone(QTimeZone::utc());
    EXPECT_EQ(fmtDateTime(now, sandbox.clock), "today 23:59");
    // Lang is a single shared instance, so Bulgarian must be back before other tests run. The
    // check below also shows that a newly built table follows the switch.
    test::run(Lang::instance().set("bg"));
    EXPECT_EQ(labelOr(taskStatus(), "assigned"), "Нова");
}

TEST(Labels, UnknownCodeIsShownAsItself)
{
    EXPECT_EQ(labelOr(taskStatus(), "on_hold"), "on_hold");
    EXPECT_EQ(labelOr(stopType(), ""), "");
    EXPECT_EQ(labelOr(docType(), "cmr"), "ЧМР");
    // Codes are matched exactly, not case-folded.
    EXPECT_EQ(labelOr(stopStatus(), "Done"), "Done");
}

TEST(Labels, StatusColours)
{
    const QColor blue(0x21, 0x96, 0xF3), orange(0xFF, 0x98, 0x00), green(0x4C, 0xAF, 0x50), red(0xF4, 0x43, 0x36),
        grey(0x9E, 0x9E, 0x9E);
    // Covers every code of taskStatus and stopStatus. Grey is also the result for unknown and
    // empty codes.
    const std::vector<std::pair<const char *, QColor>> cases = {
        {"assigned", blue},    {"accepted", blue}, {"en_route", blue},  {"in_progress", orange},
        {"arrived", orange},   {"working", orange}, {"completed", green}, {"done", green},
        {"cancelled", red},    {"draft", grey},    {"pending", grey},   {"skipped", grey},
        {"no_such_code", grey}, {"", grey},
    };
    for (const auto &[code, colour] : cases)
        EXPECT_EQ(statusColor(code), colour) << code;
}

TEST(Labels, FmtTime)
{
    EXPECT_EQ(fmtTime(std::nullopt), "—");
    EXPECT_EQ(fmtTime(QDateTime()), "—");
    EXPECT_EQ(fmtTime(QDateTime(QDate(2025, 3, 5), QTime(7, 9))), "05.03 07:09");
    // Seconds are cut off, not rounded: 23:59:59 stays 23:59 and doesn't roll over to the next
    // day.
    EXPECT_EQ(fmtTime(QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59))), "31.12 23:59");
    // A missing time (an unset value from QML) reads as "—" in both formats.
    EXPECT_EQ(fmtDateTime(QDateTime()), "—");
}

TEST(Labels, FmtDateTimeSaysTodayOnlyForTodaysLocalDate)
{
    test::Sandbox sandbox;
    // Now: 2025-03-05 22:30 UTC, which is already 6 March in Sofia (UTC+2).
    sandbox.clock.setNow(fromDateTime(QDateTime(QDate(2025, 3, 5), QTime(22, 30), QTimeZone::utc())));
    sandbox.clock.setLocalZone(QTimeZone(2 * 3600));
    const QTimeZone sofia(2 * 3600);
    // Now is 00:30 local time. 5 March 23:59 is only 31 minutes earlier and on the same UTC date,
    // yet gets a full date. The last two cases share day and month with today but not the year.
    const std::vector<std::pair<QDateTime, const char *>> cases = {
        {QDateTime(QDate(2025, 3, 6), QTime(23, 59), sofia), "днес 23:59"},
        {QDateTime(QDate(2025, 3, 6), QTime(0, 0), sofia), "днес 00:00"},
        {QDateTime(QDate(2025, 3, 5), QTime(23, 59), sofia), "05.03.2025 23:59"},
        {QDateTime(QDate(2024, 3, 6), QTime(7, 9), sofia), "06.03.2024 07:09"},
        {QDateTime(QDate(2026, 3, 6), QTime(7, 9), sofia), "06.03.2026 07:09"},
    };
    for (const auto &[t, want] : cases)
        EXPECT_EQ(fmtDateTime(t, sandbox.clock), QString::fromUtf8(want)) << t.toString(Qt::ISODate).toStdString();
}
