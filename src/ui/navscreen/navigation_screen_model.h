#pragma once

#include "ui/navigation/nav_camera.h"
#include "ui/navigation/lane_strip.h"
#include "ui/navigation/nav_cards_model.h"
#include "ui/navigation/nav_guidance_model.h"
#include "ui/navigation/nav_layout_model.h"
#include "ui/navigation/nav_map_model.h"
#include "ui/navigation/points_sheet_model.h"
#include "ui/navigation/nav_signs_model.h"
#include "ui/navigation/route_chooser_model.h"
#include "ui/navscreen/tacho_block.h"

#include <QColor>
#include <QMatrix4x4>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <memory>

namespace corvane::ui {

class NavigationController;

// The navigation screen's view-model: makes the navigation for the stop it is given, and hands
// the screen its layout, map, chooser and camera values and its actions. In the home shell
// (`embedded`) ending and the task go to the shell; pushed as a page it ends by leaving the page.
class NavigationScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant stop READ stop WRITE setStop NOTIFY updated)
    Q_PROPERTY(int pageId READ pageId WRITE setPageId NOTIFY updated)
    Q_PROPERTY(bool embedded READ embedded WRITE setEmbedded NOTIFY updated)
    // The map view's controller (MapView.controller).
    Q_PROPERTY(QObject *map READ map WRITE setMap NOTIFY updated)
    Q_PROPERTY(QObject *layout READ layout CONSTANT)
    Q_PROPERTY(QObject *mapModel READ mapModel CONSTANT)
    Q_PROPERTY(QObject *chooser READ chooser CONSTANT)
    Q_PROPERTY(QObject *guidance READ guidance CONSTANT)
    Q_PROPERTY(QObject *points READ points CONSTANT)
    Q_PROPERTY(QObject *tacho READ tacho CONSTANT)
    Q_PROPERTY(QObject *signs READ signs CONSTANT)
    Q_PROPERTY(QObject *sectionCard READ sectionCard CONSTANT)
    Q_PROPERTY(QObject *laneStrip READ laneStrip CONSTANT)
    Q_PROPERTY(QObject *trafficPill READ trafficPill CONSTANT)
    Q_PROPERTY(QObject *detourCard READ detourCard CONSTANT)
    // --- camera and 3-D presentation ---
    Q_PROPERTY(bool follow READ follow NOTIFY updated)
    Q_PROPERTY(QString view READ view NOTIFY updated)
    Q_PROPERTY(bool headingUp READ headingUp NOTIFY updated)
    Q_PROPERTY(bool tilted READ tilted NOTIFY updated)
    Q_PROPERTY(double tilt READ tilt NOTIFY tiltChanged)
    Q_PROPERTY(double mapWidth READ mapWidth NOTIFY tiltChanged)
    Q_PROPERTY(double mapHeight READ mapHeight NOTIFY tiltChanged)
    Q_PROPERTY(QMatrix4x4 mapMatrix READ mapMatrix NOTIFY tiltChanged)
    Q_PROPERTY(double hazeOpacity READ hazeOpacity NOTIFY tiltChanged)
    Q_PROPERTY(QColor skyTop READ skyTop NOTIFY updated)
    Q_PROPERTY(QColor skyBottom READ skyBottom NOTIFY updated)
    // The arrow drawn over the map while following, else as a map marker.
    Q_PROPERTY(bool arrowOverlay READ arrowOverlay NOTIFY arrowChanged)
    Q_PROPERTY(bool arrowShown READ arrowShown NOTIFY arrowChanged)
    Q_PROPERTY(double arrowLat READ arrowLat NOTIFY arrowChanged)
    Q_PROPERTY(double arrowLng READ arrowLng NOTIFY arrowChanged)
    Q_PROPERTY(double arrowHeading READ arrowHeading NOTIFY arrowChanged)
    // --- view menu ---
    Q_PROPERTY(bool showParkings READ showParkings WRITE setShowParkings NOTIFY updated)
    Q_PROPERTY(bool trafficRowShown READ trafficRowShown NOTIFY updated)
    Q_PROPERTY(bool trafficLayer READ trafficLayer WRITE setTrafficLayer NOTIFY updated)
    Q_PROPERTY(QString styleName READ styleName NOTIFY updated)
    Q_PROPERTY(bool compassShown READ compassShown NOTIFY updated)
