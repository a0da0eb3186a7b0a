// The card activity pages against the demo company: the month online and from its kept copy while
// the server is down, the zone sheet, and a day page with a stretch's details open.
#include "stage.h"

#include "api/client.h"
#include "api/session.h"
#include "demo_company.h"
#include "tacho/card_activity.h"
#include "ui/navigator.h"

#include <QQuickItem>

namespace corvane::screens {

namespace {

const QUrl kMonthPage(QStringLiteral("qrc:/qt/qml/Corvane/CardActivity/CardActivityScreen.qml"));
const QString kNewestDay = QStringLiteral("day_2025-03-30");

// Signed in, the reports fetched through the session (as the card hub does), in zone `zone`.
bool ready(Stage &s, const QString &zone)
{
    if (!s.signedIn())
        return false;
    auto &store = tacho::CardActivities::instance();
    ApiClient *api = &s.session().api();
    store.fetcher.set([api](QString path) { return api->get(path); });
    s.company().setCardReportsDown(false);
    return s.await(store.choose(zone));
}

// The month view's load is through.
bool loaded(Stage &s)
{
    QQuickItem *bar = s.find(QStringLiteral("loadingBar"));
    return bar && bar->opacity() == 0;
}

bool month(Stage &s)
{
    return ready(s, QStringLiteral("utc")) && s.push(kMonthPage, kNewestDay) && s.waitFor([&] { return loaded(s); });
}

bool monthOffline(Stage &s)
{
    if (!month(s)) // keeps a copy of the month in this language
        return false;
    s.reset();
    s.company().setCardReportsDown(true);
    const bool shown = s.push(kMonthPage, kNewestDay) && s.waitFor([&] {
        return s.text(QStringLiteral("infoLine")).contains(QStringLiteral(" · ")) && loaded(s);
    });
    s.company().setCardReportsDown(false);
    return shown;
}

bool zoneSheet(Stage &s)
{
    return month(s) && s.click(QStringLiteral("zoneButton")) && s.shows(QStringLiteral("zone_utc"));
}

bool dayWithDetails(Stage &s)
{
    if (!ready(s, QStringLiteral("Europe/Sofia")) || !s.push(kMonthPage, QStringLiteral("day_2025-03-27"))
        || !s.waitFor([&] { return loaded(s); }))
        return false;
    // A sheet of the last picture may still be on its way out, taking clicks.
    if (!s.waitFor([] { return ui::Navigator::instance().overlayCount() == 0; }))
        return false;
    return s.click(QStringLiteral("day_2025-03-27")) && s.shows(QStringLiteral("log_0"))
           && s.click(QStringLiteral("log_0")) && s.shows(QStringLiteral("detailsTitle"));
}

} // namespace

void addCardActivityPages(PageTable &pages)
{
    pages.push_back({QStringLiteral("card-month"), month});
    pages.push_back({QStringLiteral("card-month-offline"), monthOffline});
    pages.push_back({QStringLiteral("card-zone-sheet"), zoneSheet});
    pages.push_back({QStringLiteral("card-day-details"), dayWithDetails});
}

} // namespace corvane::screens
