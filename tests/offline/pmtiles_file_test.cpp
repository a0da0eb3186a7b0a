/*
 * The tests drive the reader of PMTiles archives over the byte sources it can stand on: a mapped
 * file, plain reads, memory, and a block cache over range requests. Archives come from the writer
 * or are put together by hand where a damaged, deeply nested or oversized directory is needed.
 * Lookups go from the root directory through leaf directories to the tile data, and the tests
 * watch the limits on depth, entries, cached leaves and request sizes. The remote tests use a
 * local server and a fake clock, so that time-outs are checked without waiting for them.
 */
#include "offline_fakes.h"

#include "core/shared_result.h"
#include "offline/block_cache.h"
#include "offline/disk_bytes.h"
#include "offline/gzip.h"
#include "offline/http_range_fetch.h"
#include "offline/pmtiles_file.h"
#include "offline/pmtiles_writer.h"
#include "offline/tile_id.h"
#include "fake_server.h"
#include "streaming_server.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace corvane;
using namespace corvane::offline;
using namespace corvane::offline::memfakes;

namespace {

// Tiles of zooms 0 to 5 with gaps, neighbours with equal content (runs) and repeated contents.
std::vector<PmTileInput> sampleTiles(quint32 seed)
{
    // The seed alone decides the tiles, so a test that fails can be repeated with the same data.
    QRandomGenerator rng(seed);
    std::vector<PmTileInput> tiles;
    // Zooms 0 to 5 have 1 + 4 + 16 + 64 + 256 + 1024 = 1365 tiles, which take the ids 0 to 1364.
    for (quint64 id = 0; id < 1365; ++id) {
        const int pick = rng.bounded(10);
        if (pick < 2)
            continue; // no tile
        QByteArray content;
        // A run can continue only from the id directly before. After a gap, picks 2 and 3 fall
        // through to the shared content.
        if (pick < 4 && !tiles.empty() && tiles.back().tileId == id - 1)
            content = tiles.back().data; // continues a run
        else if (pick < 5)
            content = "shared ocean tile";
        else
            content = "tile " + QByteArray::number(id) + QByteArray(rng.bounded(200), char('a' + id % 26));
        tiles.push_back({id, content});
    }
    return tiles;
}

std::optional<QByteArray> expectedContent(const std::vector<PmTileInput> &tiles, quint64 id)
{
    for (const auto &t : tiles)
        if (t.tileId == id)
            return t.data;
    return std::nullopt;
}

QString tempFile(const QTemporaryDir &dir, const QString &name) { return QDir(dir.path()).filePath(name); }

// With a log, the offset and length of the source's reads are collected there, so the vector has
// to outlive the returned file.
std::optional<PmTilesFile> openBytes(const QByteArray &bytes, std::vector<std::pair<qint64, qint64>> *log = nullptr)
{
    return test::run(PmTilesFile::openSource(QStringLiteral("memory"), std::make_unique<MemoryBytes>(bytes, log)));
}

// A file whose single tile hides `levels` directories deep (root included), uncompressed.
QByteArray nestedFile(int levels)
{
    QByteArray leaves;
    std::vector<QByteArray> dirs;
    // Directory k points to directory k+1; the last one holds the tile.
    std::vector<QByteArray> chain(levels);
    // The innermost directory holds tile 7 with offset 0 and length 4, which is the word TILE at
    // the start of the tile data.
    chain[levels - 1] = serializeDirectory(std::vector<PmEntry>{{7, 0, 4, 1}});
    // Directories are built from the innermost outwards, because a pointer needs the final size of
    // the directory it points to. With four levels, directory 2 points to offset 24, behind the
    // leaves 1 and 2 of 12 bytes each, and directory 1 points to 12.
    for (int k = levels - 2; k >= 1; --k) {
        // leaf k+1 starts after leaves 1..k in the leaf area
        qint64 at = 0;
        for (int j = 1; j <= k; ++j)
            at += 12; // every pointer directory below is padded to 12 bytes
        chain[k] = serializeDirectory(std::vector<PmEntry>{{0, quint64(at), quint64(chain[k + 1].size()), 0}});
        chain[k].append(QByteArray(12 - chain[k].size(), '\0'));
    }
    for (int k = 1; k < levels; ++k)
        leaves += chain[k];
    // A single level has no leaves, so the root itself holds the tile. Otherwise the root points
    // to leaf 1 at the start of the leaf area.
    const QByteArray root = levels == 1 ? chain[0]
                                        : serializeDirectory(std::vector<PmEntry>{{0, 0, quint64(chain[1].size()), 0}});
    PmHeader h;
    h.internalCompression = pmCompressionNone;
    h.tileCompression = pmCompressionNone;
    h.maxZoom = 3;
    // The parts lie back to back: header, root, leaves, tile data. Each offset is therefore the
    // end of the part before it, and the returned bytes must be joined in that same order.
    h.rootDirOffset = kPmHeaderSize;
    h.rootDirLength = quint64(root.size());
    h.leafDirsOffset = h.rootDirOffset + h.rootDirLength;
    h.tileDataOffset = h.leafDirsOffset + quint64(leaves.size());
    return h.serialize() + root + leaves + "TILE";
}

// The low seven bits go first, and the high bit says that more follow: 300 becomes ac 02, as 300 &
// 0x7f is 0x2c and 300 >> 7 is 2.
void appendVarint(QByteArray &out, quint64 v)
{
    for (; v >= 0x80; v >>= 7)
        out.append(char((v & 0x7f) | 0x80));
    out.append(char(v));
}

// An encoded directory of `count` one-tile entries from `firstId` on, every tile empty at offset
// 0: four bytes an entry, so that a few kilobytes of gzip hold millions of them.
QByteArray emptyTilesDirectory(quint64 firstId, quint64 count)
{
    // The count must be at least 1, since two of the columns hold count - 1 bytes. The columns are
    // written by hand to save building millions of entries in memory first.
    QByteArray out;
    appendVarint(out, count);
    appendVarint(out, firstId);
    out += QByteArray(qsizetype(count - 1), '\x01'); // id deltas
    out += QByteArray(qsizetype(count), '\x01');     // run lengths
    out += QByteArray(qsizetype(count), '\x00');     // lengths
    out += '\x01';                                    // the first offset: 0
    out += QByteArray(qsizetype(count - 1), '\x00'); // each right behind the one before
    return out;
}

// A file whose root points to the given leaf directories, stored as given; leaf i holds ids from
// firstIds[i] on. `leafLength` replaces the length the root gives each leaf.
QByteArray fileOfLeaves(const std::vector<quint64> &firstIds, const std::vector<QByteArray> &leaves, quint8 compression,
                        std::optional<quint64> leafLength = {})
{
    std::vector<PmEntry> root;
    QByteArray leafArea;
    for (std::size_t i = 0; i < leaves.size(); ++i) {
        // The offset counts from the start of the leaf area, and run length 0 marks the entry as a
        // pointer. A replaced length changes just what the root claims; the leaf is stored
        // unchanged.
        root.push_back({firstIds[i], quint64(leafArea.size()), leafLength.value_or(quint64(leaves[i].size())), 0});
        leafArea += leaves[i];
    }
    const QByteArray rootBytes = compression == pmCompressionGzip ? gzip(serializeDirectory(root)) : serializeDirectory(root);
    PmHeader h;
    h.internalCompression = compression;
    h.maxZoom = 14;
    h.rootDirOffset = kPmHeaderSize;
    h.rootDirLength = quint64(rootBytes.size());
    h.leafDirsOffset = h.rootDirOffset + h.rootDirLength;
    h.leafDirsLength = quint64(leafArea.size());
    // The tile data starts where the file ends. That suffices because the leaves made above hold
    // only empty tiles.
    h.tileDataOffset = h.leafDirsOffset + h.leafDirsLength;
    return h.serialize() + rootBytes + leafArea;
}

} // namespace

