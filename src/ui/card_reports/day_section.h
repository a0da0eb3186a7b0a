#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QString>

namespace corvane::ui::reports {

// A section of the card day page: the day (yyyy-MM-dd) and the zone of the day page's activity
// report; `start` runs once QML has set both.
class DaySection : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ANONYMOUS
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString day READ day WRITE setDay NOTIFY updated)
    Q_PROPERTY(QString tz READ tz WRITE setTz NOTIFY updated)
public:
    using QObject::QObject;

    QString day() const { return m_day; }
    void setDay(const QString &day)
    {
        if (day != m_day) {
            m_day = day;
            emit updated();
        }
    }
    QString tz() const { return m_tz; }
    void setTz(const QString &tz)
    {
        if (tz != m_tz) {
            m_tz = tz;
            emit updated();
        }
    }

    virtual void start() {}
    void classBegin() override {}
    void componentComplete() override { start(); }

signals:
    void updated();

protected:
    QString m_day;
    QString m_tz;
};

} // namespace corvane::ui::reports
