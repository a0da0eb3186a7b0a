#pragma once

#include "api/records.h"
#include "core/clock.h"
#include "core/json.h"
#include "location/fix.h"
#include "nav/glide.h"
#include "nav/route_model.h"
#include "ui/navigation/nav_camera.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>

#include <optional>

namespace corvane {
class PositionService;
class Session;
namespace map {
class MapCamera;
}
} // namespace corvane

namespace corvane::ui {

// Where the free map first looks: the fix at zoom 14, else the first open stop, else the middle of
// the country, both at zoom 7.
struct StartCamera {
    nav::Point center;
    double zoom = 7;
};
StartCamera startCamera(const std::optional<Fix> &fix, const std::optional<nav::Point> &firstStop);

// The info card's lines: speed, unit, source and accuracy above 100 m, then the accuracy note.
QStringList infoLines(const std::optional<Fix> &fix, bool mph, const std::optional<QString> &permissionProblem,
                      const std::optional<QString> &accuracyNote);

// The map tab while no navigation runs: the vehicle, the open tasks' stops and a searched or
// pressed point; searches places and coordinates; follows north-up or heading-up; starts a
// navigation to a task stop or to any point. Event-loop thread only.
class MapScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *camera READ cameraObject WRITE setCameraObject NOTIFY cameraSet)
    Q_PROPERTY(bool follow READ follow NOTIFY updated)
    Q_PROPERTY(bool searching READ searching NOTIFY updated)
    Q_PROPERTY(bool headingUp READ headingUp NOTIFY updated)
    Q_PROPERTY(bool hasPicked READ hasPicked NOTIFY updated)
    Q_PROPERTY(double pickedLat READ pickedLat NOTIFY updated)
    Q_PROPERTY(double pickedLng READ pickedLng NOTIFY updated)
    Q_PROPERTY(bool arrowShown READ arrowShown NOTIFY arrowMoved)
    Q_PROPERTY(double arrowLat READ arrowLat NOTIFY arrowMoved)
    Q_PROPERTY(double arrowLng READ arrowLng NOTIFY arrowMoved)
    Q_PROPERTY(double arrowHeading READ arrowHeading NOTIFY arrowMoved)
    Q_PROPERTY(bool arrowTacho READ arrowTacho NOTIFY updated)
    Q_PROPERTY(QStringList info READ info NOTIFY updated)
    Q_PROPERTY(bool canRoute READ canRoute NOTIFY updated)
    Q_PROPERTY(QString noRoutingText READ noRoutingText CONSTANT)
    Q_PROPERTY(QVariantList pins READ pins NOTIFY updated)
    Q_PROPERTY(double startLat READ startLat CONSTANT)
    Q_PROPERTY(double startLng READ startLng CONSTANT)
    Q_PROPERTY(double startZoom READ startZoom CONSTANT)
public:
    explicit MapScreenModel(QObject *parent = nullptr);
    MapScreenModel(Session *session, PositionService *positions, Clock &clock, QObject *parent = nullptr);
    ~MapScreenModel() override;

    // Kept for the life of the process: every free map opens the way the last one was left.
    static inline bool s_headingUp = false;

    QObject *cameraObject() const;
    void setCameraObject(QObject *camera);
    void setCamera(map::MapCamera *camera);

    bool follow() const { return m_follow; }
    bool searching() const { return m_searching; }
    bool headingUp() const { return s_headingUp; }
    bool hasPicked() const { return m_picked.has_value(); }
    double pickedLat() const { return m_picked ? m_picked->lat : 0; }
    double pickedLng() const { return m_picked ? m_picked->lng : 0; }
    bool arrowShown() const { return m_arrow.has_value(); }
    double arrowLat() const { return m_arrow ? m_arrow->point.lat : 0; }
    double arrowLng() const { return m_arrow ? m_arrow->point.lng : 0; }
    double arrowHeading() const { return m_arrow ? m_arrow->heading : 0; }
    bool arrowTacho() const;
    QStringList info() const;
    bool canRoute() const;
    static QString noRoutingText();
    QVariantList pins() const;
    double startLat() const { return m_start.center.lat; }
    double startLng() const { return m_start.center.lng; }
    double startZoom() const { return m_start.zoom; }
    // Frames handled since the screen opened (the ticker's cost).
    int frames() const { return m_frames; }
    bool tickerRunning() const;

    // The orientation button: heading-up and north-up in turn, following again.
    Q_INVOKABLE void toggleOrientation();
    // The follow button.
    Q_INVOKABLE void followAgain();
    // The compass was tapped: the map turned north, so heading-up ends.
    Q_INVOKABLE void compassTapped();
    // A camera move by a gesture.
    Q_INVOKABLE void userMoved();
    Q_INVOKABLE void search(const QString &text);
    Q_INVOKABLE void paste();
    // The picked point's pin was tapped.
    Q_INVOKABLE void pickedTapped();
    Q_INVOKABLE void longPressed(double lat, double lng);
    // A row of the several-results sheet.
    Q_INVOKABLE void showResult(int index);
    // "Навигирай" on the point sheet.
    Q_INVOKABLE void navigateTo(double lat, double lng, const QString &name);
    // A task stop's pin was tapped: its sheet.
    Q_INVOKABLE void pinTapped(int pin);
    // "Навигация" on a task stop's sheet: the pin's index in `pins`.
    Q_INVOKABLE void navigateStop(int pin);
    // Called every frame by the view while the ticker runs; `elapsedMs` since it started.
    void frame(double elapsedSeconds);

    // The start of a navigation; set by the app to NavigationScreen::open.
    std::function<void(const TaskModel &task, const StopModel &stop)> onNavigate;

signals:
    void updated();
    void arrowMoved();
    void cameraSet();
    void snack(const QString &text);
    void searchText(const QString &text);
    // The sheet of a point: its title and the coordinates line.
    void pointSheet(double lat, double lng, const QString &title, const QString &coords);
    // The sheet listing several places: their labels.
    void resultsSheet(const QStringList &labels);
    // The sheet of a task stop: the pin's index, title and the two lines below.
    void stopSheet(int pin, const QString &title, const QString &subtitle);

private:
    void attach();
    void onPosition();
    void feed(const Fix &fix);
    void center(bool firstFix);
    void show(nav::Point point, const QString &label);
    void newPoint(nav::Point point, const QString &name);
    void moveCamera(nav::Point p, std::optional<double> zoom, std::optional<double> bearing);
    std::optional<Fix> currentFix() const;
    QCoro::Task<void> run(QString text);
    struct Pin {
        TaskModel task;
        StopModel stop;
    };
    std::vector<Pin> stopPins() const;

    QPointer<Session> m_session;
    QPointer<PositionService> m_positions;
    Clock *m_clock = nullptr;
    QPointer<map::MapCamera> m_camera;
    bool m_follow = true;
    bool m_hadFix = false;
    bool m_searching = false;
    std::optional<nav::Point> m_picked;
    QString m_pickedLabel;
    nav::Glide m_glide;
    std::optional<nav::Glide::Pose> m_arrow;
    QPointer<Timer> m_ticker;
    TimePoint m_tickerStart{};
    FrameSmoother m_smoother;
    int m_frames = 0;
    Json m_results = Json::array();
    StartCamera m_start;
    QMetaObject::Connection m_posLink;
    QMetaObject::Connection m_sessionLink;
};

} // namespace corvane::ui
