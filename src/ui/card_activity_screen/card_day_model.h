#pragma once

#include "tacho/activity_report.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace corvane::ui::activity {

// Where a horizontal drag that ends at `speed` (logical px/s, right positive) moves the day page
// showing day `index` of `count` (newest first): faster than 300 to the right to the older day,
// faster than 300 to the left to the newer one, while such a day exists; none otherwise.
std::optional<int> flingTarget(int index, int count, double speed);

// The day page of the card activities: one day of a month received from the month view, every row
// of the page and of a stretch's details sheet, and the moves to the neighbouring days. It never
// reloads; the month it got stays as it was. Event-loop thread only.
class CardDayViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant monthRef READ monthRef WRITE setMonthRef NOTIFY updated)
    Q_PROPERTY(int startIndex READ startIndex WRITE setStartIndex NOTIFY updated)
    Q_PROPERTY(QString zone READ zone WRITE setZone NOTIFY updated)

    Q_PROPERTY(int index READ index NOTIFY updated)
    Q_PROPERTY(int selected READ selected NOTIFY updated)
    Q_PROPERTY(bool valid READ valid NOTIFY updated)
    Q_PROPERTY(QString title READ title NOTIFY updated)
    Q_PROPERTY(QString date READ date NOTIFY updated)
    Q_PROPERTY(QString tz READ tz NOTIFY updated)
    Q_PROPERTY(QString zoneLine READ zoneLine NOTIFY updated)
    Q_PROPERTY(bool canOlder READ canOlder NOTIFY updated)
    Q_PROPERTY(bool canNewer READ canNewer NOTIFY updated)
    Q_PROPERTY(QVariant bar READ bar NOTIFY updated)
    Q_PROPERTY(QVariantList legend READ legend NOTIFY updated)
    Q_PROPERTY(QString incompleteNote READ incompleteNote NOTIFY updated)
    Q_PROPERTY(QVariantList totals READ totals NOTIFY updated)
    Q_PROPERTY(QVariantList log READ log NOTIFY updated)
    Q_PROPERTY(bool hasKm READ hasKm NOTIFY updated)
    Q_PROPERTY(QString kmTitle READ kmTitle NOTIFY updated)
    Q_PROPERTY(QString kmValue READ kmValue NOTIFY updated)
    Q_PROPERTY(QVariantList vehicles READ vehicles NOTIFY updated)
    Q_PROPERTY(QString utcNote READ utcNote NOTIFY updated)
    Q_PROPERTY(QVariantList places READ places NOTIFY updated)
    Q_PROPERTY(QVariantList incidents READ incidents NOTIFY updated)
    Q_PROPERTY(QString sourcesLine READ sourcesLine NOTIFY updated)
    Q_PROPERTY(QUrl marksSource READ marksSource CONSTANT)
public:
    explicit CardDayViewModel(QObject *parent = nullptr);

    QVariant monthRef() const;
    void setMonthRef(const QVariant &ref);
    void setMonth(std::shared_ptr<const tacho::ActivityMonth> month);
    int startIndex() const { return m_start; }
    void setStartIndex(int index);
    QString zone() const { return m_zone; }
    void setZone(const QString &zone);

    int index() const { return m_i ? *m_i : m_start; }
    int selected() const { return m_selected; }
    bool valid() const { return day() != nullptr; }
    QString title() const;
    QString date() const;
    QString tz() const;
    QString zoneLine() const;
    bool canOlder() const;
    bool canNewer() const { return index() >= 1; }
    QVariant bar() const;
    QVariantList legend() const;
    QString incompleteNote() const;
    QVariantList totals() const;
    QVariantList log() const;
    bool hasKm() const;
    QString kmTitle() const;
    QString kmValue() const;
    QVariantList vehicles() const;
    QString utcNote() const;
    QVariantList places() const;
    QVariantList incidents() const;
    QString sourcesLine() const;
    // The day's infringement and compensation sections, when the app holds them; empty otherwise.
    static QUrl marksSource();

    // Shows the day at `index`, clearing the selected stretch.
    Q_INVOKABLE void go(int index);
    Q_INVOKABLE void older();
    Q_INVOKABLE void newer();
    // The end of a horizontal drag at `speed` px/s.
    Q_INVOKABLE void fling(double speed);
    // Marks stretch `segment` while its details sheet is open; -1 clears the mark.
    Q_INVOKABLE void select(int segment);
    // The details sheet of a stretch: {kind, manual, label, rows: [{name, value}]}; empty for an
    // index out of range.
    Q_INVOKABLE QVariantMap details(int segment) const;

signals:
    void updated();

private:
    const tacho::ActivityDay *day() const;
    int count() const { return m_month ? int(m_month->days.size()) : 0; }

    std::shared_ptr<const tacho::ActivityMonth> m_month;
    int m_start = 0;
    std::optional<int> m_i; // taken from m_start on the first move
    int m_selected = -1;
    QString m_zone;
};

} // namespace corvane::ui::activity
