/*
 * Damages valid country and patch files in memory with a seeded random generator and feeds them to
 * the readers, 400 rounds each. The two formats are held to different rules: an opened country
 * file may still throw MapError on a tile read, whereas an opened patch must answer every lookup
 * without throwing. The fixed seeds make a failing round come back on the next run.
 */
#include "offline_fakes.h"

#include "offline/map_patch.h"
#include "offline/patch_format.h"
#include "offline/pmtiles_file.h"
#include "offline/pmtiles_writer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace corvane;
using namespace corvane::offline;
using namespace corvane::offline::memfakes;

namespace {
// Flips, overwrites or cuts a few bytes of a valid file.
QByteArray mutate(QByteArray bytes, QRandomGenerator &rng)
{
    const int edits = 1 + rng.bounded(4);
    // A cut at 0 empties the array, leaving no byte for the remaining edits to index.
    for (int i = 0; i < edits && !bytes.isEmpty(); ++i) {
        const qsizetype at = rng.bounded(int(bytes.size()));
        switch (rng.bounded(3)) {
        case 0:
            bytes[at] = char(bytes[at] ^ (1 << rng.bounded(8)));
            break;
        case 1:
            // May draw the value already there, so a round can leave the file valid; the tests
            // therefore accept a successful open.
            bytes[at] = char(rng.bounded(256));
            break;
        default:
            bytes.truncate(at);
        }
    }
    return bytes;
}
} // namespace

// Damaged files are refused or read with a MapError; nothing else escapes and nothing crashes.
TEST(CorruptInput, DamagedCountryFilesFailCleanly)
{
    std::vector<PmTileInput> tiles;
    // Gives ids 0, 1, 3, 7, 11 and so on in steps of 4 up to 299: 77 tiles with gaps, far more
    // than the 8 root entries allowed below.
    for (quint64 id = 0; id < 300; id += 1 + id % 4)
        tiles.push_back({id, "tile" + QByteArray::number(id)});
    const QByteArray good = writePmTiles(tiles, {.maxRootEntries = 8, .leafEntries = 8});
    QRandomGenerator rng(99);
    for (int round = 0; round < 400; ++round) {
        const QByteArray bad = mutate(good, rng);
        std::optional<PmTilesFile> file;
        ASSERT_NO_THROW(file = test::run(PmTilesFile::openSource(QStringLiteral("memory"), std::make_unique<MemoryBytes>(bad))));
        if (!file)
            continue;
        // Asks for ids in the gaps and past the last tile as well. The bytes are not compared,
        // since damage within a tile's data may go unnoticed.
        for (quint64 id = 0; id < 310; id += 7) {
            try {
                test::run(file->tileById(id));
            } catch (const MapError &) {
            }
        }
    }
}

TEST(CorruptInput, DamagedPatchFilesAreRefusedOrConsistent)
{
    // Changes are first id, run length and bytes, so {1, 3, "abc"} covers ids 1 to 3; deletions
    // are first id and run length, so {12, 4} covers 12 to 15.
    const QByteArray good = encodePatch("20250101", "20250102", 0, {{1, 3, "abc"}, {10, 2, "defg"}, {20, 1, "h"}},
                                        {{5, 2}, {12, 4}});
    QTemporaryDir dir;
    QRandomGenerator rng(7);
    for (int round = 0; round < 400; ++round) {
        const QString path = QDir(dir.path()).filePath(QStringLiteral("p.patch"));
        writeFile(path, mutate(good, rng));
        auto patch = test::run(MapPatch::open(path));
        if (!patch)
            continue;
        // What opens must be fully readable and self-consistent.
        for (std::size_t k = 0; k < patch->changedIds().size(); ++k)
            ASSERT_EQ(patch->changedData(k).size(), patch->changedLengths()[k]);
        for (quint64 id = 0; id < 30; ++id)
            ASSERT_NO_THROW(test::run(patch->tile(id)));
        // The next round writes to the same path, so this file is let go first.
        patch->close();
    }
}
