/*
 * Computes a month grid from a single stored date, the first of the shown month; no cell is
 * stored, so data() derives each from its row. Paging and showMonth() go through setMonth(), while
 * both ways of choosing days end in setSelectedDate(), which also brings the chosen day's month
 * into view. In a range, m_selected is the first day and m_rangeEnd the last.
 */
#include "ui/calendar_month.h"

#include "core/clock.h"
#include "i18n/tr.h"

namespace corvane::ui {

CalendarMonth::CalendarMonth(QObject *parent) : QAbstractListModel(parent)
{
    const QDate today = Clock::instance().nowLocal().date();
    m_first = QDate(today.year(), today.month(), 1);
}

int CalendarMonth::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : kCells; }

QDate CalendarMonth::cellDate(int cell) const
{
    // Weeks start on Monday (dayOfWeek 1).
    return m_first.addDays(cell - (m_first.dayOfWeek() - 1));
}

QVariant CalendarMonth::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= kCells)
        return {};
    const QDate d = cellDate(index.row());
    // Comparing month numbers is enough: 42 days cannot reach the same month of another year.
    const bool inMonth = d.month() == m_first.month();
    switch (role) {
    case DateRole:
        return d;
    case DayRole:
        return d.day();
    case InMonthRole:
        return inMonth;
    case EnabledRole:
        return inMonth && isSelectable(d);
    case SelectedRole:
        return d == m_selected;
    case TodayRole:
        return d == Clock::instance().nowLocal().date();
    case InRangeRole:
        return m_selected.isValid() && m_rangeEnd.isValid() && d >= m_selected && d <= m_rangeEnd;
    }
    return {};
}

QHash<int, QByteArray> CalendarMonth::roleNames() const
{
    return {{DateRole, "date"},       {DayRole, "day"},           {InMonthRole, "inMonth"},
            {EnabledRole, "selectable"}, {SelectedRole, "selected"}, {TodayRole, "today"},
            {InRangeRole, "inRange"}};
}

QString CalendarMonth::title() const
{
    static const char *const names[] = {"Януари", "Февруари", "Март",     "Април",    "Май",      "Юни",
                                        "Юли",     "Август",   "Септември", "Октомври", "Ноември", "Декември"};
    return i18n::tr(QString::fromUtf8(names[m_first.month() - 1])) + u' ' + QString::number(m_first.year());
}

QStringList CalendarMonth::weekdayNames() const
{
    QStringList out;
    for (const char *n : {"пн", "вт", "ср", "чт", "пт", "сб", "нд"}) {
        QString name = i18n::tr(QString::fromUtf8(n));
        if (!name.isEmpty())
            name[0] = name[0].toUpper();
        out << name;
    }
    return out;
}

bool CalendarMonth::isSelectable(const QDate &d) const
{
    return d.isValid() && (!m_min.isValid() || d >= m_min) && (!m_max.isValid() || d <= m_max);
}

// With a minimum of 10 March, April can go back (1 April is later) but March cannot (1 March is
// not).
bool CalendarMonth::canGoBack() const { return !m_min.isValid() || m_first > m_min; }

bool CalendarMonth::canGoForward() const
{
    return !m_max.isValid() || m_first.addMonths(1) <= m_max;
}

void CalendarMonth::setMonth(QDate first)
{
    if (first == m_first)
        return;
    m_first = first;
    refresh();
    emit monthChanged();
}

void CalendarMonth::refresh()
{
    // The row count is fixed, so new dates are just changed data and need no model reset. Without
    // a role list, views reread every role.
    emit dataChanged(index(0), index(kCells - 1));
}

void CalendarMonth::showMonth(int year, int month)
{
    QDate first(year, month, 1);
    if (!first.isValid())
        return;
    // Keep the shown month within the limits.
    if (m_max.isValid() && first > m_max)
        first = QDate(m_max.year(), m_max.month(), 1);
    // True when the whole month lies before the minimum: for 10 March, February moves to March,
    // but March stays although its first day is earlier. Checked last, so the minimum wins if the
    // limits contradict each other.
    if (m_min.isValid() && first.addMonths(1) <= m_min)
        first = QDate(m_min.year(), m_min.month(), 1);
    setMonth(first);
}

void CalendarMonth::previousMonth()
{
    if (canGoBack())
        setMonth(m_first.addMonths(-1));
}

void CalendarMonth::nextMonth()
{
    if (canGoForward())
        setMonth(m_first.addMonths(1));
}

void CalendarMonth::setMinimumDate(const QDate &d) { setLimit(m_min, d); }

void CalendarMonth::setMaximumDate(const QDate &d) { setLimit(m_max, d); }

void CalendarMonth::setLimit(QDate &limit, const QDate &d)
{
    if (d == limit)
        return;
    limit = d;
    emit limitsChanged();
    refresh();
    // canGoBack and canGoForward depend on the limits but notify through monthChanged.
    emit monthChanged();
}

void CalendarMonth::setSelectedDate(const QDate &d)
{
    // An invalid date passes this check and clears the selection.
    if (d == m_selected || (d.isValid() && !isSelectable(d)))
        return;
    m_selected = d;
    if (d.isValid())
        showMonth(d.year(), d.month());
    // Needed even after showMonth(), which refreshes nothing when the month stays the same.
    refresh();
    emit selectedDateChanged();
}

bool CalendarMonth::select(const QDate &d)
{
    if (!isSelectable(d))
        return false;
    // Choosing the day already selected changes nothing here, yet still returns true.
    setSelectedDate(d);
    return true;
}

bool CalendarMonth::selectInRange(const QDate &d)
{
    if (!isSelectable(d))
        return false;
    // Taps on 5, 9 and 12 give first day 5, then the range 5 to 9, then a new start at 12. A
    // second tap on 5 gives a range of one day.
    if (m_selected.isValid() && !m_rangeEnd.isValid() && d >= m_selected) {
        m_rangeEnd = d;
        refresh();
        emit selectedDateChanged();
        return true;
    }
    m_rangeEnd = QDate();
    m_selected = QDate(); // so the same day chosen again still counts as a change
    setSelectedDate(d);
    return true;
}

void CalendarMonth::setRange(const QDate &first, const QDate &last)
{
    // A last day before the first is dropped, which leaves just the first day chosen.
    m_rangeEnd = first.isValid() && last.isValid() && last >= first ? last : QDate();
    // Cleared so that setSelectedDate() does not return early for an equal day and shows its month
    // again.
    m_selected = QDate();
    if (first.isValid())
        setSelectedDate(first);
    refresh();
    emit selectedDateChanged();
}

} // namespace corvane::ui
