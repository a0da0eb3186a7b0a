#pragma once

#include "nav/geo.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

#include <vector>

namespace corvane::map {
class MapPolyline;
}

namespace corvane::ui {

class NavMapModel;

// The navigation map's lines (route, alternatives, detour, traffic and works), placed as a child
// of the MapView. Each line of the map model goes to a MapPolyline kept from one rebuild to the
// next and is handed its points in C++: a line whose points and look did not change is not drawn
// anew, and a route of many thousand points never passes through QML lists.
class NavMapLines : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *model READ model WRITE setModel NOTIFY modelChanged)
public:
    explicit NavMapLines(QQuickItem *parent = nullptr);

    QObject *model() const;
    void setModel(QObject *model);
    // The polylines in drawing order; those past the model's lines are hidden.
    const std::vector<map::MapPolyline *> &polylines() const { return m_lines; }

signals:
    void modelChanged();

private:
    void sync();

    QPointer<NavMapModel> m_model;
    QMetaObject::Connection m_link;
    std::vector<map::MapPolyline *> m_lines;
};

} // namespace corvane::ui
