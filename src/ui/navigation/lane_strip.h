#pragma once

#include "nav/lane_choice.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

namespace corvane::ui {

class NavigationController;

// The strip under the direction board before a maneuver with lane data: the distance and the
// lanes to take.
struct LaneStrip {
    QString distance;
    nav::LaneChoice choice;
    double along = 0; // moves the lane view's dashes
    int height = 0;   // of the lane view
};

// The strip with the vehicle where the navigation has it, on a window of `window`: from 75 s of
// driving (at least 2 km) before the maneuver until 10 m past it; none off the route, without lane
// data or where no lane suits the turn.
std::optional<LaneStrip> laneStrip(const NavigationController &controller, QSizeF window);

// The lane strip's display values, rebuilt on every change of the navigation and of the window.
class LaneStripModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY updated)
    Q_PROPERTY(QString distance READ distance NOTIFY updated)
    Q_PROPERTY(QStringList arrows READ arrows NOTIFY updated)
    Q_PROPERTY(QVariantList allowed READ allowed NOTIFY updated)
    Q_PROPERTY(QVariantList preferred READ preferred NOTIFY updated)
    Q_PROPERTY(double along READ along NOTIFY updated)
    Q_PROPERTY(int viewHeight READ viewHeight NOTIFY updated)
public:
    explicit LaneStripModel(QObject *parent = nullptr);

    void setController(NavigationController *controller);
    void setWindowSize(double width, double height);

    bool shown() const { return m_strip.has_value(); }
    QString distance() const;
    QStringList arrows() const;
    QVariantList allowed() const;
    QVariantList preferred() const;
    double along() const;
    int viewHeight() const;

signals:
    void updated();

private:
    void rebuild();

    QPointer<NavigationController> m_c;
    QSizeF m_window;
    std::optional<LaneStrip> m_strip;
};

} // namespace corvane::ui
