/*
 * Formats the compensation calendar: times and deadlines, the month grid, the legend and the
 * summary. Times arrive as ISO text and are cut by position, so the clock time shown is the one
 * written in the text, with no zone conversion; QDate is used for weekdays and calendar
 * arithmetic. The order of markKinds() is shared by the legend and the marks of each day, so both
 * list the kinds alike. Input that cannot be read gives an empty result or comes back as it is,
 * instead of raising an error.
 */
#include "ui/card_reports/comp_format.h"

#include "i18n/tr.h"
#include "ui/card_activity_screen/activity_format.h"

#include <QDate>
#include <QDateTime>

#include <cstdlib>

namespace corvane::ui::reports {

namespace {

// A date read at noon UTC, so that no zone moves the day.
QDate noonDate(const QString &date)
{
    // Keeps the first ten characters, so a bare date and a full timestamp give the same day.
    // Unreadable text gives an invalid date, which callers must test.
    const QDateTime noon = QDateTime::fromString(date.left(10) + QStringLiteral("T12:00:00Z"), Qt::ISODate);
    return noon.isValid() ? noon.toUTC().date() : QDate();
}

} // namespace

// Accepts exactly the form "yyyy-MM" with a month from 1 to 12: "2025-3" fails on its length and
// "2025-13" on its range.
std::optional<std::pair<int, int>> yearMonth(const QString &text)
{
    if (text.size() != 7 || text[4] != QLatin1Char('-'))
        return std::nullopt;
    for (int i : {0, 1, 2, 3, 5, 6}) {
        if (!text[i].isDigit())
            return std::nullopt;
    }
    const int m = text.mid(5, 2).toInt();
    if (m < 1 || m > 12)
        return std::nullopt;
    return std::pair{text.left(4).toInt(), m};
}

// Pads to at least two digits: 7 becomes "07", while longer numbers are not cut.
QString two(qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

QString compHm(qint64 minutes) { return activity::hm(minutes); }

// Monday comes first, matching QDate::dayOfWeek(), which counts from 1 for Monday; weekday()
// indexes the list with that number less one.
QStringList weekdayNames()
{
    QStringList out;
    for (const char *d : {"пн", "вт", "ср", "чт", "пт", "сб", "нд"})
        out << i18n::tr(QString::fromUtf8(d));
    return out;
}

QString weekday(const QString &text)
{
    const QDate d = noonDate(text);
    // "2025-03-05" is a Wednesday, day 3, and so takes index 2, "ср".
    return d.isValid() ? weekdayNames().at(d.dayOfWeek() - 1) : QString();
}

QString at(const QString &text)
{
    // Sixteen characters are the length of "yyyy-MM-ddThh:mm". Anything shorter is returned
    // unchanged; in longer text, characters 11 to 15 are the time.
    if (text.size() < 16)
        return text;
    return weekday(text) + QLatin1Char(' ') + activity::dm(text) + QLatin1Char(' ') + text.mid(11, 5);
}

QString due(const QString &text)
{
    if (text.size() < 16)
        return text;
    // A deadline at midnight is shown as the end of the day before, since 00:00 would suggest that
    // the whole named day is still available. "2025-03-10T00:00", a Monday, becomes Sunday the 9th
    // at 24:00.
    if (text.mid(11, 5) != u"00:00")
        return at(text);
    const QDate d = noonDate(text);
    if (!d.isValid())
        return at(text);
    const QDate before = d.addDays(-1);
    // The previous day is written back as ISO text because weekday() and activity::dm() take text,
    // not a QDate.
    const QString date = QString::number(before.year()) + QLatin1Char('-') + two(before.month()) + QLatin1Char('-')
                         + two(before.day());
    return weekday(date) + QLatin1Char(' ') + activity::dm(date) + QStringLiteral(" 24:00");
}

QString dmy(const QString &text) { return activity::dmy(text); }

// The position in this list matters: legendRows() pairs it with its texts by index, and dayKinds()
// returns kinds in this order.
const QStringList &markKinds()
{
    static const QStringList kinds{QStringLiteral("reduced"), QStringLiteral("paid"), QStringLiteral("paid_late"),
                                   QStringLiteral("due"), QStringLiteral("missed")};
    return kinds;
}

QString markTone(const QString &kind)
{
    if (kind == u"reduced" || kind == u"paid_late")
        return QStringLiteral("orange");
    if (kind == u"paid")
        return QStringLiteral("green");
    if (kind == u"due")
        return QStringLiteral("blue");
    // "missed" and any unknown kind share the error tone.
    return QStringLiteral("error");
}

QVariantList legendRows()
{
    // One text for each entry of markKinds(), in the same order. The loop runs over the kinds, so
    // adding a kind without a text here would read past the array.
    static const char *const texts[] = {"намалена седмична", "платена", "платена късно", "срок", "изпуснат срок"};
    QVariantList out;
    for (int i = 0; i < markKinds().size(); ++i)
        out << QVariantMap{{QStringLiteral("kind"), markKinds()[i]},
                           {QStringLiteral("text"), i18n::tr(QString::fromUtf8(texts[i]))}};
    return out;
}

QStringList dayKinds(const std::vector<tacho::CompMark> &marks)
{
    // One pass over the marks, ending as soon as every kind has been seen.
    const QStringList &kinds = markKinds();
    // One flag per known kind, so repeated marks collapse into one and the output order does not
    // depend on the order of the marks.
    std::vector<bool> seen(std::size_t(kinds.size()), false);
    qsizetype found = 0;
    for (const auto &m : marks) {
        // A kind not in the list gives -1 and is skipped, so it never reaches the calendar cell.
        const qsizetype k = kinds.indexOf(m.kind);
        if (k < 0 || seen[std::size_t(k)])
            continue;
        seen[std::size_t(k)] = true;
        if (++found == kinds.size())
            break;
    }
    // Marks of "due", "paid" and "due" come out as "paid", "due".
    QStringList out;
    for (qsizetype k = 0; k < kinds.size(); ++k)
        if (seen[std::size_t(k)])
            out << kinds[k];
    return out;
}

QVariantList monthCells(const QString &month, const std::map<QString, std::vector<tacho::CompMark>> &days,
                        const std::optional<QString> &selected)
{
    QVariantList cells;
    const auto ym = yearMonth(month);
    if (!ym)
        return cells;
    const QDate first(ym->first, ym->second, 1);
    // Catches what yearMonth() lets through, such as year 0, which QDate does not have.
    if (!first.isValid())
        return cells;
    // The number of blank cells before the 1st in a week that starts on Monday.
    const int offset = first.dayOfWeek() - 1;
    const int count = first.daysInMonth();
    // Rounds up to whole weeks. March 2025 starts on a Saturday, so 5 blanks and 31 days make 36,
    // which becomes 42 cells in six rows.
    const int total = (offset + count + 6) / 7 * 7;
    for (int i = 0; i < total; ++i) {
        const int day = i - offset + 1;
        // Cells outside the month carry the same keys as real days, with an empty date and day 0.
        if (day < 1 || day > count) {
            cells << QVariantMap{{QStringLiteral("date"), QString()}, {QStringLiteral("day"), 0},
                                 {QStringLiteral("kinds"), QStringList()}, {QStringLiteral("selected"), false}};
            continue;
        }
        // Must have the form of the keys in `days`, "yyyy-MM-dd" with zero padding, or the lookup
        // finds no marks.
        const QString date = month + QLatin1Char('-') + two(day);
        const auto it = days.find(date);
        cells << QVariantMap{{QStringLiteral("date"), date},
                             {QStringLiteral("day"), day},
                             {QStringLiteral("kinds"), it == days.end() ? QStringList() : dayKinds(it->second)},
                             {QStringLiteral("selected"), selected == date}};
    }
    return cells;
}

QString monthTotalsLine(const std::optional<tacho::CompMonth> &month)
{
    // A month without reduced rests gives an empty line rather than a row of zeros.
    if (!month || month->count == 0)
        return {};
    return i18n::tr(QStringLiteral("Намалени този месец: {n} · Дължи {owed} · Платено {paid} · Остава {left}"),
                    {{QStringLiteral("n"), month->count},
                     {QStringLiteral("owed"), compHm(month->owedMin)},
                     {QStringLiteral("paid"), compHm(month->paidMin)},
                     {QStringLiteral("left"), compHm(month->leftMin)}});
}

QVariantMap summaryView(const tacho::CompCalendar &c)
{
    // Overdue outranks time left, and green remains when there is neither. The icon further down
    // depends on the time left alone.
    const QString tone = c.overdue >= 1 ? QStringLiteral("error") : c.leftMin > 0 ? QStringLiteral("blue") : QStringLiteral("green");
    QString title;
    // With nothing left, a list that has entries means that all are paid, while an empty one means
    // there were no reduced rests.
    if (c.leftMin > 0)
        title = i18n::tr(QStringLiteral("Остава за компенсиране: {time}"), {{QStringLiteral("time"), compHm(c.leftMin)}});
    else if (!c.compensations.empty())
        title = i18n::tr(QStringLiteral("Всички компенсации са платени"));
    else
        title = i18n::tr(QStringLiteral("Няма намалени седмични почивки"));
    // The three optional lines start out empty, so their keys exist even when the conditions below
    // do not fill them.
    QVariantMap out{{QStringLiteral("tone"), tone},
                    {QStringLiteral("icon"), c.leftMin > 0 ? QStringLiteral("restore") : QStringLiteral("check_circle")},
                    {QStringLiteral("title"), title},
                    {QStringLiteral("overdue"), QString()},
                    {QStringLiteral("next"), QString()},
                    {QStringLiteral("asOf"), QString()}};
    if (c.overdue > 0)
        out[QStringLiteral("overdue")] = i18n::tr(QStringLiteral("Просрочени: {n}"), {{QStringLiteral("n"), c.overdue}});
    if (c.nextDueBy)
        out[QStringLiteral("next")] = i18n::tr(QStringLiteral("Следващ срок: {time}"), {{QStringLiteral("time"), due(*c.nextDueBy)}});
    if (c.asOf)
        out[QStringLiteral("asOf")] = i18n::tr(QStringLiteral("Данните от картата до {time}"), {{QStringLiteral("time"), at(*c.asOf)}});
    return out;
}

} // namespace corvane::ui::reports
