#pragma once

#include "parking/parking_info.h"
#include "parking/parking_report.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <vector>

namespace corvane {
class Session;
}

// The parking calls of the company server, made through the session's guard.
namespace corvane::parking {

// The server's answer to a report: the parking as it now holds it, and whether all drivers see it.
struct ReportAnswer {
    ParkingInfo parking;
    bool isPublic = false;
};

// A report sender bound to a session, as the report form receives it.
using ReportSender = std::function<QCoro::Task<ReportAnswer>(ParkingReport)>;

inline constexpr std::chrono::seconds placesNearTimeout{40};

// POST "/maps/parkings/reports". The answered parking replaces the cached record of its stop.
// Without an answer (signed out, PIN asked, no object) raises ApiException(0) "Няма връзка със
// сървъра"; the call's own errors pass unchanged.
QCoro::Task<ReportAnswer> reportParking(Session &session, ParkingReport report);
// GET "/maps/parkings/near"; empty without an answer; errors pass. Not cached.
QCoro::Task<std::vector<ParkingInfo>> parkingsNear(Session &session, double lat, double lng);
// GET "/maps/places/near" with a 40 s time-out; empty without an answer and on a server refusal.
QCoro::Task<std::vector<NearPlace>> placesNear(Session &session, double lat, double lng);

// reportParking bound to `session` (held weakly: a gone session answers like a signed-out one).
ReportSender reportSenderFor(Session &session);

} // namespace corvane::parking
