/*
 * The tests check that merging a chain of map patches gives one patch with the same effect as the
 * chain applied in order. Patches are encoded in memory, written and opened by the fixture, merged
 * into a file, and that file is opened anew. Its tables are compared with hand-written ones or
 * with a slow replay, and its tiles with those of a layered map over the whole chain. The failure
 * tests at the end check that neither a result nor a part file stays behind.
 */
#include "offline_fakes.h"

#include "offline/layered_map.h"
#include "offline/map_patch.h"
#include "offline/patch_format.h"
#include "offline/pmtiles_writer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <map>
#include <set>

using namespace corvane;
using namespace corvane::offline;
using namespace corvane::offline::memfakes;

namespace {

// A run stands for `run` consecutive tile ids from `first` on that share one data; in a deletion
// the data stays empty. The printing operator makes a failed comparison of whole vectors readable.
struct PRun {
    quint64 first;
    qint32 run;
    QByteArray data;
    friend bool operator==(const PRun &, const PRun &) = default;
    friend std::ostream &operator<<(std::ostream &os, const PRun &r)
    {
        return os << "{" << r.first << "+" << r.run << " " << r.data.toStdString() << "}";
    }
};

struct Tables {
    std::vector<PRun> changed;
    std::vector<PRun> deleted;
};

// The patch keeps its tables as parallel columns, so the same index k must be used for the id, the
// run and the data of an entry.
Tables tablesOf(const MapPatch &p)
{
    Tables t;
    for (std::size_t k = 0; k < p.changedIds().size(); ++k)
        t.changed.push_back({p.changedIds()[k], p.changedRuns()[k], p.changedData(k)});
    for (std::size_t k = 0; k < p.deletedIds().size(); ++k)
        t.deleted.push_back({p.deletedIds()[k], p.deletedRuns()[k], {}});
    return t;
}

// The merge as a replay of the chain tile id by tile id: an independent statement of the result.
Tables replay(const std::vector<const MapPatch *> &chain)
{
    // An id is mapped to the patch and the entry it came from, not to its bytes, so that entries
    // with equal data stay apart. The two loops below keep an id in `source` or in `deleted`,
    // never in both.
    std::map<quint64, std::pair<int, std::size_t>> source;
    std::set<quint64> deleted;
    for (int p = 0; p < int(chain.size()); ++p) {
        const MapPatch &patch = *chain[p];
        // A patch's deletions are replayed before its changes, so that a change wins within one
        // patch: deleting 6 to 8 and changing 7 leaves 7 changed and 6 and 8 deleted. The other
        // order would lose the change.
        for (std::size_t k = 0; k < patch.deletedIds().size(); ++k)
            for (qint32 i = 0; i < patch.deletedRuns()[k]; ++i) {
                source.erase(patch.deletedIds()[k] + i);
                deleted.insert(patch.deletedIds()[k] + i);
            }
        for (std::size_t k = 0; k < patch.changedIds().size(); ++k)
            for (qint32 i = 0; i < patch.changedRuns()[k]; ++i) {
                source[patch.changedIds()[k] + i] = {p, k};
                deleted.erase(patch.changedIds()[k] + i);
            }
    }
    Tables t;
    // Patch index -1 matches no real source, so the first id always opens a run.
    std::pair<int, std::size_t> last{-1, 0};
    for (const auto &[id, src] : source) {
        // An id extends the last run only if it follows directly and stems from the same entry.
        // With 10 to 19 "old" and 15 "new", id 15 has another source and opens a run, and so does
        // 16, which gives 10+5, 15+1 and 16+4.
        if (!t.changed.empty() && src == last && t.changed.back().first + t.changed.back().run == id) {
            ++t.changed.back().run;
            continue;
        }
        t.changed.push_back({id, 1, chain[src.first]->changedData(src.second)});
        last = src;
    }
    // Deletions have no data to tell them apart, so neighbours join whichever patch they came
    // from: 10+2 and 12+3 become 10+5.
    for (quint64 id : deleted) {
        if (!t.deleted.empty() && t.deleted.back().first + t.deleted.back().run == id)
            ++t.deleted.back().run;
        else
            t.deleted.push_back({id, 1, {}});
    }
    return t;
}

class Merge : public ::testing::Test {
protected:
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    // The count of opened patches names the file. The returned pointer belongs to `opened` and is
    // valid until that vector is cleared, after which the names start again at 0.patch.
    const MapPatch *patch(const QByteArray &bytes)
    {
        const QString p = path(QStringLiteral("%1.patch").arg(opened.size()));
        writeFile(p, bytes);
        opened.push_back(test::run(MapPatch::open(p)));
        EXPECT_TRUE(opened.back());
        return opened.back().get();
    }
    // Opening the output anew means that the tests judge what reached the disk and not what the
    // merge held in memory. Each call in a test writes to the same path.
    std::unique_ptr<MapPatch> merge(std::vector<const MapPatch *> chain)
    {
        const QString out = path(QStringLiteral("de-merged.patch"));
        test::run(MapPatch::merge(chain, out));
        EXPECT_FALSE(QFile::exists(out + ".part"));
        return test::run(MapPatch::open(out));
    }
    QTemporaryDir dir;
    std::vector<std::unique_ptr<MapPatch>> opened;
};

} // namespace

