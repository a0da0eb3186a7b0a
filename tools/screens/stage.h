#pragma once

#include "window_driver.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <exception>
#include <functional>
#include <vector>

namespace corvane {
class App;
class Session;
namespace fakes {
class FakeGeoSource;
class FakeServer;
} // namespace fakes
namespace demo {
class DemoCompany;
}
namespace ui {
class NavigationScreenModel;
}
namespace tacho {
class TachoService;
}
} // namespace corvane

namespace corvane::screens {

// The running app as the page functions see it: the window to click in, the session, and the demo
// company on its server, with steps that bring the session to the state a page needs.
class Stage : public fakes::WindowDriver {
public:
    Stage(App &app, fakes::FakeServer &server, demo::DemoCompany &company);

    App &app() const { return m_app; }
    Session &session() const;
    fakes::FakeServer &server() const { return m_server; }
    demo::DemoCompany &company() const { return m_company; }

    // At the login page with no card of why the session ended.
    bool signedOut();
    // Signed in with this demo account (the driver's by default) at the home page.
    bool signedIn(const QString &email = {});
    // Signed in, then locked: the PIN page.
    bool locked();
    // Pushes a page of the app and waits until the named item of it shows.
    bool push(const QUrl &page, const QString &shownItem, const QVariantMap &properties = {});
    // Waits until the named item shows.
    bool shows(const QString &name) { return waitFor([&] { return find(name) != nullptr; }); }
    // Lets animations run for a while of real time.
    void pause(std::chrono::milliseconds time) const;
    // Waits until no pop-up is sliding or fading in or out.
    void waitForPopups() const;

    // Closes what the last page opened and starts a fresh root page for the session's state.
    void reset();
    // Waits for a server call to end; false when it failed (the failure is printed).
    bool await(QCoro::Task<void> task);

    // Text that a page hands to the app as if the server had sent it (its words may show in an
    // English page), and all such text so far.
    void noteServerData(const QString &text) { m_serverData << text; }
    const QStringList &serverData() const { return m_serverData; }

private:
    App &m_app;
    fakes::FakeServer &m_server;
    demo::DemoCompany &m_company;
    QStringList m_serverData;
};

// One picture of the app: a page in a state. `open` brings the app there from wherever the last
// picture left it (Stage::reset has run) and says whether it got there.
struct Page {
    QString name; // the file name's start: "<name>-<language>-<scheme>-<size>.png"
    std::function<bool(Stage &)> open;
};
using PageTable = std::vector<Page>;

// Driving along the demo route with the chooser closed (navigation pages); none when it did not get there.
ui::NavigationScreenModel *drivingNavigation(Stage &s);
// The free map on the map tab with the vehicle at the demo route's start.
bool openFreeMap(Stage &s);

// Each area adds its pages here; the tool takes them in this order.
void addSignInPages(PageTable &pages);
void addBanPages(PageTable &pages);
void addOfflinePages(PageTable &pages);
void addDashboardPages(PageTable &pages);
// A tachograph service linked to a demo tachograph in `state` ("driving", "pause", "weekly",
// "crew") once it has read its times; null when it did not in time.
tacho::TachoService *linkedTacho(Stage &stage, const QString &state);
void addVehiclePages(PageTable &pages);
// The navigation pages send the app's positions through `geo`.
void addNavigationPages(PageTable &pages, fakes::FakeGeoSource &geo);
// The route points' sheets and the free map's searches and pins; they start from the navigation
// pages' states.
void addPointPages(PageTable &pages);
void addCardActivityPages(PageTable &pages);
void addCardReportPages(PageTable &pages);
void addHomeShellPages(PageTable &pages);
void addTaskPages(PageTable &pages);
void addTachoPages(PageTable &pages);
void addTachoSectionPages(PageTable &pages);
void addCardHubPages(PageTable &pages);
void addTravelPages(PageTable &pages);
void addSettingsPages(PageTable &pages);
// The parking sheets: a thin record's details, the report form, the where-were-you sheet.
void addParkingPages(PageTable &pages);
// The starting page and the release dialog.
void addAppPages(PageTable &pages);

} // namespace corvane::screens
