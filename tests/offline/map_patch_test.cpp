/*
 * Pins the patch file format from both sides: MapPatch must read a hand-written golden file, and
 * encodePatch must produce the same bytes. A patch carries runs of changed tiles with their data
 * and runs of deleted tiles without any. The malformed files are made by patching the golden bytes
 * at fixed offsets or by encoding run lists that break a rule, then each is written to disk and
 * opened. A refused file comes back as a result holding a reason and a message, and both are
 * compared.
 */
#include "offline_fakes.h"

#include "offline/map_patch.h"
#include "offline/patch_format.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace corvane;
using namespace corvane::offline;
using namespace corvane::offline::memfakes;

namespace {

// from "20250101", to "20250102", reserved 7; changed 10+3 "AB", 20+1 "CDE"; deleted 15+2.
const QByteArray kGolden = QByteArray::fromHex(
    "43565054" "01" "3230323530313031" "3230323530313032" "07" "02000000" "01000000"
    "0a00000000000000" "03000000" "02000000"
    "1400000000000000" "01000000" "03000000"
    "0f00000000000000" "02000000"
    "4142" "434445");

// Each test gets its own directory and counter. The counter gives every patch a new file name, so
// a file is never rewritten while an earlier patch may still have it mapped.
class MapPatchFile : public ::testing::Test {
protected:
    std::unique_ptr<MapPatch> openBytes(const QByteArray &bytes)
    {
        const QString path = QDir(dir.path()).filePath(QStringLiteral("p%1.patch").arg(++count));
        writeFile(path, bytes);
        return test::run(MapPatch::open(path));
    }
    QTemporaryDir dir;
    int count = 0;
};

// Overwrites four bytes in place, so the file keeps its length and only the number stored at that
// offset changes.
QByteArray withU32(QByteArray b, int at, quint32 v)
{
    b.replace(at, 4, QByteArray(reinterpret_cast<const char *>(&v), 4)); // little-endian host
    return b;
}

} // namespace

TEST_F(MapPatchFile, ReadsTheGoldenFile)
{
    auto p = openBytes(kGolden);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->fromBuild(), QStringLiteral("20250101"));
    EXPECT_EQ(p->toBuild(), QStringLiteral("20250102"));
    EXPECT_EQ(p->reserved(), 7);
    EXPECT_EQ(p->changedIds(), (std::vector<quint64>{10, 20}));
    EXPECT_EQ(p->changedRuns(), (std::vector<qint32>{3, 1}));
    EXPECT_EQ(p->changedLengths(), (std::vector<qint32>{2, 3}));
    // Offsets count from the start of the file: a header of 30 bytes, two changed entries of 16
    // and one deleted entry of 12 put the first data at 74. The second follows its 2 bytes, at 76.
    EXPECT_EQ(p->changedOffsets(), (std::vector<quint64>{74, 76}));
    EXPECT_EQ(p->deletedIds(), (std::vector<quint64>{15}));
    EXPECT_EQ(p->deletedRuns(), (std::vector<qint32>{2}));

    // No data has two meanings that deletes() tells apart: id 9 is untouched by the patch, while
    // 15 is removed by it. A run covers its first id and the ones after it, so 10+3 answers for
    // 10, 11 and 12 with the same bytes.
    struct Case {
        quint64 id;
        std::optional<QByteArray> data;
        bool deleted;
    } cases[] = {
        {9, std::nullopt, false}, {10, "AB", false}, {11, "AB", false}, {12, "AB", false},
        {13, std::nullopt, false}, // first id plus run is outside
        {15, std::nullopt, true},  {16, std::nullopt, true}, {17, std::nullopt, false},
        {20, "CDE", false},        {21, std::nullopt, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(test::run(p->tile(c.id)), c.data) << c.id;
        EXPECT_EQ(p->deletes(c.id), c.deleted) << c.id;
    }
    // Runs are served from the file's mapping; they equal what reading the file gives.
    for (std::size_t k = 0; k < p->changedIds().size(); ++k)
        EXPECT_EQ(p->changedData(k), p->readData(p->changedOffsets()[k], p->changedLengths()[k])) << k;
}

TEST_F(MapPatchFile, TheWriterProducesTheGoldenBytes)
{
    // Data lengths are not passed in: the writer takes them from the data, 2 for "AB" and 3 for
    // "CDE".
    EXPECT_EQ(encodePatch(QStringLiteral("20250101"), QStringLiteral("20250102"), 7,
                          {{10, 3, "AB"}, {20, 1, "CDE"}}, {{15, 2}}),
              kGolden);
}

