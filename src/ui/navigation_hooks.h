#pragma once

#include "api/records.h"
#include "api/vehicle_ref.h"
#include "core/hook.h"
#include "tacho/tacho_service.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace corvane {
class PositionService;
class Session;
} // namespace corvane

namespace corvane::ui {

class NavigationController;

// The way into navigation: where it is opened from (a task's stop card, the free map) and the
// slots the home shell and the vehicle pages fill. Event-loop thread only.
class NavigationScreen {
public:
    // Set by the home shell while it lives: a start of navigation to a task's stop (none: a free
    // navigation), shown on its map tab.
    static inline core::Hook<void(const TaskModel &task, const std::optional<StopModel> &stop)> startHook;
    // Set by the home shell: opens the app menu.
    static inline core::Hook<void()> menuHook;
    // Installed by the vehicle pages: opens the data page of `vehicle` with `reason` at its top and
    // calls `then` after a successful save.
    static inline core::Hook<void(const VehicleRef &vehicle, const QString &reason, std::function<void()> then)>
        vehicleDataHook;

    // The tachograph service of the app, set by start-up (none without a Bluetooth adapter).
    static inline QPointer<tacho::TachoService> tachoService;

    // Opens a navigation to `stop` of `task`. An individual driver whose boarded vehicle lacks
    // routing data goes to the vehicle data first and comes back here after saving, while
    // `context` (the calling screen) still exists. Then the home shell's hook, else a page of its own.
    static void open(QObject *context, PositionService &positionService, Session &session,
                     std::optional<StopModel> stop, TaskModel task);

    // The reason shown above the vehicle data.
    static QString vehicleReason();
    // The page pushed when no home shell shows the navigation.
    static QUrl pageSource();
    // The pushed page `pageId` goes when `controller` ends without the shell.
    static void endsPage(NavigationController &controller, int pageId);
};

// The driving-ban map.
class DrivingBansScreen {
public:
    // Pushes the page.
    static void open();
};

// The travel report of the driver card.
class TravelScreen {
public:
    // Pushes the page.
    static void open();
};

} // namespace corvane::ui

Q_DECLARE_METATYPE(corvane::StopModel)
