/*
 * Sends a request to open navigation to the first way that applies: the vehicle data page, the
 * start hook, or a page pushed on the Navigator. The data page leads back into the same function
 * through a callback, so its checks run again after a save. The two small screens at the end only
 * push their page.
 */
#include "ui/navigation_hooks.h"

#include "api/session.h"
#include "i18n/tr.h"
#include "location/position_service.h"
#include "ui/log.h"
#include "ui/navigation/navigation_controller.h"
#include "ui/navigator.h"

#include <QPointer>

namespace corvane::ui {

QString NavigationScreen::vehicleReason()
{
    return i18n::tr(QStringLiteral("Преди навигацията: данните на камиона – маршрутът зависи от тях (забрани, "
                                   "мостове, тунели, такси, скорост)."));
}

QUrl NavigationScreen::pageSource() { return QUrl(QStringLiteral("qrc:/qt/qml/Corvane/NavigationHost.qml")); }

void NavigationScreen::open(QObject *context, PositionService &positionService, Session &session,
                            std::optional<StopModel> stop, TaskModel task)
{
    const auto &assignment = session.assignment();
    if (session.isIndividual() && assignment && !assignment->vehicle.specsOk()) {
        if (vehicleDataHook) {
            // The callback may run long after this call has returned, so it holds guarded
            // pointers, which turn null when their object is destroyed, and copies of the stop and
            // task.
            QPointer<QObject> caller(context);
            QPointer<PositionService> position(&positionService);
            QPointer<Session> owner(&session);
            vehicleDataHook(assignment->vehicle, vehicleReason(), [caller, position, owner, stop, task] {
                if (caller && position && owner)
                    open(caller, *position, *owner, stop, task);
            });
            return;
        }
        qCInfo(lcUi) << "no vehicle data page to ask for the truck's data: navigating without it";
    }
    if (startHook) {
        startHook(task, stop);
        return;
    }
    QVariantMap properties;
    // Without a stop the property is left out altogether, not sent as an empty value.
    if (stop)
        properties.insert(QStringLiteral("stop"), QVariant::fromValue(*stop));
    Navigator::instance().push(pageSource(), properties);
}

void NavigationScreen::endsPage(NavigationController &controller, int pageId)
{
    // Removing by id takes away this page even when others lie on top of it; a plain pop would
    // take the top one.
    controller.onPop = [pageId] { Navigator::instance().remove(pageId); };
}

void DrivingBansScreen::open()
{
    Navigator::instance().push(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/Bans/DrivingBansScreen.qml")));
}

void TravelScreen::open()
{
    Navigator::instance().push(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/Travel/TravelScreen.qml")));
}

} // namespace corvane::ui
