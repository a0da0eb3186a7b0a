/*
 * Runs chains of daily patches through a store and checks what is left after success, a broken
 * transfer, a cancel, a merge or a killed process. The publisher makes the days, installFirstDay
 * installs the map they start from, and runChain or download() applies the links in order. The
 * outcome is looked at in three places that must agree: the store's record, the saved record and
 * the open layers, which readsAsDay reads through. The rule behind most of the tests is that the
 * recorded state names the last link that was fully applied, so that a later run can go on from
 * there.
 */
#include "publish_fixture.h"

#include "offline/patch_format.h"
#include "offline_fakes.h"

#include <QProcess>

using namespace corvane;
using namespace corvane::offline;
using namespace corvane::test;
using namespace std::chrono_literals;
using fakes::Reply;

class PatchRuns : public PublishFixture {
protected:
    // A fresh store with "bg" at the eighth day through eight separate patch files on disk.
    void installEightPatches()
    {
        // A copy, because makeStore below replaces the store that owns the original.
        InstalledMap map = *store->installedMap(kBg);
        for (int i = 1; i <= 8; ++i) {
            memfakes::writeFile(patchPath(dayAfter(i)), publisher.patch(dayAfter(i)));
            map.patches.append(patchPath(dayAfter(i)));
        }
        map.state = dayAfter(8);
        store = makeStore();
        installAndLoad({map}, publisher.fullFile(publisher.firstState()));
    }
};

// Days without changes give links that name no file. Three of them move the state three days on
// with nothing to download and no patch recorded, but the layers still have to be opened anew.
TEST_F(PatchRuns, LinksWithoutFilesOnlyMoveTheStateAndReopenTheLayers)
{
    for (int i = 0; i < 3; ++i)
        publisher.publish({});
    installFirstDay();
    // Kept for the comparison alone. After the run the layer it points to may be gone, so it must
    // not be followed.
    const LayeredMap *before = store->layers().front().get();
    int changes = 0;
    QObject::connect(store.get(), &Observable::changed, [&] { ++changes; });

    EXPECT_EQ(runChain(), FetchResult::done);
    EXPECT_EQ(store->installedMap(kBg)->state, dayAfter(3));
    EXPECT_TRUE(store->installedMap(kBg)->patches.isEmpty());
    EXPECT_EQ(saved().state, dayAfter(3));
    ASSERT_EQ(store->layers().size(), 1u);
    EXPECT_NE(store->layers().front().get(), before) << "the layers were not reopened";
    EXPECT_GT(changes, 0);
    EXPECT_TRUE(store->downloads().isEmpty());
    EXPECT_EQ(server.count("GET", QStringLiteral("/offline-maps/bg.pmtiles")), 0);
}

// The links are saved one by one. With the third answered by a 503, the record stands at the
// second day with two patches, and the next run asks for links three and four and not for the
// chain from its start.
TEST_F(PatchRuns, AChainCutAtItsThirdLinkKeepsTheFirstTwoAndGoesOnFromThere)
{
    publishDays(4);
    installFirstDay();
    const QString third = QStringLiteral("/offline-maps/") + publisher.patchName(dayAfter(3));
    server.once("GET", third, Reply::json(Json{{"message", "busy"}}, 503));

    EXPECT_EQ(runChain(), FetchResult::failed);
    EXPECT_EQ(store->downloads().value(kBg).status, QStringLiteral("Връзката прекъсна – тегленето продължава само след малко."));
    // Read from what was saved and not from the store's memory, since this is what a restart would
    // find.
    const InstalledMap kept = saved();
    EXPECT_EQ(kept.state, dayAfter(2));
    EXPECT_EQ(kept.patches, QStringList({patchPath(dayAfter(1)), patchPath(dayAfter(2))}));
    EXPECT_TRUE(readsAsDay(dayAfter(2)));

    server.clearRequests();
    const auto chain = store->updatesFor(kBg);
    ASSERT_TRUE(chain);
    // Four links less the two already applied. The first of the rest has to start at the state
    // that was kept, or it would not fit the data.
    ASSERT_EQ(chain->size(), 2u);
    EXPECT_EQ(chain->front().from, dayAfter(2));
    EXPECT_EQ(runChain(), FetchResult::done);
    EXPECT_EQ(server.requests().size(), 3u) << "the manifest and the last two links only";
    EXPECT_EQ(saved().patches.size(), 4);
    EXPECT_TRUE(readsAsDay(dayAfter(4)));
}

