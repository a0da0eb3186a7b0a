/*
 * Makes the parking requests and turns their JSON answers into objects, with guarded() as the
 * shared way to the server. The calls differ in what happens without an answer: a report throws,
 * while the two searches return an empty list. A successful report also goes into the parking
 * cache, which the searches leave alone.
 */
#include "parking/parking_api.h"

#include "api/api_error.h"
#include "api/client.h"
#include "api/map_requests.h"
#include "api/session.h"
#include "i18n/tr.h"

#include <QPointer>

namespace corvane::parking {

namespace {

QString nearPath(const char *what, double lat, double lng)
{
    return QStringLiteral("/maps/%1/near?lat=%2&lng=%3")
        .arg(QLatin1String(what), maprequest::sixDecimals(lat), maprequest::sixDecimals(lng));
}

QCoro::Task<std::optional<Json>> guarded(Session &session, QString method, QString path,
                                         std::optional<Json> body = std::nullopt,
                                         std::optional<Millis> timeout = std::nullopt)
{
    ApiClient *api = &session.api();
    // The closure keeps its own copies of the request, so it does not depend on this coroutine's
    // parameters. The session is held by reference and must outlive the call.
    auto call = session.guard([api, method, path, body, timeout]() {
        return api->request(method, path, ApiClient::RequestOptions{body, timeout});
    });
    co_return co_await std::move(call);
}

// The elements of a list member; each must be an object.
const Json *listOf(const std::optional<Json> &answer, const char *key)
{
    return answer ? json::optArray(*answer, key) : nullptr;
}

// A report that got no answer: status 0 with the translated "no connection" message.
ApiException noAnswer()
{
    return ApiException(0, Json{{"message", json::str(i18n::tr(QStringLiteral("Няма връзка със сървъра")))}});
}

} // namespace

QCoro::Task<ReportAnswer> reportParking(Session &session, ParkingReport report)
{
    auto call = guarded(session, QStringLiteral("POST"), QStringLiteral("/maps/parkings/reports"), report.toJson());
    const auto answer = co_await std::move(call);
    if (!answer || !answer->is_object())
        throw noAnswer();
    ReportAnswer out;
    out.parking = ParkingInfo::fromJson(json::requireObject(*answer, "parking"));
    out.isPublic = json::boolOr(*answer, "public", false);
    // Comes after both members are read, so an answer that cannot be read leaves the cache as it
    // was.
    ParkingInfo::update(out.parking);
    co_return out;
}

QCoro::Task<std::vector<ParkingInfo>> parkingsNear(Session &session, double lat, double lng)
{
    auto call = guarded(session, QStringLiteral("GET"), nearPath("parkings", lat, lng));
    const auto answer = co_await std::move(call);
    std::vector<ParkingInfo> out;
    // Nothing is caught here: one entry that fromJson() rejects fails the whole search.
    if (const Json *list = listOf(answer, "parkings"))
        for (const Json &e : *list)
            out.push_back(ParkingInfo::fromJson(e));
    co_return out;
}

QCoro::Task<std::vector<NearPlace>> placesNear(Session &session, double lat, double lng)
{
    std::optional<Json> answer;
    // Only an ApiException becomes an empty list. The entries are read outside the try, so a
    // malformed one still throws.
    try {
        auto call = guarded(session, QStringLiteral("GET"), nearPath("places", lat, lng), std::nullopt,
                            Millis(placesNearTimeout));
        answer = co_await std::move(call);
    } catch (const ApiException &) {
        co_return std::vector<NearPlace>{};
    }
    std::vector<NearPlace> out;
    if (const Json *list = listOf(answer, "places"))
        for (const Json &e : *list)
            out.push_back(NearPlace::fromJson(e));
    co_return out;
}

ReportSender reportSenderFor(Session &session)
{
    // The capture belongs to the closure, not to the coroutine frame, so it is read only before
    // the await; the sender itself may go while the report is under way.
    return [weak = QPointer<Session>(&session)](ParkingReport report) -> QCoro::Task<ReportAnswer> {
        if (!weak)
            throw noAnswer();
        auto call = reportParking(*weak, std::move(report));
        co_return co_await std::move(call);
    };
}

} // namespace corvane::parking
