/*
 * Lists, boards and leaves vehicles, changes trailers, and creates, edits or deletes vehicles for
 * the signed-in driver. The server calls go through guarded(), and the vehicle held now is in
 * m_assignment. board and changeTrailer take it from their own answer and then reload the tasks,
 * while coupling, deleting and spec changes ask for it anew through loadAssignment. Code that
 * writes m_assignment after a wait first compares m_accountGeneration with the value copied before
 * the call, so an answer meant for an earlier account is dropped.
 */
#include "api/session.h"

#include "api/api_error.h"
#include "api/client.h"
#include "i18n/tr.h"

namespace corvane {

namespace {

// Anything but a list raises JsonError, so an answer of the wrong shape is not taken for an empty
// list.
std::vector<VehicleRef> readVehicles(const Json &list)
{
    if (!list.is_array())
        throw json::JsonError("a vehicle list must be a list");
    std::vector<VehicleRef> out;
    out.reserve(list.size());
    for (const Json &v : list)
        out.push_back(VehicleRef::fromJson(v));
    return out;
}

Json trailerBody(std::optional<std::int64_t> trailerId)
{
    Json body = Json::object();
    // The key is sent even without a trailer: 7 gives {"trailer_id":7}, nullopt gives
    // {"trailer_id":null}.
    body["trailer_id"] = trailerId ? Json(*trailerId) : Json();
    return body;
}

} // namespace

QString Session::assignmentEndedNotice(const QString &reason)
{
    // Any other reason, an empty one included, gets the second text.
    if (reason == u"taken_over")
        return i18n::tr(QStringLiteral("Друг шофьор се качи на този камион."));
    return i18n::tr(QStringLiteral("Диспечерът те свали от камиона."));
}

QCoro::Task<std::vector<VehicleRef>> Session::vehicles()
{
    auto call = guarded(QStringLiteral("GET"), QStringLiteral("/my/vehicles"));
    const auto answer = co_await std::move(call);
    // No answer gives an empty list, which the caller cannot tell from a driver without vehicles.
    co_return answer ? readVehicles(*answer) : std::vector<VehicleRef>{};
}

QCoro::Task<std::vector<VehicleRef>> Session::garage()
{
    auto call = guarded(QStringLiteral("GET"), QStringLiteral("/vehicles?per_page=200"));
    const auto answer = co_await std::move(call);
    if (!answer)
        co_return std::vector<VehicleRef>{};
    // The list may come wrapped under "data" or bare; whatever is neither fails readVehicles'
    // check.
    if (const Json *data = json::optArray(*answer, "data"))
        co_return readVehicles(*data);
    co_return readVehicles(*answer);
}

QCoro::Task<void> Session::board(BoardRequest request)
{
    Json body = Json::object();
    if (request.vehicleId)
        body["vehicle_id"] = *request.vehicleId;
    // Two different cases: without a choice the key is left out, while a choice of no trailer
    // sends null.
    if (request.trailerChosen)
        body["trailer_id"] = request.trailerId ? Json(*request.trailerId) : Json();
    if (request.tachographName)
        body["tachograph_name"] = json::str(*request.tachographName);

    const auto generation = m_accountGeneration;
    auto call = guarded(QStringLiteral("POST"), QStringLiteral("/my/vehicle"), body);
    const auto answer = co_await std::move(call);
    if (!answer || generation != m_accountGeneration)
        co_return;
    // Read completely before it is assigned, so a malformed answer throws with the old assignment
    // and notice still in place.
    m_assignment = Assignment::fromJson(json::requireObject(*answer, "assignment"));
    m_vehicleNotice.reset();
    notifyChanged();
    connectRealtime();
    // refreshTasks rethrows its failure, so board can still throw here, after the new assignment
    // has been stored.
    co_await refreshTasks();
}

// Boards by the tachograph's name alone. An ApiException becomes the vehicle notice and false;
// other exceptions pass to the caller.
QCoro::Task<bool> Session::boardByTachograph(QString tachographName)
{
    BoardRequest request;
    request.tachographName = tachographName;
    std::optional<QString> notice;
    try {
        auto call = board(request);
        co_await std::move(call);
    } catch (const ApiException &e) {
        notice = e.message();
    }
    if (notice) {
        m_vehicleNotice = notice;
        notifyChanged();
        co_return false;
    }
    // board also returns normally when it applied nothing, so the result is whether an assignment
    // is held now.
    co_return m_assignment.has_value();
}

QCoro::Task<void> Session::leaveVehicle()
{
    const auto generation = m_accountGeneration;
    auto call = guarded(QStringLiteral("DELETE"), QStringLiteral("/my/vehicle"));
    co_await std::move(call);
    // The answer's content is not looked at: unless the call threw or the account changed, the
    // assignment and its tasks are cleared here without a reload.
    if (generation != m_accountGeneration)
        co_return;
    m_assignment.reset();
    m_tasks.clear();
    emit tasksReplaced();
    notifyChanged();
    connectRealtime();
}

QCoro::Task<void> Session::changeTrailer(std::optional<std::int64_t> trailerId)
{
    const auto generation = m_accountGeneration;
    auto call = guarded(QStringLiteral("PUT"), QStringLiteral("/my/vehicle/trailer"),
                        trailerBody(trailerId));
    const auto answer = co_await std::move(call);
    if (!answer || generation != m_accountGeneration)
        co_return;
    // Without this member the present assignment stays, whereas loadAssignment would clear it; the
    // tasks are reloaded either way.
    if (const Json *a = json::member(*answer, "assignment"))
        m_assignment = Assignment::fromJson(*a);
    notifyChanged();
    co_await refreshTasks();
}

QCoro::Task<void> Session::coupleTrailer(std::int64_t vehicleId, std::optional<std::int64_t> trailerId)
{
    auto call = guarded(QStringLiteral("PUT"), QStringLiteral("/vehicles/%1/trailer").arg(vehicleId),
                        trailerBody(trailerId));
    co_await std::move(call);
    co_await loadAssignment();
}

QCoro::Task<void> Session::deleteVehicle(std::int64_t vehicleId)
{
    auto call = guarded(QStringLiteral("DELETE"), QStringLiteral("/vehicles/%1").arg(vehicleId));
    co_await std::move(call);
    // The deleted vehicle may be the boarded one, so the server is asked what the driver holds
    // now.
    co_await loadAssignment();
}

QCoro::Task<std::optional<VehicleRef>> Session::createOwnVehicle(QString plate, Json specs,
                                                                 std::optional<QString> tachographName, QString type)
{
    Json body = Json::object();
    body["plate"] = json::str(plate);
    body["type"] = json::str(type);
    if (tachographName)
        body["tachograph_name"] = json::str(*tachographName);
    // Copied last, so a key in specs replaces the same key set above, such as "type". Specs that
    // are not an object are ignored.
    if (specs.is_object())
        for (auto it = specs.begin(); it != specs.end(); ++it)
            body[it.key()] = it.value();
    auto call = guarded(QStringLiteral("POST"), QStringLiteral("/vehicles"), body);
    const auto answer = co_await std::move(call);
    if (!answer)
        co_return std::nullopt;
    co_return VehicleRef::fromJson(*answer);
}

QCoro::Task<void> Session::updateVehicleSpecs(std::int64_t vehicleId, Json specs)
{
    auto call = guarded(QStringLiteral("PUT"), QStringLiteral("/vehicles/%1").arg(vehicleId), specs);
    co_await std::move(call);
    co_await loadAssignment();
}

QCoro::Task<void> Session::loadAssignment()
{
    const QPointer<Session> self(this); // also run on its own after a realtime event
    const auto generation = m_accountGeneration;
    auto call = guarded(QStringLiteral("GET"), QStringLiteral("/my/vehicle"));
    const auto answer = co_await std::move(call);
    // self is tested first, because m_accountGeneration is a member and must not be read once the
    // session is gone.
    if (!self || generation != m_accountGeneration)
        co_return;
    const Json *a = answer ? json::member(*answer, "assignment") : nullptr;
    m_assignment = a ? std::optional(Assignment::fromJson(*a)) : std::nullopt;
    // Set even when there is no assignment, which tells "holds none" from "not asked yet".
    m_assignmentLoaded = true;
    notifyChanged();
}

} // namespace corvane
