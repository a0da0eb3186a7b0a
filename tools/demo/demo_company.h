#pragma once

#include "core/json.h"
#include "demo_maps.h"
#include "fake_realtime_service.h"
#include "fake_router.h"
#include "fake_server.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace corvane::demo {

struct DemoOptions {
    bool offerUpdate = false; // the release feed offers a newer build instead of answering 204
    bool nothingBoarded = false; // no vehicle is boarded at the start (the vehicle picker shows)
    bool releaseFeedDown = false; // the release feed answers 503 (a failed release check)
};

// The demo company behind the demo server: one driver, a small fleet, tasks with stops and a chat
// with the dispatcher, answered on a FakeServer as the company server answers. The data live in
// memory and start afresh with every run; tokens are new each run.
class DemoCompany : public QObject {
    Q_OBJECT
public:
    static inline const QString kEmail = QStringLiteral("driver@example.test");
    static inline const QString kPin = QStringLiteral("1234");
    static constexpr int kPinAttempts = 5;
    // The truck of the fleet that the demo driver has boarded.
    static constexpr std::int64_t kTruckId = 11;
    // The other sign-in cases: an account of one's own (no company), a driver the dispatcher asked
    // to change the PIN (also "1234"), and an address that registration finds taken.
    static inline const QString kPersonalEmail = QStringLiteral("personal@example.test");
    static inline const QString kPinChangeEmail = QStringLiteral("newpin@example.test");
    static inline const QString kTakenEmail = QStringLiteral("taken@example.test");

    explicit DemoCompany(fakes::FakeServer &server, DemoOptions options = {}, QObject *parent = nullptr);
    ~DemoCompany() override;

    fakes::FakeRealtimeService &realtime() { return *m_realtime; }
    DemoMaps &maps() { return *m_maps; }
    // How many uploads a path ("/positions", "/tacho/snapshots", ...) has taken.
    int uploads(const QString &path) const { return m_uploads.value(path); }

    // A message from the dispatcher: stored unread and pushed to the driver.
    void dispatcherSays(const QString &body);
    // A new task for the driver, pushed as "task.updated"; its id.
    std::int64_t assignNewTask();
    // Whether the signed-in driver's app is subscribed to its realtime channel, so that what is
    // pushed now reaches it (a push to nobody is lost, as on the real service).
    bool driverListens() const;
    // Asks the app to send positions live for a while ("tracking.live").
    void askLiveTracking();
    // Ends the device's session on the server as after too many wrong PINs: the next token call
    // is refused with "device_locked".
    void lockDevice() { m_locked = true; }
    // While down, the ban map answers 503 (the ban map's error page).
    void setBanMapDown(bool down) { m_banMapDown = down; }
    // The card activity reports fail with 503 while down (the app shows its kept copies).
    void setCardReportsDown(bool down) { m_cardReportsDown = down; }
    // The release feed fails with 503 while down.
    void setReleaseFeedDown(bool down) { m_options.releaseFeedDown = down; }

    // The driver's user as "/me" answers it.
    Json user() const;
    // The card analysis the server keeps of the driver's last card upload.
    Json analysis() const;

signals:
    // A driver signed in (or unlocked) and got tokens.
    void signedIn();

private:
    struct Account {
        std::int64_t id;
        QString email;
        QString pin;
        QString name;
        bool individual = false;
        bool pinChangeRequired = false;
    };
    using Handler = std::function<fakes::Reply(const fakes::RecordedRequest &)>;

    // A route that needs the current access token; others get 401.
    void authed(QByteArray method, QString path, Handler handler);
    fakes::Reply issueTokens();
    bool authorised(const fakes::RecordedRequest &request) const;
    QString userChannel() const;
    // The fleet (demo_vehicles.cpp): records as the server lists them, with couplings and drivers.
    void makeFleet();
    void routeVehicles();
    void couple(std::int64_t vehicleId, std::optional<std::int64_t> trailerId);
    Json *findVehicle(std::int64_t id);
    Json vehicle(std::int64_t id) const;
    Json fleet() const;
    Json assignment() const;
    Json *findTask(std::int64_t id);
    Json *findStop(std::int64_t id, Json **task = nullptr);
    Json message(const QString &body, bool fromDriver);
    QString now() const;

    fakes::FakeServer &m_server;
    DemoOptions m_options;
    fakes::FakeRouter m_router;
    std::unique_ptr<fakes::FakeRealtimeService> m_realtime;
    std::unique_ptr<DemoMaps> m_maps;
    QString m_access;
    QString m_refresh;
    std::vector<Account> m_accounts;
    std::size_t m_account = 0; // the one signed in last
    int m_attemptsLeft = kPinAttempts;
    bool m_locked = false; // too many wrong PINs: the device must sign in again
    bool m_banMapDown = false;
    bool m_cardReportsDown = false;
    std::optional<std::int64_t> m_boardedVehicle;
    std::optional<std::int64_t> m_boardedTrailer;
    Json m_vehicles = Json::array(); // stored records, without couplings
    QHash<std::int64_t, std::int64_t> m_coupled; // vehicle id → coupled trailer id
    QHash<std::int64_t, QString> m_otherDriver;  // vehicle id → the other driver who has it now
    std::int64_t m_nextVehicle = 100;
    Json m_tasks = Json::array();
    Json m_messages = Json::array(); // newest first, as the server lists them
    std::int64_t m_nextMessage = 500;
    std::int64_t m_nextTask = 104;
    std::int64_t m_nextStop = 2000;
    std::int64_t m_nextAttachment = 9000;
    QHash<QString, int> m_uploads;
};

} // namespace corvane::demo
