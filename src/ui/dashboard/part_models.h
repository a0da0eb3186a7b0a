#pragma once

#include "ui/dashboard/assign.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The view-models of the dashboard's gauges, coin rows and day strip: inputs as writable
// properties, display-ready values out, one `updated` signal.
namespace corvane::ui::dashboard {

// One gauge's share, fill colour and texts of used, allowed and left minutes.
class GaugeModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int used READ used WRITE setUsed NOTIFY updated)
    Q_PROPERTY(int limit READ limit WRITE setLimit NOTIFY updated)
    Q_PROPERTY(int left READ left WRITE setLeft NOTIFY updated)
    Q_PROPERTY(QColor primary READ primary WRITE setPrimary NOTIFY updated)
    Q_PROPERTY(double primaryOpacity READ primaryOpacity WRITE setPrimaryOpacity NOTIFY updated)
    Q_PROPERTY(double share READ share NOTIFY updated)
    Q_PROPERTY(QColor color READ color NOTIFY updated)
    Q_PROPERTY(QString usedText READ usedText NOTIFY updated)
    Q_PROPERTY(QString limitText READ limitText NOTIFY updated)
    Q_PROPERTY(QString leftText READ leftText NOTIFY updated)
public:
    using QObject::QObject;

    int used() const { return m_used; }
    void setUsed(int v) { set(m_used, v); }
    int limit() const { return m_limit; }
    void setLimit(int v) { set(m_limit, v); }
    int left() const { return m_left; }
    void setLeft(int v) { set(m_left, v); }
    QColor primary() const { return m_primary; }
    void setPrimary(const QColor &v) { set(m_primary, v); }
    double primaryOpacity() const { return m_primaryOpacity; }
    void setPrimaryOpacity(double v) { set(m_primaryOpacity, v); }

    double share() const;
    QColor color() const;
    QString usedText() const;
    QString limitText() const;
    QString leftText() const;

signals:
    void updated();

private:
    template<class T>
    void set(T &field, const T &value)
    {
        if (assign(field, value))
            emit updated();
    }
    int m_used = 0;
    int m_limit = 0;
    int m_left = 0;
    QColor m_primary;
    double m_primaryOpacity = 1;
};

// An allowance row's coins: [{available, usedOn}], usedOn empty where a spent coin has no label.
class CoinRowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY updated)
    Q_PROPERTY(int left READ left WRITE setLeft NOTIFY updated)
    Q_PROPERTY(QStringList used READ used WRITE setUsed NOTIFY updated)
    Q_PROPERTY(QVariantList coins READ coins NOTIFY updated)
public:
    using QObject::QObject;

    int count() const { return m_count; }
    void setCount(int v)
    {
        if (assign(m_count, v))
            emit updated();
    }
    int left() const { return m_left; }
    void setLeft(int v)
    {
        if (assign(m_left, v))
            emit updated();
    }
    QStringList used() const { return m_used; }
    void setUsed(const QStringList &v)
    {
        if (assign(m_used, v))
            emit updated();
    }
    QVariantList coins() const;

signals:
    void updated();

private:
    int m_count = 0;
    int m_left = 0;
    QStringList m_used;
};

// The day strip's cells [{weekday, day, kind: "before"|"deadline"|"after", today}] and accent,
// read against the app's clock when the deadline is set or refresh() is called.
class DayStripModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDateTime deadline READ deadline WRITE setDeadline NOTIFY updated)
    Q_PROPERTY(QVariantList cells READ cells NOTIFY updated)
    Q_PROPERTY(QColor accent READ accent NOTIFY updated)
public:
    using QObject::QObject;

    QDateTime deadline() const { return m_deadline; }
    void setDeadline(const QDateTime &v);
    QVariantList cells() const { return m_cells; }
    QColor accent() const { return m_accent; }
    Q_INVOKABLE void refresh();

signals:
    void updated();

private:
    QDateTime m_deadline;
    QVariantList m_cells;
    QColor m_accent;
};

} // namespace corvane::ui::dashboard
