// The driving-ban pages: the ban map now (its list, or in the narrow size its sheet), a country
// with its cards in each tone and the flags of the list, the error page while the server is down,
// and the route chooser's ban warning with the sheet of the bans on the route.
#include "stage.h"

#include "demo_company.h"
#include "nav/route_model.h"
#include "ui/bans/driving_ban_card.h"
#include "ui/navigator.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace corvane::screens {

namespace {

const QUrl kBanMap(QStringLiteral("qrc:/qt/qml/Corvane/Bans/DrivingBansScreen.qml"));

bool banMap(Stage &s)
{
    return s.signedIn() && s.push(kBanMap, QStringLiteral("listHeader"))
        && s.waitFor([&] { return s.find(QStringLiteral("progress")) == nullptr; });
}

// Scrolls the lists that hold the item until it is in view.
void bringIntoView(QQuickItem *item)
{
    for (QQuickItem *p = item->parentItem(); p; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable"))
            continue;
        auto *content = p->property("contentItem").value<QQuickItem *>();
        const QRectF r = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        const double maxY = std::max(0.0, p->property("contentHeight").toDouble() - p->height());
        if (r.bottom() > p->property("contentY").toDouble() + p->height())
            p->setProperty("contentY", std::clamp(r.top() - 8, 0.0, maxY));
    }
}

bool openCountry(Stage &s, const QString &code)
{
    if (!banMap(s) || !s.shows(QStringLiteral("row_") + code))
        return false;
    bringIntoView(s.find(QStringLiteral("row_") + code));
    s.settle();
    return s.click(QStringLiteral("row_") + code) && s.shows(QStringLiteral("card0"));
}

// Italy: a ban starting soon (extraordinary, by hand) and a plain one later.
bool banCountry(Stage &s) { return openCountry(s, QStringLiteral("IT")); }

// Romania: a ban in force on a road, from a secondary source without a link.
bool banCountryInForce(Stage &s) { return openCountry(s, QStringLiteral("RO")); }

bool banError(Stage &s)
{
    s.company().setBanMapDown(true);
    const bool shown = s.signedIn() && s.push(kBanMap, QStringLiteral("errorText"));
    s.company().setBanMapDown(false);
    return shown;
}

// A route through the Kresna gorge, as the route chooser would hold it.
nav::RoutePtr demoRoute()
{
    nav::RouteDraft d;
    for (int i = 0; i <= 400; ++i)
        d.polyline.push_back({42.70 - i * 0.0025, 23.32 - i * 0.0004});
    d.distanceM = 111'000;
    d.durationS = 5'400;
    return nav::RouteData::build(std::move(d));
}

bool banRouteSheet(Stage &s)
{
    if (!s.signedIn())
        return false;
    static QQmlComponent *page = nullptr;
    if (!page) {
        QQmlEngine *engine = qmlEngine(s.window());
        if (!engine)
            return false;
        page = new QQmlComponent(engine, s.window());
        page->setData(R"(
import QtQuick
import QtQuick.Controls
import Corvane
import Corvane.Bans
Page {
    id: chooser
    property var route
    background: Rectangle { color: Theme.surface }
    RouteBansBanner { objectName: "chooserBanner"; x: 12; y: 12; width: parent.width - 24; preview: true; route: chooser.route }
}
)", QUrl());
        if (page->isError()) {
            qWarning("%s", qPrintable(page->errorString()));
            return false;
        }
    }
    ui::Navigator::instance().push(QVariant::fromValue(page), {{QStringLiteral("route"), QVariant::fromValue(demoRoute())}});
    if (!s.shows(QStringLiteral("banWarning")) || !s.click(QStringLiteral("banWarning")))
        return false;
    return s.shows(QStringLiteral("openBanMap"));
}

} // namespace

void addBanPages(PageTable &pages)
{
    pages.push_back({QStringLiteral("ban-map"), banMap});
    pages.push_back({QStringLiteral("ban-country-soon"), banCountry});
    pages.push_back({QStringLiteral("ban-country-on"), banCountryInForce});
    pages.push_back({QStringLiteral("ban-map-error"), banError});
    pages.push_back({QStringLiteral("ban-route-sheet"), banRouteSheet});
}

} // namespace corvane::screens
