/*
 * Gives tests a home shell with its surroundings in one process, where time, positions and the
 * tachograph link move only when a test moves them. The fixture owns the services and hands them
 * to each shell as plain pointers; what the shell does comes back through the recorded steps and
 * messages. A test prepares the session and its inputs, starts a shell, then sends fixes or link
 * changes.
 */
#pragma once

#include "fake_app_lifecycle.h"
#include "fake_ble_central.h"
#include "fake_geo_source.h"
#include "fake_notification_port.h"
#include "location/distance.h"
#include "location/position_service.h"
#include "parking/long_stop_prompter.h"
#include "session_test_kit.h"
#include "tacho/card_activity.h"
#include "tacho/day_distance.h"
#include "tacho/tacho_files.h"
#include "tacho/tacho_history.h"
#include "tacho/tacho_service.h"
#include "tacho/travel.h"
#include "ui/home_shell.h"
#include "ui/navigation_hooks.h"
#include "ui/navigator.h"
#include "ui/notifier.h"

#include <cmath>
#include <memory>

namespace corvane::test {

using namespace std::chrono_literals;

// A tachograph link the test moves by hand.
class FakeLink : public Observable {
public:
    void show(bool connected, std::optional<QString> name)
    {
        // The state is set before the notice, so a listener that reads it back sees the new value.
        // Setting the field directly changes it without a notice.
        state = {connected, std::move(name)};
        notifyChanged();
    }
    ui::TachoLinkState state;
};

// A signed-in session on the fake server with the services a home shell wires, all on fake time:
// a position service on fake geolocation, card files, the travel and activity stores, a notifier
// on a fake notification service, a page stack of its own and a tachograph link moved by hand.
class ShellFixture : public SessionFixture {
protected:
    static constexpr double kLat = 42.6977;
    static constexpr double kLng = 23.3219;

    ShellFixture()
    {
        positions = std::make_unique<PositionService>(&geo, nullptr, nullptr, &sandbox.clock);
        test::run(positions->start());
        sandbox.clock.advance(10ms);
        QObject::connect(&navigator, &ui::Navigator::messageRequested, [this](const QString &t) { snacks << t; });
        navigator.setRoot(QStringLiteral("qrc:/home.qml"));
    }
    ~ShellFixture() override
    {
        // The shells go first, while the services they point to still live and before the shared
        // stores are emptied under them. Those stores are process-wide, so without the resets one
        // test's data would reach the next.
        shells.clear();
        tacho::Travel::instance().reset();
        tacho::CardActivities::instance().reset();
    }

    ui::HomeShellController::Services services()
    {
        // The pointers and the lambdas' `this` are good only while the fixture lives. The session
        // and `asks` are taken as they are at this call, so a test sets them before; the link
        // state is read anew each time it is asked for.
        ui::HomeShellController::Services s;
        s.session = session.get();
        s.positions = positions.get();
        s.tacho = &link;
        s.tachoState = [this] { return link.state; };
        s.files = &files;
        s.history = &history;
        s.distances = &distances;
        s.travel = &tacho::Travel::instance();
        s.activities = &tacho::CardActivities::instance();
        s.notifier = &notifier;
        s.navigator = &navigator;
        s.clock = &sandbox.clock;
        s.trace = [this](const QString &step) { steps << step; };
        s.askWhereWereYou = asks;
        return s;
    }

    ui::HomeShellController &startShell()
    {
        // The vector holds pointers, so a returned reference stays good when another shell is
        // added.
        shells.push_back(std::make_unique<ui::HomeShellController>(services()));
        shells.back()->start();
        return *shells.back();
    }

    // A phone position `metresNorth` of (kLat, kLng).
    void fixAt(double lat, double lng = kLng)
    {
        GeoPosition p;
        p.lat = lat;
        p.lng = lng;
        p.accuracyM = 5;
        geo.send(p);
        // Two fixes in a row thus never fall on the same moment.
        sandbox.clock.advance(1ms);
    }

    // The latitude exactly `metres` north of kLat by distanceM.
    static double latAt(double metres)
    {
        // The division gives only a first guess: 500 m is about 0.0045 degrees. The loop then
        // moves to the neighbouring double, north when the distance is short and south when it is
        // long, each step under a nanometre, until distanceM returns `metres` itself. This lets a
        // test stand right on a distance bound.
        double lat = kLat + metres / 111'195.0;
        for (int i = 0; i < 100'000; ++i) {
            const double d = distanceM(kLat, kLng, lat, kLng);
            if (d == metres)
                break;
            lat = std::nextafter(lat, d < metres ? 90.0 : -90.0);
        }
        return lat;
    }

    static Json stopJson(std::int64_t id, const char *status, double lat, const char *name = nullptr)
    {
        // The longitude is the one fixAt uses by default, so distances to a stop depend on
        // latitude alone. Without a name the key is left out, not set to null.
        Json s{{"id", id}, {"type", "delivery"}, {"status", status}, {"lat", lat}, {"lng", kLng}};
        if (name)
            s["name"] = name;
        return s;
    }
    static Json taskJson(std::int64_t id, const char *status, Json stops)
    {
        return Json{{"id", id}, {"title", "Доставка"}, {"status", status}, {"stops", std::move(stops)}};
    }

    // Members are built in this order and later ones take references to earlier ones, such as
    // tachoService to files and history to tachoService, so the order must stay.
    fakes::FakeGeoSource geo{sandbox.clock};
    std::unique_ptr<PositionService> positions;
    tacho::TachoFiles files{sandbox.clock};
    fakes::FakeBleCentral central{sandbox.clock};
    fakes::FakeAppLifecycle lifecycle;
    tacho::TachoService tachoService{central, sandbox.clock, *sandbox.prefs, lifecycle, files};
    tacho::TachoHistory history{tachoService, sandbox.clock};
    tacho::DayDistances distances{&sandbox.clock, sandbox.prefs.get()};
    FakeNotificationPort port;
    Notifier notifier{port};
    ui::Navigator navigator;
    FakeLink link;
    ui::HomeShellController::LongStopAsk asks;
    QStringList steps;
    QStringList snacks;
    std::vector<std::unique_ptr<ui::HomeShellController>> shells;
};

} // namespace corvane::test
