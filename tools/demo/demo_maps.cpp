/*
 * Serves offline country maps from the demo server: a manifest and the files it lists. A file is
 * put together on each request from one shared set of test tiles plus a padding tile that brings
 * it to the country's size. The manifest builds each file once to learn its byte size. The route
 * handlers hold a pointer to this object, so it must live as long as they can be called.
 */
#include "demo_maps.h"

#include "offline/pmtiles_writer.h"
#include "offline/tile_id.h"
#include "test_country.h"

#include <algorithm>
#include <vector>

namespace corvane::demo {

using fakes::RecordedRequest;
using fakes::Reply;

namespace {

struct Country {
    const char *code;
    const char *nameBg;
    const char *nameEn;
    int megabytes;
};

constexpr Country kCountries[] = {
    {"bg", "България", "Bulgaria", 12},
    {"ro", "Румъния", "Romania", 18},
    {"gr", "Гърция", "Greece", 14},
    {"rs", "Сърбия", "Serbia", 9},
    {"mk", "Северна Македония", "North Macedonia", 3},
    {"ba", "Босна и Херцеговина", "Bosnia and Herzegovina", 6},
    {"hu", "Унгария", "Hungary", 11},
    {"at", "Австрия", "Austria", 13},
    {"de", "Германия", "Germany", 31},
};

constexpr int kMaxZoom = 14;

// Null for an unknown code, which file() turns into empty bytes and the route into a 404.
const Country *find(const QString &code)
{
    for (const Country &c : kCountries)
        if (code == QLatin1String(c.code))
            return &c;
    return nullptr;
}

// The test country's tiles up to the level the map view reads (14; it draws them larger beyond),
// made once.
const std::vector<offline::PmTileInput> &countryTiles()
{
    // Sorted by tile id once; file() relies on that order when it appends its padding at the end.
    static const std::vector<offline::PmTileInput> tiles = [] {
        std::vector<offline::PmTileInput> input;
        for (const auto &t : mapgen::generateTestCountry(0, kMaxZoom))
            input.push_back({offline::zxyToTileId(t.z, quint32(t.x), quint32(t.y)),
                             QByteArray(t.bytes.data(), qsizetype(t.bytes.size()))});
        std::sort(input.begin(), input.end(), [](const auto &a, const auto &b) { return a.tileId < b.tileId; });
        return input;
    }();
    return tiles;
}

} // namespace

DemoMaps::DemoMaps(fakes::FakeServer &server)
    : m_server(server)
{
    // The manifest's route comes second: a later route wins.
    m_server.on("GET", QStringLiteral("/offline-maps/*"), [this](const RecordedRequest &r) {
        const QString name = r.path.mid(QStringLiteral("/offline-maps/").size());
        // The 8 characters cut off are ".pmtiles", so "bg.pmtiles" asks for "bg"; a name without
        // that ending gets the 404.
        const QByteArray content = name.endsWith(QLatin1String(".pmtiles")) ? file(name.chopped(8)) : QByteArray();
        if (content.isEmpty())
            return Reply::json(Json{{"message", "Not Found"}}, 404);
        return Reply::file(content);
    });
    m_server.on("GET", QStringLiteral("/offline-maps/manifest.json"),
                [this](const RecordedRequest &) { return Reply::json(manifest()); });
}

QByteArray DemoMaps::file(const QString &code) const
{
    const Country *c = find(code);
    if (!c)
        return {};
    // Uncompressed tiles, so that the padding (one far-off tile of zeros) keeps its size.
    std::vector<offline::PmTileInput> tiles = countryTiles();
    // For bg this is 12,000,000 zero bytes. Tile ids grow with the zoom level, so a tile of level
    // 15 comes after those of levels 0 to 14 and the list stays sorted.
    tiles.push_back({offline::zxyToTileId(kMaxZoom + 1, 0, 0), QByteArray(qsizetype(c->megabytes) * 1'000'000, '\0')});
    offline::PmWriteOptions options;
    options.tileCompression = offline::pmCompressionNone;
    options.minZoom = 0;
    // The padding tile's level 15 stays outside the stated range, so a reader that keeps to the
    // range does not ask for it.
    options.maxZoom = kMaxZoom;
    options.minLon = mapgen::TestCountry::kWest;
    options.minLat = mapgen::TestCountry::kSouth;
    options.maxLon = mapgen::TestCountry::kEast;
    options.maxLat = mapgen::TestCountry::kNorth;
    return offline::writePmTiles(tiles, options);
}

Json DemoMaps::manifest()
{
    Json countries = Json::array();
    for (const Country &c : kCountries) {
        const QString code = QLatin1String(c.code);
        // The size has to match the bytes file() serves, so the file is really built here; only
        // its size is kept for later manifests.
        if (!m_sizes.contains(code))
            m_sizes.insert(code, file(code).size());
        countries.push_back(Json{{"code", c.code},
                                 {"name_bg", c.nameBg},
                                 {"name_en", c.nameEn},
                                 {"file", json::str(code + QStringLiteral(".pmtiles"))},
                                 {"size", m_sizes.value(code)},
                                 {"build", json::str(kBuild)}});
    }
    return Json{{"build", json::str(kBuild)}, {"countries", countries}};
}

} // namespace corvane::demo
