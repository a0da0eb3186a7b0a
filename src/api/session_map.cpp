/*
 * Sends the session's map queries and background uploads to the server, and checks the shape of
 * what the queries get back. Queries go through guarded, whose result may be empty; depending on
 * the call, that becomes the status 0 exception, an empty result or no change at all. Uploads pass
 * requireReady first and then post through m_api by way of sendUpload, so their errors reach the
 * uploader. Vehicle and trailer ids come from the session at the moment a request is built.
 */
#include "api/session.h"

#include "api/api_error.h"
#include "api/api_log.h"
#include "api/client.h"
#include "api/session_error.h"
#include "i18n/tr.h"

namespace corvane {

namespace {

// Status 0 for a call whose caller needs an answer and got none.
ApiException noAnswer()
{
    Json body = Json::object();
    body["message"] = json::str(i18n::tr(QStringLiteral("Няма връзка със сървъра")));
    return ApiException(0, body);
}

// The objects of a list member; no answer, no such list, or an element of another kind gives nothing.
Json objectsOf(const std::optional<Json> &answer, const char *key)
{
    Json out = Json::array();
    const Json *list = answer ? json::optArray(*answer, key) : nullptr;
    if (list)
        for (const Json &e : *list)
            if (e.is_object())
                out.push_back(e);
    return out;
}

} // namespace

QCoro::Task<void> Session::loadMapConfig()
{
    // Failures end here in the log, and the configuration loaded earlier stays in place.
    try {
        // Taken before the request: if the account changes while the answer is on its way, the
        // numbers differ and the old account's configuration is not stored.
        const auto generation = m_accountGeneration;
        auto call = guarded(QStringLiteral("GET"), QStringLiteral("/maps/config"));
        const auto answer = co_await std::move(call);
        if (answer && answer->is_object() && generation == m_accountGeneration) {
            m_mapConfig = *answer;
            notifyChanged();
        }
    } catch (const std::exception &e) {
        qCInfo(lcApi) << "map configuration not loaded:" << e.what();
    }
}

// Tells two failures apart: no answer throws the status 0 ApiException, while an answer that is
// not an object throws JsonError.
QCoro::Task<Json> Session::routeTo(GeoPoint from, GeoPoint to, std::optional<double> heading, QString purpose,
                                   RouteOptions options)
{
    const Json body = maprequest::routeBody(from, to, heading, purpose, options, vehicleId(), trailerId());
    auto call = guarded(QStringLiteral("POST"), QStringLiteral("/maps/route"), body,
                        std::chrono::milliseconds(kRouteTimeout));
    const auto answer = co_await std::move(call);
    if (!answer)
        throw noAnswer();
    if (!answer->is_object())
        throw json::JsonError("a route must be an object");
    co_return *answer;
}

// Unlike routeTo, an answer of the wrong kind is reported in the same way as no answer, with
// status 0.
QCoro::Task<Json> Session::camerasAlong(Json points)
{
    auto call = guarded(QStringLiteral("POST"), QStringLiteral("/maps/cameras-along"),
                        maprequest::pointsBody(points), std::chrono::milliseconds(kCamerasTimeout));
    const auto answer = co_await std::move(call);
    if (!answer || !answer->is_object())
        throw noAnswer();
    co_return *answer;
}

// No answer gives an empty list, so the caller cannot tell it from a road without zones.
QCoro::Task<Json> Session::overtakingAlong(Json points)
{
    auto call = guarded(QStringLiteral("POST"), QStringLiteral("/maps/overtaking-along"),
                        maprequest::pointsBody(points),
                        std::chrono::milliseconds(kOvertakingTimeout));
    const auto answer = co_await std::move(call);
    co_return objectsOf(answer, "zones");
}

// The answer itself is the list here, not a member of an object. A missing answer counts as no
// stops, but an answer of another kind throws before the shared parking data is touched. Elements
// that are not objects are left out, so a list of one object and one number gives one stop.
QCoro::Task<Json> Session::stopsAlong(Json points, bool light)
{
    auto call = guarded(QStringLiteral("POST"), QStringLiteral("/maps/stops-along"),
                        maprequest::stopsAlongBody(points, light));
    const auto answer = co_await std::move(call);
    Json stops = Json::array();
    if (answer) {
        if (!answer->is_array())
            throw json::JsonError("a stops-along answer must be a list");
        for (const Json &e : *answer)
            if (e.is_object())
                stops.push_back(e);
    }
    // Runs even when the list is empty, and with the filtered stops, the same ones the caller
    // receives.
    parking::ParkingInfo::remember(stops);
    // The fetcher is kept outside this session and may be called after the session is gone, hence
    // the QPointer; it then answers with an empty map. The lambda is itself a coroutine and its
    // captures live in the closure, not in the coroutine frame, so self must be read only before
    // the first co_await.
    parking::ParkingInfo::setOccupancyFetcher([self = QPointer<Session>(this)](std::vector<std::int64_t> ids)
                                                  -> QCoro::Task<parking::OccupancyMap> {
        if (!self)
            co_return parking::OccupancyMap{};
        auto call = self->parkingOccupancy(std::move(ids));
        co_return co_await std::move(call);
    });
    co_return stops;
}

QCoro::Task<Json> Session::banBorders()
{
    auto call = guarded(QStringLiteral("GET"), QStringLiteral("/maps/bans/borders"));
    const auto answer = co_await std::move(call);
    if (!answer || !answer->is_object())
        throw noAnswer();
    co_return *answer;
}

// Vehicle and trailer go into the path, so the answer belongs to the pair aboard when the call was
// made; a later change needs a new call.
QCoro::Task<Json> Session::banMap(QDate first)
{
    auto call = guarded(QStringLiteral("GET"), maprequest::banMapPath(first, vehicleId(), trailerId()));
    const auto answer = co_await std::move(call);
    if (!answer || !answer->is_object())
        throw noAnswer();
    co_return *answer;
}

QCoro::Task<Json> Session::bansAlong(Json points)
{
    auto call = guarded(QStringLiteral("POST"), QStringLiteral("/maps/bans-along"),
                        maprequest::bansAlongBody(points, vehicleId(), trailerId()),
                        std::chrono::milliseconds(kBansAlongTimeout));
    const auto answer = co_await std::move(call);
    if (!answer || !answer->is_object())
        throw noAnswer();
    co_return *answer;
}

// Keeps "no lane data" apart from "no lanes": without a list the result is nullopt, with an empty
// list it is an empty vector. One malformed lane rejects the whole answer, because leaving it out
// would shift the positions of the lanes after it. For example, [["left"], ["through", "right"]]
// gives two entries, the second with two arrows.
QCoro::Task<std::optional<std::vector<QStringList>>> Session::lanes(double bearing, double lat, double lng)
{
    auto call = guarded(QStringLiteral("GET"), maprequest::lanesPath(bearing, lat, lng));
    const auto answer = co_await std::move(call);
    const Json *list = answer ? json::optArray(*answer, "lanes") : nullptr;
    if (!list)
        co_return std::nullopt;
    std::vector<QStringList> lanes;
    for (const Json &lane : *list) {
        if (!lane.is_array())
            throw json::JsonError("each lane must be a list of texts");
        QStringList arrows;
        for (const Json &a : lane) {
            if (!a.is_string())
                throw json::JsonError("each lane must be a list of texts");
            arrows << json::qstr(a.get_ref<const std::string &>());
        }
        lanes.push_back(arrows);
    }
    co_return lanes;
}

QCoro::Task<Json> Session::geocode(QString query, std::optional<double> lat, std::optional<double> lng)
{
    auto call = guarded(QStringLiteral("GET"), maprequest::geocodePath(query, lat, lng));
    const auto answer = co_await std::move(call);
    co_return objectsOf(answer, "items");
}

// A missing answer, place or label all come out as nullopt.
QCoro::Task<std::optional<QString>> Session::reverse(double lat, double lng)
{
    auto call = guarded(QStringLiteral("GET"), maprequest::reversePath(lat, lng));
    const auto answer = co_await std::move(call);
    const Json *place = answer ? json::optObject(*answer, "place") : nullptr;
    co_return place ? json::optString(*place, "label") : std::nullopt;
}

// Also serves the fetcher that stopsAlong installs. No answer or no "occupancy" object gives an
// empty map, and ids the server leaves out are simply absent from the result.
QCoro::Task<parking::OccupancyMap> Session::parkingOccupancy(std::vector<std::int64_t> ids)
{
    auto call = guarded(QStringLiteral("GET"), maprequest::occupancyPath(ids));
    const auto answer = co_await std::move(call);
    parking::OccupancyMap out;
    const Json *occupancy = answer ? json::optObject(*answer, "occupancy") : nullptr;
    if (!occupancy)
        co_return out;
    for (auto it = occupancy->begin(); it != occupancy->end(); ++it) {
        bool ok = false;
        // JSON object keys are texts, so "42" becomes id 42; a key such as "x", or a number too
        // large for 64 bits, clears ok and its entry is skipped.
        const qint64 id = QString::fromStdString(it.key()).toLongLong(&ok);
        if (ok)
            out[id] = parking::ParkingOccupancy::fromJson(it.value());
    }
    co_return out;
}

// The uploads are coroutines, so this exception is stored in their task and appears when the task
// is awaited, not at the call itself.
void Session::requireReady() const
{
    if (m_state != SessionState::ready)
        throw SessionError(SessionFailure::locked);
}

// Path and body are taken by value so that the coroutine owns them while the request is running.
QCoro::Task<void> Session::sendUpload(QString path, Json body)
{
    auto call = m_api.post(path, std::move(body));
    co_await std::move(call);
}

QCoro::Task<void> Session::uploadPositions(Json positions)
{
    requireReady();
    auto call = sendUpload(QStringLiteral("/positions"), maprequest::uploadBody(vehicleId(), "positions", positions));
    co_await std::move(call);
}

// Sends up to two posts, snapshots before events; an empty part makes no request. If the first
// post throws, the events are not tried. If the second throws anything but a 404, the caller sees
// a failure although the snapshots have already gone out.
QCoro::Task<void> Session::uploadTachoSnapshots(Json rows)
{
    requireReady();
    auto batch = maprequest::splitTachoRows(rows);
    // Read once, so that both posts name the same vehicle even if the assignment changes while the
    // first is awaited.
    const auto vehicle = vehicleId();
    if (!batch.snapshots.empty()) {
        auto call = sendUpload(QStringLiteral("/tacho/snapshots"),
                               maprequest::uploadBody(vehicle, "snapshots", std::move(batch.snapshots)));
        co_await std::move(call);
    }
    if (!batch.events.empty()) {
        try {
            auto call = sendUpload(QStringLiteral("/tacho/link-events"),
                                   maprequest::uploadBody(vehicle, "events", std::move(batch.events)));
            co_await std::move(call);
        } catch (const ApiException &e) {
            // A server without link events is no reason to hold the queue back.
            if (e.status() != 404)
                throw;
        }
    }
}

// Posts the two counts as given; zeros are sent like other values.
QCoro::Task<void> Session::reportMapUsage(std::int64_t tiles, std::int64_t trafficTiles)
{
    requireReady();
    Json body = Json::object();
    body["tiles"] = tiles;
    body["traffic_tiles"] = trafficTiles;
    auto call = sendUpload(QStringLiteral("/me/map-usage"), body);
    co_await std::move(call);
}

} // namespace corvane
