#include "ui/navigation_hooks.h"

#include "ui/log.h"
#include "ui/navigator.h"

#include <QUrl>

namespace corvane::ui {

QCoro::Task<void> NavigationScreen::open(QObject *context, PositionService &positions, Session &session,
                                         std::optional<StopModel> stop, TaskModel task)
{
    Q_UNUSED(context);
    Q_UNUSED(positions);
    Q_UNUSED(session);
    if (!startHook(task, stop))
        qCInfo(lcUi) << "navigation start without a home shell: nothing to show it on";
    co_return;
}

QCoro::Task<void> DrivingBansScreen::open(QObject *context, Session &session)
{
    Q_UNUSED(context);
    Q_UNUSED(session);
    Navigator::instance().push(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/DrivingBansPlaceholder.qml")));
    co_return;
}

} // namespace corvane::ui
