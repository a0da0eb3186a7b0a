/*
 * Turns the navigation state into the lines and markers that the map draws. A change in the
 * controller runs one rebuild, which settles how far along the route the vehicle is, builds both
 * lists from that distance and compares them with the previous ones, so that lines, marker rows
 * and traffic routes are announced only when they differ. Route geometry sits in shared paths that
 * one rebuild hands to the next, and the drawn lines are ranges of those paths. The traffic
 * routes, the arrow's colour and the start position are read from the controller when asked for.
 */
#include "ui/navigation/nav_map_model.h"

#include "core/vector_state.h"

#include "api/session.h"
#include "location/position_service.h"
#include "ui/navigation/nav_camera.h"
#include "ui/navigation/navigation_controller.h"
#include "ui/navigation/stops_panel.h"

namespace corvane::ui {

namespace {
const QColor kWhite(0xFFFFFFFF);
const QColor kRouteBlue(0xFF1E88E5);
const QColor kJamRed(0xFFD32F2F);
const QColor kSlowOrange(0xFFF57C00);
const QColor kClosureRed(0xFFD32F2F);
const QColor kWorksAmber(0xFFFFA000);
const QColor kViaOrange(0xFFEF6C00);
const QColor kStopMarkerGreen(0xFF2E7D32);
// Cameras are marked strictly between these two distances from the vehicle: at 1000 m along the
// route, those after 950 m and before 6000 m.
constexpr double kCameraBehindM = 50;
constexpr double kCameraAheadM = 5000;

// Keeps the alpha in the top byte, which QColor's constructor from an QRgb ignores; the
// half-transparent lines depend on it.
QColor argb(quint32 v) { return QColor::fromRgba(v); }

NavLine line(const char *role, map::LinePoints path, double width, QColor color, double borderWidth,
             QColor borderColor)
{
    NavLine l;
    l.role = QString::fromLatin1(role);
    l.path = std::move(path);
    l.width = width;
    l.color = color;
    l.borderWidth = borderWidth;
    l.borderColor = borderColor;
    return l;
}

NavMarker marker(const char *kind, nav::Point position, int size)
{
    NavMarker m;
    m.kind = QString::fromLatin1(kind);
    m.position = position;
    m.size = size;
    return m;
}

// The markers' rows, each known by its kind and its stop or place: a camera's row stays while it is
// ahead, a road stop's while it is.
std::vector<KeptRowsModel::Row> rowsOf(const std::vector<NavMarker> &markers)
{
    std::vector<KeptRowsModel::Row> rows;
    rows.reserve(markers.size());
    for (const NavMarker &m : markers) {
        // An id decides the key where there is one, else the position to seven decimals. The
        // destination and the preview occur at most once, so their kind alone is enough and their
        // row keeps its key when the point moves. A via's number is not part of the key: when an
        // earlier via goes, the others keep their keys and only their number changes.
        QString key = m.kind;
        if (!m.id.isEmpty())
            key += QLatin1Char(':') + m.id;
        else if (m.kind != QLatin1String("destination") && m.kind != QLatin1String("preview"))
            key += QStringLiteral(":%1,%2").arg(m.position.lat, 0, 'f', 7).arg(m.position.lng, 0, 'f', 7);
        rows.push_back({std::move(key),
                        QVariantMap{{QStringLiteral("kind"), m.kind},
                                    {QStringLiteral("lat"), m.position.lat},
                                    {QStringLiteral("lng"), m.position.lng},
                                    {QStringLiteral("size"), m.size},
                                    {QStringLiteral("number"), m.number},
                                    {QStringLiteral("color"), m.color.isValid() ? m.color : kViaOrange},
                                    {QStringLiteral("fromStop"), m.fromStop},
                                    {QStringLiteral("redLight"), m.redLight},
                                    {QStringLiteral("id"), m.id},
                                    {QStringLiteral("icon"), m.icon}}});
    }
    return rows;
}

QVariantList pathVariant(const std::vector<nav::Point> &path)
{
    QVariantList out;
    out.reserve(qsizetype(path.size()));
    // Each pair is wrapped in a QVariant of its own, because appending a bare QVariantList would
    // splice its two numbers into the outer list instead of nesting them.
    for (const nav::Point &p : path)
        out.append(QVariant::fromValue(QVariantList{p.lat, p.lng}));
    return out;
}

QVariantList pathVariant(const map::LinePoints &path)
{
    QVariantList out;
    out.reserve(qsizetype(path.size()));
    path.forEach([&out](map::LatLng p) { out.append(QVariant::fromValue(QVariantList{p.lat, p.lng})); });
    return out;
}
} // namespace

NavMapModel::NavMapModel(QObject *parent) : QObject(parent), m_markerRows(this) {}

// The old controller is disconnected first, so that its changes no longer rebuild this model. A
// null controller is allowed: the rebuild at the end then leaves the lines, markers and traffic
// routes empty.
void NavMapModel::setController(NavigationController *controller, NavCamera *camera)
{
    if (m_c)
        disconnect(m_c, nullptr, this, nullptr);
    m_c = controller;
    m_camera = camera;
    if (controller)
        connect(controller, &NavigationController::changed, this, &NavMapModel::rebuild);
    rebuild();
}

void NavMapModel::rebuild()
{
    clearVectorUpperState();
    // The previous lists are moved aside, to be compared with the new ones once those are
    // complete.
    std::vector<NavLine> lines = std::move(m_lines);
    std::vector<NavMarker> markers = std::move(m_markers);
    m_lines.clear();
    m_markers.clear();
    std::vector<nav::RoutePtr> trafficKey;
    // The last rebuild's shared paths must be set aside before any line is built, since mapLine()
    // takes from them what is still in use.
    m_oldMapLines = std::move(m_mapLines);
    m_mapLines.clear();
    if (m_c) {
        const NavState &s = m_c->state();
        const double along = s.estAlong ? *s.estAlong : (s.progress ? s.progress->along : 0.0);
        buildLines(along);
        buildMarkers(along);
        // The key lists the routes themselves, under the same conditions and in the same order as
        // trafficRoutes(), so a change is found without comparing points. A condition changed in
        // one place has to change in the other, or the signal no longer matches the list.
        const Session *session = m_c->inputs().session;
        if (session && session->trafficLayer() && s.route) {
            trafficKey.push_back(s.route);
            if (s.choices)
                for (const auto &choice : *s.choices)
                    trafficKey.push_back(choice);
            if (s.offer && !s.offer->empty())
                trafficKey.push_back(s.offer->front());
        }
    }
    m_oldMapLines.clear(); // what this rebuild did not take again
    // Sent on every rebuild, even when nothing drawn has changed, because the arrow's colour and
    // the start position are not compared here.
    emit updated();
    if (lines != m_lines)
        emit linesChanged();
    if (markers != m_markers)
        m_markerRows.setRows(rowsOf(m_markers));
    if (trafficKey != m_trafficKey) {
        // Stored before the signal, so that a rebuild started by a receiver does not find the same
        // difference again.
        m_trafficKey = std::move(trafficKey);
        emit trafficRoutesChanged();
    }
}

// Looks for the route's path among those of this rebuild, then among those of the last one, and
// copies the polyline only when neither has it. The route must not be null. A route left out of
// one whole rebuild loses its path and is copied anew when it returns.
std::shared_ptr<const map::SharedPath> NavMapModel::mapLine(const nav::RoutePtr &route)
{
    for (const auto &[r, line] : m_mapLines)
        if (r == route)
            return line;
    std::shared_ptr<const map::SharedPath> line;
    for (const auto &[r, old] : m_oldMapLines)
        if (r == route)
            line = old;
    if (!line) {
        map::Path points;
        points.reserve(route->polyline.size());
        for (const nav::Point &p : route->polyline)
            points.push_back({p.lat, p.lng});
        line = std::make_shared<const map::SharedPath>(std::move(points));
    }
    m_mapLines.emplace_back(route, line);
    return line;
}

// The route's line between two along-distances, as RouteData::slice gives it.
map::LinePoints NavMapModel::part(const nav::RoutePtr &route, double a, double b)
{
    // The stretch gives a range of the polyline's points plus a head and a tail point, so a cut
    // can fall between two points without copying the path. Where there is no stretch the result
    // is empty, which callers must expect.
    const std::optional<nav::RouteData::Stretch> s = route->stretch(a, b);
    if (!s)
        return {};
    return map::LinePoints(mapLine(route), s->first, s->last, map::LatLng{s->head.lat, s->head.lng},
                           map::LatLng{s->tail.lat, s->tail.lng});
}

// Adds the alternatives first, then the offer, the route, its traffic and its works. Alternatives
// and the offer do not need a current route; everything after them does.
void NavMapModel::buildLines(double along)
{
    const NavState &s = m_c->state();
    const auto whole = [this](const nav::RoutePtr &route) {
        const std::shared_ptr<const map::SharedPath> points = mapLine(route);
        return map::LinePoints(points, 0, points->points().size());
    };
    if (s.choices)
        for (int i = 0; i < int(s.choices->size()); ++i)
            if (i != s.chosen)
                m_lines.push_back(line("alternative", whole((*s.choices)[std::size_t(i)]), 7, argb(0xAA78909C), 2, kWhite));
    if (s.offer && !s.offer->empty())
        m_lines.push_back(line("offer", whole(s.offer->front()), 8, argb(0xCC2E7D32), 2, kWhite));
    if (!s.route)
        return;
    const nav::RouteData &route = *s.route;
    // The route is split into a driven and an ahead part, meeting at the vehicle, only past the
    // threshold and while no choice is open; otherwise it stays one line.
    if (!s.choices && along > kSplitFromM) {
        m_lines.push_back(line("driven", part(s.route, 0, along), 9, argb(0x8C90A4AE), 1.5, argb(0x66FFFFFF)));
        m_lines.push_back(line("ahead", part(s.route, along, route.distanceM), 10, kRouteBlue, 2.5, kWhite));
    } else {
        m_lines.push_back(line("route", whole(s.route), 10, kRouteBlue, 2.5, kWhite));
    }
    for (const auto &[stretch, points] : s.trafficLines) {
        // A stretch is dropped once its end is reached and is cut at the vehicle before that: one
        // from 2000 to 5000 m, seen from 3000 m, is drawn from 3000 to 5000 m.
        if (stretch.endM <= along)
            continue;
        map::LinePoints path = part(s.route, std::max(stretch.startM, along), stretch.endM);
        // Fewer than two points make no line, as when the cut leaves nothing of the stretch.
        if (path.size() >= 2)
            m_lines.push_back(line("traffic", std::move(path), 10, stretch.jam ? kJamRed : kSlowOrange, 2.5, kWhite));
    }
    for (const auto &[works, points] : s.worksLines) {
        if (works.endM <= along)
            continue;
        map::LinePoints path = part(s.route, std::max(works.startM, along), works.endM);
        if (path.size() >= 2) {
            // The border has no width and an invalid colour here; linesVariant() replaces that
            // colour with white, so a valid one always goes out.
            NavLine dots = line("works", std::move(path), 6,
                                works.kind == QStringLiteral("roadClosure") ? kClosureRed : kWorksAmber, 0, QColor());
            dots.dotted = true;
            m_lines.push_back(std::move(dots));
        }
    }
}

void NavMapModel::buildMarkers(double along)
{
    const NavState &s = m_c->state();
    const StopModel &stop = m_c->destination();
    m_markers.push_back(marker("destination", {stop.lat, stop.lng}, 44));
    // Vias are numbered from 1 in their order, afresh on each rebuild.
    int number = 0;
    for (const Waypoint &via : s.vias) {
        NavMarker m = marker("via", via.position, 40);
        m.number = ++number;
        m.fromStop = via.stop.has_value();
        if (via.stop)
            m.icon = stops::iconVariant(*via.stop);
        m.color = m.fromStop ? kStopMarkerGreen : kViaOrange;
        m_markers.push_back(std::move(m));
    }
    const Session *session = m_c->inputs().session;
    // Cameras are known by their distance along the route, so the follower is needed to turn that
    // into a point on the map.
    if (s.progress && s.follower && s.cameras && session && session->camerasOn()) {
        for (const nav::RoadCamera &camera : s.cameras->cameras()) {
            if (camera.alongM <= along - kCameraBehindM || camera.alongM >= along + kCameraAheadM)
                continue;
            if (camera.restricted && !session->camerasRestricted())
                continue;
            NavMarker m = marker("camera", s.follower->peek(camera.alongM).point, 36);
            m.redLight = camera.kind == nav::CameraKind::redLight;
            m_markers.push_back(std::move(m));
        }
    }
    if (s.showParkings && s.progress && s.stops)
        for (const nav::RoadStop &roadStop : s.stops->ahead(along)) {
            NavMarker m = marker("roadStop", roadStop.position, 42);
            // The id gives the row a key that does not depend on the stop's position.
            m.id = roadStop.id;
            m.icon = stops::iconVariant(roadStop);
            m_markers.push_back(std::move(m));
        }
    if (s.preview) // a picked point while its role is chosen
        m_markers.push_back(marker("preview", *s.preview, 44));
}

QVariantList NavMapModel::linesVariant() const
{
    QVariantList out;
    for (const NavLine &l : m_lines)
        out.append(QVariantMap{{QStringLiteral("role"), l.role},
                               {QStringLiteral("path"), pathVariant(l.path)},
                               {QStringLiteral("width"), l.width},
                               {QStringLiteral("color"), l.color},
                               {QStringLiteral("borderWidth"), l.borderWidth},
                               {QStringLiteral("borderColor"), l.borderColor.isValid() ? l.borderColor : kWhite},
                               {QStringLiteral("dotted"), l.dotted}});
    return out;
}

// Copies every point of each route, which is why rebuild() announces a change only when the set of
// routes differs, not whenever the vehicle moves. Empty without a session, with the traffic layer
// off or without a route.
QVariantList NavMapModel::trafficRoutes() const
{
    QVariantList out;
    if (!m_c)
        return out;
    const NavState &s = m_c->state();
    const Session *session = m_c->inputs().session;
    if (!session || !session->trafficLayer() || !s.route)
        return out;
    out.append(QVariant::fromValue(pathVariant(s.route->polyline)));
    if (s.choices)
        for (const auto &choice : *s.choices)
            out.append(QVariant::fromValue(pathVariant(choice->polyline)));
    if (s.offer && !s.offer->empty())
        out.append(QVariant::fromValue(pathVariant(s.offer->front()->polyline)));
    return out;
}

// Reckoning comes first, so the arrow is grey even if the last fix came from the tachograph
// source. That source gives green; anything else, including no controller or no fix, gives blue.
QColor NavMapModel::arrowColor() const
{
    if (m_c && m_c->state().reckoning)
        return argb(0xFF6B7280);
    const PositionService *position = m_c ? m_c->inputs().positionService : nullptr;
    if (position && position->fix() && position->fix()->source == FixSource::Tacho)
        return argb(0xFF15803D);
    return argb(0xFF1565C0);
}

// Uses the current fix, else the destination, and 0 without a controller. startLng() makes the
// same choice, and the two must stay alike so that both coordinates belong to one place.
double NavMapModel::startLat() const
{
    if (!m_c)
        return 0;
    const PositionService *position = m_c->inputs().positionService;
    return position && position->fix() ? position->fix()->lat : m_c->destination().lat;
}

double NavMapModel::startLng() const
{
    if (!m_c)
        return 0;
    const PositionService *position = m_c->inputs().positionService;
    return position && position->fix() ? position->fix()->lng : m_c->destination().lng;
}

} // namespace corvane::ui
