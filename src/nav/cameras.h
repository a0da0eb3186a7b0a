#pragma once

#include "core/clock.h"
#include "core/json.h"
#include "nav/window_loader.h"
#include "nav/route_model.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace corvane::nav {

enum class CameraKind { speed, redLight };

// A fixed camera on the route, by along-distance.
struct RoadCamera {
    CameraKind kind = CameraKind::speed;
    double alongM = 0;
    std::optional<int> maxspeed;
    bool restricted = false; // where warning of cameras is not allowed

    // Reads one element of "cameras"; raises json::JsonError for a missing "along_m" or a member
    // of another kind than it may have.
    static RoadCamera fromJson(const Json &j);
    bool operator==(const RoadCamera &) const = default;
};

// A stretch of road under average-speed control.
struct SpeedSection {
    double startM = 0;
    double endM = 0;
    int lengthM = 0;
    std::optional<QString> road;
    std::optional<QString> from;
    std::optional<QString> to;
    std::optional<int> maxspeed;
    bool restricted = false;
    Point endPoint; // the route's point at endM, set when the store keeps the section

    // Reads one element of "sections"; raises json::JsonError as RoadCamera::fromJson does.
    static SpeedSection fromJson(const Json &j);
    bool operator==(const SpeedSection &) const = default;
};

struct CameraAhead {
    RoadCamera camera;
    double aheadM = 0;
};

struct SectionAt {
    SpeedSection section;
    bool inside = false;
};

// The cameras and speed sections of one route, loaded window by window (80 km) as the vehicle
// drives on. One request at a time; after a failed request it waits 120 s on the clock. An answer
// that arrives for a dropped store is ignored. Event-loop thread only.
class CamerasAhead {
public:
    // Asks for the objects along a window: the points are [lat, lng, along] rows; the answer is an
    // object with the lists "cameras" and "sections".
    using Fetch = std::function<QCoro::Task<Json>(Json points)>;

    static constexpr double kWindowM = 80'000;
    static constexpr double kAheadM = 60'000;  // a new window is asked once less than this is left
    static constexpr double kOverlapM = 40'000;
    static constexpr double kSameCameraM = 30;
    static constexpr double kSameSectionM = 200;
    static constexpr double kBehindM = 20;     // a camera this far behind still counts as here
    static constexpr std::chrono::seconds kBackOff{120};

    CamerasAhead(Fetch fetch, RoutePtr route, Clock &clock = Clock::instance());
    CamerasAhead(const CamerasAhead &) = delete;
    CamerasAhead &operator=(const CamerasAhead &) = delete;

    const RoutePtr &route() const { return m_route; }
    const std::vector<RoadCamera> &cameras() const { return m_cameras; }
    const std::vector<SpeedSection> &sections() const { return m_sections; }
    double loadedTo() const { return m_window.loadedTo(); }
    bool busy() const { return m_window.busy(); }
    const std::optional<QDateTime> &failedAt() const { return m_window.failedAt(); }

    // Loads the next window when it is due; true when a window was loaded (empty or not).
    QCoro::Task<bool> update(double along);

    std::optional<CameraAhead> nextCamera(bool includeRestricted, double along, double within) const;
    std::optional<SectionAt> section(bool includeRestricted, double along, double within) const;

    // A store for the route spliced at the old route's `along`: the objects beyond the join,
    // moved by `shift` (a section that begins at or before the join is left out); nothing loaded.
    std::unique_ptr<CamerasAhead> rejoined(RoutePtr route, double along, double shift) const;

private:
    QCoro::Task<void> load(double start, double end);
    void take(const Json &answer);

    Fetch m_fetch;
    RoutePtr m_route;
    Clock &m_clock;
    std::vector<RoadCamera> m_cameras;
    std::vector<SpeedSection> m_sections;
    WindowLoader m_window;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// The limit that holds over a section: the route limit covering most of it, or the section's own
// when lower or when the route knows none.
std::optional<int> sectionLimit(const SpeedSection &section, const std::vector<SpeedLimit> &speedLimits);

// The drive through one section; the screen ticks it once a second.
struct SectionRun {
    SpeedSection section;
    std::optional<int> limit;
    double metres = 0;
    double seconds = 0;

    void tick(double speedMs);
    double averageKmh() const;
    // The highest average on the rest of the section that keeps the whole at the limit.
    std::optional<double> maxForRest() const;
};

// The spoken warnings of cameras and sections, each at most once per object.
class CameraVoice {
public:
    std::optional<QString> camera(const RoadCamera &camera, double metresAhead, bool mph, std::optional<int> limit,
                                  double speedKmh);
    std::optional<QString> sectionAhead(const SpeedSection &section, std::optional<int> limit, bool mph,
                                        double metresToStart);
    std::optional<QString> entered(const SpeedSection &section, std::optional<int> limit);
    std::optional<QString> nearEnd(const SectionRun &run, bool mph);
    std::optional<QString> exited(const SectionRun &run);

    const std::set<QString> &said() const { return m_said; }

private:
    bool first(QChar letter, double along);

    std::set<QString> m_said;
};

} // namespace corvane::nav