public:
    explicit NavigationScreenModel(QObject *parent = nullptr);
    ~NavigationScreenModel() override;

    QVariant stop() const { return m_stop; }
    void setStop(const QVariant &stop);
    int pageId() const { return m_pageId; }
    void setPageId(int id);
    bool embedded() const { return m_embedded; }
    void setEmbedded(bool embedded);
    QObject *map() const;
    void setMap(QObject *map);
    QObject *layout() { return &m_layout; }
    QObject *mapModel() { return &m_mapModel; }
    QObject *chooser() { return &m_chooser; }
    QObject *guidance() { return &m_guidance; }
    PointsSheetModel *points() { return &m_points; }
    QObject *tacho() { return &m_tacho; }
    QObject *signs() { return &m_signs; }
    QObject *sectionCard() { return &m_sectionCard; }
    QObject *laneStrip() { return &m_laneStrip; }
    QObject *trafficPill() { return &m_trafficPill; }
    QObject *detourCard() { return &m_detourCard; }
    NavigationController *controller() const { return m_controller.get(); }
    NavCamera *camera() const { return m_camera.get(); }

    bool follow() const;
    QString view() const;
    bool headingUp() const;
    bool tilted() const;
    double tilt() const;
    double mapWidth() const;
    double mapHeight() const;
    QMatrix4x4 mapMatrix() const;
    double hazeOpacity() const;
    QColor skyTop() const;
    QColor skyBottom() const;
    bool arrowOverlay() const;
    bool arrowShown() const;
    double arrowLat() const;
    double arrowLng() const;
    double arrowHeading() const;
    bool showParkings() const;
    void setShowParkings(bool value);
    bool trafficRowShown() const;
    bool trafficLayer() const;
    void setTrafficLayer(bool value);
    QString styleName() const;
    bool compassShown() const;

    // The window's and the map area's sizes, from the layout.
    Q_INVOKABLE void setWindowSize(double width, double height);
    Q_INVOKABLE void setAreaSize(double width, double height);
    // Every display frame, with the frame ticker's time in seconds.
    Q_INVOKABLE void frame(double elapsedS);
    Q_INVOKABLE void tiltStart();
    Q_INVOKABLE double tiltBy(double dy);
    Q_INVOKABLE void tiltEnd();
    // "tilt3d", "heading2d" or "north2d".
    Q_INVOKABLE void setView(const QString &view);
    // The view menu's "По движението": the tilted view when tilted, else the flat one.
    Q_INVOKABLE void headingView();
    Q_INVOKABLE void north();
    Q_INVOKABLE void compassShownChanged(bool shown);
    // A round button's tap, by its id.
    Q_INVOKABLE void button(const QString &id);
    Q_INVOKABLE void openStyles();
    Q_INVOKABLE void recalculate();
    Q_INVOKABLE void end();
    Q_INVOKABLE void arrive();
    Q_INVOKABLE void openTask();

signals:
    void updated();
    void tiltChanged();
    void arrowChanged();
    void snack(const QString &text, int ms, bool closable);
    // The layers button: the screen opens its view menu.
    void viewMenuRequested();
    // The shell's end and task actions (embedded only), after the current event.
    void endRequested();
    void openTaskRequested();
    // The points and add-point buttons, for the points sheet.
    void pointsRequested();
    void addPointRequested();

private:
    void begin();
    void resize();
    void placeMap();

    QVariant m_stop;
    int m_pageId = 0;
    bool m_embedded = false;
    QPointer<QObject> m_map;
    NavLayoutModel m_layout;
    NavMapModel m_mapModel;
    RouteChooserModel m_chooser;
    NavGuidanceModel m_guidance;
    PointsSheetModel m_points;
    TachoBlockModel m_tacho;
    SignColumnModel m_signs;
    SectionCardModel m_sectionCard;
    LaneStripModel m_laneStrip;
    TrafficPillModel m_trafficPill;
    DetourCardModel m_detourCard;
    std::unique_ptr<NavigationController> m_controller;
    std::unique_ptr<NavCamera> m_camera;
    QSizeF m_area;
};

} // namespace corvane::ui
