#pragma once

#include "api/client.h"
#include "api/map_requests.h"
#include "api/records.h"
#include "api/realtime_seam.h"
#include "api/session_state.h"
#include "api/vehicle_ref.h"
#include "core/hook.h"
#include "core/json.h"
#include "core/observable.h"
#include "parking/parking_info.h"
#include "platform/preferences.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

// How a stop's status changed: by the driver, or automatically on arrival at a position.
struct StopStatusOptions {
    bool automatic = false;
    std::optional<double> lat;
    std::optional<double> lng;
};

// The signed-in session with the company server: the state that picks the root page, the user as
// the server sent it, the boarding, the task and chat lists, the map configuration and the display
// settings, and every typed server call. One instance for the process. Event-loop thread only.
//
// Calls made through guard() give nullopt when the session has just turned to the login or PIN
// page (SignedOut, PinRequired); callers then change nothing. See SessionState for the transitions.
//
// Every server call is made in a statement of its own and awaited in the next: GCC 12 destroys the
// argument temporaries of an awaited call a second time when the awaited task throws.
class Session : public Observable {
    Q_OBJECT
public:
    using ServerCall = std::function<QCoro::Task<std::optional<Json>>()>;

    // Preference keys of the settings.
    static inline const QString kSpeedUnit = QStringLiteral("speed_unit");
    static inline const QString kStopsDetailed = QStringLiteral("stops_detailed");
    static inline const QString kCamerasOn = QStringLiteral("cameras_on");
    static inline const QString kCamerasRestricted = QStringLiteral("cameras_restricted");
    static inline const QString kMapStyle = QStringLiteral("map_style");
    static inline const QString kMapStyleOurs = QStringLiteral("map_style_ours");
    static inline const QString kTrafficLayer = QStringLiteral("traffic_layer");

    static constexpr std::chrono::seconds kRouteTimeout{75};
    static constexpr std::chrono::seconds kCamerasTimeout{40};
    static constexpr std::chrono::seconds kOvertakingTimeout{55};
    static constexpr std::chrono::seconds kBansAlongTimeout{40};

    // The process-wide client and preferences unless others are given (tests).
    explicit Session(ApiClient &api = ApiClient::instance(), Preferences &prefs = Preferences::instance(),
                     QObject *parent = nullptr);
    ~Session() override;

    // --- state, sign-in and lock ---
    ApiClient &api() const { return m_api; }
    SessionState state() const { return m_state; }
    const std::optional<Json> &user() const { return m_user; }
    const std::optional<QString> &signOutReason() const { return m_signOutReason; }

    // Initialises the client, reads the settings and decides the first page. Never fails.
    QCoro::Task<void> start();
    // Runs one server call; SignedOut turns to the login page, PinRequired locks; both give nullopt.
    QCoro::Task<std::optional<Json>> guard(ServerCall call);
    // While ready: closes the realtime connection, forgets the access token and asks for the PIN.
    void lock();
    QCoro::Task<void> login(QString server, QString email, QString pin);
    // Registration (the name `register` is taken by the language).
    QCoro::Task<void> registerAccount(QString server, QString name, QString email, QString pin);
    // Nullopt on success (or when the session turned to the login page), else a text for the screen.
    QCoro::Task<std::optional<QString>> unlock(QString pin);
    QCoro::Task<std::optional<QString>> changePin(QString currentPin, QString newPin);
    QCoro::Task<void> logout();
    // Tells the server the user's language; never fails.
    QCoro::Task<void> setLocale(QString locale);

    // --- getters over the user and the boarding ---
    bool canRoute() const;
    bool isIndividual() const;
    bool lightVehicle() const;
    bool pinChangeRequired() const;
    QString companyName() const;
    std::optional<std::int64_t> companyId() const;
    std::optional<std::int64_t> userId() const;

    // --- settings ---
    QString speedUnit() const { return m_speedUnit; }
    bool stopsDetailed() const { return m_stopsDetailed; }
    bool camerasOn() const { return m_camerasOn; }
    bool camerasRestricted() const { return m_camerasRestricted; }
    // Nullopt: the own style "corvane".
    std::optional<QString> mapStyle() const { return m_mapStyle; }
    bool trafficLayer() const { return m_trafficLayer; }
    void setSpeedUnit(const QString &unit);
    void setStopsDetailed(bool value);
    // An argument not given keeps its value; both preferences are written.
    void setCameras(std::optional<bool> on, std::optional<bool> restricted);
    void setMapStyle(const QString &key);
    void setTrafficLayer(bool value);

