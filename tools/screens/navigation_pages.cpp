// The plain navigation page: the route chooser counting down on the demo route from Ayton to
// Beeford, the vehicle at Ayton.
#include "stage.h"

#include "api/records.h"
#include "fake_geo_source.h"
#include "fake_router.h"
#include "ui/navigation_hooks.h"

namespace corvane::screens {

namespace {

fakes::FakeGeoSource *s_geo = nullptr;

bool chooser(Stage &s)
{
    if (!s_geo || !s.signedIn())
        return false;
    const fakes::FakeRouter router;
    GeoPosition here;
    here.lat = router.ayton().lat;
    here.lng = router.ayton().lng;
    here.speedMps = 0;
    here.accuracyM = 5;
    s_geo->send(here);
    StopModel stop;
    stop.name = QStringLiteral("Бийфорд");
    stop.lat = router.beeford().lat;
    stop.lng = router.beeford().lng;
    return s.push(ui::NavigationScreen::pageSource(), QStringLiteral("go"), {{QStringLiteral("stop"), QVariant::fromValue(stop)}});
}

} // namespace

void addNavigationPages(PageTable &pages, fakes::FakeGeoSource &geo)
{
    s_geo = &geo;
    pages.push_back({QStringLiteral("navigation-chooser"), chooser});
}

} // namespace corvane::screens
