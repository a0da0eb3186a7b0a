#pragma once

#include "card_image_builder.h"
#include "fake_app_lifecycle.h"
#include "fake_ble_central.h"
#include "report_store_fixture.h"
#include "simulated_tachograph.h"
#include "tacho/tacho_files.h"
#include "tacho/tacho_service.h"
#include "ui/card_hub/card_hub_model.h"

#include <QCoreApplication>
#include <QTimeZone>

namespace corvane::test {

using namespace std::chrono_literals;
using fakes::Reply;
using ui::cardhub::CardHubViewModel;

inline const char *kUpload = "/v1/tacho/files";
inline const char *kAnalysis = "/v1/my/tacho/analysis";
inline const char *kInfringements = "/v1/my/tacho/infringements";
inline const char *kCompensations = "/v1/my/tacho/compensations";
inline const char *kTravel = "/v1/my/travel";

inline Json analysis(const char *asOf)
{
    return Json{{"as_of", asOf}, {"week", {{"driving_min", 1260}}}, {"card", {{"expiry", "2029-06-30"}}}};
}

// The card page over the real tachograph service, linked to a simulated tachograph on fake time,
// and the real card files and report stores, which reach the fake company server as the home shell
// has them do.
class CardHubFixture : public ReportStoreTest {
protected:
    CardHubFixture()
    {
        sandbox.clock.setLocalZone(QTimeZone("Europe/Sofia"));
        installActivityFetcher();
        tacho::TachoFiles::setInstance(&files);
        ApiClient *api = client.get();
        files.setUploader([api](tacho::TachoFile file, tacho::FormFields fields) {
            return api->upload(QStringLiteral("/tacho/files"), file.path, fields);
        });
        files.analysisFetcher.set([api] { return api->get(QStringLiteral("/my/tacho/analysis")); });
        tacho::Travel::instance().setOwner(QStringLiteral("7"));
        tacho::Travel::instance().fetcher.set([api](QString query) {
            return api->get(query.isEmpty() ? QStringLiteral("/my/travel") : QStringLiteral("/my/travel?") + query);
        });
        server.on("POST", kUpload, Reply::json(Json{{"file", {{"holder_name", "IVANOV PETAR"}}},
                                                    {"analysis", analysis("2025-03-05T08:00:00Z")}}, 201)
                                       .after(30s));
        server.on("GET", kAnalysis, Reply::json(Json{{"analysis", analysis("2025-03-04T18:00:00Z")}}));
        server.on("GET", kInfringements, Reply::json(Json{{"card", Json::object()},
                                                          {"recent", {{"days", 28}, {"totals", {{"total", 1}, {"SI", 1}}}}}}));
        server.on("GET", kCompensations, Reply::json(Json{{"summary", {{"left_min", 0}}}}));
        server.on("GET", kTravel, Reply::json(Json{{"from", "2025-01-01"}, {"to", "2025-03-01"},
                                                   {"totals", {{"countries", 1}, {"km", 12345}}}}));
        tacho.cards[1] = fakes::CardImageBuilder().holder("IVANOV", "PETAR").size(26 * 1024).build();
        prefs().setString(QStringLiteral("tacho.deviceId"), tacho.deviceId());
        prefs().setString(QStringLiteral("tacho.deviceName"), QStringLiteral("DTCO 123"));
        service = std::make_unique<tacho::TachoService>(central, sandbox.clock, prefs(), lifecycle, files);
        auto started = begin(service->start());
        EXPECT_TRUE(pump([&] { return started->done && service->link() == tacho::TachoLink::connected && service->card1(); }));
    }
    ~CardHubFixture() override
    {
        vm.reset();
        service.reset();
        tacho::Travel::instance().setOwner(std::nullopt);
        tacho::TachoFiles::setInstance(nullptr);
    }
    Preferences &prefs() { return *sandbox.prefs; }

    // Runs fake time in 5 ms steps, and the loopback server meanwhile, until `done` holds. Fake time
    // stands still while a call is on its way to or from the server.
    template<class F>
    bool pump(F done, Millis limit = std::chrono::minutes(3))
    {
        const TimePoint end = sandbox.clock.now() + limit;
        while (!done() && sandbox.clock.now() < end) {
            loopbackCaughtUp();
            sandbox.clock.advance(5ms);
            QCoreApplication::processEvents();
        }
        return done();
    }
    // Runs until the server has taken no new request for three rounds of fake time, each round
    // ending once every call on the wire has been answered and read.
    void quiet()
    {
        qsizetype seen = -1;
        for (int stable = 0, round = 0; stable < 3 && round < 50; ++round) {
            pump([] { return false; }, 1s);
            EXPECT_TRUE(loopbackCaughtUp());
            const qsizetype now = server.requests().size();
            stable = now == seen ? stable + 1 : 0;
            seen = now;
        }
    }
    // Reloads in the open page have ended: every store has its report.
    bool settled()
    {
        return pump([&] {
            return files.analysis() && tacho::CardInfringements::instance().report()
                   && tacho::CardCompensations::instance().current() && tacho::Travel::instance().report()
                   && !tacho::Travel::instance().loading();
        });
    }
    std::unique_ptr<CardHubViewModel> openHub()
    {
        auto hub = std::make_unique<CardHubViewModel>();
        hub->setServiceObject(service.get());
        hub->open();
        return hub;
    }
    QString tile(const CardHubViewModel &hub, int i, const char *field)
    {
        return hub.tiles().at(i).toMap().value(QString::fromLatin1(field)).toString();
    }
    // Downloads and returns the error text (empty on success).
    QString downloadError()
    {
        auto run = begin(vm->downloadTask());
        EXPECT_TRUE(pump([&] { return run->done; }, 15min));
        return vm->error();
    }

    fakes::FakeBleCentral central{sandbox.clock};
    fakes::SimulatedTachograph tacho{central};
    fakes::FakeAppLifecycle lifecycle;
    tacho::TachoFiles files{sandbox.clock};
    std::unique_ptr<tacho::TachoService> service;
    std::unique_ptr<CardHubViewModel> vm;
};

} // namespace corvane::test
