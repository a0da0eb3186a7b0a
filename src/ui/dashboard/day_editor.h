#pragma once

#include "tacho/tacho_service.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace corvane::ui::dashboard {

// The day editor of the allowance card: the UTC days on which the driver marks ten-hour drives
// (`tens`) or the ends of reduced daily rests, read afresh from the service's tracker on every
// change. A toggle goes into the tracker at once and the service saves it. Event-loop thread only.
class DayEditorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The TachoService.
    Q_PROPERTY(QObject *service READ serviceObject WRITE setServiceObject NOTIFY updated)
    Q_PROPERTY(bool tens READ tens WRITE setTens NOTIFY updated)
    Q_PROPERTY(QString title READ title NOTIFY updated)
    Q_PROPERTY(QString hint READ hint NOTIFY updated)
    // [{label, marked, enabled}], oldest day first.
    Q_PROPERTY(QVariantList days READ days NOTIFY updated)
public:
    explicit DayEditorModel(QObject *parent = nullptr) : QObject(parent) {}

    QObject *serviceObject() const { return m_service.data(); }
    void setServiceObject(QObject *service);
    bool tens() const { return m_tens; }
    void setTens(bool tens);
    QString title() const { return m_title; }
    QString hint() const { return m_hint; }
    QVariantList days() const { return m_days; }

    // Marks or clears the day at `index`; nothing without a tracker.
    Q_INVOKABLE void toggle(int index, bool marked);

signals:
    void updated();

private:
    void refresh();

    QPointer<tacho::TachoService> m_service;
    QMetaObject::Connection m_listener;
    bool m_tens = true;
    QString m_title;
    QString m_hint;
    QVariantList m_days;
    QList<QDateTime> m_offered;
};

} // namespace corvane::ui::dashboard
