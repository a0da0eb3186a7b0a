/*
 * Parses country outlines from JSON into shapes that can be labelled and hit-tested, and keeps the
 * answer in a file between uses. Both loading paths try the file first, and a young, usable one
 * ends the call without a fetch. Otherwise the fetched JSON goes through the same parser as the
 * file's text. On failure load() lets fetch and parse errors reach the caller, while loadOrKeep()
 * logs them and returns what it read from the file.
 */
#include "nav/ban_borders.h"

#include "core/whole_file.h"
#include "nav/ban_json.h"
#include "nav/log.h"
#include "platform/app_paths.h"

#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace corvane::nav {

using json::JsonError;
using banjson::malformed;

namespace {

BanCountryShape::Ring ring(const Json &flat)
{
    if (!flat.is_array())
        throw JsonError("country outline: a ring is not a list");
    BanCountryShape::Ring out;
    out.reserve(flat.size() / 2);
    // Stopping at i + 1 keeps each pair inside the list: five numbers give two points, and the
    // fifth is left to the check below.
    for (size_t i = 0; i + 1 < flat.size(); i += 2) {
        if (!flat[i].is_number() || !flat[i + 1].is_number())
            throw JsonError("country outline: a ring holds something else than numbers");
        out.push_back({flat[i].get<double>(), flat[i + 1].get<double>()});
    }
    if (flat.size() % 2 == 1 && !flat.back().is_number())
        throw JsonError("country outline: a ring holds something else than numbers");
    return out;
}

struct Box {
    double south, west, north, east;
    double size() const { return (north - south) * (east - west); }
};

// Needs a ring with at least one point, because the box starts there and grows to take in the
// rest.
Box boxOf(const BanCountryShape::Ring &r)
{
    Box b{r.front().lat, r.front().lng, r.front().lat, r.front().lng};
    for (const map::LatLng &p : r) {
        b.south = std::min(b.south, p.lat);
        b.north = std::max(b.north, p.lat);
        b.west = std::min(b.west, p.lng);
        b.east = std::max(b.east, p.lng);
    }
    return b;
}

} // namespace

std::vector<BanCountryShape> BanCountryShape::parse(const Json &json)
{
    if (!json.is_object())
        throw JsonError("country outlines are not an object");
    std::vector<BanCountryShape> out;
    const Json *countries = banjson::list(json, "countries", "country outlines");
    if (!countries)
        return out;
    // One bad country raises out of the whole parse, so a caller gets the complete list or
    // nothing.
    for (const Json &c : *countries) {
        if (!c.is_object())
            throw JsonError("country outline is not an object");
        BanCountryShape shape;
        shape.code = json::requireString(c, "code");
        for (const Json &poly : json::requireArray(c, "polys")) {
            if (!poly.is_array())
                malformed("country outline", "polys", "holds a polygon that is not a list");
            Polygon p;
            for (const Json &r : poly)
                p.push_back(ring(r));
            shape.polys.push_back(std::move(p));
        }
        out.push_back(std::move(shape));
    }
    return out;
}

std::optional<map::LatLng> BanCountryShape::label() const
{
    // The outer optional tells whether the label was worked out, the inner one whether there is
    // any, so a shape without a label is not searched again. polys must be filled before the first
    // call.
    if (m_label)
        return *m_label;
    std::optional<map::LatLng> at;
    if (!polys.empty() && !polys.front().empty() && !polys.front().front().empty()) {
        Box best = boxOf(polys.front().front());
        // Starting below zero lets a box of no size win, such as an outline of one point.
        double bestSize = -1;
        for (const Polygon &p : polys) {
            if (p.empty() || p.front().empty())
                continue;
            const Box b = boxOf(p.front());
            if (b.size() > bestSize) {
                best = b;
                bestSize = b.size();
            }
        }
        at = map::LatLng{(best.south + best.north) / 2, (best.west + best.east) / 2};
    }
    m_label = at;
    return at;
}

