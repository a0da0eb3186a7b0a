#pragma once

#include "ui/navigation/nav_state.h"

#include <QAbstractListModel>
#include <QColor>
#include <QPointer>
#include <QString>

#include <vector>

namespace corvane::ui {

class NavigationController;

// One row of the route chooser, display-ready.
struct ChooserRow {
    bool highlighted = false;
    QColor dot;
    QString duration;  // "1:05"
    QString detail;    // "120 км · +3 мин трафик · ⚠ ограничения"
    QString trailing;  // "най-бърз" or "+4 мин"
    bool fastest = false;
};

// The rows of the chooser for the offered routes; empty without a chooser.
std::vector<ChooserRow> chooserRows(const NavState &state, bool mph);
// "ТРЪГНИ (7)" while the countdown runs, else "ТРЪГНИ".
QString chooserGoText(const NavState &state, bool countdownActive);

// The route chooser card's rows and button over a navigation; rebuilt on each of its changes.
class RouteChooserModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY updated)
    Q_PROPERTY(QString goText READ goText NOTIFY updated)
    // The highlighted route (a nav::RoutePtr; empty without a chooser), for the ban banner.
    Q_PROPERTY(QVariant route READ routeVariant NOTIFY routeChanged)
public:
    enum Role { HighlightedRole = Qt::UserRole + 1, DotRole, DurationRole, DetailRole, TrailingRole, FastestRole };

    explicit RouteChooserModel(QObject *parent = nullptr);

    void setController(NavigationController *controller);
    bool shown() const { return !m_rows.empty(); }
    QString goText() const { return m_goText; }
    const std::vector<ChooserRow> &rows() const { return m_rows; }
    nav::RoutePtr route() const { return m_route; }
    QVariant routeVariant() const { return m_route ? QVariant::fromValue(m_route) : QVariant(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void pick(int index);
    Q_INVOKABLE void start();

signals:
    void updated();
    // Only when the highlighted route is another object.
    void routeChanged();

private:
    void refresh();

    QPointer<NavigationController> m_controller;
    std::vector<ChooserRow> m_rows;
    QString m_goText;
    nav::RoutePtr m_route;
};

} // namespace corvane::ui
