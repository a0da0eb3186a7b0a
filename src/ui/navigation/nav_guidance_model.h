#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace corvane::ui {

class NavigationController;

// The guidance the screen shows from the navigation state: the direction board and the speed
// bubble over the map, and the guidance panel's lines and which of its buttons show. The panel's
// actions are the screen model's. Display-ready; rebuilt on every change of the state.
class NavGuidanceModel : public QObject {
    Q_OBJECT
    // {color, arrow ("up", "upLeft", "upRight"), exitPlate, refs, towards, distance}; empty: no board.
    Q_PROPERTY(QVariantMap signBoard READ signBoard NOTIFY updated)
    Q_PROPERTY(QString icon READ icon NOTIFY updated)
    Q_PROPERTY(QString distance READ distance NOTIFY updated)
    Q_PROPERTY(QString instruction READ instruction NOTIFY updated)
    Q_PROPERTY(QString remainingTime READ remainingTime NOTIFY updated)
    Q_PROPERTY(QString arrival READ arrival NOTIFY updated)
    // "" today or without progress, "+1 ден", "+{n} дни".
    Q_PROPERTY(QString arrivalDay READ arrivalDay NOTIFY updated)
    Q_PROPERTY(QString remainingDistance READ remainingDistance NOTIFY updated)
    Q_PROPERTY(QString trafficNote READ trafficNote NOTIFY updated)
    Q_PROPERTY(QStringList notices READ notices NOTIFY updated)
    // The next via point: its name ("" for none) and "{time} · {distance} · в {clock}".
    Q_PROPERTY(QString nextStopName READ nextStopName NOTIFY updated)
    Q_PROPERTY(QString nextStopDetails READ nextStopDetails NOTIFY updated)
    Q_PROPERTY(QString destination READ destination NOTIFY updated)
    // Within the destination's arrival radius: "ПРИСТИГНАХ" shows.
    Q_PROPERTY(bool arrived READ arrived NOTIFY updated)
    // A task stop: "ОТВОРИ ЗАДАЧАТА" shows.
    Q_PROPERTY(bool openTaskShown READ openTaskShown NOTIFY updated)
    Q_PROPERTY(bool menuShown READ menuShown NOTIFY updated)
    Q_PROPERTY(bool busy READ busy NOTIFY updated)
    // The on-route ban banner's inputs: the route (a null route while there is none), the along-
    // distance and whether it hides (no progress, the chooser open, off the route).
    Q_PROPERTY(QVariant bansRoute READ bansRoute NOTIFY updated)
    Q_PROPERTY(double bansAlong READ bansAlong NOTIFY updated)
    Q_PROPERTY(bool bansHidden READ bansHidden NOTIFY updated)
    // The speed bubble: the figure and its unit.
    Q_PROPERTY(QString speed READ speed NOTIFY updated)
    Q_PROPERTY(QString speedUnit READ speedUnit NOTIFY updated)
public:
    explicit NavGuidanceModel(QObject *parent = nullptr);

    void setController(NavigationController *controller);
    // Whether a menu action exists (the app's menu hook).
    void setHasMenu(bool hasMenu);
    // The labels of the stop types, asked at every build so that a change of language shows.
    void setStopTypes(std::function<QMap<QString, QString>()> stopTypes);

    QVariantMap signBoard() const;
    QString icon() const;
    QString distance() const;
    QString instruction() const;
    QString remainingTime() const;
    QString arrival() const;
    QString arrivalDay() const;
    QString remainingDistance() const;
    QString trafficNote() const;
    QStringList notices() const;
    QString nextStopName() const;
    QString nextStopDetails() const;
    QString destination() const;
    bool arrived() const;
    bool openTaskShown() const;
    bool menuShown() const { return m_hasMenu; }
    bool busy() const;
    QVariant bansRoute() const;
    double bansAlong() const;
    bool bansHidden() const;
    QString speed() const;
    QString speedUnit() const;

signals:
    void updated();

private:
    QPointer<NavigationController> m_c;
    bool m_hasMenu = false;
    std::function<QMap<QString, QString>()> m_stopTypes;
};

} // namespace corvane::ui