bool BanCountryShape::contains(map::LatLng point) const
{
    const double x = point.lng, y = point.lat;
    for (const Polygon &poly : polys) {
        // Starts anew for each polygon, so overlapping polygons do not cancel each other out.
        bool inside = false;
        for (const Ring &r : poly) {
            const size_t n = r.size();
            // k trails j and starts at the last point, so the closing edge is tested too. For an
            // empty ring n - 1 wraps around, but the body is not entered.
            for (size_t j = 0, k = n - 1; j < n; k = j++) {
                const map::LatLng &a = r[j], &b = r[k];
                // Counts the edges met by a line running east from the point. For the edge (40,
                // 20) to (44, 24) and latitude 41 the crossing is at longitude 21, so a point at
                // 20.5 flips the flag. The first condition is false for level edges, which keeps
                // the divisor from being zero.
                if ((a.lat > y) != (b.lat > y) && x < a.lng + (y - a.lat) * (b.lng - a.lng) / (b.lat - a.lat))
                    inside = !inside;
            }
        }
        if (inside)
            return true;
    }
    return false;
}

// ---- the file ----

BanBordersFile::BanBordersFile(QString path, const Clock &clock)
    : m_path(std::move(path))
    , m_clock(clock)
{
}

QString BanBordersFile::defaultPath() { return AppPaths::supportPath(QStringLiteral("ban-borders.json")); }

bool BanBordersFile::exists() const { return QFileInfo::exists(m_path); }

bool BanBordersFile::young() const
{
    const QFileInfo info(m_path);
    if (!info.exists())
        return false;
    const QDateTime modified = info.lastModified().toUTC();
    if (!modified.isValid())
        throw std::runtime_error("the outline file's time cannot be read");
    // A file exactly 30 days old is no longer young; a modification time ahead of the clock gives
    // a negative age and counts as young.
    return m_clock.now() - fromDateTime(modified) < kMaxAge;
}

std::vector<BanCountryShape> BanBordersFile::read() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the outline file cannot be read");
    const Json json = json::parseOrThrow(file.readAll());
    if (!json.is_object())
        throw JsonError("the outline file holds no object");
    return BanCountryShape::parse(json);
}

bool BanBordersFile::write(const Json &answer) const
{
    try {
        writeWholeFile(m_path, json::dump(answer), FileAccess::Shared);
        return true;
    } catch (const std::exception &e) {
        qCWarning(lcNav) << "country outlines: the file could not be written:" << e.what();
        return false;
    }
}

QCoro::Task<std::vector<BanCountryShape>> BanBordersFile::load(Fetch fetch) const
{
    const BanBordersFile self = *this; // the caller's object may be gone when the answer comes
    // Stays true when a check below raises, and is cleared only once the file is known to be
    // missing or too old.
    bool keepFile = true;
    try {
        if (self.young())
            co_return self.read();
        keepFile = false;
    } catch (const std::exception &e) {
        qCWarning(lcNav) << "country outlines: the file is not usable:" << e.what();
    }
    // Sits after the handler because a coroutine may not await inside a catch block.
    auto call = fetch();
    const Json answer = co_await std::move(call);
    if (!answer.is_object())
        throw JsonError("country outlines are not an object");
    if (!keepFile)
        self.write(answer); // a failure is logged with its reason
    co_return BanCountryShape::parse(answer);
}

QCoro::Task<std::vector<BanCountryShape>> BanBordersFile::loadOrKeep(FetchMaybe fetch) const
{
    const BanBordersFile self = *this; // the caller's object may be gone when the answer comes
    std::vector<BanCountryShape> old;
    bool writable = true;
    if (self.exists()) {
        try {
            // Read before the age is checked, because an old file's shapes are the fallback when
            // no usable answer comes.
            old = self.read();
            if (self.young())
                co_return old;
        } catch (const std::exception &e) {
            writable = false;
            qCWarning(lcNav) << "country outlines: the file is not usable:" << e.what();
        }
    }
    std::optional<Json> answer;
    if (fetch) {
        try {
            auto call = fetch();
            answer = co_await std::move(call);
        } catch (const std::exception &e) {
            qCWarning(lcNav) << "country outlines not fetched:" << e.what();
        }
    }
    if (!answer || !answer->is_object())
        co_return old;
    std::vector<BanCountryShape> fresh;
    try {
        fresh = BanCountryShape::parse(*answer);
    } catch (const std::exception &e) {
        // A broken answer never replaces outlines that work.
        qCWarning(lcNav) << "country outlines: the answer is not usable:" << e.what();
        co_return old;
    }
    // Still true when there was no file, so the first good answer creates it.
    if (writable)
        self.write(*answer); // a failure is logged with its reason
    co_return fresh;
}

} // namespace corvane::nav
