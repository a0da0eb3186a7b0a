/*
 * Reads ranges of in-memory files through a BlockCache and checks the bytes returned together with
 * the (offset, length) requests that reached the source. The request list shows what was served
 * from memory, what was joined to a request in flight and what was asked anew. Tests on concurrent
 * reads hold the source's answers back until release(), so that the reads overlap.
 */
#include "offline_fakes.h"

#include "core/shared_result.h"
#include "offline/block_cache.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::offline;
using namespace corvane::offline::memfakes;

namespace {

constexpr qint64 kBlock = BlockCache::kBlockSize;

// The i / 251 term keeps blocks apart: i * 7 alone repeats every 256 bytes, so 64 KiB blocks would
// all be equal and a read from the wrong one would pass. With it byte 0 is 0 and byte 65536 is
// (458752 + 261) & 0xff = 5.
QByteArray pattern(qint64 size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        b[i] = char((i * 7 + i / 251) & 0xff);
    return b;
}

using Requests = std::vector<std::pair<qint64, qint64>>;

} // namespace

// The literal offsets cross a boundary only if it falls within bytes 65531 to 65539, as with 64
// KiB blocks; another block size needs other literals.
TEST(BlockCache, ReadAcrossABlockBoundaryAsksOnlyForTheMissingBlocks)
{
    const QByteArray file = pattern(5 * kBlock);
    MemoryRange server(file);
    BlockCache cache(server.fetch());

    // Nothing cached: one request for both blocks.
    EXPECT_EQ(test::run(cache.read(65530, 10)), file.mid(65530, 10));
    EXPECT_EQ(server.requests, (Requests{{0, 2 * kBlock}}));

    // Only block 1 missing: one request for it alone.
    BlockCache cache2(server.fetch());
    // Both caches fetch from this server, so the first cache's request has to go before the
    // second's are compared.
    server.requests.clear();
    test::run(cache2.read(0, 10));
    EXPECT_EQ(test::run(cache2.read(65530, 10)), file.mid(65530, 10));
    EXPECT_EQ(server.requests, (Requests{{0, kBlock}, {kBlock, kBlock}}));

    // Both cached: no request.
    test::run(cache2.read(65000, 1000));
    EXPECT_EQ(server.requests.size(), 2u);
}

TEST(BlockCache, MissingBlocksAroundACachedOneComeInOneRequest)
{
    const QByteArray file = pattern(8 * kBlock);
    MemoryRange server(file);
    BlockCache cache(server.fetch());
    test::run(cache.read(kBlock + 5, 1)); // block 1
    server.requests.clear();
    EXPECT_EQ(test::run(cache.read(100, 2 * kBlock + 100)), file.mid(100, 2 * kBlock + 100)); // blocks 0..2
    // Block 1 is fetched again although it is cached: one request over the whole gap replaces two
    // for blocks 0 and 2.
    EXPECT_EQ(server.requests, (Requests{{0, 3 * kBlock}}));
}

TEST(BlockCache, ReadsOfMoreThanFourBlocksGoStraightToTheServer)
{
    const QByteArray file = pattern(10 * kBlock);
    MemoryRange server(file);
    BlockCache cache(server.fetch());
    // Ends at 4 * kBlock + 20, so it touches five blocks. The request keeps the exact offset and
    // length instead of whole blocks, and nothing is stored, so no cached block is pushed out.
    EXPECT_EQ(test::run(cache.read(10, 4 * kBlock + 10)), file.mid(10, 4 * kBlock + 10)); // spans blocks 0..4
    EXPECT_EQ(server.requests, (Requests{{10, 4 * kBlock + 10}}));
    EXPECT_EQ(cache.cachedBlocks(), 0u);
}

TEST(BlockCache, AShortLastBlockFailsReadsPastTheEnd)
{
    const QByteArray file = pattern(kBlock + 100);
    MemoryRange server(file);
    BlockCache cache(server.fetch());
    // Block 1 holds only 100 bytes: 90 + 10 ends exactly at the end of the file, while 95 + 10
    // below is 5 bytes too far.
    EXPECT_EQ(test::run(cache.read(kBlock + 90, 10)), file.mid(kBlock + 90, 10));
    try {
        test::run(cache.read(kBlock + 95, 10));
        FAIL() << "read past the end";
    } catch (const MapError &e) {
        EXPECT_EQ(e.reason(), MapError::Reason::pastEnd);
        EXPECT_EQ(e.message(), QStringLiteral("past the end of the file"));
    }
    EXPECT_EQ(server.requests.size(), 1u) << "the short block stays cached";
}

TEST(BlockCache, ConcurrentReadsShareOneRequest)
{
    const QByteArray file = pattern(3 * kBlock);
    MemoryRange server(file);
    server.hold = true;
    BlockCache cache(server.fetch());
    // Started without waiting for the result: the held source answers only at release(), and both
    // reads must be under way before that.
    auto a = SharedResult<QByteArray>::start(cache.read(10, 20));
    auto b = SharedResult<QByteArray>::start(cache.read(kBlock - 5, 10)); // block 0 in flight, block 1 new
    EXPECT_EQ(server.requests, (Requests{{0, kBlock}, {kBlock, kBlock}}));
    server.release();
    EXPECT_EQ(test::run(a.wait()), file.mid(10, 20));
    EXPECT_EQ(test::run(b.wait()), file.mid(kBlock - 5, 10));
    EXPECT_EQ(server.requests.size(), 2u);
}

TEST(BlockCache, AFailedRequestReachesEveryWaiterAndLeavesNoBlock)
{
    const QByteArray file = pattern(3 * kBlock);
    MemoryRange server(file);
    server.hold = true;
    server.fail = true;
    BlockCache cache(server.fetch());
    auto a = SharedResult<QByteArray>::start(cache.read(10, 20));
    // Lies in block 0 like the first read, so it joins that request and must receive its failure
    // too.
    auto b = SharedResult<QByteArray>::start(cache.read(30, 20));
    EXPECT_EQ(server.requests.size(), 1u);
    server.release();
    EXPECT_THROW(test::run(a.wait()), MapError);
    EXPECT_THROW(test::run(b.wait()), MapError);
    EXPECT_EQ(cache.cachedBlocks(), 0u);

    server.hold = false;
    server.fail = false;
    EXPECT_EQ(test::run(cache.read(10, 20)), file.mid(10, 20));
    EXPECT_EQ(server.requests.size(), 2u) << "asked again after the failure";
}

TEST(BlockCache, KeepsThe128MostRecentlyUsedBlocks)
{
    const QByteArray file = pattern(130 * kBlock);
    MemoryRange server(file);
    BlockCache cache(server.fetch());
    for (qint64 b = 0; b < 128; ++b)
        test::run(cache.read(b * kBlock, 1));
    // Without this read block 0 would be the oldest and would be dropped for block 128; now block
    // 1 is.
    test::run(cache.read(0, 1)); // block 0 becomes the most recently used
    test::run(cache.read(128 * kBlock, 1));
    EXPECT_EQ(cache.cachedBlocks(), 128u);
    EXPECT_TRUE(cache.isCached(0));
    EXPECT_FALSE(cache.isCached(1));
    EXPECT_TRUE(cache.isCached(128));
}

TEST(BlockCache, ReadsAfterCloseFail)
{
    MemoryRange server(pattern(kBlock));
    BlockCache cache(server.fetch());
    cache.close();
    try {
        test::run(cache.read(0, 1));
        FAIL();
    } catch (const MapError &e) {
        EXPECT_EQ(e.reason(), MapError::Reason::closed);
    }
}
