/*
 * Checks when the store offers an update as a chain of patches and when it falls back to the full
 * file. Each test installs records, applies a manifest, then asks the store for the chain, the
 * bytes to fetch and whether there is an update at all. These are separate answers: a country can
 * have an update without having a chain, and then the full size is what counts. The installed
 * records must be loaded before the manifest is applied, as the chain starts from the installed
 * state.
 */
#include "store_fixture.h"

using namespace corvane;
using namespace corvane::offline;
using namespace corvane::test;

namespace {

// Links from day `first` on: "d<first>" -> "d<first+1>" -> ...
Json links(int count, qint64 size, int first = 0)
{
    // With a count of 2 this gives d0 to d1 and d1 to d2, so every link starts where the one
    // before it ended.
    Json out = Json::array();
    for (int i = first; i < first + count; ++i)
        out.push_back(Json{{"from", "d" + std::to_string(i)}, {"to", "d" + std::to_string(i + 1)},
                           {"file", "de-" + std::to_string(i) + ".patch"}, {"size", size}});
    return out;
}

} // namespace

using PatchChains = StoreFixture;

TEST_F(PatchChains, TheChainRuleAcceptsUpToHalfTheFileAndNinetyOneLinks)
{
    installAndLoad({installedRecord(QStringLiteral("de"), QStringLiteral("d0"))});
    struct Case {
        const char *name;
        int links;
        qint64 linkSize;
        qint64 fullSize;
        std::optional<int> chain; // links in the answer; none for no chain
        qint64 updateBytes;
    };
    // Each limit is met exactly and then passed by one. Two links of 100 make 200, which is half
    // of 400 and accepted, but more than half of 399 and refused. The 92 links total only 92 bytes
    // of 1000, so there the count alone decides.
    const Case cases[] = {
        {"two links of 100, size 400", 2, 100, 400, 2, 200},
        {"two links of 100, size 399", 2, 100, 399, std::nullopt, 399},
        {"two links of 100, size 401", 2, 100, 401, 2, 200},
        {"91 links", 91, 1, 1000, 91, 91},
        {"92 links", 92, 1, 1000, std::nullopt, 1000},
        {"links without data", 3, 0, 10, 3, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The manifest's state is the end of the last link, so the links lead exactly to the
        // target.
        const std::string target = "d" + std::to_string(c.links);
        store->applyManifest(Json{{"build", "d0"},
                                  {"countries", Json::array({Json{{"code", "de"}, {"file", "de.pmtiles"}, {"size", c.fullSize},
                                                                  {"build", "d0"}, {"state", target}, {"updates", links(c.links, c.linkSize)}}})}});
        const auto chain = store->updatesFor(QStringLiteral("de"));
        // Has to stop the test on a mismatch, since the expected length is read from c.chain once
        // a chain is there.
        ASSERT_EQ(chain.has_value(), c.chain.has_value());
        if (chain) {
            ASSERT_EQ(int(chain->size()), *c.chain);
            EXPECT_EQ(chain->front().from, QStringLiteral("d0"));
            EXPECT_EQ(chain->back().to, json::qstr(target));
        }
        EXPECT_EQ(store->updateBytes(QStringLiteral("de")), c.updateBytes);
        // Holds in the refused cases too: the installed d0 differs from the target whichever way
        // the update is fetched.
        EXPECT_TRUE(store->hasUpdate(QStringLiteral("de")));
    }
}

TEST_F(PatchChains, ACurrentMapHasAnEmptyChainAndNothingToFetch)
{
    // The third argument is the state reached by patches on top of build d0. It equals the
    // manifest's state, so the links it still lists are not needed.
    installAndLoad({installedRecord(QStringLiteral("de"), QStringLiteral("d0"), QStringLiteral("d2"))});
    store->applyManifest(Json{{"countries", Json::array({Json{{"code", "de"}, {"file", "de.pmtiles"}, {"size", 10},
                                                            {"build", "d0"}, {"state", "d2"}, {"updates", links(2, 5)}}})}});
    ASSERT_TRUE(store->updatesFor(QStringLiteral("de")));
    // An empty chain means there is nothing to do. No chain at all would mean that the full file
    // is needed.
    EXPECT_TRUE(store->updatesFor(QStringLiteral("de"))->empty());
    EXPECT_EQ(store->updateBytes(QStringLiteral("de")), 0);
    EXPECT_FALSE(store->hasUpdate(QStringLiteral("de")));
}

TEST_F(PatchChains, GapsMissingStatesAndUnknownCountriesGiveNoChain)
{
    installAndLoad({installedRecord(QStringLiteral("de"), QStringLiteral("d0")), installedRecord(QStringLiteral("at"), QStringLiteral("x"))});
    Json gap = links(3, 1);
    // Removes d1 to d2. What is left reaches d1 and then starts again at d2, so d3 cannot be
    // reached from d0.
    gap.erase(1);
    store->applyManifest(Json{{"build", "m1"},
                              {"countries", Json::array({Json{{"code", "de"}, {"file", "de"}, {"size", 100}, {"build", "d0"},
                                                              {"state", "d3"}, {"updates", gap}},
                                                         Json{{"code", "at"}, {"file", "at"}, {"size", 100}}})}});
    EXPECT_FALSE(store->updatesFor(QStringLiteral("de")));
    // Without a chain the cost is the full file, 100, and not the 2 bytes of the remaining links.
    EXPECT_EQ(store->updateBytes(QStringLiteral("de")), 100);
    // "at" has neither build nor state: no chain, and the update check compares with the manifest's build.
    EXPECT_FALSE(store->updatesFor(QStringLiteral("at")));
    EXPECT_TRUE(store->hasUpdate(QStringLiteral("at")));
    // This country is neither installed nor in the manifest, and the store answers with nothing,
    // false and zero instead of failing.
    EXPECT_FALSE(store->updatesFor(QStringLiteral("pl")));
    EXPECT_FALSE(store->hasUpdate(QStringLiteral("pl")));
    EXPECT_EQ(store->updateBytes(QStringLiteral("pl")), 0);
}

TEST_F(PatchChains, TotalsCountPatchFilesOnDisk)
{
    auto de = installedRecord(QStringLiteral("de"), QStringLiteral("d0"));
    // Only the first of these files is created below. The other stays listed in the record and
    // must add nothing to the total.
    de.patches = {path(QStringLiteral("a.patch")), path(QStringLiteral("missing.patch"))};
    // The patch is written before installAndLoad runs, so its directory has to be made here.
    QDir().mkpath(mapsDir);
    QFile a(path(QStringLiteral("a.patch")));
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    a.write(QByteArray(77, 'x'));
    // Closing flushes the 77 bytes to disk, where the store must find them when it adds up sizes.
    a.close();
    installAndLoad({de});
    EXPECT_EQ(store->totalBytes(), 1000 + 77);
    // A base file that is no map keeps its entry, without a layer.
    EXPECT_EQ(store->installed().size(), 1);
    EXPECT_FALSE(store->hasMaps());
}
