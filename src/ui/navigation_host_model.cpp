/*
 * Links a pushed navigation page to a NavigationController. The page sets its stop and its id, and
 * whichever comes second creates and starts the controller. From then on the controller's changes
 * are passed on as updated(), on which the page reads the texts again, while the page's commands
 * go straight to the controller and do nothing before it exists.
 */
#include "ui/navigation_host_model.h"

#include "i18n/tr.h"
#include "location/position_service.h"
#include "platform/tts.h"
#include "ui/navigation/nav_texts.h"
#include "ui/navigation/navigation_controller.h"
#include "ui/navigation_hooks.h"
#include "ui/root_view.h"

namespace corvane::ui {

NavigationHostModel::NavigationHostModel(QObject *parent) : QObject(parent) {}

// Defined here, where NavigationController is a complete type; the header only declares it, and
// the unique_ptr needs the full type to delete it.
NavigationHostModel::~NavigationHostModel() = default;

void NavigationHostModel::setStop(const QVariant &stop)
{
    m_stop = stop;
    begin();
}

void NavigationHostModel::setPageId(int id)
{
    m_pageId = id;
    begin();
}

void NavigationHostModel::begin()
{
    // Navigator ids start at 1, so 0 means the id is not set yet. Once a controller exists, later
    // changes of stop or id do not restart the navigation.
    if (m_controller || !m_stop.canConvert<StopModel>() || m_pageId == 0)
        return;
    Session *session = RootView::appSession();
    PositionService *position = PositionService::instance();
    if (!session || !position)
        return;
    NavInputs in;
    in.session = session;
    in.positionService = position;
    in.tacho = NavigationScreen::tachoService;
    in.tts = &Tts::instance();
    m_controller = std::make_unique<NavigationController>(in, m_stop.value<StopModel>());
    // The end handler, the signals and the chooser are tied up before start(), so nothing it
    // reports while starting is missed.
    NavigationScreen::endsPage(*m_controller, m_pageId);
    connect(m_controller.get(), &NavigationController::changed, this, &NavigationHostModel::updated);
    connect(m_controller.get(), &NavigationController::snack, this, &NavigationHostModel::snack);
    m_chooser.setController(m_controller.get());
    m_controller->start();
    emit updated();
}

QString NavigationHostModel::destination() const
{
    if (!m_controller)
        return {};
    const StopModel &d = m_controller->destination();
    return d.name.value_or(d.address.value_or(QString()));
}

QString NavigationHostModel::status() const
{
    if (!m_controller)
        return {};
    // The first match wins: an error hides all else, and leaving the route hides the distance.
    // While a route is recalculated the old one is still there, so the distance stays in view.
    const NavState &s = m_controller->state();
    if (s.error)
        return *s.error;
    if (s.offRouteSince)
        return i18n::tr(QStringLiteral("Извън маршрута – нов маршрут…"));
    if (s.busy && !s.route)
        return i18n::tr(QStringLiteral("Изчислявам маршрута…"));
    if (s.progress)
        return i18n::tr(QStringLiteral("{dist} до края"),
                        {{QStringLiteral("dist"), navtext::dist(s.progress->remainingM, m_controller->mph())}});
    return {};
}

bool NavigationHostModel::busy() const { return m_controller && m_controller->state().busy; }

void NavigationHostModel::recalculate()
{
    if (m_controller)
        m_controller->calc();
}

void NavigationHostModel::end()
{
    if (m_controller)
        m_controller->close();
}

void NavigationHostModel::arrive()
{
    if (m_controller)
        m_controller->arrive();
}

} // namespace corvane::ui
