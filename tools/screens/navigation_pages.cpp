// The plain navigation page: the route chooser counting down on the demo route from Ayton to
// Beeford, the vehicle at Ayton.
#include "stage.h"

#include "api/records.h"
#include "fake_geo_source.h"
#include "fake_router.h"
#include "ui/navigation_hooks.h"

#include <QQuickItem>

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

// The free map on the map tab with the vehicle at Ayton and the open tasks' stops pinned.
bool freeMap(Stage &s)
{
    if (!s_geo || !s.signedIn())
        return false;
    const fakes::FakeRouter router;
    GeoPosition here;
    here.lat = router.ayton().lat;
    here.lng = router.ayton().lng;
    here.speedMps = 12;
    here.headingDeg = 60;
    here.accuracyM = 140;
    s_geo->send(here);
    return s.click(QStringLiteral("tab_map")) && s.shows(QStringLiteral("vehicleArrow"));
}

// The free map's point sheet after a typed coordinate search.
bool freeMapPoint(Stage &s)
{
    if (!freeMap(s))
        return false;
    QQuickItem *screen = s.find(QStringLiteral("mapScreen"));
    QObject *model = screen ? screen->property("model").value<QObject *>() : nullptr;
    return model && QMetaObject::invokeMethod(model, "search", Q_ARG(QString, QStringLiteral("42.69751, 23.32415")))
        && s.shows(QStringLiteral("navigatePoint"));
}

} // namespace

void addNavigationPages(PageTable &pages, fakes::FakeGeoSource &geo)
{
    s_geo = &geo;
    pages.push_back({QStringLiteral("navigation-chooser"), chooser});
    pages.push_back({QStringLiteral("free-map"), freeMap});
    pages.push_back({QStringLiteral("free-map-point"), freeMapPoint});
}

} // namespace corvane::screens
