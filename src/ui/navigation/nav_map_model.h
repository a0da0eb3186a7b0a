#pragma once

#include "map/geo.h"
#include "nav/geo.h"
#include "nav/route_model.h"
#include "ui/navigation/kept_rows_model.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <vector>

namespace corvane::ui {

class NavCamera;
class NavigationController;

// One line drawn over the navigation map.
struct NavLine {
    QString role; // "alternative", "offer", "driven", "ahead", "route", "traffic", "works"
    map::LinePoints path; // stretches of the routes' lines, shared with them
    double width = 10;
    QColor color;
    double borderWidth = 0;
    QColor borderColor;
    bool dotted = false;

    bool operator==(const NavLine &) const = default;
};

// One marker over the navigation map.
struct NavMarker {
    QString kind; // "destination", "via", "camera", "roadStop", "preview"
    nav::Point position;
    int size = 40;
    int number = 0;         // vias: 1, 2, ... in driving order
    QColor color;           // vias
    bool fromStop = false;  // a via made from a road stop
    bool redLight = false;  // cameras
    QString id;             // road stops: the stop's id
    QVariantMap icon;       // road stops and vias made of them: the stop's icon

    bool operator==(const NavMarker &) const = default;
};

// What the navigation map shows: the route split where the vehicle is, the alternatives, the
// offered detour, traffic and road works on the route, the markers and the arrow's colour.
// Rebuilt from the controller's state on every change; the lines and the traffic corridors tell of
// a change only when they differ, and a marker's row stays while the marker does (its delegate on
// the map with it).
class NavMapModel : public QObject {
    Q_OBJECT
    // [{role, path, width, color, borderWidth, borderColor, dotted}], bottom to top.
    Q_PROPERTY(QVariantList lines READ linesVariant NOTIFY linesChanged)
    // Rows {kind, lat, lng, size, number, color, fromStop, redLight, id, icon}, bottom to top.
    Q_PROPERTY(QObject *markers READ markerRows CONSTANT)
    // The polylines whose corridors get traffic tiles; empty without the traffic layer.
    Q_PROPERTY(QVariantList trafficRoutes READ trafficRoutes NOTIFY trafficRoutesChanged)
    Q_PROPERTY(QColor arrowColor READ arrowColor NOTIFY updated)
    Q_PROPERTY(double startLat READ startLat NOTIFY updated)
    Q_PROPERTY(double startLng READ startLng NOTIFY updated)
public:
    static constexpr double kSplitFromM = 20;

    explicit NavMapModel(QObject *parent = nullptr);

    void setController(NavigationController *controller, NavCamera *camera);
    // Rebuilds the lines and markers now (done on every change of the state).
    void rebuild();

    const std::vector<NavLine> &lines() const { return m_lines; }
    const std::vector<NavMarker> &markers() const { return m_markers; }
    QVariantList linesVariant() const;
    KeptRowsModel *markerRows() { return &m_markerRows; }
    QVariantList trafficRoutes() const;
    QColor arrowColor() const;
    // Where the map starts: the fix, else the destination.
    double startLat() const;
    double startLng() const;

signals:
    void updated();
    void linesChanged();
    void trafficRoutesChanged();

private:
    void buildLines(double along);
    // A route's line as map points, made once per route and shared by every line drawn along it.
    std::shared_ptr<const map::SharedPath> mapLine(const nav::RoutePtr &route);
    map::LinePoints part(const nav::RoutePtr &route, double a, double b);
    void buildMarkers(double along);

    QPointer<NavigationController> m_c;
    NavCamera *m_camera = nullptr;
    std::vector<NavLine> m_lines;
    std::vector<NavMarker> m_markers;
    KeptRowsModel m_markerRows;
    // The route objects the traffic corridors were made of, and whether the layer was on.
    std::vector<nav::RoutePtr> m_trafficKey;
    // The routes' lines made for the last rebuild, and those of the one before it.
    std::vector<std::pair<nav::RoutePtr, std::shared_ptr<const map::SharedPath>>> m_mapLines, m_oldMapLines;
};

} // namespace corvane::ui
