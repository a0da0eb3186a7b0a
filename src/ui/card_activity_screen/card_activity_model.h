#pragma once

#include "tacho/card_activity.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

class QQuickItem;

namespace corvane::ui::activity {

// A card month as the day page receives it: shared, read only.
struct MonthRef {
    std::shared_ptr<const tacho::ActivityMonth> month;
};

// The summary under a day's bar: "без карта" for a day without card activity, else the driving,
// work or rest time, the km and the incidents, joined with " · ".
QString daySummary(const tacho::ActivityDay &day);

// The rows of the month sheet: [{value, title, selected}], in the list's order.
QVariantList monthSheetRows(const QStringList &months, const std::optional<QString> &selected);
// The rows of the card sheet: [{value, title, subtitle, selected}]; the title is the holder, else
// the number, else the key; the subtitle the number (else the key) and the card's first and last
// days when both are known.
QVariantList cardSheetRows(const std::vector<tacho::ActivityCard> &cards, const std::optional<QString> &selected);

// The month view of the card activities: the months and cards the server knows, one month day by
// day, cached copy first and then the server's answer. Every load takes a generation; an answer is
// applied only while its generation is the newest and the view still exists. Event-loop thread only.
class CardActivityViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY updated)
    Q_PROPERTY(bool showCardButton READ showCardButton NOTIFY updated)
    Q_PROPERTY(QString holderLine READ holderLine NOTIFY updated)
    Q_PROPERTY(bool hasMonths READ hasMonths NOTIFY updated)
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY updated)
    Q_PROPERTY(bool canOlder READ canOlder NOTIFY updated)
    Q_PROPERTY(bool canNewer READ canNewer NOTIFY updated)
    Q_PROPERTY(QString infoLine READ infoLine NOTIFY updated)
    Q_PROPERTY(bool offline READ offline NOTIFY updated)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY updated)
    Q_PROPERTY(QVariantList days READ days NOTIFY updated)
    Q_PROPERTY(QVariantList monthRows READ monthRows NOTIFY updated)
    Q_PROPERTY(QVariantList cardRows READ cardRows NOTIFY updated)
public:
    explicit CardActivityViewModel(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    bool showCardButton() const;
    QString holderLine() const;
    bool hasMonths() const { return m_months && !m_months->data.months.isEmpty(); }
    QString monthTitle() const;
    bool canOlder() const;
    bool canNewer() const;
    QString infoLine() const;
    bool offline() const;
    QString emptyMessage() const;
    QVariantList days() const;
    QVariantList monthRows() const;
    QVariantList cardRows() const;
    // The zone as the information line names it.
    QString zoneText() const;

    std::optional<QString> selectedMonth() const { return m_selectedMonth; }
    std::optional<QString> selectedCard() const { return m_selectedCard; }
    const std::optional<tacho::Kept<tacho::ActivityMonth>> &monthKept() const { return m_month; }
    int generation() const { return m_generation; }

    // Both passes, cached then fresh; also the pull to refresh.
    QCoro::Task<void> reloadTask();
    QCoro::Task<void> loadMonth(int generation, bool cachedOnly);
    QCoro::Task<void> goMonthTask(QString month);
    QCoro::Task<void> chooseCardTask(QString card);
    // After another zone was chosen: the shown month goes and everything reloads.
    QCoro::Task<void> zoneChangedTask();

    Q_INVOKABLE void reload();
    Q_INVOKABLE void goMonth(const QString &month);
    Q_INVOKABLE void older();
    Q_INVOKABLE void newer();
    Q_INVOKABLE void chooseCard(const QString &card);
    // The zone sheet over `context`; reloads when another zone was chosen.
    Q_INVOKABLE void chooseZone(QQuickItem *context);
    // The day page of the day at `index` of the shown month.
    Q_INVOKABLE void openDay(int index);
    // What the day page takes: {monthRef, index, zone}.
    Q_INVOKABLE QVariantMap dayPageProperties(int index) const;

    // Pushes the month view page (the card hub's activities tile).
    static void open();

signals:
    void updated();

private:
    int position() const; // of the selected month in the list, -1 when missing
    void setLoading(bool loading);

    tacho::CardActivities &m_store;
    std::optional<tacho::Kept<tacho::ActivityMonths>> m_months;
    std::optional<tacho::Kept<tacho::ActivityMonth>> m_month;
    std::shared_ptr<const tacho::ActivityMonth> m_monthShared; // m_month's data for the bars and the day page
    std::optional<QString> m_selectedMonth;
    std::optional<QString> m_selectedCard;
    std::optional<QString> m_phoneZone;
    bool m_loading = true;
    int m_generation = 0;
};

} // namespace corvane::ui::activity

Q_DECLARE_METATYPE(corvane::ui::activity::MonthRef)