TEST_F(Merge, KnownChains)
{
    // The arguments of encodePatch are the build a patch starts from, the build it leads to, the
    // reserved byte, the changes and the deletions. The last two vectors of a case are the tables
    // expected after the merge.
    struct Case {
        const char *name;
        std::vector<QByteArray> chain;
        std::vector<PRun> changed;
        std::vector<PRun> deleted;
    } cases[] = {
        {"one patch keeps its changes and joins neighbouring deletions",
         {encodePatch("1", "2", 0, {{1, 2, "A"}, {3, 1, "B"}}, {{10, 2}, {12, 3}, {20, 1}})},
         {{1, 2, "A"}, {3, 1, "B"}},
         {{10, 5, {}}, {20, 1, {}}}},
        {"a newer change cuts an older run in two, each half carries the data",
         {encodePatch("1", "2", 0, {{10, 10, "old"}}, {}), encodePatch("2", "3", 0, {{15, 1, "new"}}, {})},
         {{10, 5, "old"}, {15, 1, "new"}, {16, 4, "old"}},
         {}},
        {"changed then deleted ends up deleted; deleted then changed ends up changed",
         {encodePatch("1", "2", 0, {{5, 1, "five"}}, {{6, 1}}), encodePatch("2", "3", 0, {{6, 1, "six"}}, {{5, 1}})},
         {{6, 1, "six"}},
         {{5, 1, {}}}},
        {"within one patch a change beats a deletion of the same id",
         {encodePatch("1", "2", 0, {{7, 1, "seven"}}, {{6, 3}})},
         {{7, 1, "seven"}},
         {{6, 1, {}}, {8, 1, {}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        std::vector<const MapPatch *> chain;
        for (const auto &bytes : c.chain)
            chain.push_back(patch(bytes));
        auto merged = merge(chain);
        ASSERT_TRUE(merged);
        const Tables t = tablesOf(*merged);
        EXPECT_EQ(t.changed, c.changed);
        EXPECT_EQ(t.deleted, c.deleted);
        // The replay has to meet the same hand-written tables, because the random test further
        // down takes its expected result from it.
        const Tables r = replay(chain);
        EXPECT_EQ(r.changed, c.changed) << "the reference replay agrees";
        EXPECT_EQ(r.deleted, c.deleted);
        merged->close();
    }
}

TEST_F(Merge, NeighbouringIdsFromDifferentEntriesStaySeparate)
{
    // The ids touch and the bytes are equal, yet 1+1 and 2+1 must not become 1+2: changes are
    // joined by the entry they come from, not by content.
    auto merged = merge({patch(encodePatch("1", "2", 0, {{1, 1, "same"}, {2, 1, "same"}}, {}))});
    EXPECT_EQ(tablesOf(*merged).changed, (std::vector<PRun>{{1, 1, "same"}, {2, 1, "same"}}));
}

TEST_F(Merge, HeaderTakesTheChainsEndsAndTheLastReservedByte)
{
    // Without changes and deletions only the header is left to compare. The first build name has
    // ten characters, of which the header keeps eight, and the reserved byte must be the 9 of the
    // last patch, not 3 or 4.
    auto merged = merge({patch(encodePatch("2025010199", "a", 3, {}, {})), patch(encodePatch("a", "b", 4, {}, {})),
                         patch(encodePatch("b", "20250301", 9, {}, {}))});
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->fromBuild(), QStringLiteral("20250101")) << "cut to 8";
    EXPECT_EQ(merged->toBuild(), QStringLiteral("20250301"));
    EXPECT_EQ(merged->reserved(), 9);
    QFile raw(path(QStringLiteral("de-merged.patch")));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_EQ(raw.readAll(), encodePatch("20250101", "20250301", 9, {}, {}));
}

TEST_F(Merge, MergedFileAnswersEveryTileAsTheChainDoes)
{
    std::vector<PmTileInput> tiles;
    // The step is 1 from ids divisible by three and 2 from the ids after them, giving 0, 1, 3, 4,
    // 6 and so on. The missing ids let a patch add tiles that the base does not have.
    for (quint64 id = 0; id < 341; id += 1 + id % 3)
        tiles.push_back({id, "base" + QByteArray::number(id)});
    writePmTilesFile(path(QStringLiteral("de.pmtiles")), tiles);

    // Seeds above 40 make chains of more than 32 patches (more than 64 run tables).
    for (quint32 seed = 1; seed <= 46; ++seed) {
        SCOPED_TRACE(seed);
        QRandomGenerator rng(seed);
        opened.clear();
        std::vector<const MapPatch *> chain;
        const int links = seed <= 40 ? 1 + rng.bounded(6) : 33 + rng.bounded(40);
        for (int l = 0; l < links; ++l) {
            // Runs come out sorted and without overlap, as `at` moves past each run by a gap of 0
            // to 11; a gap of 0 makes neighbours. The data names the patch and the entry, so a
            // tile taken from the wrong one shows up.
            auto table = [&](int count, bool withData) {
                std::vector<PatchChange> runs;
                quint64 at = rng.bounded(20);
                for (int i = 0; i < count && at < 360; ++i) {
                    const qint32 run = 1 + rng.bounded(rng.bounded(4) == 0 ? 30 : 4);
                    runs.push_back({at, run, withData ? QByteArray("L%1-%2").replace("%1", QByteArray::number(l)).replace("%2", QByteArray::number(i)) : QByteArray()});
                    at += run + rng.bounded(12);
                }
                return runs;
            };
            const auto changed = table(rng.bounded(25), true);
            // Deletions are drawn independently of the changes, so both may name the same id
            // within one patch, which puts the rule that a change wins to the test.
            std::vector<PatchDeletion> deleted;
            for (const auto &d : table(rng.bounded(25), false))
                deleted.push_back({d.firstId, d.run});
            chain.push_back(patch(encodePatch(QString::number(l), QString::number(l + 1), quint8(l), changed, deleted)));
        }

        auto merged = merge(chain);
        ASSERT_TRUE(merged);
        const Tables want = replay(chain);
        const Tables got = tablesOf(*merged);
        EXPECT_EQ(got.changed, want.changed);
        EXPECT_EQ(got.deleted, want.deleted);

        // The layered map takes its patches over, while those in `chain` belong to the fixture, so
        // the files are opened a second time.
        std::vector<std::unique_ptr<MapPatch>> layers;
        for (const MapPatch *p : chain)
            layers.push_back(test::run(MapPatch::open(p->path())));
        LayeredMap viaChain(*test::run(PmTilesFile::open(path(QStringLiteral("de.pmtiles")))), std::move(layers));
        std::vector<std::unique_ptr<MapPatch>> one;
        one.push_back(std::move(merged));
        LayeredMap viaMerge(*test::run(PmTilesFile::open(path(QStringLiteral("de.pmtiles")))), std::move(one));
        // A run starts at 359 at the latest and holds at most 30 tiles, so it ends by 388. Ids up
        // to 419 therefore also cover the stretch where both maps must have nothing.
        for (quint64 id = 0; id < 420; ++id)
            ASSERT_EQ(test::run(viaMerge.tileById(id)), test::run(viaChain.tileById(id))) << "tile " << id;
        viaChain.close();
        viaMerge.close();
    }
}

TEST_F(Merge, RunsOfBillionsOfTilesMergeWithoutVisitingEachId)
{
    const quint64 g = 1'000'000'000;
    auto merged = merge({patch(encodePatch("1", "2", 0, {{0, 2'000'000'000, "X"}}, {{3 * g, 2'000'000'000}})),
                         patch(encodePatch("2", "3", 0, {{g, 1, "Y"}}, {{g + g / 2, 1'500'000'000}, {5 * g, 2'000'000'000}}))});
    ASSERT_TRUE(merged);
    const Tables t = tablesOf(*merged);
    // The first patch sets 0 to 2e9 - 1 to X. The second puts Y at 1e9 and deletes from 1.5e9 on,
    // so X keeps the 1e9 tiles before Y and 5e8 - 1 tiles after it.
    EXPECT_EQ(t.changed, (std::vector<PRun>{{0, qint32(g), "X"}, {g, 1, "Y"}, {g + 1, qint32(g / 2 - 1), "X"}}));
    // 1.5e9 .. 7e9 is one stretch of deletions (three runs of two patches side by side), longer
    // than a run field holds: split at its limit.
    const quint64 maxRun = 2'147'483'647;
    // The stretch holds 5.5e9 tiles: two full runs of 2,147,483,647 and a last one of
    // 1,205,032,706.
    const quint64 start = g + g / 2;
    EXPECT_EQ(t.deleted, (std::vector<PRun>{{start, qint32(maxRun), {}},
                                            {start + maxRun, qint32(maxRun), {}},
                                            {start + 2 * maxRun, qint32(7 * g - start - 2 * maxRun), {}}}));
}

TEST_F(Merge, NothingToMerge)
{
    try {
        test::run(MapPatch::merge({}, path(QStringLiteral("x.patch"))));
        FAIL();
    } catch (const MapError &e) {
        EXPECT_EQ(e.reason(), MapError::Reason::argument);
        EXPECT_EQ(e.message(), QStringLiteral("nothing to merge"));
    }
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("x.patch"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("x.patch.part"))));
}

