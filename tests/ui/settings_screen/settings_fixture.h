#pragma once

#include "session_test_kit.h"
#include "update_kit.h"

#include "i18n/lang.h"
#include "offline/offline_maps.h"
#include "ui/navigator.h"
#include "ui/screen_care.h"
#include "ui/settings_screen/settings_screen.h"

#include <memory>

namespace corvane::test {

// A session on the fake server with its own screen care, offline map store, page stack and
// release checker (installed build 57; the feed answers "no newer version" until told otherwise).
class SettingsFixture : public SessionFixture {
protected:
    SettingsFixture()
    {
        server.on("GET", "/v1/app/latest", fakes::Reply::empty(204));
        ui::settings::SettingsViewModel::useSources(sources());
    }
    ~SettingsFixture() override
    {
        ui::settings::SettingsViewModel::useSources({});
        if (Lang::instance().locale() != Lang::kBulgarian)
            run(Lang::instance().set(Lang::kBulgarian));
    }

    ui::settings::SettingsViewModel::Sources sources()
    {
        ui::settings::SettingsViewModel::Sources s;
        s.session = session.get();
        s.maps = &maps;
        s.care = &care;
        s.prefs = sandbox.prefs.get();
        s.navigator = &navigator;
        return s;
    }

    // A company driver (or an account of one's own) boarded on `assignment` (none: nothing boarded).
    void readyWith(const Json &assignment, bool individual = false)
    {
        server.on("GET", "/v1/my/vehicle", fakes::Reply::json(Json{{"assignment", assignment}}));
        Json user = driver();
        user["email"] = "ivan@example.test";
        if (individual) {
            user["is_individual"] = true;
            user.erase("company");
        }
        startReady(user);
    }

    static Json truck(const char *plate, const char *type = "truck", bool withData = false)
    {
        Json v{{"id", 1}, {"plate", plate}, {"type", type}};
        if (withData)
            v.update(Json{{"max_weight_kg", 18000}, {"axles", 2}, {"height_cm", 400}, {"width_cm", 255},
                          {"length_cm", 1650}, {"emission_class", "euro6"}});
        return v;
    }

    ScreenCare care{&sandbox.clock, sandbox.prefs.get()};
    offline::OfflineMaps maps{sandbox.clock, *sandbox.prefs, sandbox.dir.filePath(QStringLiteral("maps"))};
    ui::Navigator navigator;
    RecordingPresenter presenter;
    AppUpdater updater{sandbox.clock, [this] { return server.url(); }, presenter, QStringLiteral("57")};
};

} // namespace corvane::test
