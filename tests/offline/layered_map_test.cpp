/*
 * Looks up tiles through a LayeredMap, a base map with a chain of patches on top, and checks which
 * layer answers. The newest patch that mentions an id decides, a deletion there hides everything
 * below, and an id no patch mentions falls through to the base. Files are written to a temporary
 * folder and opened from there, then handed to the map. The last test also replaces them on disk
 * under an open map.
 */
#include "offline_fakes.h"

#include "offline/gzip.h"
#include "offline/layered_map.h"
#include "offline/patch_format.h"
#include "offline/pmtiles_writer.h"
#include "offline/tile_id.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace corvane;
using namespace corvane::offline;
using namespace corvane::offline::memfakes;

namespace {

class Layers : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::vector<PmTileInput> tiles;
        // Ids 0 to 20 fill zooms 0 to 2 exactly (1 + 4 + 16 tiles), so any higher id is missing
        // from the base.
        for (quint64 id = 0; id < 21; ++id)
            tiles.push_back({id, "base" + QByteArray::number(id)});
        // Stored uncompressed so that tileById and vectorTile give the same bytes and one expected
        // value serves both.
        writePmTilesFile(path("de.pmtiles"), tiles, {.tileCompression = pmCompressionNone});
    }
    QString path(const char *name) const { return QDir(dir.path()).filePath(QString::fromLatin1(name)); }
    // Opens the file anew on each call and dereferences the result unchecked, so SetUp must have
    // written a valid file.
    PmTilesFile base() { return *test::run(PmTilesFile::open(path("de.pmtiles"))); }
    std::unique_ptr<MapPatch> patch(const char *name, const QByteArray &bytes)
    {
        writeFile(path(name), bytes);
        return test::run(MapPatch::open(path(name)));
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(Layers, TheNewestPatchDecides)
{
    std::vector<std::unique_ptr<MapPatch>> chain;
    // The chain runs from oldest to newest; swapping the two patches would reverse the outcome for
    // ids 3 and 4.
    chain.push_back(patch("1.patch", encodePatch("1", "2", 0, {{3, 1, "p1-3"}, {5, 2, "p1-5"}}, {{4, 1}, {8, 1}})));
    chain.push_back(patch("2.patch", encodePatch("2", "3", 0, {{4, 1, "p2-4"}, {8, 1, "p2-8"}}, {{3, 1}, {8, 1}})));
    LayeredMap map(base(), std::move(chain));

    struct Case {
        quint64 id;
        std::optional<QByteArray> tile;
        const char *why;
    } cases[] = {
        {3, std::nullopt, "changed by the older patch, deleted by the newer"},
        {4, "p2-4", "deleted by the older patch, changed by the newer"},
        {5, "p1-5", "changed by the older patch only"},
        {6, "p1-5", "every id of a run gives the same bytes"},
        {7, "base7", "untouched"},
        {8, "p2-8", "changed and deleted in one patch: the change wins"},
        {25, std::nullopt, "in no layer"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(test::run(map.tileById(c.id)), c.tile) << c.why;
        // Id 25 has coordinates too: zoom 3 starts at id 21, so it is a valid position without a
        // tile, and the dereference holds.
        const auto xyz = *tileIdToZxy(c.id);
        EXPECT_EQ(test::run(map.vectorTile(xyz.z, xyz.x, xyz.y)), c.tile) << c.why;
    }
    map.close();
}

TEST_F(Layers, WithoutPatchesTheMapIsItsBase)
{
    LayeredMap map(base(), {});
    // Ids 21 to 29 lie in zoom 3, which the base lacks, so missing tiles are compared as well.
    for (quint64 id = 0; id < 30; ++id) {
        const auto xyz = *tileIdToZxy(id);
        EXPECT_EQ(test::run(map.tile(xyz.z, xyz.x, xyz.y)), test::run(map.base().tile(xyz.z, xyz.x, xyz.y)));
    }
    // A zoom this high is an error, not a missing tile.
    EXPECT_THROW(test::run(map.tile(27, 0, 0)), MapError);
}

// Map files are replaced by writing a new file and renaming it over the old one, never changed in
// place: a map that is open keeps reading the files as they were when it opened them, whole, and
// a map opened afterwards reads the new ones.
TEST_F(Layers, AMapReadsOnWhileItsFilesAreReplaced)
{
    const QString basePath = path("at.pmtiles");
    const QString patchPath = path("at-merged.patch");
    auto writeBase = [&](const QByteArray &prefix) {
        std::vector<PmTileInput> tiles;
        // 341 tiles fill zooms 0 to 4 (1 + 4 + 16 + 64 + 256), many more entries than the root
        // limit of 16.
        for (quint64 id = 0; id < 341; ++id)
            tiles.push_back({id, prefix + QByteArray::number(id)});
        writePmTilesFile(basePath, tiles, {.maxRootEntries = 16, .leafEntries = 16});
    };
    auto writePatch = [&](const char *source, const QByteArray &prefix) {
        // The payloads are gzipped while vectorTile returns them unpacked, which is why expected()
        // holds plain text. The run {10, 5} stores one payload for ids 10 to 14, so all five read
        // as "10", and {30, 3} removes 30 to 32.
        auto p = patch(source, encodePatch("1", "2", 0, {{10, 5, gzip(prefix + "10")}, {200, 1, gzip(prefix + "200")}}, {{30, 3}}));
        test::run(MapPatch::merge({p.get()}, patchPath));
        p->close();
    };
    auto expected = [](quint64 id, const QByteArray &base, const QByteArray &patch) -> std::optional<QByteArray> {
        if (id >= 10 && id < 15)
            return patch + "10";
        if (id == 200)
            return patch + "200";
        if (id >= 30 && id < 33)
            return std::nullopt;
        return base + QByteArray::number(id);
    };
    auto open = [&] {
        std::vector<std::unique_ptr<MapPatch>> patches;
        patches.push_back(test::run(MapPatch::open(patchPath)));
        return LayeredMap(*test::run(PmTilesFile::open(basePath)), std::move(patches));
    };

    writeBase("old ");
    writePatch("old.patch", "old patch ");
    LayeredMap before = open();
    // No tile has been asked of the first map yet, so all its old tiles are read only after both
    // files were replaced. Opening it any later would mix old and new layers.
    writeBase("new ");
    writePatch("new.patch", "new patch ");
    LayeredMap after = open();
    for (quint64 id = 0; id < 341; ++id) {
        const auto xyz = *tileIdToZxy(id);
        // Reading both maps in turn for each id also shows that neither picks up the other's
        // tiles, though they were opened from the same paths.
        ASSERT_EQ(test::run(before.vectorTile(xyz.z, xyz.x, xyz.y)), expected(id, "old ", "old patch ")) << id;
        ASSERT_EQ(test::run(after.vectorTile(xyz.z, xyz.x, xyz.y)), expected(id, "new ", "new patch ")) << id;
    }
    before.close();
    after.close();
}
