/*
 * Works out whether the next maneuver gets a lane strip, and hands the result to the view as
 * properties. laneStrip() only reads the controller's state and gives up at the first missing
 * piece. LaneStripModel keeps its result in m_strip, which the getters read, so the values of one
 * update belong together. Replacing the controller, a change it signals and a window size report
 * each lead to a rebuild.
 */
#include "ui/navigation/lane_strip.h"

#include "ui/navigation/nav_texts.h"
#include "ui/navigation/navigation_controller.h"

#include <algorithm>

namespace corvane::ui {

namespace {
constexpr double kPastM = 10;
constexpr double kAheadS = 75;
constexpr double kAheadM = 2000;
constexpr int kSmallHeight = 66;
constexpr int kLargeHeight = 92;

QVariantList toList(const QList<bool> &flags)
{
    QVariantList out;
    for (bool f : flags)
        out << f;
    return out;
}
} // namespace

std::optional<LaneStrip> laneStrip(const NavigationController &controller, QSizeF window)
{
    const NavState &s = controller.state();
    if (!s.progress || !s.progress->next || s.offRouteSince)
        return std::nullopt;
    const nav::Maneuver &maneuver = *s.progress->next;
    // The frame step's smoothed along-distance goes first; the progress value stands in while
    // there is none.
    const double along = s.estAlong.value_or(s.progress->along);
    const auto lanes = s.lanes.find(maneuver.atM);
    // An entry may exist and still be empty, which counts as no lane data.
    if (lanes == s.lanes.end() || !lanes->second)
        return std::nullopt;
    const double d = maneuver.atM - along;
    // d is negative once the maneuver is passed. At 20 m/s, 75 s are 1500 m, so the 2000 m floor
    // decides; at 30 m/s the strip shows from 2250 m.
    if (d < -kPastM || d > std::max(s.fixSpeed * kAheadS, kAheadM))
        return std::nullopt;
    std::optional<nav::LaneChoice> choice = controller.laneChoice(maneuver, *lanes->second);
    if (!choice)
        return std::nullopt;
    LaneStrip strip;
    strip.distance = navtext::dist(d, controller.mph());
    strip.choice = std::move(*choice);
    strip.along = along;
    strip.height = window.height() < 500 || window.width() < 600 ? kSmallHeight : kLargeHeight;
    return strip;
}

LaneStripModel::LaneStripModel(QObject *parent) : QObject(parent) {}

void LaneStripModel::setController(NavigationController *controller)
{
    // Without this the previous controller would go on triggering rebuilds.
    if (m_c)
        disconnect(m_c, nullptr, this, nullptr);
    m_c = controller;
    if (controller)
        connect(controller, &NavigationController::changed, this, &LaneStripModel::rebuild);
    rebuild();
}

void LaneStripModel::setWindowSize(double width, double height)
{
    m_window = QSizeF(width, height);
    rebuild();
}

void LaneStripModel::rebuild()
{
    m_strip = m_c ? laneStrip(*m_c, m_window) : std::nullopt;
    emit updated();
}

QString LaneStripModel::distance() const { return m_strip ? m_strip->distance : QString(); }
QStringList LaneStripModel::arrows() const { return m_strip ? m_strip->choice.arrows : QStringList(); }
QVariantList LaneStripModel::allowed() const { return m_strip ? toList(m_strip->choice.allowed) : QVariantList(); }
QVariantList LaneStripModel::preferred() const { return m_strip ? toList(m_strip->choice.preferred) : QVariantList(); }
double LaneStripModel::along() const { return m_strip ? m_strip->along : 0.0; }
// The small height stands in while no strip is shown.
int LaneStripModel::viewHeight() const { return m_strip ? m_strip->height : kSmallHeight; }

} // namespace corvane::ui