// Every tile of a written file reads back, through the file's mapping exactly as through reads.
TEST(PmTilesFile, AWrittenFileReadsBackTileForTile)
{
    // The small limits on root and leaf entries force leaf directories for a sample of about a
    // thousand tiles, which the default options keep in the root.
    struct Case {
        const char *name;
        PmWriteOptions options;
    } cases[] = {
        {"gzip, root only", {}},
        {"uncompressed", {pmCompressionNone, pmCompressionNone}},
        {"gzip with leaves", {.maxRootEntries = 10, .leafEntries = 7}},
        {"uncompressed with leaves",
         {.internalCompression = pmCompressionNone, .tileCompression = pmCompressionNone, .maxRootEntries = 3, .leafEntries = 2}},
    };
    QTemporaryDir dir;
    const auto tiles = sampleTiles(7);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tempFile(dir, QStringLiteral("%1.pmtiles").arg(QLatin1String(c.name)));
        writePmTilesFile(path, tiles, c.options);
        // This source is told to use reads, so the same file is open twice, once mapped and once
        // not, and the two can be compared tile by tile.
        auto readSource = DiskBytes::open(path, DiskBytes::Access::reads);
        ASSERT_FALSE(readSource->isMapped());
        auto file = test::run(PmTilesFile::open(path));
        auto read = test::run(PmTilesFile::openSource(path, std::move(readSource)));
        ASSERT_TRUE(file && read);
        EXPECT_EQ(file->header().minZoom, 0);
        EXPECT_EQ(file->header().maxZoom, 5);
        // The ten ids behind the last tile belong to zoom 6 and must be answered with nothing,
        // like the gaps.
        for (quint64 id = 0; id < 1365 + 10; ++id) {
            const auto want = expectedContent(tiles, id);
            const auto xyz = tileIdToZxy(id);
            const auto stored = test::run(file->tile(xyz->z, xyz->x, xyz->y));
            const auto decoded = test::run(file->vectorTile(xyz->z, xyz->x, xyz->y));
            ASSERT_EQ(decoded, want) << "tile " << id;
            if (want && c.options.tileCompression == pmCompressionGzip) {
                EXPECT_EQ(gunzip(*stored), *want) << "tile() keeps the stored compression";
            }
            ASSERT_EQ(stored, test::run(read->tile(xyz->z, xyz->x, xyz->y))) << "tile " << id;
            ASSERT_EQ(decoded, test::run(read->vectorTile(xyz->z, xyz->x, xyz->y))) << "tile " << id;
        }
        file->close();
        read->close();
    }
    // A file that can be mapped is.
    const QString path = tempFile(dir, QStringLiteral("gzip, root only.pmtiles"));
    EXPECT_TRUE(DiskBytes::open(path)->isMapped());
}