// A body longer than the manifest's size is taken for a different file. Neither the part nor a
// finished file may stay behind, while the link applied before it keeps its place.
TEST_F(PatchRuns, ALinkFileLongerThanItsSizeStopsTheRunAsAnotherFile)
{
    publishDays(3);
    installFirstDay();
    const QString second = publisher.patchName(dayAfter(2));
    server.on("GET", QStringLiteral("/offline-maps/") + second, Reply::file(publisher.patch(dayAfter(2)) + QByteArray(300000, 'x')));

    EXPECT_EQ(runChain(), FetchResult::wrongSize);
    EXPECT_EQ(store->downloads().value(kBg).status, OfflineMaps::wrongSizeText());
    EXPECT_FALSE(QFile::exists(path(second + QStringLiteral(".part"))));
    EXPECT_FALSE(QFile::exists(path(second)));
    EXPECT_EQ(saved().state, dayAfter(1)); // the link before stays applied
    EXPECT_TRUE(readsAsDay(dayAfter(1)));
}

// The contents disagree with the link: the patch says it starts from 20231231, the link from
// 20240101. That counts as a failure twice and as broken the third time, which ends the attempts.
// The saved record stays at the first day throughout.
TEST_F(PatchRuns, APatchWhoseStatesDifferFromItsLinkIsDeletedFailedThenBroken)
{
    publishDays(1);
    installFirstDay();
    const QString to = dayAfter(1);
    // Same size as the real one, states of another link.
    const QByteArray wrong = encodePatch(QStringLiteral("20231231"), to, 0, {{0, 1, publisher.patch(to).mid(46)}}, {});
    ASSERT_EQ(wrong.size(), publisher.patch(to).size());
    server.on("GET", QStringLiteral("/offline-maps/") + publisher.patchName(to), Reply::file(wrong));
    // Has to come before download(), or the first outcome could be missed.
    recordOutcomes();
    store->download(kBg);
    ASSERT_TRUE(waitUntil([&] { return outcomes.size() == 1 && !store->busy(); }));
    // The second attempt comes after 5 s and the third after 15 s more. The wait for the store to
    // be idle comes first, so that the pause has begun before the clock moves.
    sandbox.clock.advance(5s);
    ASSERT_TRUE(waitUntil([&] { return outcomes.size() == 2 && !store->busy(); }));
    sandbox.clock.advance(15s);
    ASSERT_TRUE(waitUntil([&] { return outcomes.size() == 3 && !store->busy(); }));
    EXPECT_EQ(outcomes, std::vector<FetchResult>({FetchResult::failed, FetchResult::failed, FetchResult::broken}));
    EXPECT_FALSE(QFile::exists(patchPath(to)));
    EXPECT_FALSE(QFile::exists(patchPath(to) + QStringLiteral(".part")));
    EXPECT_FALSE(store->downloads().contains(kBg)) << "no failure text is shown";
    EXPECT_EQ(saved().state, publisher.firstState());
    EXPECT_TRUE(saved().patches.isEmpty());
}

// Seven patches are left as they are; the eighth triggers the merge. The merged name is made of
// the map's build and its new state, here 20240101 and 20240109.
TEST_F(PatchRuns, SevenFilesStaySeparateAndAnEighthMergesThemIntoOne)
{
    publishDays(7);
    installFirstDay();
    EXPECT_EQ(runChain(), FetchResult::done);
    EXPECT_EQ(saved().patches.size(), 7);
    EXPECT_TRUE(readsAsDay(dayAfter(7)));

    publishDays(1);
    EXPECT_EQ(runChain(), FetchResult::done);
    const QString merged = path(QStringLiteral("bg-20240101-20240109.merged.patch"));
    EXPECT_EQ(saved().patches, QStringList({merged}));
    EXPECT_EQ(store->installedMap(kBg)->patches, QStringList({merged}));
    // The pattern also matches merged files, so one entry means that the eight separate patches
    // have been deleted.
    EXPECT_EQ(QDir(mapsDir).entryList({QStringLiteral("*.patch")}, QDir::Files), QStringList({QFileInfo(merged).fileName()}));
    ASSERT_EQ(store->layers().front()->patches().size(), 1u);
    EXPECT_TRUE(readsAsDay(dayAfter(8)));
}

