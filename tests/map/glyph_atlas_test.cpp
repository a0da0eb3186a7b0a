#include "map/glyph_atlas.h"
#include "map/vector_labels.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

using namespace corvane::map;

namespace {

// Whether any pixel of the rectangle is drawn.
bool inked(const QImage &image, const QRectF &rect)
{
    const QRect r = rect.toAlignedRect() & image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

} // namespace

TEST(GlyphAtlas, GlyphsOnceEachApartAndStartingOverWhenFull)
{
    const QRawFont font = labelRawFont(14);
    const QList<quint32> glyphs = font.glyphIndexesForString(QStringLiteral("Тестоград Sofia 123"));
    const GlyphAtlas::Style dark{14, qRgb(0x20, 0x20, 0x20), qRgba(255, 255, 255, 255), 15};
    const GlyphAtlas::Style light{14, qRgb(0xF0, 0xF0, 0xF0), qRgba(0, 0, 0, 255), 15};

    GlyphAtlas atlas(64);
    std::vector<QRectF> cells;
    for (const auto &style : {dark, light}) {
        for (quint32 g : glyphs) {
            const GlyphAtlas::Cell *cell = atlas.cell(g, style, 1);
            ASSERT_NE(cell, nullptr);
            // The same glyph in the same look: the same cell.
            EXPECT_EQ(atlas.cell(g, style, 1), cell);
            if (cell->blank)
                continue;
            EXPECT_TRUE(inked(atlas.image(), cell->source));
            EXPECT_GT(cell->size.width(), 0);
            if (atlas.resets() == 0)
                cells.push_back(cell->source);
        }
    }
    // Cells never share a pixel.
    for (size_t i = 0; i < cells.size(); ++i)
        for (size_t k = i + 1; k < cells.size(); ++k)
            EXPECT_FALSE(cells[i].intersects(cells[k]));
    // A 64 px square holds fewer than the 2 x 17 glyphs asked for: it was emptied and refilled.
    EXPECT_GE(atlas.resets(), 1);
    EXPECT_LT(atlas.glyphCount(), 2 * glyphs.size());

    // Twice the pixels per point: a larger image, the same cell sizes on the screen.
    const QSizeF size = atlas.cell(glyphs[0], dark, 1)->size;
    const GlyphAtlas::Cell *sharp = atlas.cell(glyphs[0], dark, 2);
    ASSERT_NE(sharp, nullptr);
    EXPECT_EQ(sharp->size, size);
    EXPECT_EQ(atlas.image().width(), 128);
    EXPECT_NEAR(sharp->source.width(), 2 * size.width(), 1e-9);
}

// A glyph's outline is loaded from the font once, however many sizes and colours the atlas draws
// it in, and matches the font's own outline at each size.
TEST(GlyphAtlas, GlyphOutlinesLoadedOnceForAllSizes)
{
    const QRawFont font = labelRawFont(14);
    const QList<quint32> glyphs = font.glyphIndexesForString(QStringLiteral("Qж¥"));
    ASSERT_EQ(glyphs.size(), 3);
    const int before = labelGlyphOutlineLoads();
    GlyphAtlas atlas;
    for (const int px : {9, 12, 14, 17, 23, 40}) {
        for (const QRgb colour : {qRgb(0, 0, 0), qRgb(0xF0, 0xF0, 0xF0)}) {
            for (const quint32 g : glyphs)
                ASSERT_NE(atlas.cell(g, {px, colour, qRgb(255, 255, 255), 15}, 1), nullptr);
        }
        for (const quint32 g : glyphs) {
            SCOPED_TRACE(px);
            const QRectF own = labelRawFont(px).pathForGlyph(g).boundingRect();
            const QRectF ours = labelGlyphOutline(g, px).boundingRect();
            EXPECT_NEAR(ours.left(), own.left(), 0.05);
            EXPECT_NEAR(ours.top(), own.top(), 0.05);
            EXPECT_NEAR(ours.right(), own.right(), 0.05);
            EXPECT_NEAR(ours.bottom(), own.bottom(), 0.05);
        }
    }
    EXPECT_EQ(labelGlyphOutlineLoads() - before, 3);
    EXPECT_EQ(atlas.glyphCount(), 6 * 2 * 3);
}
