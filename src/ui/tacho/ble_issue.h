#pragma once

#include "tacho/tacho_service.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

namespace corvane::ui::tacho {

using corvane::tacho::BleIssue;
using corvane::tacho::TachoService;

// Asks the platform to open a page of the system settings over the app's system channel. No answer
// or any failure of the call counts as false, silently.
class SystemSettings {
public:
    SystemSettings() = delete;
    static QCoro::Task<bool> bluetooth(); // "bluetoothSettings"
    static QCoro::Task<bool> app();       // "appSettings"

private:
    static QCoro::Task<bool> open(QString method);
};

// What the Bluetooth problem card shows for an issue.
struct BleIssueContent {
    QString icon;   // icon name
    QString title;
    QString text;
    QString action; // empty: no button
};
BleIssueContent bleIssueContent(BleIssue issue);

// The state of one Bluetooth problem card: the content of the service's current issue and whether
// the card's fix runs. The card's holder rebuilds it on each service change (`refresh()`).
class BleIssueCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *service READ serviceObject WRITE setServiceObject NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString action READ action NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
public:
    explicit BleIssueCardModel(QObject *parent = nullptr);

    QObject *serviceObject() const { return m_service; }
    void setServiceObject(QObject *service);
    void setService(TachoService *service) { setServiceObject(service); }

    bool shown() const;
    QString icon() const { return content().icon; }
    QString title() const { return content().title; }
    QString text() const { return content().text; }
    QString action() const { return content().action; }
    bool busy() const { return m_busy; }

    // The button: turns Bluetooth on or asks for the permission through the service and, when that
    // does not solve the issue, opens the matching system settings page. Nothing while busy.
    Q_INVOKABLE void fix();
    // Runs the fix to its end; a failure is logged to the service, never raised.
    QCoro::Task<void> fixNow();

signals:
    void changed();

protected:
    // The steps of a fix for `issue`.
    virtual QCoro::Task<void> runFix(BleIssue issue);

private:
    BleIssueContent content() const;

    QPointer<TachoService> m_service;
    QMetaObject::Connection m_listener;
    bool m_busy = false;
};

} // namespace corvane::ui::tacho
