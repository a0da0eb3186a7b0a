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
const QByteArray kHelloGz = QByteArray::fromHex("1f8b0800000000000203cb48cdc9c957c84d2c0000764c257d09000000");

MapError::Reason reasonOf(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const MapError &e) {
        return e.reason();
    }
    ADD_FAILURE() << "no error";
    return MapError::Reason::io;
}
} // namespace

TEST(Gzip, DecodesGoldenBytesAndRefusesBrokenOnes)
{
    EXPECT_EQ(gunzip(kHelloGz), QByteArray("hello map"));
    EXPECT_EQ(gunzip(gzip("round trip")), QByteArray("round trip"));
    QByteArray badCrc = kHelloGz;
    badCrc[badCrc.size() - 6] ^= 1;
    const QByteArray cases[] = {kHelloGz.left(12), badCrc, QByteArray("plain text"), {}};
    for (const auto &bytes : cases)
        EXPECT_EQ(reasonOf([&] { gunzip(bytes); }), MapError::Reason::format) << bytes.toHex().constData();
    // A small stream that inflates beyond the limit is refused instead of filling memory.
    const QByteArray bomb = gzip(QByteArray(1 << 20, '\0'));
    EXPECT_EQ(reasonOf([&] { gunzip(bomb, 1000); }), MapError::Reason::format);
}

TEST(DiskBytes, ReadsWhatTheFileHoldsAndNothingAfterClose)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("f.bin"));
    writeFile(path, "0123456789");
    auto bytes = DiskBytes::open(path);
    EXPECT_EQ(*bytes->size(), 10);
    EXPECT_EQ(test::run(bytes->read(2, 3)), QByteArray("234"));
    EXPECT_EQ(test::run(bytes->read(8, 100)), QByteArray("89")) << "fewer at the end of the file";
    EXPECT_EQ(test::run(bytes->read(20, 5)), QByteArray()) << "none past the end";
    EXPECT_EQ(test::run(bytes->read(0, qint64(1) << 40)), QByteArray("0123456789")) << "a huge length allocates only what exists";
    bytes->close();
    EXPECT_EQ(reasonOf([&] { test::run(bytes->read(0, 1)); }), MapError::Reason::closed);
    EXPECT_EQ(reasonOf([&] { DiskBytes::open(QDir(dir.path()).filePath(QStringLiteral("none"))); }), MapError::Reason::io);
}

TEST(PmTilesFileLengths, LengthsBeyondTheFileAreRefusedBeforeReading)
{
    // Root: one leaf pointer claiming a terabyte, one tile claiming a terabyte.
    const std::vector<PmEntry> root = {{0, 0, quint64(1) << 40, 1}, {5, 0, quint64(1) << 40, 0}};
    const QByteArray dir = serializeDirectory(root);
    PmHeader h;
    h.internalCompression = pmCompressionNone;
    h.tileCompression = pmCompressionNone;
    h.rootDirOffset = kPmHeaderSize;
    h.rootDirLength = quint64(dir.size());
    h.leafDirsOffset = h.tileDataOffset = kPmHeaderSize + quint64(dir.size());
    auto file = test::run(PmTilesFile::openSource(QStringLiteral("memory"), std::make_unique<MemoryBytes>(h.serialize() + dir + "data")));
    ASSERT_TRUE(file);
    EXPECT_EQ(reasonOf([&] { test::run(file->tileById(0)); }), MapError::Reason::format);
    EXPECT_EQ(reasonOf([&] { test::run(file->tileById(6)); }), MapError::Reason::format);

    PmHeader hugeRoot = h;
    hugeRoot.rootDirLength = quint64(1) << 50;
    EXPECT_FALSE(test::run(PmTilesFile::openSource(QStringLiteral("memory"), std::make_unique<MemoryBytes>(hugeRoot.serialize() + dir))));
}
