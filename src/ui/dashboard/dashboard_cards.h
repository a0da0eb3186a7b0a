#pragma once

#include "tacho/gps_fix.h"
#include "tacho/live_times.h"
#include "tacho/live_values.h"
#include "tacho/usage_tracker.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

// The live dashboard's cards as display rows: plain functions of the tachograph's times, the
// allowance tracker and the time of day. `now` is local time; the zone it carries is the one the
// rows are read in. No colour means the text's default one.
namespace corvane::ui::dashboard {

// The big figure of a card: the value with its caption, a side text and a pill.
struct FigureView {
    QString value;
    QString caption;
    std::optional<QColor> color;
    QString side;
    QString pill;
    std::optional<QColor> pillColor;
    bool operator==(const FigureView &) const = default;
};

// A slim bar of used minutes against a limit.
struct BarView {
    QString icon;
    QString label;
    int value = 0;
    int limit = 0;
    bool operator==(const BarView &) const = default;
};

struct TodayCardView {
    FigureView figure;
    int driven = 0;
    int scale = 540;       // the limit bar's full width in minutes
    QList<int> marks;      // the "9" and "10" marks that fit the scale
    QStringList markLabels;
    std::optional<BarView> work;
    std::optional<BarView> noBreak;
    std::optional<QString> restLine; // when the daily rest must begin
    QStringList rules;
    bool operator==(const TodayCardView &) const = default;
};
TodayCardView todayCard(const tacho::TimesRemaining &remaining, const std::optional<tacho::TimesAccumulated> &accumulated,
                        const QDateTime &now);

struct DonutView {
    int used = 0;
    int limit = 0;
    int left = 0;
    QString title;
    QString suffix;
    bool operator==(const DonutView &) const = default;
};
struct WeekCardView {
    DonutView week;
    DonutView twoWeeks;
    std::optional<BarView> work;
    QStringList rules;
    bool operator==(const WeekCardView &) const = default;
};
WeekCardView weekCard(const tacho::TimesRemaining &remaining, const tacho::TimesAccumulated &accumulated);

// A compensation still owed for a reduced weekly rest.
struct CompensationView {
    QString text; // "+9:00 до 16.03"
    std::optional<QColor> color;
    QString tooltip;
    int weeksLeft = 0;
    bool operator==(const CompensationView &) const = default;
};
// A rest of 24 h or more whose kind the driver may set: the one in progress or a recorded one
// (`rest` is then its place in the tracker's long rests).
struct LongRestRow {
    QString text;
    bool weekly = false;
    bool current = false;
    int rest = -1;
    bool operator==(const LongRestRow &) const = default;
};
struct WeeklyRestCardView {
    FigureView figure;
    std::optional<QString> restingLine; // a long rest in progress that counts as daily
    std::optional<QDateTime> deadline;  // the latest start, for the day strip
    QList<CompensationView> compensations;
    QString heading; // over the long-rest rows, empty without rows
    QList<LongRestRow> rows;
    QStringList rules;
    bool operator==(const WeeklyRestCardView &) const = default;
};
// `readAt` is when the times were read (none: now): the compensations are owed for the weeks
// before the week of that reading, so times read before a week's end keep their weeks after it.
WeeklyRestCardView weeklyRestCard(const tacho::TimesRemaining &remaining,
                                  const std::optional<tacho::TimesAccumulated> &accumulated,
                                  const std::optional<tacho::UsageTracker> &usage, const QDateTime &now,
                                  const std::optional<QDateTime> &readAt = std::nullopt);

// A row of allowance coins.
struct TokenRowView {
    QString title;
    QString coin;
    int count = 0;
    int left = 0;
    QStringList used; // weekday labels of the used days, oldest first
    QString pill;
    std::optional<QColor> pillColor;
    bool editable = false;
    bool operator==(const TokenRowView &) const = default;
};
struct AllowanceCardView {
    TokenRowView tens;
    TokenRowView nines;
    QStringList rules;
    bool operator==(const AllowanceCardView &) const = default;
};
AllowanceCardView allowanceCard(const tacho::TimesRemaining &remaining,
                                const std::optional<tacho::TimesAccumulated> &accumulated,
                                const std::optional<tacho::UsageTracker> &usage, std::optional<int> tenHourDaysUsed,
                                std::optional<int> reducedRestsUsed, const QDateTime &now);

// One day the day editor offers.
struct EditorDay {
    QDateTime day; // UTC midnight
    QString label; // "пн 10.03"
    bool marked = false;
    bool enabled = true;
    bool operator==(const EditorDay &) const = default;
};
struct DayEditorView {
    QString title;
    QString hint;
    QList<EditorDay> days;
    bool operator==(const DayEditorView &) const = default;
};
// The days offered for marking ten-hour days (`tens`) or reduced rests, on the UTC calendar.
DayEditorView dayEditor(bool tens, const tacho::UsageTracker &usage, const QDateTime &now);

// One figure of the truck card; `action` names what a tap opens ("dayKm"), empty for none.
struct StatView {
    QString icon;
    QString value;
    QString unit;
    QString action;
    bool operator==(const StatView &) const = default;
};
struct TruckCardView {
    QString plate;
    QString driver;
    QList<StatView> stats;
    QString place;
    bool mapButton = false;
    bool operator==(const TruckCardView &) const = default;
};
// What the truck card reads. `dayKm` is set only while the daily distances can be fetched; its
// value is today's kilometres, none while unknown.
struct TruckInput {
    std::optional<QString> plate;
    std::optional<QString> driver;
    std::optional<tacho::GpsFix> gps;
    std::optional<double> odometerKm;
    std::optional<tacho::PowerInfo> power;
    std::optional<std::optional<double>> dayKm;
    std::optional<QString> address;
};
TruckCardView truckCard(const TruckInput &in);
// The fix carries a position the card can show and look up.
bool usableFix(const std::optional<tacho::GpsFix> &gps);

// A whole number with U+202F between the groups of three digits ("123 456"); "—" beyond any
// distance.
QString thousands(qint64 n);
// "dd.MM" of the time in its own zone.
QString dayMonth(const QDateTime &time);

} // namespace corvane::ui::dashboard