TEST(PmTilesFile, OpenRefusesWhatItCannotServeAndSaysWhy)
{
    QTemporaryDir dir;
    const QByteArray good = writePmTiles({{0, "a"}, {1, "b"}});
    auto patched = [&](int at, char value) {
        QByteArray bytes = good;
        bytes[at] = value;
        return bytes;
    };
    QByteArray badRoot = good;
    // The root directory follows the header directly, and its third byte is the compression method
    // of the gzip header, so inflating it fails at once.
    badRoot[kPmHeaderSize + 2] = char(0xff); // corrupt gzip of the root directory
    using R = MapError::Reason;
    // The bytes that are there are held against the magic before the length counts: three right
    // ones give "cut header", while the XML text, also shorter than a header, is "not a map file".
    struct Case {
        const char *name;
        QByteArray bytes;
        std::optional<R> reason; // none: the file opens
        const char *message;
    } cases[] = {
        {"vector tiles", good, std::nullopt, ""},
        {"empty file", {}, R::format, "empty file"},
        {"bad magic", patched(0, 'p'), R::format, "not a map file"},
        {"another format", "<?xml version=\"1.0\"?>", R::format, "not a map file"},
        {"version 4", patched(7, 4), R::unsupported, "version 4 is not supported"},
        {"tile type 2", patched(99, 2), R::unsupported, "tile type 2 refused"},
        {"tile type 6", patched(99, 6), R::unsupported, "tile type 6 refused"},
        {"cut header", good.left(100), R::format, "cut header"},
        {"cut inside the magic", good.left(3), R::format, "cut header"},
        {"cut root directory", good.left(kPmHeaderSize + 5), R::format, "cut root directory"},
        {"damaged root directory", badRoot, R::format, "damaged root directory (gzip: corrupt data)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tempFile(dir, QStringLiteral("%1.pmtiles").arg(QLatin1String(c.name)));
        writeFile(path, c.bytes);
        const auto file = test::run(PmTilesFile::open(path));
        ASSERT_EQ(file.has_value(), !c.reason);
        if (!c.reason)
            continue;
        EXPECT_EQ(file.refusal().reason(), *c.reason) << toString(file.refusal().reason()).toStdString();
        EXPECT_EQ(file.refusal().message(), QString::fromLatin1(c.message));
    }
    // Content that cannot be served comes back as a result with a refusal, but a file that cannot
    // be opened at all is thrown as an io error.
    try {
        test::run(PmTilesFile::open(tempFile(dir, QStringLiteral("missing.pmtiles"))));
        FAIL() << "a missing file must fail";
    } catch (const MapError &e) {
        EXPECT_EQ(e.reason(), MapError::Reason::io);
    }
}

TEST(PmTilesFile, TilesHiddenBelowFourDirectoryLevelsAreNotFound)
{
    // The root counts as a level, so a tile may sit below the root and three leaves. At the fifth
    // level the lookup gives up and answers as for a missing tile, without an error.
    for (int levels = 1; levels <= 5; ++levels) {
        auto file = openBytes(nestedFile(levels));
        ASSERT_TRUE(file) << levels;
        const auto xyz = *tileIdToZxy(7);
        const auto tile = test::run(file->tile(xyz.z, xyz.x, xyz.y));
        EXPECT_EQ(tile, levels <= 4 ? std::optional(QByteArray("TILE")) : std::nullopt) << levels << " levels";
    }
}

TEST(PmTilesFile, LeafCacheDropsTheLeastRecentlyUsedOf64)
{
    std::vector<PmTileInput> tiles;
    for (quint64 id = 0; id < 65; ++id)
        tiles.push_back({id, "t" + QByteArray::number(id)});
    const QByteArray bytes = writePmTiles(tiles, {.maxRootEntries = 1, .leafEntries = 1}); // one leaf per tile
    std::vector<std::pair<qint64, qint64>> reads;
    auto file = openBytes(bytes, &reads);
    ASSERT_TRUE(file);
    const qint64 leafStart = qint64(file->header().leafDirsOffset);
    const qint64 dataStart = qint64(file->header().tileDataOffset);
    // The log is cleared before the lookup, and only reads that start in the leaf area count; the
    // read of the tile itself starts at or after `dataStart`.
    auto leafReadsFor = [&](quint64 id) {
        reads.clear();
        test::run(file->tileById(id));
        return std::count_if(reads.begin(), reads.end(), [&](auto r) { return r.first >= leafStart && r.first < dataStart; });
    };

    // Leaves 0 to 63 fill the cache in order, which makes leaf 0 the oldest. The lookup of 0 that
    // follows renews it, so leaf 64 pushes out leaf 1. A cache that dropped leaves in the order of
    // loading would lose leaf 0 and fail the check below.
    for (quint64 id = 0; id < 64; ++id)
        ASSERT_EQ(leafReadsFor(id), 1);
    EXPECT_EQ(file->cachedLeaves(), 64u);
    EXPECT_EQ(leafReadsFor(0), 0) << "cached; now the most recently used";
    EXPECT_EQ(leafReadsFor(64), 1) << "the 65th leaf drops leaf 1";
    EXPECT_EQ(file->cachedLeaves(), 64u);
    EXPECT_EQ(leafReadsFor(0), 0);
    EXPECT_EQ(leafReadsFor(1), 1);
}

TEST(PmTilesFile, DirectoriesOfMoreEntriesThanAMapNeedsAreRefusedWithTheReason)
{
    // 16.7 million entries: 64 MiB inflated, 65 KB as gzip.
    constexpr quint64 kHuge = (kMaxInflatedBytes - 16) / 4;
    // At four bytes an entry, with 16 bytes spared for the count and the first id, the directory
    // stays just within the limit on inflated bytes. It is thus the number of entries that must
    // get it refused.
    const QByteArray bomb = gzip(emptyTilesDirectory(1, kHuge));
    ASSERT_LT(bomb.size(), 100'000);

    // Twelve such leaves in a file under 1 MB: every lookup is answered, none keeps the entries.
    std::vector<quint64> firstIds;
    // All twelve leaves hold the same bytes, encoded from id 1; only the ids in the root differ.
    // They serve to lead each lookup to another leaf.
    for (quint64 i = 0; i < 12; ++i)
        firstIds.push_back(1 + i * kHuge);
    auto file = openBytes(fileOfLeaves(firstIds, std::vector<QByteArray>(12, bomb), pmCompressionGzip));
    ASSERT_TRUE(file);
    for (quint64 first : firstIds) {
        try {
            test::run(file->tileById(first));
            FAIL() << "a leaf of " << kHuge << " entries was read";
        } catch (const MapError &e) {
            EXPECT_EQ(e.reason(), MapError::Reason::format);
        }
        // A refused leaf must not enter the cache, or twelve of them would pile up there.
        ASSERT_EQ(file->cachedLeaves(), 0u);
    }

    // The same entries uncompressed, a root of them, and a remote leaf whose length is absurd.
    const QByteArray plainLeaf = emptyTilesDirectory(1, kHuge);
    const std::vector<QByteArray> rootOnly = {};
    struct Case {
        const char *name;
        QByteArray bytes;
        bool remote;
        bool atOpen;
    };
    // The file is first made with an empty root, then its header is parsed and fitted to a root
    // with one entry more than allowed. The leaf area and the tile data are both empty and start
    // behind that root.
    QByteArray hugeRoot = fileOfLeaves({}, rootOnly, pmCompressionGzip);
    {
        const QByteArray root = gzip(emptyTilesDirectory(1, kMaxDirectoryEntries + 1));
        PmHeader h = *PmHeader::parse(hugeRoot);
        h.rootDirLength = quint64(root.size());
        h.leafDirsOffset = h.tileDataOffset = h.rootDirOffset + h.rootDirLength;
        hugeRoot = h.serialize() + root;
    }
    const Case cases[] = {
        {"an uncompressed leaf", fileOfLeaves({1}, {plainLeaf}, pmCompressionNone), false, false},
        {"a root", hugeRoot, false, true},
        {"a remote leaf of absurd length", fileOfLeaves({1}, {gzip(emptyTilesDirectory(1, 10))}, pmCompressionGzip, 1ULL << 40), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The range server is made for each case, but only the remote one reads through it. For
        // the others its list of requests stays empty, and the loop at the end has nothing to
        // check.
        MemoryRange server(c.bytes);
        std::unique_ptr<ByteSource> source;
        if (c.remote)
            source = std::make_unique<BlockCache>(server.fetch());
        else
            source = std::make_unique<MemoryBytes>(c.bytes);
        auto opened = test::run(PmTilesFile::openSource(QStringLiteral("memory"), std::move(source)));
        if (c.atOpen) {
            ASSERT_FALSE(opened);
            EXPECT_EQ(opened.refusal().reason(), MapError::Reason::format);
            EXPECT_TRUE(opened.refusal().message().contains(QStringLiteral("directory"))) << opened.refusal().message().toStdString();
            continue;
        }
        ASSERT_TRUE(opened);
        try {
            test::run(opened->tileById(1));
            FAIL() << "read";
        } catch (const MapError &e) {
            EXPECT_EQ(e.reason(), MapError::Reason::format);
        }
        // The root claims 2^40 bytes for the leaf. That number must not reach the server as the
        // length of a request, so each request is held to the size of one block.
        for (const auto &[offset, length] : server.requests)
            EXPECT_LE(length, BlockCache::kBlockSize) << "asked the server for " << length << " bytes";
    }
}

TEST(PmTilesFile, LeafCacheIsBoundedByBytesAsWellAsByCount)
{
    // Leaves of 700,000 entries: 22 MB apiece once read.
    constexpr quint64 kEntries = 700'000;
    std::vector<quint64> firstIds;
    std::vector<QByteArray> leaves;
    for (quint64 i = 0; i < 4; ++i) {
        firstIds.push_back(1 + i * kEntries);
        leaves.push_back(gzip(emptyTilesDirectory(firstIds.back(), kEntries)));
    }
    auto file = openBytes(fileOfLeaves(firstIds, leaves, pmCompressionGzip));
    ASSERT_TRUE(file);
    // The second round asks again for leaves that may have been dropped, so reading them anew is
    // tested as well. The byte limit is checked after each lookup and not just at the end.
    for (int round = 0; round < 2; ++round) {
        for (quint64 first : firstIds) {
            // This is the last id of the leaf. Its tile exists but is empty, so the answer is an
            // empty array and not the nullopt of a missing tile.
            EXPECT_EQ(test::run(file->tileById(first + kEntries - 1)), QByteArray());
            EXPECT_GE(file->cachedLeaves(), 1u);
            EXPECT_LE(file->cachedLeafBytes(), PmTilesFile::kMaxCachedLeafBytes);
        }
    }
    // Four leaves are far below the limit of 64, so if fewer remain, it was the limit on bytes
    // that dropped one.
    EXPECT_LT(file->cachedLeaves(), 4u);
}

TEST(PmTilesFile, CoversItsZoomsAndBounds)
{
    const QByteArray bytes = writePmTiles({{0, "a"}}, {.minZoom = 2, .maxZoom = 10, .minLon = 10, .minLat = 40, .maxLon = 20, .maxLat = 50});
    auto file = openBytes(bytes);
    ASSERT_TRUE(file);
    // At zoom 10 longitude 10 falls in column (10 + 180) / 360 * 1024 = 540.4, so 540, and
    // longitude 20 in 568. Rows count from the north, so latitude 50 gives the smaller row, 347.
    // Both corner tiles are covered and their outer neighbours are not; zooms 11 and 1 lie outside
    // 2 to 10.
    struct Case {
        int z;
        qint64 x, y;
        bool covered;
    } cases[] = {
        {10, 540, 347, true},  {10, 568, 387, true},  {10, 539, 347, false}, {10, 569, 387, false},
        {10, 550, 346, false}, {10, 550, 388, false}, {11, 1100, 700, false}, {1, 1, 0, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(file->covers(c.z, c.x, c.y), c.covered) << c.z << "/" << c.x << "/" << c.y;

    // The Mercator projection has no finite row for a latitude of 90, so the bounds have to be
    // clamped before they are turned into rows.
    auto world = openBytes(writePmTiles({{0, "a"}}, {.minZoom = 0, .maxZoom = 3, .minLat = -90, .maxLat = 90}));
    EXPECT_TRUE(world->covers(3, 0, 0)) << "a latitude beyond 85.05 counts as 85.05";
    EXPECT_TRUE(world->covers(3, 7, 7));
}

TEST(PmTilesFile, ZoomAbove26IsAnArgumentError)
{
    auto file = openBytes(writePmTiles({{0, "a"}}));
    try {
        test::run(file->tile(27, 0, 0));
        FAIL();
    } catch (const MapError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("zoom 27"));
    }
    // Zoom 1 has the columns 0 and 1. A column off the grid is just a tile that does not exist,
    // unlike a zoom too high, which throws.
    EXPECT_EQ(test::run(file->tile(1, 2, 0)), std::nullopt) << "x off the grid of zoom 1";
}

TEST(PmTilesFile, RemoteFileOpensWithOneRequestAndReadsThroughBlocks)
{
    const auto tiles = sampleTiles(3);
    const QByteArray bytes = writePmTiles(tiles);
    MemoryRange server(bytes);
    auto file = test::run(PmTilesFile::openSource(QStringLiteral("memory"), std::make_unique<BlockCache>(server.fetch())));
    ASSERT_TRUE(file);
    // The first block has to serve for both the header and the root directory; a second request
    // would cost another round trip before the map is open.
    EXPECT_EQ(server.requests, (std::vector<std::pair<qint64, qint64>>{{0, BlockCache::kBlockSize}}));
    for (const auto &t : tiles) {
        const auto xyz = *tileIdToZxy(t.tileId);
        ASSERT_EQ(test::run(file->vectorTile(xyz.z, xyz.x, xyz.y)), t.data);
    }
    // The size is divided by the block size and rounded up: each block is asked for once, however
    // many tiles lie in it. With blocks of 65536 bytes, a file of 100,000 bytes takes two
    // requests.
    EXPECT_EQ(server.requests.size(), std::size_t((bytes.size() + BlockCache::kBlockSize - 1) / BlockCache::kBlockSize));
}

TEST(PmTilesFile, ARemoteFileCutShortSaysWhere)
{
    // The messages are the same as for a cut file on disk, although here the end shows up as a
    // short answer to a range.
    const QByteArray good = writePmTiles(sampleTiles(5));
    const std::pair<QByteArray, const char *> cases[] = {
        {good.left(100), "cut header"},
        {good.left(kPmHeaderSize + 5), "cut root directory"},
    };
    for (const auto &[bytes, message] : cases) {
        MemoryRange server(bytes);
        const auto file = test::run(PmTilesFile::openSource(QStringLiteral("memory"), std::make_unique<BlockCache>(server.fetch())));
        ASSERT_FALSE(file) << message;
        EXPECT_EQ(file.refusal().reason(), MapError::Reason::format);
        EXPECT_EQ(file.refusal().message(), QString::fromLatin1(message));
    }
}

class RemoteFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.isListening()); }

    QUrl url(const QString &path) const { return QUrl(server.url() + path); }

    // Runs the fake clock to 1 ms short of `limit` (the request must still be open), then to `limit`
    // (it must fail with a time-out); gives the error's message.
    QString timesOutAfter(const SharedResult<QByteArray> &result, std::chrono::milliseconds limit)
    {
        sandbox.clock.advance(limit - std::chrono::milliseconds(1));
        // Anything the clock has made due gets to run here, so a time-out that came too early
        // would be seen by the next check.
        QCoreApplication::processEvents();
        EXPECT_TRUE(result.isPending());
        sandbox.clock.advance(std::chrono::milliseconds(1));
        try {
            test::run(result.wait());
        } catch (const MapError &e) {
            EXPECT_EQ(e.reason(), MapError::Reason::timeout);
            return e.message();
        }
        ADD_FAILURE() << "no time-out";
        return {};
    }

    // The order of these members matters: the server is built with the sandbox's clock, and
    // members are destroyed in reverse, so the client ends its reads while server and clock still
    // exist.
    test::Sandbox sandbox;
    fakes::FakeServer server{sandbox.clock};
    QObject client; // the range reads end with it
};

TEST_F(RemoteFile, ReadsTilesWithRangeRequests)
{
    const auto tiles = sampleTiles(11);
    const QString path = QStringLiteral("/offline-maps/de.pmtiles");
    server.on("GET", path, fakes::Reply::file(writePmTiles(tiles)));
    auto file = test::run(PmTilesFile::openUrl(url(path), &client, sandbox.clock));
    ASSERT_TRUE(file);
    ASSERT_EQ(server.count("GET", path), 1);
    // Both ends of an HTTP range are inclusive, so this is the first 65536 bytes.
    EXPECT_EQ(server.requests()[0].header("Range"), "bytes=0-65535");
    for (const auto &t : tiles) {
        const auto xyz = *tileIdToZxy(t.tileId);
        ASSERT_EQ(test::run(file->vectorTile(xyz.z, xyz.x, xyz.y)), t.data);
    }
    for (const auto &r : server.requests())
        EXPECT_TRUE(r.header("Range").startsWith("bytes="));
}

// Blocks of a remote file come one after another over a kept connection: after the first, a read
// costs the round trip of its request, not a new connection's handshakes.
TEST_F(RemoteFile, ThirtyRangeReadsComeOverAtMostTwoConnections)
{
    // Reads start below 30 * 65536, so the extra block keeps even the last possible one within the
    // file. The content varies with the position, which lets bytes from a wrong offset be noticed.
    QByteArray bytes(31 * 65536, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919) >> 5);
    const QString path = QStringLiteral("/offline-maps/de.pmtiles");
    server.on("GET", path, fakes::Reply::file(bytes));
    auto fetch = httpRangeFetch(&client, url(path), sandbox.clock);
    for (int i = 0; i < 30; ++i) {
        // The starts jump by 104729 bytes, more than a read is long, so successive ranges do not
        // follow on from each other.
        const qint64 at = (i * 104729) % (30 * 65536);
        ASSERT_EQ(test::run(fetch(at, 65536)), bytes.mid(at, 65536)) << "read " << i;
    }
    EXPECT_EQ(server.count("GET", path), 30);
    EXPECT_LE(server.acceptedConnections(), 2);
}

