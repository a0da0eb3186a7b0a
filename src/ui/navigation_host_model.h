#pragma once

#include "ui/navigation/route_chooser_model.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <memory>

namespace corvane::ui {

class NavigationController;

// The navigation page's view-model until the full screen exists: status, chooser, end and arrival.
// Made by the page with the stop it was pushed with; starts the navigation once both are set.
class NavigationHostModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant stop READ stop WRITE setStop NOTIFY updated)
    Q_PROPERTY(int pageId READ pageId WRITE setPageId NOTIFY updated)
    Q_PROPERTY(QString destination READ destination NOTIFY updated)
    Q_PROPERTY(QString status READ status NOTIFY updated)
    Q_PROPERTY(bool busy READ busy NOTIFY updated)
    Q_PROPERTY(QObject *chooser READ chooser CONSTANT)
public:
    explicit NavigationHostModel(QObject *parent = nullptr);
    ~NavigationHostModel() override;

    QVariant stop() const { return m_stop; }
    void setStop(const QVariant &stop);
    int pageId() const { return m_pageId; }
    void setPageId(int id);
    QString destination() const;
    QString status() const;
    bool busy() const;
    QObject *chooser() { return &m_chooser; }
    NavigationController *controller() const { return m_controller.get(); }

    Q_INVOKABLE void recalculate();
    Q_INVOKABLE void end();
    Q_INVOKABLE void arrive();

signals:
    void updated();
    void snack(const QString &text, int ms, bool closable);

private:
    void begin();

    QVariant m_stop;
    int m_pageId = 0;
    RouteChooserModel m_chooser;
    std::unique_ptr<NavigationController> m_controller;
};

} // namespace corvane::ui
