/*
 * Tests how single map tiles are served from an installed country file or, failing that, read from
 * the country's file on the server. Each test publishes a manifest on a fake server, waits until
 * the store has read it, and then asks the store's online provider for tiles. The fixture counts
 * the openings of remote files, so the tests can tell a reused file from one opened again. Further
 * tests cover the check of a tile against a country's box and the reuse of built themes.
 */
#include "offline/corvane_tile_provider.h"
#include "offline/tile_id.h"
#include "store_fixture.h"

#include "map/vector_style.h"

using namespace corvane;
using namespace corvane::test;
using offline::PmTilesFile;
using Reply = fakes::Reply;

namespace {

// A country file holding one tile, (8, 136, 86), whose bytes are `content`.
QByteArray oneTileFile(const QByteArray &content)
{
    offline::PmWriteOptions options;
    options.minZoom = 0;
    options.maxZoom = 14;
    return offline::writePmTiles({{offline::zxyToTileId(8, 136, 86), content}}, options);
}

struct Outcome {
    QByteArray bytes;
    std::string error;
    int status = 0;
};

// Runs one request to its end and turns a TileProviderError into plain values that can be
// compared. The status 200 is set here for any tile that arrives; the provider itself returns only
// bytes.
Outcome ask(offline::CorvaneTileProvider *provider, int z, int x, int y)
{
    try {
        return {run(provider->provide(z, x, y)), {}, 200};
    } catch (const map::TileProviderError &e) {
        return {{}, e.what(), e.status};
    }
}

} // namespace

class TileProviderTest : public StoreFixture {
protected:
    TileProviderTest()
    {
        // Stands in for the store's way of opening a remote file. The count goes up before the
        // file is read, so an opening that fails is counted too.
        store->openRemote = [this](QUrl url) -> QCoro::Task<std::optional<PmTilesFile>> {
            ++opens;
            std::optional<PmTilesFile> file = co_await PmTilesFile::openUrl(url, &client, sandbox.clock);
            co_return file;
        };
    }

    // "de" on the server with the box of Germany-like bounds around the tile (8, 136, 86).
    void publishDe(const QByteArray &file, const QString &build = QStringLiteral("20250301"))
    {
        Json c = country(QStringLiteral("de"), file, build);
        // West, south, east, north in degrees. At zoom 8 a column is 360 / 256 = 1.40625° wide, so
        // column 136 starts at 11.25° and column 137 ends at about 14.06°, both inside 5.5 to 15.
        c["bbox"] = Json::array({5.5, 47, 15, 55.1});
        serveManifest(Json::array({c}), build);
        server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file));
        store->useServer(server.url());
        // The manifest arrives asynchronously, so both conditions are needed: the loading has
        // ended and the build is the one just published. A failed ASSERT here leaves only this
        // helper, not the test that called it.
        ASSERT_TRUE(waitUntil([&] { return !store->listLoading() && store->manifestBuild() == build; }));
    }

    QObject client; // the range reads end with it
    int opens = 0;
};

TEST_F(TileProviderTest, SeaTileIsNoTileWithoutARequest)
{
    publishDe(oneTileFile("land"));
    const Outcome o = ask(store->onlineProvider(), 8, 10, 10);
    EXPECT_EQ(o.error, "no tile");
    EXPECT_EQ(o.status, 404);
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(mapRequests(), 0);
}

TEST_F(TileProviderTest, ServerTileThenOneOpeningForConcurrentTiles)
{
    publishDe(oneTileFile("from the server"));
    auto *provider = store->onlineProvider();
    // All three requests are made before the first is waited for, so they overlap while the file
    // is still being opened and have to share that one opening.
    auto a = provider->provide(8, 136, 86);
    auto b = provider->provide(8, 136, 86);
    auto c = provider->provide(8, 137, 86); // inside the box, not in the file
    EXPECT_EQ(run(std::move(a)), "from the server");
    EXPECT_EQ(run(std::move(b)), "from the server");
    EXPECT_THROW(run(std::move(c)), map::TileProviderError);
    EXPECT_EQ(opens, 1);
}

TEST_F(TileProviderTest, InstalledFirstAndTheServerWhenOfflineMapsAreOff)
{
    publishDe(oneTileFile("from the server"));
    installAndLoad({installedRecord(QStringLiteral("de"), QStringLiteral("20250301"))}, oneTileFile("installed"));
    ASSERT_EQ(store->layers().size(), 1u);
    auto *provider = store->onlineProvider();
    EXPECT_EQ(ask(provider, 8, 136, 86).bytes, "installed");
    // An installed country is not asked of the server, even for a tile its file lacks.
    EXPECT_EQ(ask(provider, 8, 137, 86).status, 404);
    EXPECT_EQ(opens, 0);

    // With offline maps off the installed file no longer counts, and the same tile now comes from
    // the server.
    run(store->setEnabled(false));
    EXPECT_EQ(ask(provider, 8, 136, 86).bytes, "from the server");
    EXPECT_EQ(opens, 1);
}