    // --- vehicles and boarding ---
    const std::optional<Assignment> &assignment() const { return m_assignment; }
    bool assignmentLoaded() const { return m_assignmentLoaded; }
    const std::optional<QString> &vehicleNotice() const { return m_vehicleNotice; }

    struct BoardRequest {
        std::optional<std::int64_t> vehicleId;
        std::optional<std::int64_t> trailerId;
        bool trailerChosen = false; // send "trailer_id" (null uncouples)
        std::optional<QString> tachographName;
    };

    QCoro::Task<std::vector<VehicleRef>> vehicles();
    QCoro::Task<std::vector<VehicleRef>> garage();
    QCoro::Task<void> board(BoardRequest request);
    QCoro::Task<bool> boardByTachograph(QString tachographName);
    QCoro::Task<void> leaveVehicle();
    QCoro::Task<void> changeTrailer(std::optional<std::int64_t> trailerId);
    QCoro::Task<void> coupleTrailer(std::int64_t vehicleId, std::optional<std::int64_t> trailerId);
    QCoro::Task<void> deleteVehicle(std::int64_t vehicleId);
    QCoro::Task<std::optional<VehicleRef>> createOwnVehicle(QString plate, Json specs,
                                                            std::optional<QString> tachographName, QString type);
    QCoro::Task<void> updateVehicleSpecs(std::int64_t vehicleId, Json specs);
    QCoro::Task<void> loadAssignment();
    // Why the driver lost the vehicle, for the reason of the server's "assignment ended" event.
    static QString assignmentEndedNotice(const QString &reason);

    // --- tasks and chat (the lists the session keeps) ---
    const QList<TaskModel> &tasks() const { return m_tasks; }
    bool tasksLoading() const { return m_tasksLoading; }
    // Oldest first.
    const QList<MessageModel> &messages() const { return m_messages; }
    int unread() const { return m_unread; }
    QCoro::Task<void> refreshTasks();
    QCoro::Task<void> refreshMessages();
    // The listed task with that id.
    std::optional<TaskModel> task(std::int64_t id) const;
    // The accepted task as the server answers it replaces the listed one, or joins the list first.
    QCoro::Task<void> accept(TaskModel task);
    // Both reload the tasks once the server took the change, whose answer alone decides the outcome.
    QCoro::Task<void> setStopStatus(StopModel stop, QString status, StopStatusOptions options = {});
    QCoro::Task<void> uploadDocument(StopModel stop, QString filePath, QString documentType);
    // Appends the created message unless the realtime channel brought it first.
    QCoro::Task<void> sendMessage(QString body);
    // Counts every message as read at once; sends nothing while none is unread.
    QCoro::Task<void> markRead();

    // --- realtime ---
    // The session opens the real connection unless another connector is set (tests).
    void setRealtimeConnector(RealtimeConnector connector) { m_realtimeConnector = std::move(connector); }
    RealtimeConnection *realtime() const { return m_realtime.get(); }
    // The private channels for the user, the company and the boarded vehicle.
    QStringList realtimeChannels() const;
    // The realtime service's WebSocket URL: from the user's "realtime" settings, else beside the server.
    QString realtimeUrl() const;
    // The application key used when the user's settings name none.
    static QString fallbackRealtimeKey();

    // --- map, route and uploads ---
    const std::optional<Json> &mapConfig() const { return m_mapConfig; }
    QCoro::Task<void> loadMapConfig();
    // The route object. Fails with ApiException(0) "Няма връзка със сървъра" without an answer.
    QCoro::Task<Json> routeTo(GeoPoint from, GeoPoint to, std::optional<double> heading, QString purpose,
                              RouteOptions options = {});
    QCoro::Task<Json> camerasAlong(Json points);
    QCoro::Task<Json> overtakingAlong(Json points);
    QCoro::Task<Json> stopsAlong(Json points, bool light);
    // The driving bans: the country outlines, the ban map of the 8 days from `first` and the bans
    // along the route's rows. Each gives the answer object; any other answer (or none, after a
    // sign-out or PIN prompt) fails with ApiException(0) "Няма връзка със сървъра".
    QCoro::Task<Json> banBorders();
    QCoro::Task<Json> banMap(QDate first);
    QCoro::Task<Json> bansAlong(Json points);
    QCoro::Task<std::optional<std::vector<QStringList>>> lanes(double bearing, double lat, double lng);
    QCoro::Task<Json> geocode(QString query, std::optional<double> lat = std::nullopt,
                              std::optional<double> lng = std::nullopt);
    QCoro::Task<std::optional<QString>> reverse(double lat, double lng);
    QCoro::Task<parking::OccupancyMap> parkingOccupancy(std::vector<std::int64_t> ids);
    // Background uploads: SessionError(locked) while not ready; every other failure reaches the caller.
    QCoro::Task<void> uploadPositions(Json positions);
    QCoro::Task<void> uploadTachoSnapshots(Json rows);
    QCoro::Task<void> reportMapUsage(std::int64_t tiles, std::int64_t trafficTiles);