TEST_F(PatchRuns, AnEmptyChainMergesWhatIsThereAndEndsDone)
{
    publishDays(8);
    installFirstDay();
    installEightPatches(); // as a run whose merge failed leaves them
    ASSERT_EQ(store->layers().front()->patches().size(), 8u);
    store->useServer(server.url());

    // There is nothing to download, yet the run still has to do the merge, or eight files would
    // stay until the next day's patch. The result is done and not a failure.
    EXPECT_EQ(run(store->fetchPatches(kBg, {})), FetchResult::done);
    EXPECT_EQ(saved().patches, QStringList({path(QStringLiteral("bg-20240101-20240109.merged.patch"))}));
    EXPECT_TRUE(readsAsDay(dayAfter(8)));
}

// The part file holds 40 bytes, so the store asks for "bytes=40-". It gets the whole file instead
// and has to write it from the start; appended, it would be 40 bytes too long and begin with the
// wrong ones.
TEST_F(PatchRuns, AServerThatAnswersARangeWithTheWholeFileRestartsTheLink)
{
    publishDays(1);
    installFirstDay();
    const QString to = dayAfter(1);
    const QByteArray patch = publisher.patch(to);
    memfakes::writeFile(patchPath(to) + QStringLiteral(".part"), QByteArray(40, 'x')); // a resumed start that is wrong
    server.once("GET", QStringLiteral("/offline-maps/") + publisher.patchName(to), Reply::raw(patch, "application/octet-stream"));

    EXPECT_EQ(runChain(), FetchResult::done);
    const auto asked = server.requestsTo("GET", QStringLiteral("/offline-maps/") + publisher.patchName(to));
    // One request is enough: the answer that was not asked for is used as it comes, and the link
    // is not fetched again.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front().header("Range"), "bytes=40-");
    EXPECT_EQ(readAll(patchPath(to)), patch);
    EXPECT_TRUE(readsAsDay(to));
}

TEST_F(PatchRuns, ACancelMidLinkEndsCancelledAndKeepsTheLinksBefore)
{
    publishDays(3);
    installFirstDay();
    const QString second = publisher.patchName(dayAfter(2));
    // Sends 100 bytes and then pauses for 30 s of the sandbox clock, which holds the transfer in
    // the middle of the second link.
    server.on("GET", QStringLiteral("/offline-maps/") + second, Reply::file(publisher.patch(dayAfter(2))).paced(100, 30s));
    recordOutcomes();
    store->download(kBg);
    const QString part = path(second + QStringLiteral(".part"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(part).size() == 100; }));
    // Progress counts over the whole chain: the first patch, already applied, plus the 100 bytes
    // of the second.
    EXPECT_EQ(store->downloads().value(kBg).received, publisher.patch(dayAfter(1)).size() + 100);
    store->cancel(kBg);
    sandbox.clock.advance(30s); // the next piece arrives and the transfer notices
    ASSERT_TRUE(waitUntil([&] { return !store->busy(); }));
    EXPECT_EQ(outcomes, std::vector<FetchResult>({FetchResult::cancelled}));
    EXPECT_EQ(saved().state, dayAfter(1));
    EXPECT_EQ(saved().patches, QStringList({patchPath(dayAfter(1))}));
    EXPECT_TRUE(QFile::exists(part)) << "kept for a later resume";
    EXPECT_FALSE(store->downloads().contains(kBg));
    EXPECT_TRUE(readsAsDay(dayAfter(1)));
}

// A merge is there to save files, so its failure does not make the run fail. The eight patches
// stay recorded, on disk and open in the layers, and the map reads as the eighth day.
TEST_F(PatchRuns, AFailedMergeLeavesTheSeparateFilesServing)
{
    publishDays(8);
    installFirstDay();
    // A folder where the merged file would go: the merge cannot put its file in place.
    const QString merged = path(QStringLiteral("bg-20240101-20240109.merged.patch"));
    // The folder inside keeps the one in the way from being empty, so it cannot simply be replaced
    // by a file.
    ASSERT_TRUE(QDir().mkpath(merged + QStringLiteral("/in-the-way")));

    EXPECT_EQ(runChain(), FetchResult::done);
    EXPECT_EQ(saved().patches.size(), 8);
    ASSERT_EQ(store->layers().front()->patches().size(), 8u);
    EXPECT_TRUE(readsAsDay(dayAfter(8)));
    for (const QString &p : saved().patches)
        EXPECT_TRUE(QFile::exists(p)) << p.toStdString();
}

