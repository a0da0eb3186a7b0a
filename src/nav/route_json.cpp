// Reading the route reply into a RouteData.
#include "nav/route_model.h"

#include "core/iso_time.h"

#include <cmath>
#include <limits>
#include <string>

namespace corvane::nav {

namespace {

using json::JsonError;

// One JSON object being read, with the path of the record for error messages
// ("route.actions[3]"). Members marked "or null" accept null or a missing member; a member of
// another kind is an error like a missing required one.
class Record {
public:
    // Keeps a reference to the JSON value, so the document must outlive the record.
    Record(const Json &j, std::string path) : m_j(j), m_path(std::move(path))
    {
        if (!j.is_object())
            throw JsonError(m_path + ": must be an object");
    }

    // Runs a strict reader, naming this record in its error.
    template<class F>
    decltype(auto) strict(F &&read) const
    {
        // Each read is wrapped just once, so a message carries the path of the innermost record
        // alone.
        try {
            return read();
        } catch (const JsonError &e) {
            throw JsonError(m_path + ": " + e.what());
        }
    }

    const std::string &path() const { return m_path; }
    const Json &json() const { return m_j; }
    bool has(std::string_view key) const { return json::member(m_j, key) != nullptr; }

    double number(std::string_view key) const
    {
        return strict([&] { return json::requireNumber(m_j, key); });
    }
    std::optional<double> numberOrNull(std::string_view key) const
    {
        if (!has(key))
            return std::nullopt;
        return number(key);
    }
    int integer(std::string_view key) const { return toInt(number(key), key); }
    std::optional<int> integerOrNull(std::string_view key) const
    {
        const auto v = numberOrNull(key);
        if (!v)
            return std::nullopt;
        return toInt(*v, key);
    }
    QString text(std::string_view key) const
    {
        return strict([&] { return json::requireString(m_j, key); });
    }
    std::optional<QString> textOrNull(std::string_view key) const
    {
        if (!has(key))
            return std::nullopt;
        return text(key);
    }
    // The list, or null for a missing or null member.
    const Json *listOrNull(std::string_view key) const
    {
        if (!has(key))
            return nullptr;
        // The decltype(auto) of strict and the lambda's reference return pass the array through
        // uncopied, so the pointer leads into the document itself.
        return &strict([&]() -> const Json & { return json::requireArray(m_j, key); });
    }

    [[noreturn]] void fail(std::string_view key, const std::string &what) const
    {
        throw JsonError(m_path + ": member \"" + std::string(key) + "\" " + what);
    }

private:
    // Whole numbers are stored truncated toward zero.
    int toInt(double v, std::string_view key) const
    {
        // The range is checked while still a double, since converting an out-of-range value to int
        // is undefined; the negated test also refuses NaN. Truncating first lets 2147483647.5 pass
        // as 2147483647, and -0.5 becomes 0.
        const double t = std::trunc(v);
        if (!(t >= std::numeric_limits<int>::min() && t <= std::numeric_limits<int>::max()))
            fail(key, "is out of range");
        return int(t);
    }

