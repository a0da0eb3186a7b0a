#pragma once

#include "core/json.h"
#include "nav/route_model.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvane::nav {

// In the order that decides merges: a merged stop takes the earliest kind.
enum class StopKind { truckStop, restArea, truckParking, restParking, fuelStation };

// A place along the route where a truck can stop, by the along-distance of its access point.
struct RoadStop {
    QString id;
    QString name;
    Point position;
    StopKind kind = StopKind::restParking;
    bool fuel = false;
    bool food = false;
    double alongM = 0;
    std::optional<QString> address;

    // Reads one entry of a stops-along answer (without its along-distance); raises json::JsonError
    // for a missing id or a coordinate that is not a number.
    static RoadStop fromJson(const Json &j);
    QString kindLabel() const;
    bool operator==(const RoadStop &) const = default;
};

// Where a point falls on the route: its along-distance and how far it lies to the right (positive)
// or to the left (negative) of the line.
struct Projection {
    double alongM = 0;
    double lateralM = 0;
};

// The road stops of one route, asked for in chunks of 150 km: all of the route soon after it is
// adopted, then topped up as the vehicle drives on. Places are projected onto the route, those on
// the far carriageway of fast roads dropped and the parts of one service area merged. One request
// at a time; an answer for a dropped store is ignored. Event-loop thread only.
class RoadStopsAhead {
public:
    // Asks for the stops near [lat, lng] points; the answer is the list of entries.
    using Fetch = std::function<QCoro::Task<Json>(Json points)>;

    static constexpr double kChunkM = 150'000;
    static constexpr double kOverlapM = 2'000;
    static constexpr double kDueM = 50'000;
    static constexpr int kMaxChunks = 40;
    static constexpr int kMaxPoints = 150;

    RoadStopsAhead(Fetch fetch, RoutePtr route);
    RoadStopsAhead(const RoadStopsAhead &) = delete;
    RoadStopsAhead &operator=(const RoadStopsAhead &) = delete;

    const RoutePtr &route() const { return m_route; }
    const std::vector<RoadStop> &stops() const { return m_stops; }
    double loadedTo() const { return m_loadedTo; }
    bool busy() const { return m_busy; }

    // Asks for chunk after chunk up to the route's end (at most 40), calling onChunk after each
    // one that moved loadedTo on.
    QCoro::Task<void> loadAll(std::function<void()> onChunk, double along);
    // Loads the next chunk when the vehicle has come within 50 km of loadedTo; true when one was loaded.
    QCoro::Task<bool> update(double along);

    // The stops more than 150 m beyond `along`, in order, at most `count`.
    std::vector<RoadStop> ahead(double along, std::optional<std::size_t> count = std::nullopt) const;
    // A store for the route spliced at the old route's `along`: the stops beyond, moved by `shift`,
    // and what was loaded moved with them.
    std::unique_ptr<RoadStopsAhead> rejoined(RoutePtr route, double along, double shift) const;

    // The request points of the stretch start .. end (route metres): [[lat, lng], ...].
    Json slice(double start, double end) const;
    // Where `point` falls on the part of the route within 500 m of start .. end; none off that part.
    std::optional<Projection> project(const Point &point, double start, double end) const;
    // Places the entries of the chunk start .. end; a malformed entry is logged and skipped.
    void place(const Json &entries, double start, double end);

private:
    QCoro::Task<bool> fetchNext(double along);

    Fetch m_fetch;
    RoutePtr m_route;
    std::vector<RoadStop> m_stops;
    double m_loadedTo = -1;
    bool m_busy = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace corvane::nav