// A link's file name comes from the manifest and ends up in the folder of the installed maps. None
// of these names may lead to a write over a map or a patch that is in use there.
TEST_F(PatchRuns, AHostileLinkNameNeverTouchesAnInstalledFile)
{
    publishDays(1);
    const QString first = publisher.firstState();
    const QByteArray full = publisher.fullFile(first);
    InstalledMap bg(kBg, first, path(QStringLiteral("bg-%1.pmtiles").arg(first)), full.size(), {});
    // Another country with a patch that no manifest lists any more.
    InstalledMap ro(QStringLiteral("ro"), first, path(QStringLiteral("ro-%1.pmtiles").arg(first)), full.size(), {});
    const QString roPatch = path(QStringLiteral("ro-x.patch"));
    const QByteArray roPatchBytes = encodePatch(first, QStringLiteral("20240102"), 0, {{5, 1, "ro"}}, {});
    ro.patches = {roPatch};
    ro.state = QStringLiteral("20240102");
    QDir().mkpath(mapsDir);
    memfakes::writeFile(roPatch, roPatchBytes);
    installAndLoad({bg, ro}, full);
    ASSERT_EQ(store->layers().size(), 2u);
    store->useServer(server.url());

    // The upper-case name stands for the same file wherever the file system ignores case.
    const QString names[] = {QStringLiteral("bg-20240101.pmtiles"), QStringLiteral("BG-20240101.PMTILES"),
                             QStringLiteral("bg-20240102.part"), QStringLiteral("bg-20240101-20240109.merged.patch"),
                             QStringLiteral("ro-x.patch")};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        // The name is captured by value because the publisher keeps the function after this
        // statement and calls it when it builds a manifest.
        publisher.override = [name](Json &m) { m["countries"][0]["updates"][0]["file"] = json::str(name); };
        // As long as the real patch, so the size check would let it through, and a file written
        // over by it would be full of z.
        server.on("GET", QStringLiteral("/offline-maps/") + name, Reply::file(QByteArray(publisher.patch(dayAfter(1)).size(), 'z')));
        run(store->refresh());
        const bool listed = store->country(kBg) != nullptr;
        EXPECT_EQ(listed, name == QStringLiteral("ro-x.patch")) << "refused unless only the installed files can tell";
        if (listed) {
            const auto chain = store->updatesFor(kBg);
            ASSERT_TRUE(chain);
            // Fails before anything is asked for: the count after the loop shows no request for
            // ro-x.patch.
            EXPECT_EQ(run(store->fetchPatches(kBg, *chain)), FetchResult::failed);
        }
        EXPECT_EQ(readAll(bg.path), full);
        EXPECT_EQ(readAll(ro.path), full);
        EXPECT_EQ(readAll(roPatch), roPatchBytes);
        EXPECT_EQ(store->installedMap(QStringLiteral("ro"))->patches, QStringList({roPatch}));
        EXPECT_EQ(store->installedMap(kBg)->state, first);
    }
    EXPECT_EQ(server.count("GET", QStringLiteral("/offline-maps/ro-x.patch")), 0);
}

