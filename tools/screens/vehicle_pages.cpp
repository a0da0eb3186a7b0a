// The vehicle pages: the garage with its trailer sheet, the add page, the vehicle data page in its
// three forms, and the vehicle picker of a company driver and of a driver with an own account.
#include "stage.h"

#include "api/session.h"
#include "demo_company.h"
#include "ui/vehicles/vehicle_pages.h"
#include "ui/vehicles/vehicle_specs_screen.h"

#include <QQuickItem>

namespace corvane::screens {

namespace {

using demo::DemoCompany;

// The demo driver on the truck with its trailer, as the demo starts.
bool onTheTruck(Stage &s)
{
    if (!s.signedIn())
        return false;
    Session::BoardRequest request{11, 21, true, std::nullopt};
    return s.await(s.session().board(request));
}

bool garage(Stage &s)
{
    return onTheTruck(s) && s.push(ui::vehicles::pageUrl("GarageScreen.qml"), QStringLiteral("truck_11"));
}

bool garageSheet(Stage &s)
{
    return garage(s) && s.click(QStringLiteral("couple_12")) && s.shows(QStringLiteral("noTrailer"));
}

bool addVehicle(Stage &s)
{
    return garage(s) && s.click(QStringLiteral("addVehicle")) && s.shows(QStringLiteral("addButton"));
}

bool vehicleData(Stage &s, std::int64_t id)
{
    if (!onTheTruck(s))
        return false;
    std::optional<VehicleRef> vehicle;
    s.await([](Session *session, std::int64_t id, std::optional<VehicleRef> *out) -> QCoro::Task<void> {
        for (const VehicleRef &v : co_await session->garage())
            if (v.id == id)
                *out = v;
    }(&s.session(), id, &vehicle));
    if (!vehicle)
        return false;
    ui::vehicles::VehicleSpecsViewModel::open({*vehicle, std::nullopt, {}});
    return s.waitFor([&] {
        QQuickItem *save = s.find(QStringLiteral("saveButton"));
        return save && save->isEnabled();
    });
}

// The picker while nothing is boarded.
bool picker(Stage &s, const QString &email)
{
    if (!s.signedIn(email) || !s.await(s.session().leaveVehicle()))
        return false;
    return s.push(ui::vehicles::pageUrl("VehiclePicker.qml"), QStringLiteral("vehicle_13"));
}

} // namespace

void addVehiclePages(PageTable &pages)
{
    pages.push_back({QStringLiteral("garage"), garage});
    pages.push_back({QStringLiteral("garage-trailer-sheet"), garageSheet});
    pages.push_back({QStringLiteral("add-vehicle"), addVehicle});
    pages.push_back({QStringLiteral("vehicle-data-truck"), [](Stage &s) { return vehicleData(s, 11); }});
    pages.push_back({QStringLiteral("vehicle-data-trailer"), [](Stage &s) { return vehicleData(s, 22); }});
    pages.push_back({QStringLiteral("vehicle-data-car"), [](Stage &s) { return vehicleData(s, 14); }});
    pages.push_back({QStringLiteral("picker-company"), [](Stage &s) { return picker(s, DemoCompany::kEmail); }});
    pages.push_back(
        {QStringLiteral("picker-personal"), [](Stage &s) { return picker(s, DemoCompany::kPersonalEmail); }});
}

} // namespace corvane::screens