    // Set by the home shell; each is called only while set.
    core::Hook<void(const TaskModel &task)> onNewTask;
    core::Hook<void(const MessageModel &message)> onNewMessage;
    core::Hook<void(const QDateTime &until)> onLiveUntil;
    // The change-PIN notice has shown its prompt in this process.
    bool pinChangeNoticed = false;

signals:
    // What a change did to the task and chat lists, each just before the changed() of that change,
    // for lists on screen that update only the rows it touched: a task listed anew or replaced, a
    // task gone, a message listed, and a list replaced whole (a reload, a leave, a sign-out).
    void taskPlaced(qint64 id);
    void taskRemoved(qint64 id);
    void tasksReplaced();
    void messageListed(qint64 id);
    void messagesReplaced();

private:
    QCoro::Task<void> ready();
    void toLogin(const QString &reason);
    void setState(SessionState state);
    void readSettings();
    void connectRealtime();
    void closeRealtime();
    void onRealtimeEvent(const QString &event, const Json &data);
    void onRealtimeReconnected();
    QCoro::Task<void> followAssignmentStart();
    void upsertTask(const Json &json, bool live);
    // Lays a task (or, without one, the removal of task `id`) into the list and keeps it for the
    // reloads that are out, whose older answers must not undo it.
    void placeTask(std::optional<TaskModel> task, std::int64_t id);
    // Lists a message not yet listed in the order of the messages' times and keeps it for the reloads
    // that are out; false when it was listed already.
    bool listMessage(const MessageModel &message);
    // Drops what belongs to another account before `userId` takes over.
    void adoptAccount();
    QCoro::Task<std::optional<Json>> guarded(QString method, QString path, std::optional<Json> body = std::nullopt,
                                             std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    std::optional<std::int64_t> vehicleId() const;
    std::optional<std::int64_t> trailerId() const;
    void requireReady() const;
    QCoro::Task<void> sendUpload(QString path, Json body);

    ApiClient &m_api;
    Preferences &m_prefs;

    SessionState m_state = SessionState::starting;
    std::optional<Json> m_user;
    std::optional<QString> m_signOutReason;
    std::optional<Assignment> m_assignment;
    bool m_assignmentLoaded = false;
    std::optional<QString> m_vehicleNotice;
    QList<TaskModel> m_tasks;
    bool m_tasksLoading = false;
    QList<MessageModel> m_messages;
    int m_unread = 0;
    // Changes that arrived while a reload of that list was out, numbered: a reload's answer takes
    // the server's list as it was when asked, and those newer than its request are laid over it.
    struct LiveTaskChange {
        quint64 number;
        std::optional<TaskModel> task; // none: task `id` was removed
        std::int64_t id;
    };
    quint64 m_liveChanges = 0;
    int m_taskReloads = 0;
    int m_messageReloads = 0;
    QList<LiveTaskChange> m_liveTasks;
    QList<std::pair<quint64, MessageModel>> m_liveMessages;
    std::optional<Json> m_mapConfig;

    QString m_speedUnit = QStringLiteral("kmh");
    bool m_stopsDetailed = false;
    bool m_camerasOn = true;
    bool m_camerasRestricted = false;
    std::optional<QString> m_mapStyle;
    bool m_trafficLayer = false;

    RealtimeConnector m_realtimeConnector;
    std::unique_ptr<RealtimeConnection> m_realtime;
    // Closed connections, deleted on the next turn of the loop: a close may come from their own event.
    std::vector<std::unique_ptr<RealtimeConnection>> m_closedRealtime;

    // The account whose assignment and lists are held; nullopt before the first sign-in.
    std::optional<std::optional<std::int64_t>> m_dataOwner;
    // Bumped whenever the held data stops belonging to the account that asked for it, so late
    // answers of a previous account are dropped.
    quint64 m_accountGeneration = 0;
};

} // namespace corvane