TEST_F(MapPatchFile, OpensOnlyFilesOfExactlyTheRightShapeAndSaysWhy)
{
    // The smallest valid file is the bare header with both counts at zero. One byte less is a cut
    // header.
    QByteArray empty = QByteArray::fromHex("43565054" "01" "3230323530313031" "3230323530313031" "00" "00000000" "00000000");
    QByteArray version2 = kGolden;
    version2[4] = 2;
    QByteArray magic = kGolden;
    magic[0] = 'X';
    QByteArray negativeLength = kGolden;
    // The first changed entry starts at byte 30 with an 8-byte id, then its run at 38 and its data
    // length at 42. The bytes written here read as -1 when signed, and those at 38 below as -2.
    negativeLength.replace(42, 4, QByteArray::fromHex("ffffffff"));
    QByteArray negativeRun = kGolden;
    negativeRun.replace(38, 4, QByteArray::fromHex("feffffff"));
    using R = MapError::Reason;
    // Order and overlap are checked within one list only. A changed run 10+5 reaches 14, so
    // another changed run at 14 is refused, yet a deletion of 12 inside that same run is accepted.
    // The count patched at offset 22 is the number of changed runs, which must be held against the
    // file size before any index is read.
    struct Case {
        const char *name;
        QByteArray bytes;
        std::optional<R> reason; // none: the file opens
        const char *message;
    } cases[] = {
        {"30 bytes, nothing changed", empty, std::nullopt, ""},
        {"empty file", {}, R::format, "empty file"},
        {"29 bytes", empty.left(29), R::format, "cut header"},
        {"golden", kGolden, std::nullopt, ""},
        {"one byte too long", kGolden + "x", R::format, "file length does not match its index"},
        {"one byte too short", kGolden.chopped(1), R::format, "file length does not match its index"},
        {"wrong magic", magic, R::format, "not a patch file"},
        {"version 2", version2, R::unsupported, "version 2 is not supported"},
        {"index of 2^32-1 runs in a small file", withU32(kGolden, 22, 0xffffffffu), R::format, "index larger than the file"},
        {"negative data length", negativeLength, R::format, "negative data length"},
        {"negative run", negativeRun, R::format, "negative run"},
        {"overlapping changed runs",
         encodePatch("a", "b", 0, {{10, 5, "A"}, {14, 1, "B"}}, {}), R::format, "runs out of order or overlapping"},
        {"deleted runs out of order", encodePatch("a", "b", 0, {}, {{20, 1}, {10, 1}}), R::format,
         "runs out of order or overlapping"},
        {"a run past the last tile id", encodePatch("a", "b", 0, {}, {{~quint64(0), 2}}), R::format,
         "run beyond the last tile id"},
        {"a change and a deletion of one id", encodePatch("a", "b", 0, {{10, 5, "A"}}, {{12, 1}}), std::nullopt, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(dir.path()).filePath(QStringLiteral("p%1.patch").arg(++count));
        writeFile(path, c.bytes);
        const auto patch = test::run(MapPatch::open(path));
        // Stops the case here on a mismatch, because the refusal read below exists only when the
        // file did not open.
        ASSERT_EQ(patch.has_value(), !c.reason);
        if (!c.reason)
            continue;
        EXPECT_EQ(patch.refusal().reason(), *c.reason) << toString(patch.refusal().reason()).toStdString();
        EXPECT_EQ(patch.refusal().message(), QString::fromLatin1(c.message));
    }
    const auto missing = test::run(MapPatch::open(QDir(dir.path()).filePath(QStringLiteral("missing.patch"))));
    ASSERT_FALSE(missing);
    // A file that cannot be opened gives io, which keeps it apart from one that was read and found
    // malformed.
    EXPECT_EQ(missing.refusal().reason(), MapError::Reason::io);
}

TEST_F(MapPatchFile, ShortStatesReadBackWithoutTheirBlanks)
{
    // The build fields are eight bytes wide, so "2501" leaves four of them to be filled and "x"
    // seven.
    auto p = openBytes(encodePatch(QStringLiteral("2501"), QStringLiteral("x"), 0, {}, {}));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->fromBuild(), QStringLiteral("2501"));
    EXPECT_EQ(p->toBuild(), QStringLiteral("x"));
}
