/*
 * Checks the byte layers under the offline maps: gunzip and gzip, DiskBytes on real temporary
 * files, and PmTilesFile over an in-memory source. Calls that should fail go through reasonOf,
 * which turns the thrown MapError into a reason the tests can compare. The recurring rule is that
 * a length claimed by the data is never believed: it is held against an output cap or against the
 * bytes that exist. DiskBytes has an order to keep as well, since reads work until close and are
 * refused after it, while a mapping handed out earlier stays readable.
 */
#include "offline_fakes.h"

#include "offline/disk_bytes.h"
#include "offline/gzip.h"
#include "offline/pmtiles_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace corvane;
using namespace corvane::offline;
using namespace corvane::offline::memfakes;

namespace {
// Ten bytes of gzip header, the deflate data, then a trailer of four CRC bytes and four length
// bytes, little-endian. The tests below cut and patch it by these positions.
const QByteArray kHelloGz = QByteArray::fromHex("1f8b0800000000000203cb48cdc9c957c84d2c0000764c257d09000000");

// Only MapError is caught here, so an exception of another type leaves the helper and fails the
// test by itself.
MapError::Reason reasonOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const MapError &e) {
        return e.reason();
    }
    // The value returned after this only satisfies the signature. The failure is already recorded,
    // so a test that expects io cannot pass by accident when nothing was thrown.
    ADD_FAILURE() << "no error";
    return MapError::Reason::io;
}
} // namespace

TEST(Gzip, DecodesGoldenBytesAndRefusesBrokenOnes)
{
    EXPECT_EQ(gunzip(kHelloGz), QByteArray("hello map"));
    EXPECT_EQ(gunzip(gzip("round trip")), QByteArray("round trip"));
    QByteArray badCrc = kHelloGz;
    // The trailer's CRC takes the bytes from size - 8 to size - 5, so this flips one bit inside it
    // and leaves data and length intact.
    badCrc[badCrc.size() - 6] ^= 1;
    // Twelve bytes keep the whole header and only two bytes of deflate data, so the stream ends
    // before its final block does.
    const QByteArray cases[] = {kHelloGz.left(12), badCrc, QByteArray("plain text"), {}};
    for (const auto &bytes : cases)
        EXPECT_EQ(reasonOf([&] { gunzip(bytes); }), MapError::Reason::format) << bytes.toHex().constData();
    // A small stream that inflates beyond the limit is refused instead of filling memory.
    const QByteArray bomb = gzip(QByteArray(1 << 20, '\0'));
    // The stream holds 1 MiB of zeros against a limit of 1000 bytes.
    EXPECT_EQ(reasonOf([&] { gunzip(bomb, 1000); }), MapError::Reason::format);
}

// One decoder serves every stream of a thread: a failed stream leaves nothing behind for the next,
// and neither a stream's own size claim nor the decoder's first guess gets past the cap.
TEST(Gzip, TheReusedDecoderStartsCleanAndKeepsTheCap)
{
    const QByteArray thousand = gzip(QByteArray(1000, 'x'));
    QByteArray understated = gzip(QByteArray(1 << 20, '\0'));
    understated.replace(understated.size() - 4, 4, QByteArray::fromHex("0a000000")); // claims 10 bytes
    QByteArray overstated = kHelloGz;
    overstated.replace(overstated.size() - 4, 4, QByteArray::fromHex("ffffffff")); // claims 4 GiB
    // The order of the cases is part of the test: good streams follow broken ones, so state left
    // in the decoder by a failure would spoil the next result. The understated stream claims 10
    // bytes, below its cap of 4096, yet inflates to 1 MiB, so the cap has to hold against the real
    // output and not just against the claim.
    struct Case {
        const char *name;
        QByteArray bytes;
        qint64 maxOutput;
        std::optional<QByteArray> decoded; // none: refused as malformed
    } cases[] = {
        {"a stream", kHelloGz, kMaxInflatedBytes, "hello map"},
        {"a cut stream", kHelloGz.left(15), kMaxInflatedBytes, std::nullopt},
        {"the same stream after the cut one", kHelloGz, kMaxInflatedBytes, "hello map"},
        {"garbage", QByteArray(40, '\x1f'), kMaxInflatedBytes, std::nullopt},
        {"an empty stream", gzip({}), kMaxInflatedBytes, QByteArray()},
        {"exactly the cap", thousand, 1000, QByteArray(1000, 'x')},
        {"one byte over the cap", thousand, 999, std::nullopt},
        {"a size claim below the truth", understated, 4096, std::nullopt},
        {"a size claim of 4 GiB", overstated, kMaxInflatedBytes, std::nullopt},
        {"a stream after all that", gzip("round trip"), kMaxInflatedBytes, "round trip"},
    };
    for (const auto &c : cases) {
        // An empty array is still a value here: the empty stream must decode to nothing, not be
        // refused.
        if (c.decoded)
            EXPECT_EQ(gunzip(c.bytes, c.maxOutput), *c.decoded) << c.name;
        else
            EXPECT_EQ(reasonOf([&] { gunzip(c.bytes, c.maxOutput); }), MapError::Reason::format) << c.name;
    }
}