TEST_F(RemoteFile, AServerThatIgnoresRangesIsRefused)
{
    const QString path = QStringLiteral("/de.pmtiles");
    server.on("GET", path, fakes::Reply::raw(writePmTiles(sampleTiles(1)), "application/octet-stream"));
    const auto file = test::run(PmTilesFile::openUrl(url(path), &client, sandbox.clock));
    ASSERT_FALSE(file);
    EXPECT_EQ(file.refusal().reason(), MapError::Reason::http) << "the refusal names the server's answer";

    // The same answer seen one layer down: the fetch throws, while openUrl above turned the
    // failure into a refusal.
    auto fetch = httpRangeFetch(&client, url(path), sandbox.clock);
    try {
        test::run(fetch(0, 10));
        FAIL();
    } catch (const MapError &e) {
        EXPECT_EQ(e.reason(), MapError::Reason::http);
        EXPECT_EQ(e.message(), QStringLiteral("HTTP 200 for a range of ") + url(path).toString());
    }
}

TEST_F(RemoteFile, MissingFileGivesTheStatus)
{
    auto fetch = httpRangeFetch(&client, url(QStringLiteral("/none.pmtiles")), sandbox.clock);
    try {
        test::run(fetch(0, 10));
        FAIL();
    } catch (const MapError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("HTTP 404 for a range of ") + url(QStringLiteral("/none.pmtiles")).toString());
    }
}

