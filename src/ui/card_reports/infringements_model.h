#pragma once

#include "ui/card_reports/day_section.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace corvane::ui::reports {

// The infringements page: the report that the infringement store holds, its header, totals and
// one section per month. Every opening fetches the report again; the page follows the store.
// Event-loop thread only.
class InfringementsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY updated)
    Q_PROPERTY(bool hasReport READ hasReport NOTIFY updated)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY updated)
    Q_PROPERTY(QString holder READ holder NOTIFY updated)
    Q_PROPERTY(QString asOfLine READ asOfLine NOTIFY updated)
    Q_PROPERTY(QString offlineLine READ offlineLine NOTIFY updated)
    Q_PROPERTY(bool hasCard READ hasCard NOTIFY updated)
    Q_PROPERTY(QVariantMap totals READ totals NOTIFY updated)
    Q_PROPERTY(QVariantList months READ months NOTIFY updated)
public:
    explicit InfringementsViewModel(QObject *parent = nullptr);

    bool loading() const;
    bool hasReport() const;
    // Without a report and not loading: no connection and nothing stored, or no card yet.
    QString emptyMessage() const;
    QString holder() const;
    QString asOfLine() const;
    // The line shown while the report is a stored copy.
    QString offlineLine() const;
    bool hasCard() const;
    QVariantMap totals() const;
    // [{key, title, totals, open, empty, days: [{label, tiles}]}]; `open` is the initial state.
    QVariantList months() const;

    // Follows the card files and fetches the report.
    Q_INVOKABLE void open();
    Q_INVOKABLE void refresh();

    // Pushes the page.
    static void push();

signals:
    void updated();
};

// The infringements of one card day, for the day page: shown only while the held report is of
// the day page's zone. Asks for a report when none of that zone is held.
class DayInfringementsModel : public DaySection {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY updated)
public:
    explicit DayInfringementsModel(QObject *parent = nullptr);

    QVariantList tiles() const;
    // Watches the card files and refreshes unless a report of `tz` is held.
    void start() override;
};

} // namespace corvane::ui::reports
