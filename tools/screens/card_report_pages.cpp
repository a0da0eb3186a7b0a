// The card report pages against the demo company: the infringements with a month and an
// infringement open, the compensations of a month, of a day and of the month before, the card
// sheet, and a card day page with its infringement and compensation sections.
#include "stage.h"

#include "api/client.h"
#include "api/session.h"
#include "demo_company.h"
#include "tacho/card_activity.h"
#include "tacho/card_compensations.h"
#include "tacho/card_infringements.h"
#include "ui/navigator.h"

#include <QQuickItem>

namespace corvane::screens {

namespace {

const QUrl kInfringements(QStringLiteral("qrc:/qt/qml/Corvane/CardReports/InfringementsScreen.qml"));
const QUrl kCompensations(QStringLiteral("qrc:/qt/qml/Corvane/CardReports/CompensationsScreen.qml"));
const QUrl kActivityMonthPage(QStringLiteral("qrc:/qt/qml/Corvane/CardActivity/CardActivityScreen.qml"));

// Signed in, the reports fetched through the session (as the card hub does), in UTC, nothing of
// an earlier picture held.
bool ready(Stage &s)
{
    if (!s.signedIn())
        return false;
    auto &store = tacho::CardActivities::instance();
    ApiClient *api = &s.session().api();
    store.fetcher.set([api](QString path) { return api->get(path); });
    s.company().setCardReportsDown(false);
    return s.await(store.choose(QStringLiteral("utc")));
}

// Scrolls the flickable `body` so that `item` stands near its top.
bool scrollTo(Stage &s, const QString &body, const QString &item)
{
    QQuickItem *flick = s.find(body);
    QQuickItem *target = s.find(item);
    auto *content = flick ? flick->property("contentItem").value<QQuickItem *>() : nullptr;
    if (!content || !target)
        return false;
    const qreal y = target->mapToItem(content, QPointF(0, 0)).y();
    flick->setProperty("contentY", std::max<qreal>(0, y - 120));
    return true;
}

// The page's load is through.
bool reportLoaded(Stage &s)
{
    QQuickItem *bar = s.find(QStringLiteral("loadingBar"));
    return bar && bar->opacity() == 0;
}

bool infringements(Stage &s)
{
    return ready(s) && s.push(kInfringements, QStringLiteral("month_2025-03")) && s.waitFor([&] { return reportLoaded(s); });
}

bool infringementOpen(Stage &s)
{
    if (!infringements(s) || !s.click(QStringLiteral("infringement_inf-2503-1")))
        return false;
    s.pause(std::chrono::milliseconds(300));
    return true;
}

bool compensations(Stage &s, const QString &day = {})
{
    QVariantMap properties;
    if (!day.isEmpty())
        properties.insert(QStringLiteral("day"), day);
    return ready(s) && s.push(kCompensations, QStringLiteral("summary"), properties) && s.waitFor([&] { return reportLoaded(s); });
}

bool compensationsMonth(Stage &s) { return compensations(s); }

bool compensationsDay(Stage &s)
{
    return compensations(s, QStringLiteral("2025-03-29")) && s.shows(QStringLiteral("compCard_0"))
           && scrollTo(s, QStringLiteral("compensationsBody"), QStringLiteral("dayHeading"));
}

bool compensationsBefore(Stage &s)
{
    return compensations(s) && s.click(QStringLiteral("olderMonth"))
           && s.waitFor([&] { return s.find(QStringLiteral("compCard_2")) != nullptr; })
           && scrollTo(s, QStringLiteral("compensationsBody"), QStringLiteral("compCard_0"));
}

bool cardSheet(Stage &s)
{
    return compensations(s) && s.click(QStringLiteral("cardButton")) && s.shows(QStringLiteral("card_BG-DRV-2"));
}

bool dayMarks(Stage &s)
{
    if (!ready(s) || !s.push(kActivityMonthPage, QStringLiteral("day_2025-03-29")) || !s.waitFor([&] { return reportLoaded(s); }))
        return false;
    if (!s.waitFor([] { return ui::Navigator::instance().overlayCount() == 0; }))
        return false;
    if (!s.click(QStringLiteral("day_2025-03-29")) || !s.shows(QStringLiteral("compMark_0"))
        || !s.shows(QStringLiteral("infringement_inf-2503-2")))
        return false;
    // The sections sit under the day's totals: scroll them into view.
    return scrollTo(s, QStringLiteral("dayBody"), QStringLiteral("dayInfringements"));
}

} // namespace

void addCardReportPages(PageTable &pages)
{
    pages.push_back({QStringLiteral("card-infringements"), infringements});
    pages.push_back({QStringLiteral("card-infringement-open"), infringementOpen});
    pages.push_back({QStringLiteral("card-compensations"), compensationsMonth});
    pages.push_back({QStringLiteral("card-compensations-day"), compensationsDay});
    pages.push_back({QStringLiteral("card-compensations-before"), compensationsBefore});
    pages.push_back({QStringLiteral("card-compensations-cards"), cardSheet});
    pages.push_back({QStringLiteral("card-day-marks"), dayMarks});
}

} // namespace corvane::screens
