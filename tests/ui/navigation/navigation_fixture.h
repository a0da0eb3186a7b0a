#pragma once

#include "fake_app_lifecycle.h"
#include "fake_ble_central.h"
#include "fake_geo_source.h"
#include "fake_router.h"
#include "fake_tts.h"
#include "location/position_service.h"
#include "map/map_camera.h"
#include "position_kit.h"
#include "session_test_kit.h"
#include "simulated_tachograph.h"
#include "tacho_test_support.h"
#include "tacho/tacho_files.h"
#include "tacho/tacho_service.h"
#include "ui/navigation/navigation_controller.h"

#include <QStringList>

#include <algorithm>
#include <functional>

#include <memory>

namespace corvane::test {

using namespace std::chrono_literals;

using NavLog = LogCapture;

// A navigation on the real session against the fake server and its router, positions from fake
// geolocation through the position service, the tachograph service over the simulated tachograph,
// fake speech and a 1280×720 map camera, all on fake time.
class NavigationFixture : public SessionFixture {
protected:
    NavigationFixture()
    {
        sandbox.clock.setNow(TimePoint(std::chrono::sys_days(std::chrono::year(2026) / 3 / 2).time_since_epoch() + 9h));
        tacho = std::make_unique<tacho::TachoService>(central, sandbox.clock, *sandbox.prefs, lifecycle, files);
        position = std::make_unique<PositionService>(&geo, tacho.get(), &lifecycle, &sandbox.clock);
        run(position->start());
        sandbox.clock.advance(10ms);
        camera.setViewSize({1280, 720});
        camera.setZoomLimits(2, 19);
        server.on("POST", "/v1/maps/stops-along", fakes::Reply::json(Json::array()));
        server.on("POST", "/v1/maps/cameras-along",
                  fakes::Reply::json(Json{{"cameras", Json::array()}, {"sections", Json::array()}}));
        server.on("POST", "/v1/maps/overtaking-along", fakes::Reply::json(Json{{"zones", Json::array()}}));
        server.on("GET", "/v1/maps/lanes", fakes::Reply::json(Json{{"lanes", nullptr}}));
    }

    ~NavigationFixture() override
    {
        nav.reset();
        position.reset();
        tacho.reset();
    }

    // Links the simulated tachograph, chosen beforehand and with no position of its own, and runs fake
    // time until `ready` holds; what it reports is set on `simulated` before.
    void linkTacho(const std::function<bool()> &ready)
    {
        position.reset();
        tacho.reset();
        simulated.gnss = fakes::SimulatedTachograph::gnssRecord(false, 0, 0, 0, 0, sandbox.clock.nowUtc());
        sandbox.prefs->setString(tacho::TachoService::kDeviceIdKey, simulated.deviceId());
        sandbox.prefs->setString(tacho::TachoService::kDeviceNameKey, QStringLiteral("DTCO 4.1 0012345"));
        tacho = std::make_unique<tacho::TachoService>(central, sandbox.clock, *sandbox.prefs, lifecycle, files);
        position = std::make_unique<PositionService>(&geo, tacho.get(), &lifecycle, &sandbox.clock);
        run(position->start());
        finishOn(sandbox.clock, tacho->start());
        for (int i = 0; i < 60'000 && !ready(); ++i)
            sandbox.clock.advance(1ms);
    }

    // The destination: Beeford at the motorway's end.
    StopModel destination(std::int64_t id = 0) const
    {
        StopModel s;
        s.id = id;
        s.name = QStringLiteral("Склад Бийфорд");
        s.lat = router.beeford().lat;
        s.lng = router.beeford().lng;
        return s;
    }

    ui::NavigationController &open(std::int64_t stopId = 0)
    {
        ui::NavInputs in;
        in.session = session.get();
        in.positionService = position.get();
        in.tacho = tacho.get();
        in.tts = speech ? speech.get() : &tts;
        in.clock = &sandbox.clock;
        in.camera = &camera;
        nav = std::make_unique<ui::NavigationController>(in, destination(stopId));
        QObject::connect(nav.get(), &ui::NavigationController::snack,
                         [this](const QString &text, int ms, bool closable) { snacks << SnackSeen{text, ms, closable}; });
        return *nav;
    }

    // A ready session, a started navigation, and its first fix at Ayton with its answer.
    ui::NavigationController &begin(std::int64_t stopId = 0, const Json &user = driver())
    {
        startReady(user);
        open(stopId).start();
        fix(router.ayton());
        settle();
        return *nav;
    }

    // Closes the chooser as the driver's "start" does.
    void drive()
    {
        if (nav->state().choices)
            nav->startDriving();
    }

    // One phone fix one second after the last one.
    void fix(nav::Point p, double speedMps = 25, std::optional<double> headingDeg = 60,
             std::optional<double> accuracyM = 5, Micros after = 1s)
    {
        sandbox.clock.advance(after);
        GeoPosition g;
        g.lat = p.lat;
        g.lng = p.lng;
        g.speedMps = speedMps;
        g.headingDeg = headingDeg.value_or(-1);
        g.accuracyM = accuracyM;
        geo.send(g);
    }

    // Lets the loopback exchanges run until no route request and no loader of the road ahead is
    // waiting for the server (real time, fake clock still).
    void settle()
    {
        const auto idle = [this] {
            if (!nav)
                return true;
            const auto &s = nav->state();
            const bool lanesAnswered = std::all_of(s.lanesAsked.begin(), s.lanesAsked.end(),
                                                   [&s](int at) { return s.lanes.count(at) == 1; });
            return lanesAnswered && !s.busy && !s.jamBusy && !s.aheadBusy && !(s.stops && s.stops->busy()) && !(s.overtaking && s.overtaking->busy())
                && !(s.cameras && s.cameras->busy());
        };
        ASSERT_TRUE(fakes::FakeServer::waitUntil(idle))
            << "a request never ended; " << server.count("POST", "/v1/maps/route") << " routes asked";
        sandbox.clock.runDue();
    }

    const ui::NavState &state() const { return nav->state(); }
    std::vector<Json> routeBodies() const
    {
        std::vector<Json> out;
        for (const auto &r : server.requestsTo("POST", "/v1/maps/route"))
            out.push_back(r.json().value_or(Json()));
        return out;
    }

    struct SnackSeen {
        QString text;
        int ms = 0;
        bool closable = false;
    };

    fakes::FakeGeoSource geo{sandbox.clock};
    fakes::FakeAppLifecycle lifecycle;
    fakes::FakeBleCentral central{sandbox.clock};
    fakes::SimulatedTachograph simulated{central};
    tacho::TachoFiles files{sandbox.clock};
    std::unique_ptr<tacho::TachoService> tacho;
    std::unique_ptr<PositionService> position;
    fakes::FakeTts tts;
    std::unique_ptr<Tts> speech; // when set, the navigation speaks through it instead
    fakes::FakeRouter router{server};
    map::MapCamera camera{nullptr, &sandbox.clock};
    std::unique_ptr<ui::NavigationController> nav;
    QList<SnackSeen> snacks;
};

} // namespace corvane::test