TEST_F(Merge, AFailedCopyLeavesNoPartFileAndNoResult)
{
    const MapPatch *p = patch(encodePatch("1", "2", 0, {{1, 1, "abcdef"}}, {}));
    // The patch was opened while still whole, so the loss can come to light only when the merge
    // reads from it.
    QFile::resize(p->path(), QFileInfo(p->path()).size() - 3); // the source loses its tail after opening
    const QString out = path(QStringLiteral("de-merged.patch"));
    try {
        test::run(MapPatch::merge({p}, out));
        FAIL() << "a short source must fail the merge";
    } catch (const MapError &e) {
        EXPECT_EQ(e.reason(), MapError::Reason::io);
    }
    EXPECT_FALSE(QFile::exists(out + ".part"));
    EXPECT_FALSE(QFile::exists(out));
}

// A merge that meets a full disk gives the room it took back and says why it failed.
TEST_F(Merge, OnAFullDiskTheMergeFailsWithItsCauseAndLeavesNothing)
{
    QByteArray tile(40 * 1024, '\0');
    for (qsizetype i = 0; i < tile.size(); ++i)
        tile[i] = char(QRandomGenerator::global()->generate());
    const std::vector<const MapPatch *> chain{patch(encodePatch("1", "2", 0, {{1, 1, tile}}, {})),
                                              patch(encodePatch("2", "3", 0, {{2, 1, tile}}, {}))};
    // The pages left free move the point at which the room runs out: at once, or after one or two
    // pages. The two tiles of 40 KiB do not fit in either case with pages of 4 KiB.
    for (const qint64 pages : {0, 1, 2}) {
        SCOPED_TRACE(pages);
        test::SmallDisk disk;
        if (!disk.mounted())
            GTEST_SKIP() << disk.whyNot().toStdString();
        ASSERT_TRUE(disk.fill(pages));
        const QString out = QDir(disk.path()).filePath(QStringLiteral("de-1-3.merged.patch"));
        try {
            test::run(MapPatch::merge(chain, out));
            ADD_FAILURE() << "a merge larger than the room left cannot succeed";
        } catch (const MapError &e) {
            EXPECT_EQ(e.reason(), MapError::Reason::io);
            EXPECT_TRUE(e.message().contains(QStringLiteral("No space left on device"))) << e.message().toStdString();
        }
        EXPECT_FALSE(QFile::exists(out + ".part"));
        EXPECT_FALSE(QFile::exists(out));
        EXPECT_EQ(disk.freePages(), pages) << "the room is given back";
    }
}