TEST(DiskBytes, ReadsWhatTheFileHoldsAndNothingAfterClose)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("f.bin"));
    writeFile(path, "0123456789");
    auto bytes = DiskBytes::open(path);
    EXPECT_EQ(*bytes->size(), 10);
    // The arguments are offset and length, so (2, 3) gives the bytes at 2, 3 and 4.
    EXPECT_EQ(test::run(bytes->read(2, 3)), QByteArray("234"));
    EXPECT_EQ(test::run(bytes->read(8, 100)), QByteArray("89")) << "fewer at the end of the file";
    EXPECT_EQ(test::run(bytes->read(20, 5)), QByteArray()) << "none past the end";
    EXPECT_EQ(test::run(bytes->read(0, qint64(1) << 40)), QByteArray("0123456789")) << "a huge length allocates only what exists";
    bytes->close();
    EXPECT_EQ(reasonOf([&] { test::run(bytes->read(0, 1)); }), MapError::Reason::closed);
    // The lambda only opens, so a missing file is reported by open itself and not put off until
    // the first read.
    EXPECT_EQ(reasonOf([&] { DiskBytes::open(QDir(dir.path()).filePath(QStringLiteral("none"))); }), MapError::Reason::io);
}

TEST(DiskBytes, AMappingLivesAsLongAsItsLastHolder)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("f.bin"));
    writeFile(path, "0123456789");
    auto bytes = DiskBytes::open(path);
    ASSERT_TRUE(bytes->isMapped());
    // This copy is a holder of its own: close drops the one inside DiskBytes, and the bytes stay
    // mapped until held goes too.
    const MappedBytes held = bytes->mapping();
    EXPECT_EQ(mappedRange(*held, 8, 100), QByteArrayView("89")) << "fewer at the end of the file";
    EXPECT_TRUE(mappedRange(*held, 20, 5).isEmpty()) << "none past the end";
    bytes->close();
    // After close no new holder can be had, which is why a lookup has to take its mapping before
    // it starts.
    EXPECT_EQ(bytes->mapping(), nullptr);
    EXPECT_EQ(*held, QByteArrayView("0123456789")) << "a lookup under way keeps reading after close";
    EXPECT_EQ(reasonOf([&] { test::run(bytes->read(0, 1)); }), MapError::Reason::closed);

    // What cannot be mapped is read.
    const QString empty = QDir(dir.path()).filePath(QStringLiteral("empty.bin"));
    writeFile(empty, {});
    auto none = DiskBytes::open(empty);
    EXPECT_FALSE(none->isMapped());
    EXPECT_EQ(test::run(none->read(0, 10)), QByteArray());
    // The same file was mapped above, so here it is the access mode alone that turns mapping off.
    EXPECT_FALSE(DiskBytes::open(path, DiskBytes::Access::reads)->isMapped());
}

TEST(PmTilesFileLengths, LengthsBeyondTheFileAreRefusedBeforeReading)
{
    // Root: one leaf pointer claiming a terabyte, one tile claiming a terabyte.
    const std::vector<PmEntry> root = {{0, 0, quint64(1) << 40, 1}, {5, 0, quint64(1) << 40, 0}};
    const QByteArray dir = serializeDirectory(root);
    PmHeader h;
    // Without compression the serialized directory can be joined to the header as it is, and its
    // size is the length the header must state.
    h.internalCompression = pmCompressionNone;
    h.tileCompression = pmCompressionNone;
    h.rootDirOffset = kPmHeaderSize;
    h.rootDirLength = quint64(dir.size());
    // Both sections start right after the root directory, where only the four bytes "data" follow,
    // so a terabyte from there runs far past the end.
    h.leafDirsOffset = h.tileDataOffset = kPmHeaderSize + quint64(dir.size());
    auto file = test::run(PmTilesFile::openSource(QStringLiteral("memory"), std::make_unique<MemoryBytes>(h.serialize() + dir + "data")));
    ASSERT_TRUE(file);
    // Opening succeeds because the root directory itself fits. Id 0 meets the tile entry, and id 6
    // falls to the leaf pointer that starts at 5, so both kinds of length are checked at lookup.
    EXPECT_EQ(reasonOf([&] { test::run(file->tileById(0)); }), MapError::Reason::format);
    EXPECT_EQ(reasonOf([&] { test::run(file->tileById(6)); }), MapError::Reason::format);

    PmHeader hugeRoot = h;
    hugeRoot.rootDirLength = quint64(1) << 50;
    // A root directory that cannot fit is found while opening, and it comes back as an empty
    // result instead of an exception.
    EXPECT_FALSE(test::run(PmTilesFile::openSource(QStringLiteral("memory"), std::make_unique<MemoryBytes>(hugeRoot.serialize() + dir))));
}