    const Json &m_j;
    std::string m_path;
};

std::string item(const std::string &path, std::string_view key, std::size_t i)
{
    return path + "." + std::string(key) + "[" + std::to_string(i) + "]";
}

// A value as text: a text as it stands, anything else as its JSON form.
QString textForm(const Json &v)
{
    if (v.is_string())
        return json::qstr(v.get_ref<const std::string &>());
    return json::toQString(v);
}

// Elements of another kind are converted instead of refused, so a number sent as 8 becomes the
// text 8.
QStringList textList(const Record &r, std::string_view key)
{
    QStringList out;
    if (const Json *list = r.listOrNull(key))
        for (const Json &v : *list)
            out.append(textForm(v));
    return out;
}

std::vector<Point> readPolyline(const Record &r)
{
    std::vector<Point> out;
    const Json *list = r.listOrNull("polyline");
    if (!list)
        return out;
    out.reserve(list->size());
    for (std::size_t i = 0; i < list->size(); ++i) {
        const Json &p = (*list)[i];
        // One bad pair fails the whole route, as leaving it out would change the line and the
        // distances summed along it. Values after the second are ignored.
        if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number())
            throw JsonError(item(r.path(), "polyline", i) + ": must be a [latitude, longitude] pair of numbers");
        out.push_back({p[0].get<double>(), p[1].get<double>()});
    }
    return out;
}

Maneuver readManeuver(const Record &r)
{
    Maneuver m;
    m.type = r.text("type");
    m.direction = r.textOrNull("direction");
    m.instruction = r.textOrNull("instruction").value_or(QString());
    m.position = {r.number("lat"), r.number("lng")};
    m.atM = r.integer("at_m");
    m.lengthM = r.integer("length_m");
    m.severity = r.textOrNull("severity");
    m.exit = r.textOrNull("exit");
    m.signs = r.textOrNull("signs");
    m.roundaboutExit = r.integerOrNull("roundabout_exit");
    m.signRefs = textList(r, "sign_refs");
    m.signTo = textList(r, "sign_to");
    return m;
}

// A limit without kmh is kept as a record, since it ends the one before it: with 80 at 0 and none
// at 500, progressAt gives no limit at 600.
SpeedLimit readLimit(const Record &r) { return {r.integer("at_m"), r.integerOrNull("kmh")}; }

std::optional<QString> readNotice(const Record &r)
{
    const Json *severity = json::member(r.json(), "severity");
    // Notices that are not critical are dropped before their other members are read, so only a
    // critical one without a title needs a code.
    if (!severity || *severity != "critical")
        return std::nullopt;
    if (auto title = r.textOrNull("title"))
        return title;
    return r.text("code");
}

TrafficStretch readStretch(const Record &r)
{
    TrafficStretch s;
    // The four bounds are required because timeAt interpolates between them; a missing speed or
    // delay becomes 0, and a level other than jam just leaves the flag false.
    s.startM = r.number("start_m");
    s.endM = r.number("end_m");
    s.startS = r.number("start_s");
    s.endS = r.number("end_s");
    const Json *level = json::member(r.json(), "level");
    s.jam = level && *level == "jam";
    s.speedKmh = r.integerOrNull("speed_kmh").value_or(0);
    s.delayS = r.integerOrNull("delay_s").value_or(0);
    return s;
}

RoadWorks readRoadWorks(const Record &r, const QTimeZone &zone)
{
    RoadWorks w;
    w.startM = r.number("start_m");
    w.endM = r.number("end_m");
    w.kind = r.textOrNull("kind").value_or(QStringLiteral("construction"));
    w.title = r.textOrNull("title").value_or(QString());
    const Json *critical = json::member(r.json(), "critical");
    w.critical = critical && critical->is_boolean() && critical->get<bool>();
    if (const Json *until = json::member(r.json(), "until")) {
        // An end time that cannot be parsed leaves `until` as it was built instead of failing the
        // route; a parsed one is converted to `zone`, whatever offset it came with.
        if (const auto t = iso::parse(textForm(*until), zone))
            w.until = t->toTimeZone(zone);
    }
    return w;
}

// Each element of a list member read as a record by `read`; null gives nothing.
template<class F>
void eachRecord(const Record &r, std::string_view key, F &&read)
{
    const Json *list = r.listOrNull(key);
    if (!list)
        return;
    // The record is a temporary that ends with the call, so `read` must copy out what it keeps.
    // The first bad element throws and ends the reading.
    for (std::size_t i = 0; i < list->size(); ++i)
        read(Record((*list)[i], item(r.path(), key, i)));
}

RoutePtr readRoute(const Record &r, const QTimeZone &zone)
{
    RouteDraft d;
    d.distanceM = r.integer("distance_m");
    // A negative length would make the scale negative, and alongWindow relies on along-distances
    // growing with the vertex index.
    if (d.distanceM < 0)
        r.fail("distance_m", "must not be negative");
    d.durationS = r.integer("duration_s");
    d.trafficDelayS = r.integerOrNull("traffic_delay_s");
    d.polyline = readPolyline(r);
    eachRecord(r, "actions", [&](const Record &m) { d.actions.push_back(readManeuver(m)); });
    eachRecord(r, "speed_limits", [&](const Record &l) { d.speedLimits.push_back(readLimit(l)); });
    eachRecord(r, "notices", [&](const Record &n) {
        if (auto text = readNotice(n))
            d.notices.append(*text);
    });
    // Each alternative is a full route read by this same function, so an error in one fails the
    // whole reply.
    eachRecord(r, "alternatives", [&](const Record &a) { d.alternatives.push_back(readRoute(a, zone)); });
    eachRecord(r, "traffic", [&](const Record &s) { d.traffic.push_back(readStretch(s)); });
    eachRecord(r, "road_works", [&](const Record &w) { d.roadWorks.push_back(readRoadWorks(w, zone)); });
    long long leg = 0;
    eachRecord(r, "legs", [&](const Record &l) {
        // Leg lengths become running ends: 12000, 8000 and 5000 give 12000, 20000 and 25000. The
        // sum is wider than int so that the check sees an overflow before the conversion.
        leg += l.integer("distance_m");
        if (leg > std::numeric_limits<int>::max() || leg < std::numeric_limits<int>::min())
            l.fail("distance_m", "is out of range");
        d.legEnds.push_back(int(leg));
    });
    // The lists keep the reply's order; build notes whether actions and limits ascend, and
    // progressAt picks its search by that.
    return RouteData::build(std::move(d));
}

} // namespace

RoutePtr RouteData::fromJson(const Json &reply, const Clock &clock)
{
    return readRoute(Record(reply, "route"), clock.localZone());
}

} // namespace corvane::nav
