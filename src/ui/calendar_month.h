#pragma once

#include <QAbstractListModel>
#include <QDate>
#include <QQmlEngine>
#include <QStringList>

namespace corvane::ui {

// One month of the date picker: six weeks of seven days starting on Monday, with the days outside
// the limits (and outside the month) not selectable, and month paging kept within the limits.
class CalendarMonth : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int year READ year NOTIFY monthChanged)
    Q_PROPERTY(int month READ month NOTIFY monthChanged)
    Q_PROPERTY(QString title READ title NOTIFY monthChanged)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY monthChanged)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY monthChanged)
    Q_PROPERTY(QDate minimumDate READ minimumDate WRITE setMinimumDate NOTIFY limitsChanged)
    Q_PROPERTY(QDate maximumDate READ maximumDate WRITE setMaximumDate NOTIFY limitsChanged)
    Q_PROPERTY(QDate selectedDate READ selectedDate WRITE setSelectedDate NOTIFY selectedDateChanged)
    Q_PROPERTY(QStringList weekdayNames READ weekdayNames CONSTANT)
    // For a range: its last day (invalid while only the first, selectedDate, is chosen).
    Q_PROPERTY(QDate rangeEnd READ rangeEnd NOTIFY selectedDateChanged)
public:
    enum Role { DateRole = Qt::UserRole + 1, DayRole, InMonthRole, EnabledRole, SelectedRole, TodayRole, InRangeRole };
    static constexpr int kCells = 42;

    explicit CalendarMonth(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int year() const { return m_first.year(); }
    int month() const { return m_first.month(); }
    QString title() const;
    bool canGoBack() const;
    bool canGoForward() const;
    QDate minimumDate() const { return m_min; }
    QDate maximumDate() const { return m_max; }
    QDate selectedDate() const { return m_selected; }
    QStringList weekdayNames() const;

    void setMinimumDate(const QDate &d);
    void setMaximumDate(const QDate &d);
    // A date outside the limits is not taken.
    void setSelectedDate(const QDate &d);

    // A day that may be chosen: within both limits (an invalid limit is no limit).
    Q_INVOKABLE bool isSelectable(const QDate &d) const;
    // The date of a cell (0..41).
    QDate cellDate(int cell) const;

    Q_INVOKABLE void showMonth(int year, int month);
    Q_INVOKABLE void previousMonth();
    Q_INVOKABLE void nextMonth();
    // Selects `d` when it is selectable; returns whether it was.
    Q_INVOKABLE bool select(const QDate &d);

    QDate rangeEnd() const { return m_rangeEnd; }
    // A range of days: the first tap chooses the first day, the next one on or after it the last;
    // a tap before the first day, or after a whole range, starts again. False for a day that
    // may not be chosen.
    Q_INVOKABLE bool selectInRange(const QDate &d);
    // Shows a chosen range (an invalid first day clears it).
    Q_INVOKABLE void setRange(const QDate &first, const QDate &last);

signals:
    void monthChanged();
    void limitsChanged();
    void selectedDateChanged();

private:
    void setMonth(QDate first);
    void setLimit(QDate &limit, const QDate &d);
    void refresh();

    QDate m_first; // first day of the shown month
    QDate m_min, m_max, m_selected, m_rangeEnd;
};

} // namespace corvane::ui