TEST_F(TileProviderTest, FailedOpeningSkipsTheCountryForThirtySeconds)
{
    publishDe(oneTileFile("x"));
    server.on("GET", "/offline-maps/de.pmtiles", Reply::empty(404));
    auto *provider = store->onlineProvider();
    EXPECT_EQ(ask(provider, 8, 136, 86).status, 404);
    EXPECT_EQ(opens, 1);
    // Taken after the failed opening, so an unchanged number later means that the second ask sent
    // nothing at all.
    const int requests = mapRequests();
    sandbox.clock.advance(std::chrono::seconds(29));
    EXPECT_EQ(ask(provider, 8, 136, 86).status, 404);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(mapRequests(), requests);

    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(oneTileFile("back")));
    // 29 s + 1 s make exactly 30 s since the failure, and at that moment the country is tried
    // again.
    sandbox.clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(ask(provider, 8, 136, 86).bytes, "back");
    EXPECT_EQ(opens, 2);
}

TEST_F(TileProviderTest, NewBuildOrServerOpensTheFilesAgain)
{
    publishDe(oneTileFile("first"));
    auto *provider = store->onlineProvider();
    EXPECT_EQ(ask(provider, 8, 136, 86).bytes, "first");
    EXPECT_EQ(ask(provider, 8, 136, 86).bytes, "first");
    EXPECT_EQ(opens, 1);

    // Only the build differs in what matters here: the file name stays the same, yet the file
    // already open must not be used any more. The entry has no bbox, which does not keep the tile
    // from being found.
    store->applyManifest(Json{{"build", "20250302"},
                              {"countries", Json::array({Json{{"code", "de"}, {"file", "de.pmtiles"}, {"size", 1},
                                                              {"build", "20250302"}}})}});
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(oneTileFile("second")));
    EXPECT_EQ(ask(provider, 8, 136, 86).bytes, "second");
    EXPECT_EQ(opens, 2);

    fakes::FakeServer other{sandbox.clock};
    other.on("GET", "/offline-maps/manifest.json",
             Reply::json(Json{{"build", "20250302"},
                              {"countries", Json::array({Json{{"code", "de"}, {"file", "de.pmtiles"}, {"size", 1},
                                                              {"build", "20250302"}}})}}));
    other.on("GET", "/offline-maps/de.pmtiles", Reply::file(oneTileFile("other server")));
    // This server publishes the same build 20250302, so it is the change of server that leads to
    // the third opening.
    store->useServer(other.url());
    EXPECT_EQ(ask(provider, 8, 136, 86).bytes, "other server");
    EXPECT_EQ(opens, 3);
}

// The box is west 0, south 10, east 10, north 20. Tile (8, 130, 120) covers about 2.8° to 4.2°
// east and 9.8° to 11.2° north, so it crosses the southern edge and counts. Tile (8, 130, 100)
// lies near 36° north, above the box.
TEST(TileProviderReach, TileTouchingTheBoxCounts)
{
    offline::OfflineCountry c;
    c.bbox = {0, 10, 10, 20};
    struct Case {
        int z, x, y;
        bool reaches;
    };
    // (1, 0, 0) is west of 0° and north of the equator: its east edge lies on the box's west edge.
    for (const Case t : {Case{1, 0, 0, true}, Case{1, 0, 1, false}, Case{1, 1, 0, true}, Case{1, 1, 1, false},
                         Case{0, 0, 0, true}, Case{8, 130, 120, true}, Case{8, 130, 100, false}})
        EXPECT_EQ(offline::OfflineMaps::_reaches(c, t.z, t.x, t.y), t.reaches) << t.z << "/" << t.x << "/" << t.y;
    // Three numbers are not a box, and a country without a usable box is taken to reach every
    // tile, here even one in the far north-west corner.
    c.bbox = {1, 2, 3};
    EXPECT_TRUE(offline::OfflineMaps::_reaches(c, 8, 0, 0));
}

TEST_F(TileProviderTest, ThemesAreBuiltOncePerCombination)
{
    // The comparisons are between the returned pointers, so the same arguments must give back the
    // same built theme. The language is part of the combination as well: the ids end in "bg"
    // before the change and in "en" after it.
    const auto a = store->theme(false, false);
    EXPECT_EQ(store->theme(false, false), a);
    EXPECT_NE(store->theme(true, false), a);
    EXPECT_EQ(a->id, "corvane-day-bg");
    run(lang.set(QStringLiteral("en")));
    EXPECT_EQ(store->theme(false, true)->id, "corvane-night-en");
}
