/*
 * Exposes the controller's navigation state to QML as display-ready properties. It caches no
 * results: each getter reads the state when asked, and the controller's changed signal is passed
 * on as updated, which makes the bindings ask again. Wording and formatting come from the navguide
 * and navtext helpers. Without a controller the getters return empty, false or dash values, so the
 * model can exist before one is set and after it is gone.
 */
#include "ui/navigation/nav_guidance_model.h"

#include "i18n/tr.h"
#include "location/position_service.h"
#include "nav/time_format.h"
#include "ui/navigation/nav_guidance.h"
#include "ui/navigation/nav_texts.h"
#include "ui/navigation/navigation_controller.h"

namespace corvane::ui {

namespace {
// Stands for a figure that is not known, as opposed to an empty string, which shows nothing.
const QString kNone = QStringLiteral("—");

// The strings are the values the QML compares with, as listed at the signBoard property.
QString arrowName(navguide::SignBoard::Arrow arrow)
{
    switch (arrow) {
    case navguide::SignBoard::Arrow::upLeft:
        return QStringLiteral("upLeft");
    case navguide::SignBoard::Arrow::upRight:
        return QStringLiteral("upRight");
    case navguide::SignBoard::Arrow::up:
        break;
    }
    return QStringLiteral("up");
}
} // namespace

NavGuidanceModel::NavGuidanceModel(QObject *parent) : QObject(parent) {}

void NavGuidanceModel::setController(NavigationController *controller)
{
    // Without this the previous controller would go on triggering updates, and setting the same
    // one twice would connect it twice.
    if (m_c)
        disconnect(m_c, nullptr, this, nullptr);
    m_c = controller;
    if (controller)
        connect(controller, &NavigationController::changed, this, &NavGuidanceModel::updated);
    // Sent for a null controller too, so that the bindings drop the old values.
    emit updated();
}

void NavGuidanceModel::setHasMenu(bool hasMenu)
{
    m_hasMenu = hasMenu;
    emit updated();
}

void NavGuidanceModel::setStopTypes(std::function<QMap<QString, QString>()> stopTypes)
{
    m_stopTypes = std::move(stopTypes);
    emit updated();
}

QVariantMap NavGuidanceModel::signBoard() const
{
    if (!m_c || !m_c->state().progress)
        return {};
    const NavState &s = m_c->state();
    // The estimated position is preferred to that of the last fix, so the board's distance can
    // differ from the panel's, which comes from the progress.
    const auto board = navguide::signBoard(s.progress->next, s.estAlong.value_or(s.progress->along),
                                           s.offRouteSince.has_value(), m_c->mph());
    if (!board)
        return {};
    return {{QStringLiteral("color"), board->color},
            {QStringLiteral("arrow"), arrowName(board->arrow)},
            {QStringLiteral("exitPlate"), board->exitPlate},
            {QStringLiteral("refs"), board->refs},
            {QStringLiteral("towards"), board->towards},
            {QStringLiteral("distance"), board->distance}};
}

QString NavGuidanceModel::icon() const
{
    if (!m_c)
        return {};
    const NavState &s = m_c->state();
    // Off the route the next maneuver no longer applies, so its icon gives way to a general one.
    if (s.offRouteSince)
        return QStringLiteral("alt_route");
    return navtext::iconName(navtext::icon(s.progress ? s.progress->next : std::nullopt));
}

QString NavGuidanceModel::distance() const
{
    // Off the route the distance is blank; on it, a dash means that no next maneuver is known.
    if (!m_c || m_c->state().offRouteSince)
        return {};
    const auto &p = m_c->state().progress;
    return p && p->next ? navtext::dist(p->nextInM, m_c->mph()) : kNone;
}

QString NavGuidanceModel::instruction() const
{
    if (!m_c)
        return {};
    const NavState &s = m_c->state();
    return navguide::instruction(s.progress, s.route != nullptr, s.offRouteSince.has_value(),
                                 s.error.value_or(QString()));
}

QString NavGuidanceModel::remainingTime() const
{
    // Points into the controller's state, so it is good only within this call.
    const auto *p = m_c && m_c->state().progress ? &*m_c->state().progress : nullptr;
    return p ? navtext::mins(p->remainingS) : kNone;
}

QString NavGuidanceModel::arrival() const
{
    if (!m_c || !m_c->state().progress)
        return kNone;
    // An injected clock takes precedence over the shared one, and the arrival day follows the same
    // choice so that both agree.
    const Clock &clock = m_c->inputs().clock ? *m_c->inputs().clock : Clock::instance();
    return i18n::tr(QStringLiteral("в {time}"),
                    {{QStringLiteral("time"), navtext::clockOnly(m_c->state().progress->eta(clock))}});
}

QString NavGuidanceModel::arrivalDay() const
{
    if (!m_c || !m_c->state().progress)
        return {};
    const Clock &clock = m_c->inputs().clock ? *m_c->inputs().clock : Clock::instance();
    // The day is counted from the moment of arrival: at 23:30 with 3600 s left the arrival is at
    // 00:30, one day on.
    return nav::dayOffset(clock.now() + std::chrono::seconds(m_c->state().progress->remainingS), clock);
}

QString NavGuidanceModel::remainingDistance() const
{
    const auto *p = m_c && m_c->state().progress ? &*m_c->state().progress : nullptr;
    return p ? navtext::dist(p->remainingM, m_c->mph()) : kNone;
}

QString NavGuidanceModel::trafficNote() const
{
    // Depends on the route alone, so the delay can show before the first progress exists.
    return m_c && m_c->state().route ? navguide::trafficNote(m_c->state().route->trafficDelayS) : QString();
}

QStringList NavGuidanceModel::notices() const
{
    return m_c && m_c->state().route ? m_c->state().route->notices : QStringList();
}

QString NavGuidanceModel::nextStopName() const
{
    // The name and the details are halves of the same line, each asked for separately with the
    // same progress.
    const auto line = m_c ? m_c->nextStopLine(m_c->state().progress) : std::nullopt;
    return line ? line->first : QString();
}

QString NavGuidanceModel::nextStopDetails() const
{
    const auto line = m_c ? m_c->nextStopLine(m_c->state().progress) : std::nullopt;
    return line ? line->second : QString();
}

QString NavGuidanceModel::destination() const
{
    if (!m_c)
        return {};
    // Calling an empty std::function throws, so a missing source of labels becomes an empty map.
    return navguide::destination(m_c->destination(), m_stopTypes ? m_stopTypes() : QMap<QString, QString>());
}

bool NavGuidanceModel::arrived() const
{
    // Compares the distance left along the route, not the straight line, with the radius; exactly
    // at the radius counts as arrived.
    return m_c && m_c->state().progress && m_c->state().progress->remainingM <= m_c->destination().arrivalRadiusM;
}

bool NavGuidanceModel::openTaskShown() const { return m_c && m_c->destination().id != 0; }

bool NavGuidanceModel::busy() const { return m_c && m_c->state().busy; }

QVariant NavGuidanceModel::bansRoute() const
{
    // Without a controller the variant still holds a route pointer, a null one, so its type stays
    // the same for the receiver.
    return QVariant::fromValue(m_c ? m_c->state().route : nav::RoutePtr());
}

double NavGuidanceModel::bansAlong() const
{
    return m_c && m_c->state().progress ? m_c->state().progress->along : 0.0;
}

bool NavGuidanceModel::bansHidden() const
{
    if (!m_c)
        return true;
    const NavState &s = m_c->state();
    // The banner needs a known position on a settled route, so any one of these hides it.
    return !s.progress || s.choices || s.offRouteSince;
}

QString NavGuidanceModel::speed() const
{
    if (!m_c)
        return kNone;
    const NavState &s = m_c->state();
    const PositionService *position = m_c->inputs().positionService;
    // While the position is reckoned the speed kept from the last fix is shown, and the service's
    // fix is not used. Without a service or a fix there is no speed to format.
    return navtext::speed(navguide::bubbleKmh(s.reckoning, s.fixSpeed, position ? position->fix() : std::nullopt),
                          m_c->mph());
}

QString NavGuidanceModel::speedUnit() const { return navtext::speedUnitLabel(m_c && m_c->mph()); }

} // namespace corvane::ui
