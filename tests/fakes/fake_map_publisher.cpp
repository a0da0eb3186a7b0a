/*
 * Keeps a chain of daily map states in m_days and serves it through routes on a FakeServer. The
 * constructor builds the first day from the base tiles and registers the routes; publish() derives
 * the next day from the newest one, with a new full file and, unless the edit is empty, a patch
 * between the two. The handlers look into m_days when a request comes, so a new day is served
 * without registering anything again. They capture this, so the publisher must live as long as the
 * server can call them.
 */
#include "fake_map_publisher.h"

#include "offline/patch_format.h"
#include "offline/pmtiles_writer.h"

#include <QRandomGenerator>

#include <stdexcept>

namespace corvane::fakes {

namespace {

QByteArray countryFile(const FakeMapPublisher::Tiles &tiles)
{
    // The map iterates by ascending id, so the writer gets the tiles sorted. Their bytes go in as
    // given, which is why the options declare no tile compression.
    std::vector<offline::PmTileInput> input;
    for (const auto &[id, data] : tiles)
        input.push_back({id, data});
    offline::PmWriteOptions options;
    options.tileCompression = offline::pmCompressionNone;
    return offline::writePmTiles(input, options);
}

} // namespace

FakeMapPublisher::FakeMapPublisher(FakeServer &server, QString code, QDate firstDay, Tiles base)
    : m_server(server)
    , m_code(std::move(code))
{
    Day first;
    first.state = firstDay.toString(QStringLiteral("yyyyMMdd"));
    // Built before the next line moves base away.
    first.full = countryFile(base);
    first.tiles = std::move(base);
    m_days.push_back(std::move(first));

    m_server.on("GET", QStringLiteral("/offline-maps/manifest.json"), [this](const RecordedRequest &) {
        // Built anew for each request, so override changes only the served copy and manifest()
        // still returns the unchanged one.
        Json m = manifest();
        if (override)
            override(m);
        return Reply::json(m);
    });
    m_server.on("GET", QStringLiteral("/offline-maps/%1.pmtiles").arg(m_code),
                [this](const RecordedRequest &) { return Reply::file(m_days.back().full); });
    m_server.on("GET", QStringLiteral("/offline-maps/%1-*").arg(m_code), [this](const RecordedRequest &r) {
        // The last path segment is the file name, for example "bg-20240131-20240201.patch". Days
        // without a patch have an empty name and are passed over; an unknown name gets 404.
        const QString name = r.path.section(QLatin1Char('/'), -1);
        for (const Day &d : m_days) {
            if (!d.patchName.isEmpty() && d.patchName == name)
                return Reply::file(d.patch);
        }
        return Reply::empty(404);
    });
}

void FakeMapPublisher::publish(const Edit &edit)
{
    // Refers into m_days, so the new day must be complete before push_back(), which may move the
    // elements.
    const Day &last = m_days.back();
    Day next;
    // Goes through QDate so that months and years roll over: "20240131" is followed by "20240201".
    next.state = QDate::fromString(last.state, QStringLiteral("yyyyMMdd")).addDays(1).toString(QStringLiteral("yyyyMMdd"));
    next.tiles = last.tiles;
    std::vector<offline::PatchChange> changed;
    std::vector<offline::PatchDeletion> deleted;
    for (const auto &[id, data] : edit.changed) {
        next.tiles[id] = data;
        changed.push_back({id, 1, data});
    }
    std::vector<quint64> gone = edit.deleted;
    // The changed tiles come sorted from their map, but the deleted ids are in the caller's order;
    // sorting gives encodePatch() both lists by ascending id.
    std::sort(gone.begin(), gone.end());
    for (quint64 id : gone) {
        // Thrown before m_days is touched, so a rejected edit leaves the published days as they
        // were.
        if (edit.changed.count(id))
            throw std::invalid_argument("a tile both changed and deleted");
        next.tiles.erase(id);
        deleted.push_back({id, 1});
    }
    next.full = countryFile(next.tiles);
    // After an empty edit patchName stays empty, which makes manifest() list a link without "file"
    // and "size".
    if (!changed.empty() || !deleted.empty()) {
        next.patchName = QStringLiteral("%1-%2-%3.patch").arg(m_code, last.state, next.state);
        next.patch = offline::encodePatch(last.state, next.state, 0, changed, deleted);
    }
    m_days.push_back(std::move(next));
}

FakeMapPublisher::Edit FakeMapPublisher::randomEdit(quint32 seed, int count, int deletions) const
{
    // The generator is seeded here, so the same seed, counts and newest day give the same edit.
    QRandomGenerator rng(seed);
    const Tiles &now = m_days.back().tiles;
    std::vector<quint64> ids;
    for (const auto &[id, data] : now)
        ids.push_back(id);
    // Taken before the deletions, so new ids lie beyond every tile of the day: with a highest id
    // of 40 they fall in 41 to 56, with no tiles in 1 to 16.
    const quint64 top = ids.empty() ? 0 : ids.back();
    Edit edit;
    for (int i = 0; i < deletions && !ids.empty(); ++i) {
        const std::size_t k = rng.bounded(quint32(ids.size()));
        edit.deleted.push_back(ids[k]);
        // Taking the id out keeps it from being deleted twice or picked as changed below. When the
        // ids run out, fewer than `deletions` are deleted.
        ids.erase(ids.begin() + qsizetype(k));
    }
    // Counts distinct ids, as drawing one again only replaces its data. At most the remaining
    // tiles plus 16 new ids can be drawn, so count must stay within that for the loop to end.
    while (int(edit.changed.size()) < count) {
        // Mostly existing tiles, now and then one past the end.
        const quint64 id = rng.bounded(8) == 0 || ids.empty() ? top + 1 + rng.bounded(16) : ids[rng.bounded(quint32(ids.size()))];
        if (std::find(edit.deleted.begin(), edit.deleted.end(), id) != edit.deleted.end())
            continue;
        // From 64 to 575 random bytes; the loop below fills the uninitialized array completely.
        QByteArray data(64 + rng.bounded(512), Qt::Uninitialized);
        for (char &c : data)
            c = char(rng.bounded(256));
        edit.changed[id] = data;
    }
    return edit;
}

// Throws for a state that was not published. The reference, which tiles() passes on, holds only
// until the next publish(), as that may move the days.
const FakeMapPublisher::Day &FakeMapPublisher::day(const QString &state) const
{
    for (const Day &d : m_days) {
        if (d.state == state)
            return d;
    }
    throw std::out_of_range("no such day: " + state.toStdString());
}

const FakeMapPublisher::Tiles &FakeMapPublisher::tiles(const QString &state) const { return day(state).tiles; }
QByteArray FakeMapPublisher::fullFile(const QString &state) const { return day(state).full; }
QByteArray FakeMapPublisher::patch(const QString &to) const { return day(to).patch; }
QString FakeMapPublisher::patchName(const QString &to) const { return day(to).patchName; }

Json FakeMapPublisher::manifest() const
{
    Json updates = Json::array();
    // Starts at 1 because a link needs a day before it: three days give two links, and a single
    // day gives an empty list.
    for (std::size_t i = 1; i < m_days.size(); ++i) {
        const Day &d = m_days[i];
        Json link{{"from", json::str(m_days[i - 1].state)}, {"to", json::str(d.state)}};
        if (!d.patchName.isEmpty()) {
            link["file"] = json::str(d.patchName);
            link["size"] = d.patch.size();
        }
        updates.push_back(std::move(link));
    }
    const Day &last = m_days.back();
    Json country{{"code", json::str(m_code)},
                 {"name_bg", json::str(m_code)},
                 {"name_en", json::str(m_code)},
                 {"file", json::str(m_code + QStringLiteral(".pmtiles"))},
                 {"size", last.full.size()},
                 {"build", json::str(last.state)},
                 {"state", json::str(last.state)},
                 {"updates", std::move(updates)},
                 {"bbox", Json::array({-180, -85, 180, 85})}};
    return Json{{"build", json::str(last.state)}, {"countries", Json::array({std::move(country)})}};
}

} // namespace corvane::fakes
