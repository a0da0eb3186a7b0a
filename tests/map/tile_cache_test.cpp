/*
 * Exercises the two tile caches and the image helpers with inputs small enough to work out by
 * hand. Both cache tests follow one pattern: fill the cache to just under or exactly at its byte
 * limit, change which entry is oldest, add one more, then check which keys are left. The image
 * tests run a colour matrix through the filter on a plain red picture and feed the decoder bytes
 * that hold no picture.
 */
#include "map/tile_cache.h"
#include "map/tile_image.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace corvane::map;

namespace {

QImage tile(QColor c)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied); // 1 KiB
    image.fill(c);
    return image;
}

} // namespace

TEST(MemoryTileCache, DropsLeastRecentlyUsedOverTheLimit)
{
    // Each tile is 16 x 16 x 4 = 1024 bytes, so three fit exactly and a fourth pushes one out.
    MemoryTileCache cache(3 * 1024);
    cache.insert("a", tile(Qt::red));
    cache.insert("b", tile(Qt::green));
    cache.insert("c", tile(Qt::blue));
    ASSERT_NE(cache.find("a"), nullptr); // a is now the most recent
    cache.insert("d", tile(Qt::black));
    EXPECT_TRUE(cache.contains("a"));
    EXPECT_FALSE(cache.contains("b"));
    EXPECT_TRUE(cache.contains("c"));
    EXPECT_TRUE(cache.contains("d"));
    EXPECT_EQ(cache.bytes(), 3 * 1024);
    // Replacing an entry does not count it twice.
    cache.insert("d", tile(Qt::white));
    EXPECT_EQ(cache.count(), 3);
    EXPECT_EQ(cache.bytes(), 3 * 1024);
    // Lowering the limit evicts at once, without waiting for the next insert; d stays because it
    // was inserted last.
    cache.setLimit(1024);
    EXPECT_EQ(cache.count(), 1);
    EXPECT_TRUE(cache.contains("d"));
}

TEST(DiskTileCache, WritesReadsAndTrimsOldestFirst)
{
    QTemporaryDir dir;
    // Two 1000-byte entries fit in 2500 and three do not, so dropping one is enough.
    DiskTileCache cache(dir.path(), 2500);
    EXPECT_FALSE(cache.read("https://t/1/0/0.png"));
    const QByteArray kb(1000, 'x');
    cache.write("k1", kb);
    cache.write("k2", kb);
    EXPECT_EQ(cache.read("k1").value(), kb);
    // Files of other keys never clash: names come from a hash of the key.
    EXPECT_NE(cache.pathFor("k1"), cache.pathFor("k2"));
    EXPECT_TRUE(cache.pathFor("../../etc/passwd").startsWith(dir.path() + "/"));
    // Make k1 the oldest, then go over the limit.
    QFile f(cache.pathFor("k1"));
    // ReadWrite keeps the contents, where WriteOnly alone would truncate the file.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1), QFileDevice::FileModificationTime);
    f.close();
    cache.write("k3", kb);
    cache.trim();
    EXPECT_FALSE(cache.read("k1"));
    EXPECT_TRUE(cache.read("k2"));
    EXPECT_TRUE(cache.read("k3"));
}

TEST(TileImage, SaturationMatrixKeepsAThirdOfTheColour)
{
    // The muted look: rows as the luminance weights give them for 35 % saturation.
    const auto m = saturationMatrix(0.35);
    // Each row sums to 1, so greys keep their value; the diagonal is the column's weight share
    // plus 0.35, as in 0.13819 + 0.35 = 0.48819.
    const float expected[3][3] = {{0.48819f, 0.46488f, 0.04693f}, {0.13819f, 0.81488f, 0.04693f}, {0.13819f, 0.46488f, 0.39693f}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(m[size_t(r * 5 + c)], expected[r][c], 1e-5) << r << "," << c;
    // Rows are five wide, so index 18 = 3 * 5 + 3 is alpha's own factor.
    EXPECT_FLOAT_EQ(m[18], 1);

    QImage red(2, 2, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    const QImage out = filterTile(red, colorMatrixFilter(m));
    const QColor px = out.pixelColor(0, 0);
    EXPECT_EQ(px.red(), 124);  // 0.48819 * 255
    EXPECT_EQ(px.green(), 35); // 0.13819 * 255
    EXPECT_EQ(px.blue(), 35);
    EXPECT_EQ(px.alpha(), 255);
}

TEST(TileImage, BadBytesGiveNoImage)
{
    EXPECT_TRUE(decodeTile(QByteArray("not an image"), {}).isNull());
    // The explicit length keeps the zero bytes, which would otherwise end the string early; the
    // data stops right after the IHDR chunk's name.
    EXPECT_TRUE(decodeTile(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), {}).isNull());
    EXPECT_TRUE(decodeTile({}, {}).isNull());
}
