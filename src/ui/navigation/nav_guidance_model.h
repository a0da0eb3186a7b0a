#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace corvane::ui {

class NavigationController;

// The guidance the screen shows from the navigation state: the direction board over the map and
// the maneuver and trip lines of the panel. Display-ready; rebuilt on every change of the state.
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
public:
    explicit NavGuidanceModel(QObject *parent = nullptr);

    void setController(NavigationController *controller);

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

signals:
    void updated();

private:
    QPointer<NavigationController> m_c;
};

} // namespace corvane::ui
