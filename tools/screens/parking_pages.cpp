// The parking sheets: the details of a road stop's parking known only by its name, the report
// form for a new place, and the sheet that asks where the truck stood after a long stop.
#include "stage.h"

#include "api/session.h"
#include "fake_server.h"
#include "i18n/tr.h"
#include "parking/parking_api.h"
#include "parking/parking_info.h"
#include "ui/parking/parking_details_model.h"
#include "ui/parking/report_form_model.h"
#include "ui/parking/where_were_you_model.h"

#include <QQuickItem>
#include <QTimeZone>

namespace corvane::screens {

namespace {

using fakes::Reply;

// The home shell's item, over which the sheets open; null when the shell is not up.
QQuickItem *homeShell(Stage &s)
{
    return s.signedIn() && s.shows(QStringLiteral("homeShell")) ? s.find(QStringLiteral("homeShell")) : nullptr;
}

bool thinDetails(Stage &s)
{
    if (!homeShell(s))
        return false;
    // A stop of the route whose parking the server knows only by its name and place.
    const QByteArray thin = R"([{"id": "screens-thin", "parking_id": 901, "name": "Паркинг Витиня", "lat": 42.78, "lng": 23.72}])";
    s.noteServerData(QString::fromUtf8(thin));
    parking::ParkingInfo::remember(Json::parse(thin.toStdString()));
    auto *sender = new ui::parking::ParkingSender(parking::reportSenderFor(s.session()), &s.session());
    return s.push(QUrl(QStringLiteral("qrc:/qt/qml/CorvaneScreens/ParkingDetailsPage.qml")), QStringLiteral("editParking"),
                  {{QStringLiteral("stopId"), QStringLiteral("screens-thin")},
                   {QStringLiteral("sender"), QVariant::fromValue(sender)}});
}

bool reportForm(Stage &s)
{
    QQuickItem *home = homeShell(s);
    if (!home)
        return false;
    ui::parking::detachReport(ui::parking::showParkingReport(home, true, {}, parking::reportSenderFor(s.session()),
                                                             i18n::tr(QStringLiteral("Ново място"))));
    return s.shows(QStringLiteral("mainButton"));
}

bool whereWereYou(Stage &s)
{
    QQuickItem *home = homeShell(s);
    if (!home)
        return false;
    s.server().on("GET", QStringLiteral("/v1/maps/parkings/near"), Reply::json(Json::parse(R"({"parkings": [
        {"id": 1, "parking_id": 55, "name": "Паркинг Юг", "kind": "truck_parking", "fee": false, "distance_m": 120,
         "amenities": ["shower", "toilets"], "reported": true}]})")));
    s.server().on("GET", QStringLiteral("/v1/maps/places/near"), Reply::json(Json::parse(R"({"places": [
        {"lat": 42.5, "lng": 23.25, "name": "Отбивка", "kind": "rest_area", "distance_m": 300},
        {"lat": 42.5, "lng": 23.26, "name": "Склад Метро", "kind": "company", "distance_m": 1260}]})")));
    const QTimeZone zone(2 * 3600);
    parking::LongStop stop{42.5, 23.25, QDateTime(QDate(2026, 3, 5), QTime(20, 0), zone),
                           QDateTime(QDate(2026, 3, 6), QTime(5, 0), zone), true};
    // Nobody waits for the answer: the next picture's reset closes the sheet.
    [](QQuickItem *context, Session *session, parking::LongStop stop) -> QCoro::Task<void> {
        try {
            co_await ui::parking::askWhereWereYou(context, *session, std::move(stop));
        } catch (...) {
        }
    }(home, &s.session(), stop);
    return s.shows(QStringLiteral("place_1"));
}

} // namespace

void addParkingPages(PageTable &pages)
{
    pages.push_back({QStringLiteral("parking-details-thin"), thinDetails});
    pages.push_back({QStringLiteral("parking-report"), reportForm});
    pages.push_back({QStringLiteral("parking-where"), whereWereYou});
}

} // namespace corvane::screens
