#pragma once

#include "tacho/card_compensations.h"
#include "ui/card_reports/day_section.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

#include <QQuickItem>

namespace corvane::ui::reports {

// Every month from `from` to `to` (yyyy-MM texts), newest first, at most the 240 oldest; none
// when either bound is not yyyy-MM with a month 1 to 12.
QStringList monthsBetween(const QString &from, const QString &to);
// The months the page offers for a calendar: from the earliest to the latest of the period
// start, the as-of month and the calendar's months; newest first.
QStringList calendarMonths(const tacho::CompCalendar &calendar);
// A month or a day never shows more cards than this (a real month has a handful).
constexpr int kMaxCards = 50;
// The compensations a month or a selected day of it shows, in the calendar's order, at most
// kMaxCards, among the first 4 × kMaxCards ids that the month or the day's marks name.
std::vector<tacho::Compensation> shownCompensations(const tacho::CompCalendar &calendar, const QString &month,
                                                    const std::optional<QString> &day);

// The compensations page: its own copy of the calendar of one card, loaded from disk and then
// from the server; the shown month, the selected day and the card choice. A newer load overtakes
// an older one, which then changes nothing. Event-loop thread only.
class CompensationsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY updated)
    Q_PROPERTY(bool showCardButton READ showCardButton NOTIFY updated)
    Q_PROPERTY(QString holderLine READ holderLine NOTIFY updated)
    Q_PROPERTY(bool hasSummary READ hasSummary NOTIFY updated)
    Q_PROPERTY(QVariantMap summary READ summary NOTIFY updated)
    Q_PROPERTY(bool hasMonth READ hasMonth NOTIFY updated)
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY updated)
    Q_PROPERTY(bool canOlder READ canOlder NOTIFY updated)
    Q_PROPERTY(bool canNewer READ canNewer NOTIFY updated)
    Q_PROPERTY(QString zoneLine READ zoneLine NOTIFY updated)
    Q_PROPERTY(bool offline READ offline NOTIFY updated)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY updated)
    Q_PROPERTY(bool showCalendar READ showCalendar NOTIFY updated)
    Q_PROPERTY(QVariantList cells READ cells NOTIFY updated)
    Q_PROPERTY(QString monthTotals READ monthTotals NOTIFY updated)
    Q_PROPERTY(QString dayHeading READ dayHeading NOTIFY updated)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY updated)
    Q_PROPERTY(QString noneText READ noneText NOTIFY updated)
    Q_PROPERTY(QVariantList monthRows READ monthRows NOTIFY updated)
    Q_PROPERTY(QVariantList cardRows READ cardRows NOTIFY updated)
public:
    explicit CompensationsViewModel(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    bool showCardButton() const;
    QString holderLine() const;
    bool hasSummary() const;
    QVariantMap summary() const;
    bool hasMonth() const;
    QString monthTitle() const;
    bool canOlder() const;
    bool canNewer() const;
    QString zoneLine() const;
    bool offline() const { return m_kept && !m_kept->fresh; }
    QString emptyMessage() const;
    bool showCalendar() const { return m_kept && m_month; }
    QVariantList cells() const;
    QString monthTotals() const;
    QString dayHeading() const;
    QVariantList cards() const;
    QString noneText() const;
    QVariantList monthRows() const;
    QVariantList cardRows() const;

    std::optional<QString> month() const { return m_month; }
    std::optional<QString> day() const { return m_day; }
    std::optional<QString> card() const { return m_card; }
    const std::optional<tacho::Kept<tacho::CompCalendar>> &kept() const { return m_kept; }
    QStringList months() const;

    // The page's start: the day it opens at (empty for none), then the load.
    QCoro::Task<void> startTask(QString day);
    QCoro::Task<void> reloadTask();
    QCoro::Task<void> chooseCardTask(QString card);

    Q_INVOKABLE void start(const QString &day);
    Q_INVOKABLE void reload();
    // A tap on a day of the grid: selects it, or clears the selection when it is the selected one.
    Q_INVOKABLE void toggleDay(const QString &date);
    Q_INVOKABLE void wholeMonth();
    Q_INVOKABLE void goMonth(const QString &month);
    Q_INVOKABLE void older();
    Q_INVOKABLE void newer();
    Q_INVOKABLE void chooseCard(const QString &card);
    // The zone sheet over `context`; reloads when another zone was chosen.
    Q_INVOKABLE void chooseZone(QQuickItem *context);

    // Pushes the page, at `day` when one is given.
    static void open(const QString &day = {});

signals:
    void updated();

private:
    int position() const;

    std::optional<tacho::Kept<tacho::CompCalendar>> m_kept;
    std::optional<QString> m_card;
    std::optional<QString> m_month;
    std::optional<QString> m_day;
    std::optional<QString> m_phoneZone;
    bool m_loading = true;
    int m_gen = 0;
};

// The compensation marks of one card day, for the day page: from the store's shared calendar and
// only while it is of the day page's zone; a row opens the compensations page at the day.
class DayCompensationsModel : public DaySection {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList rows READ rows NOTIFY updated)
public:
    explicit DayCompensationsModel(QObject *parent = nullptr);

    // [{kind, text, status, tone}], one per mark that finds its compensation.
    QVariantList rows() const;
    // Loads the store's calendar unless it holds one of `tz`.
    void start() override;
    Q_INVOKABLE void openDay() const;
};

// The text of a day's mark about its compensation.
QString markText(const tacho::CompMark &mark, const tacho::Compensation &comp);

} // namespace corvane::ui::reports