// These are the rules that reading can apply without knowing what is installed. A link may not be
// named like a map, a part file or a merged patch, whatever the case of the letters, and no two
// links may share a name. When "de" and "ro" both claim ro-1.patch, both are dropped.
TEST_F(PatchRuns, TheManifestRefusesLinkNamesThatCouldBeTheStoresOwnFiles)
{
    auto manifest = [](const Json &updatesDe, const Json &updatesRo) {
        auto country = [](const char *code, const Json &updates) {
            return Json{{"code", code}, {"file", std::string(code) + ".pmtiles"}, {"size", 1000}, {"build", "20240101"},
                        {"state", "20240102"}, {"updates", updates}};
        };
        return Json{{"build", "20240101"}, {"countries", Json::array({country("de", updatesDe), country("ro", updatesRo)})}};
    };
    auto link = [](const char *file) { return Json{{"from", "20240101"}, {"to", "20240102"}, {"file", file}, {"size", 10}}; };
    struct Case {
        const char *name;
        Json de;
        Json ro;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"plain names", Json::array({link("de-1.patch")}), Json::array({link("ro-1.patch")}), {"de", "ro"}},
        {"an installed file's name", Json::array({link("ro-20240101.pmtiles")}), Json::array({link("ro-1.patch")}), {"ro"}},
        {"a part file", Json::array({link("de-20240102.part")}), Json::array({link("ro-1.patch")}), {"ro"}},
        {"a merged patch", Json::array({link("de-1-9.Merged.Patch")}), Json::array({link("ro-1.patch")}), {"ro"}},
        {"another country's patch", Json::array({link("ro-1.patch")}), Json::array({link("ro-1.patch")}), {}},
        {"the same name twice, in another case", Json::array({link("de-1.patch"), link("DE-1.patch")}), Json::array(), {"ro"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> listed;
        for (const OfflineCountry &country : readManifest(manifest(c.de, c.ro)).countries)
            listed.push_back(country.code.toStdString());
        // The order of the countries does not matter here, so it is made fixed before the
        // comparison.
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, c.listed);
    }
}

// The download runs in a process of its own, so that killing it leaves the files and preferences
// exactly as they were at that moment.
TEST_F(PatchRuns, AStoreKilledMidRunLeavesStateAndPatchesMatching)
{
    publishDays(4);
    installFirstDay();
    const QString third = publisher.patchName(dayAfter(3));
    // An hour between the pieces keeps the child in the third link until it is killed.
    server.on("GET", QStringLiteral("/offline-maps/") + third, Reply::file(publisher.patch(dayAfter(3))).paced(100, 1h));
    // The child opens the preferences by their path, so the installed map has to be on disk before
    // it starts.
    sandbox.prefs->sync();

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(CORVANE_DOWNLOAD_CHILD), {mapsDir, sandbox.prefs->path(), server.url(), kBg});
    ASSERT_TRUE(child.waitForStarted(60000));
    // A part of 100 bytes means that two links are applied and the third is under way, which is
    // the moment the test is after.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(path(third + QStringLiteral(".part"))).size() == 100; }));
    child.kill(); // SIGKILL: no clean-up of any kind
    ASSERT_TRUE(child.waitForFinished(60000));

    // Opened anew from the file, to see what the child wrote and not what this process still
    // holds.
    Preferences prefs(sandbox.prefs->path());
    store = std::make_unique<OfflineMaps>(sandbox.clock, prefs, mapsDir, &lang);
    run(store->load());
    const InstalledMap *map = store->installedMap(kBg);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->state, dayAfter(2));
    ASSERT_EQ(map->patches, QStringList({patchPath(dayAfter(1)), patchPath(dayAfter(2))}));
    // Follows the patches from the map's build: each has to start where the one before ended,
    // 20240101 to 20240102 to 20240103, and the last has to end at the recorded state.
    QString at = map->build;
    for (const QString &p : map->patches) {
        auto patch = run(MapPatch::open(p));
        ASSERT_TRUE(patch) << p.toStdString();
        EXPECT_EQ(patch->fromBuild(), at);
        at = patch->toBuild();
        patch->close();
    }
    EXPECT_EQ(at, map->state);
    ASSERT_EQ(store->layers().front()->patches().size(), 2u);
    EXPECT_TRUE(readsAsDay(dayAfter(2)));
}

// The merge finishes for a country that is no longer there. It has to notice this, delete its own
// result and write no record, or the removed map would come back in part.
TEST_F(PatchRuns, AMergeThatEndsAfterTheMapWasRemovedLeavesNothingBehind)
{
    publishDays(8);
    installFirstDay();
    installEightPatches();

    // The merge is under way on its thread when the driver deletes the country.
    QCoro::Task<void> merging = store->mergeIfMany(kBg, mapsDir);
    run(store->remove(kBg));
    // Finishes after the removal, so the checks below see the folder once both have had their say.
    run(std::move(merging));
    EXPECT_FALSE(store->installedMap(kBg));
    EXPECT_EQ(saved().code, QString());
    // Lists plain files of any name, so a merged patch, a temporary file or one of the eight
    // patches would show up.
    EXPECT_TRUE(QDir(mapsDir).entryList(QDir::Files).isEmpty()) << QDir(mapsDir).entryList(QDir::Files).join(", ").toStdString();
}
