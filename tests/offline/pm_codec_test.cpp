/*
 * The tests pin the byte layout of the PMTiles header and directories. Hand-made bytes are parsed,
 * compared field by field and serialized again, which must give the same bytes. Malformed input
 * must be refused: the header parser returns nothing, the directory parser throws a format error.
 * The lookup of a tile id in a decoded directory is tested on its own.
 */
#include "offline/map_error.h"
#include "offline/pm_directory.h"
#include "offline/pm_header.h"

#include <gtest/gtest.h>

#include <QtEndian>

using namespace corvane::offline;

namespace {

// Integers are little-endian, and fields not set here stay zero. Coordinates are signed 32-bit
// counts of ten-millionths of a degree, so -12.5 is stored as -125000000.
QByteArray goldenHeader()
{
    QByteArray b(127, '\0');
    b.replace(0, 8, QByteArray("PMTiles\x03", 8));
    qToLittleEndian<quint64>(127, b.data() + 8);      // root offset
    qToLittleEndian<quint64>(0x31, b.data() + 16);    // root length
    qToLittleEndian<quint64>(0x1000, b.data() + 40);  // leaf directories
    qToLittleEndian<quint64>(0x2000, b.data() + 56);  // tile data
    b[97] = 2;                                        // directories gzip
    b[98] = 1;                                        // tiles uncompressed
    b[99] = 1;                                        // vector tiles
    b[100] = 3;
    b[101] = 14;
    b.replace(102, 4, QByteArray::fromHex("c0a68cf8")); // -12.5
    b.replace(106, 4, QByteArray::fromHex("80f0fa02")); //   5.0
    b.replace(110, 4, QByteArray::fromHex("406bed07")); //  13.3
    b.replace(114, 4, QByteArray::fromHex("00a3e111")); //  30.0
    return b;
}

} // namespace

TEST(PmHeader, ReadsTheFieldsAtTheirPlaces)
{
    const auto h = PmHeader::parse(goldenHeader());
    ASSERT_TRUE(h);
    EXPECT_EQ(h->rootDirOffset, 127u);
    EXPECT_EQ(h->rootDirLength, 0x31u);
    EXPECT_EQ(h->leafDirsOffset, 0x1000u);
    EXPECT_EQ(h->tileDataOffset, 0x2000u);
    EXPECT_EQ(h->internalCompression, 2);
    EXPECT_EQ(h->tileCompression, 1);
    EXPECT_EQ(h->tileType, 1);
    EXPECT_EQ(h->minZoom, 3);
    EXPECT_EQ(h->maxZoom, 14);
    EXPECT_DOUBLE_EQ(h->minLon, -12.5);
    EXPECT_DOUBLE_EQ(h->minLat, 5.0);
    EXPECT_DOUBLE_EQ(h->maxLon, 13.3);
    EXPECT_DOUBLE_EQ(h->maxLat, 30.0);
    // Writing the header back must give all 127 bytes again, which also covers the fields that
    // have no check of their own above.
    EXPECT_EQ(h->serialize(), goldenHeader());
}

TEST(PmHeader, RefusesWhatIsNotAVersion3File)
{
    // 126 bytes are one too few. Bytes behind the header do no harm, so a caller may pass the
    // start of a whole file.
    QByteArray shortHeader = goldenHeader().left(126);
    QByteArray wrongMagic = goldenHeader();
    wrongMagic[6] = 'z';
    QByteArray version2 = goldenHeader();
    version2[7] = 2;
    QByteArray longer = goldenHeader() + "more";
    EXPECT_FALSE(PmHeader::parse(shortHeader));
    EXPECT_FALSE(PmHeader::parse(wrongMagic));
    EXPECT_FALSE(PmHeader::parse(version2));
    EXPECT_FALSE(PmHeader::parse({}));
    EXPECT_TRUE(PmHeader::parse(longer));
}

TEST(PmDirectory, DecodesGoldenDirectories)
{
    // A directory is a count followed by four columns: id deltas, run lengths, lengths and offsets
    // plus one. In the second case the deltas 0, 1, 4 give the ids 0, 1, 5, and the middle offset,
    // coded 0, becomes 0 + 10 = 10. A run length of 0 marks a pointer to a leaf.
    struct Case {
        const char *name;
        QByteArray bytes;
        std::vector<PmEntry> entries;
    } cases[] = {
        {"empty", QByteArray::fromHex("00"), {}},
        {"offsets coded 0 follow the previous entry",
         QByteArray::fromHex("03000104010201" "0a140a" "010001"),
         {{0, 0, 10, 1}, {1, 10, 20, 2}, {5, 0, 10, 1}}},
        {"multi-byte varints and a leaf pointer",
         QByteArray::fromHex("02ac0201" "0001" "c80105" "0100"),
         {{300, 0, 200, 0}, {301, 200, 5, 1}}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parseDirectory(c.bytes), c.entries) << c.name;
        EXPECT_EQ(serializeDirectory(c.entries), c.bytes) << c.name;
    }
}

TEST(PmDirectory, RefusesMalformedDirectories)
{
    // An entry takes at least four bytes, one in each column, so 100 entries cannot fit in 6
    // bytes.
    const QByteArray cases[] = {
        {},                                            // no count
        QByteArray::fromHex("0300"),                   // columns missing
        QByteArray::fromHex("64000000000000"),         // 100 entries in 6 bytes
        QByteArray::fromHex("0100010500"),             // first entry coded 0 would sit at -1
        QByteArray::fromHex("ffffffffffffffffffff01"), // count above 64 bits
        QByteArray::fromHex("02ffffffffffffffffff01" "01" "0101" "0101" "0101"), // ids wrap around
    };
    for (const auto &bytes : cases) {
        try {
            parseDirectory(bytes);
            ADD_FAILURE() << "accepted " << bytes.toHex().constData();
        } catch (const MapError &e) {
            EXPECT_EQ(e.reason(), MapError::Reason::format);
        }
    }
}

TEST(PmDirectory, FindsTheEntryOfATileId)
{
    // Entry 10 has run 0 and points to a leaf, so it answers for the ids up to the next entry,
    // such as 15. Entry 20 has run 3 and covers just 20 to 22.
    const std::vector<PmEntry> dir = {{10, 0, 5, 0}, {20, 100, 7, 3}, {30, 200, 9, 1}};
    struct Case {
        quint64 id;
        std::optional<quint64> entryId;
    } cases[] = {
        {5, std::nullopt}, {10, 10}, {15, 10}, {20, 20}, {22, 20},
        {23, std::nullopt}, // one past the run
        {30, 30}, {31, std::nullopt}, {1000, std::nullopt},
    };
    for (const auto &c : cases) {
        const auto e = findEntry(dir, c.id);
        EXPECT_EQ(e ? std::optional(e->tileId) : std::nullopt, c.entryId) << c.id;
    }
    EXPECT_FALSE(findEntry({}, 0));
}