TEST_F(RemoteFile, HeadersThatDoNotArriveIn20SecondsTimeOut)
{
    server.on("GET", QStringLiteral("/de.pmtiles"), fakes::Reply::stall());
    auto fetch = httpRangeFetch(&client, url(QStringLiteral("/de.pmtiles")), sandbox.clock);
    // The read is started without waiting for it, so that the test can move the clock while it is
    // open. The clock may move only after the request has reached the server.
    auto result = SharedResult<QByteArray>::start(fetch(0, 10));
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_TRUE(timesOutAfter(result, std::chrono::milliseconds(20'000)).startsWith(QStringLiteral("no answer within")));
}

// A range asked through a client that goes is dropped with it: its connection closes at once and the
// read fails, rather than waiting out its time-out.
TEST_F(RemoteFile, ARangeIsDroppedWithItsClient)
{
    server.on("GET", QStringLiteral("/de.pmtiles"), fakes::Reply::stall());
    auto own = std::make_unique<QObject>();
    auto fetch = httpRangeFetch(own.get(), url(QStringLiteral("/de.pmtiles")), sandbox.clock);
    auto result = SharedResult<QByteArray>::start(fetch(0, 10));
    ASSERT_TRUE(server.waitForRequests(1));
    // The clock is not moved in this test, so no time-out can end the read. The reason http
    // further down confirms that the loss of the client did.
    own.reset();
    EXPECT_TRUE(fakes::FakeServer::waitUntil([&] { return server.openConnections() == 0; })) << "the connection stays open";
    try {
        test::run(result.wait());
        ADD_FAILURE() << "the read goes on without its client";
    } catch (const MapError &e) {
        EXPECT_EQ(e.reason(), MapError::Reason::http) << e.message().toStdString();
    }
}

TEST_F(RemoteFile, ABodyThatDoesNotFinishIn30SecondsTimesOut)
{
    fakes::Reply halfAnswer = fakes::Reply::file(writePmTiles(sampleTiles(1)));
    halfAnswer.fault = fakes::Reply::Fault::StallMidBody;
    server.on("GET", QStringLiteral("/de.pmtiles"), halfAnswer);
    bool headersSeen = false;
    auto fetch = httpRangeFetch(&client, url(QStringLiteral("/de.pmtiles")), sandbox.clock, {},
                                [&headersSeen] { headersSeen = true; });
    auto result = SharedResult<QByteArray>::start(fetch(0, 1000));
    // The clock has to stand still until the headers are in, or the limit for the headers could
    // end the read. The helper then finds it still pending at 29.999 s, well past 20 s.
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return headersSeen; }));
    // The 20 s for the headers no longer apply once they are in.
    EXPECT_TRUE(timesOutAfter(result, std::chrono::milliseconds(30'000)).startsWith(QStringLiteral("body not complete")));
}

// However long the event loop is held while a range loads (a busy UI thread), a server that answers
// the range without end gets to send little more than Qt's read window and the system's socket
// buffers: the read fails as longer than asked, the connection is closed, and the memory held stays
// far below what the server meant to send.
TEST_F(RemoteFile, ARangeAnsweredWithoutEndStaysBoundedWhileTheLoopIsHeld)
{
    constexpr qint64 kMiB = 1024 * 1024;
    constexpr qint64 kAsked = 64 * 1024;
    constexpr qint64 kAllowed = fakes::kLoopbackBufferBytes;
    // The answer announces 1 GiB where 64 KiB were asked, so a client that kept on reading would
    // go far past the bound.
    const qint64 endless = 1024 * kMiB;
    const QByteArray head = "HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\n"
                            "Content-Range: bytes 0-" + QByteArray::number(endless - 1) + "/" + QByteArray::number(endless);
    const auto cases = fakes::StreamingServer::inEveryFraming(head, {}, endless);
    for (const auto &[name, answer] : cases) {
        SCOPED_TRACE(name);
        fakes::StreamingServerThread stream(answer);
        ASSERT_FALSE(stream.url().isEmpty());
        auto fetch = httpRangeFetch(&client, QUrl(stream.url() + QStringLiteral("/de.pmtiles")), sandbox.clock);
        // Memory is measured from just before the fetch, so that the growth belongs to this read
        // and not to the cases before it.
        const test::PeakMemory memory;
        auto result = SharedResult<QByteArray>::start(fetch(0, kAsked));
        // The loop is held here, so the client cannot react while the server sends. The amount is
        // one byte above the bound, so a client that let that much through would fail the check on
        // the bytes sent.
        stream.holdCaller(kAllowed + 1);
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return !result.isPending(); }));
        const qint64 grown = memory.grownBytes();
        try {
            test::run(result.wait());
            ADD_FAILURE() << "the range was taken";
        } catch (const MapError &e) {
            EXPECT_EQ(e.reason(), MapError::Reason::http);
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("more bytes than asked"))) << e.message().toStdString();
        }
        // The failed read alone is not enough: the client must also close the connection, or the
        // server could go on sending.
        EXPECT_TRUE(fakes::FakeServer::waitUntil([&] { return stream.streamsClosedByClient() == 1; }))
            << "the connection stays open";
        EXPECT_LE(stream.bodyBytesSent(), kAllowed) << "MiB sent: " << stream.bodyBytesSent() / kMiB;
        EXPECT_LE(grown, kAllowed) << "MiB held: " << grown / kMiB;
    }
}
