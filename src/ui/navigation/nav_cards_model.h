#pragma once

#include "ui/navigation/kept_rows_model.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

namespace corvane::ui {

class NavigationController;

// The traffic pill's rows, display-ready: [{title, subtitle, icons: [{icon, background, glyph}]}];
// empty while there is nothing to tell or a detour card shows. `rowModel` holds the same rows,
// each kept (with its delegate) while its stretch stays on the pill.
class TrafficPillModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY updated)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY updated)
    Q_PROPERTY(QObject *rowModel READ rowModel CONSTANT)
public:
    explicit TrafficPillModel(QObject *parent = nullptr);

    void setController(NavigationController *controller);

    bool shown() const { return m_rows.count() > 0; }
    QVariantList rows() const { return m_rows.list(); }
    QObject *rowModel() { return &m_rows; }

signals:
    void updated();

private:
    void rebuild();

    QPointer<NavigationController> m_c;
    KeptRowsModel m_rows;
};

// The detour card for a faster way the navigation found: its texts, and taking or skipping it.
class DetourCardModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY updated)
    Q_PROPERTY(QString title READ title NOTIFY updated)
    Q_PROPERTY(QString detail READ detail NOTIFY updated)
public:
    explicit DetourCardModel(QObject *parent = nullptr);

    void setController(NavigationController *controller);

    bool shown() const { return m_shown; }
    QString title() const { return m_title; }
    QString detail() const { return m_detail; }

    // "МИНИ ОТТАМ": the offer's first route.
    Q_INVOKABLE void take();
    // "ОСТАНИ" and the close icon.
    Q_INVOKABLE void skip();

signals:
    void updated();

private:
    void rebuild();

    QPointer<NavigationController> m_c;
    bool m_shown = false;
    QString m_title;
    QString m_detail;
};

} // namespace corvane::ui
