#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace corvane::ui::tacho_section {

// The tachograph tab's state: which of its two pages shows (0 the live dashboard, 1 the driver
// card) and whether the card page was ever opened (it is built on the first visit and then kept).
// Nothing is stored: a new section starts on the live page. Event-loop thread only.
class TachoSectionModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The TachoService, for the change page.
    Q_PROPERTY(QObject *service READ service WRITE setService NOTIFY changed)
    Q_PROPERTY(int tab READ tab NOTIFY changed)
    Q_PROPERTY(bool cardVisited READ cardVisited NOTIFY changed)
public:
    using QObject::QObject;

    QObject *service() const { return m_service.data(); }
    void setService(QObject *service);
    int tab() const { return m_tab; }
    bool cardVisited() const { return m_cardVisited; }

    Q_INVOKABLE void show(int index);
    // "Смени тахограф": opens the change page.
    Q_INVOKABLE void changeTachograph();

signals:
    void changed();

private:
    QPointer<QObject> m_service;
    int m_tab = 0;
    bool m_cardVisited = false;
};

} // namespace corvane::ui::tacho_section
