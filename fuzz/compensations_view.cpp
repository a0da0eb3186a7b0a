// A server answer carrying the compensation calendar, through CompCalendar, built into what the
// compensations page shows: the months, each month's grid and totals, the cards of a month and of
// its marked days, and the summary. Whatever the counts, the build ends quickly.
#include "fuzz_support.h"

#include "server_json.h"
#include "tacho/comp_calendar.h"
#include "ui/card_reports/comp_format.h"
#include "ui/card_reports/compensations_model.h"

using namespace corvane;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::startAppOnFakeClock(argc, argv);
    return 0;
}

// The input: the answer's body as the server would send it with status 200.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::optional<Json> json = fuzz::answerJson(fuzz::bytes(data, size));
    if (!json)
        return 0;
    tacho::CompCalendar calendar;
    try {
        calendar = tacho::CompCalendar::fromJson(*json);
    } catch (const json::JsonError &) {
        return 0;
    }
    ui::reports::summaryView(calendar);
    const QStringList months = ui::reports::calendarMonths(calendar);
    for (const QString &month : months.mid(0, 3)) {
        ui::reports::monthCells(month, calendar.days, std::nullopt);
        ui::reports::monthTotalsLine(calendar.month(month));
        for (const auto &comp : ui::reports::shownCompensations(calendar, month, std::nullopt))
            ui::reports::compCard(comp, month);
    }
    int days = 0;
    for (const auto &[date, marks] : calendar.days) {
        if (++days > 3)
            break;
        ui::reports::dayKinds(marks);
        for (const auto &comp : ui::reports::shownCompensations(calendar, date.left(7), date))
            ui::reports::compCard(comp, date.left(7));
    }
    return 0;
}
