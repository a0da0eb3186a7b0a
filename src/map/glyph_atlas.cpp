/*
 * Draws each pairing of glyph and style once into one square image and afterwards finds its cell
 * in a map. cell() fills rows from left to right; clear() drops the drawn glyphs and the map
 * together, when the image is full or the device pixel ratio changes. Cell pointers stay valid
 * while glyphs are added, and end with the next clear.
 */
#include "map/glyph_atlas.h"

#include "map/vector_labels.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace corvane::map {

GlyphAtlas::GlyphAtlas(int side)
    : m_side(side)
{
}

void GlyphAtlas::clear(double devicePixelRatio)
{
    const int px = int(std::ceil(m_side * devicePixelRatio));
    if (m_image.width() != px || m_dpr != devicePixelRatio)
        m_image = QImage(px, px, QImage::Format_ARGB32_Premultiplied);
    m_image.fill(Qt::transparent);
    m_dpr = devicePixelRatio;
    m_cells.clear();
    m_x = m_y = m_rowHeight = 0;
}

const GlyphAtlas::Cell *GlyphAtlas::cell(quint32 glyph, const Style &style, double devicePixelRatio)
{
    if (m_image.isNull() || devicePixelRatio != m_dpr)
        clear(devicePixelRatio);
    const auto key = std::make_pair(glyph, style);
    if (const auto found = m_cells.find(key); found != m_cells.end())
        return &found->second;

    const QRawFont font = labelRawFont(style.sizePx);
    const double halo = style.haloTenths / 10.0;
    const double pad = halo + 1;
    const double advance = font.advancesForGlyphIndexes({glyph}).value(0).x();
    const QSizeF size(advance + 2 * pad, font.ascent() + font.descent() + 2 * pad);
    const QPainterPath path = labelGlyphOutline(glyph, style.sizePx);
    if (path.isEmpty())
        return &m_cells.emplace(key, Cell{{}, size, true}).first->second;

    // Whole image pixels, a pixel apart so that linear filtering never reads a neighbour.
    const int w = int(std::ceil(size.width() * m_dpr)) + 1, h = int(std::ceil(size.height() * m_dpr)) + 1;
    if (w > m_image.width() || h > m_image.height())
        return nullptr;
    // The first pass tries the current row, then the next; when neither has room the atlas is
    // emptied and the second pass places the glyph at 0, 0.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_x + w > m_image.width()) {
            m_x = 0;
            m_y += m_rowHeight;
            m_rowHeight = 0;
        }
        if (m_y + h <= m_image.height())
            break;
        if (attempt == 1)
            return nullptr;
        ++m_resets;
        clear(m_dpr);
    }
    QPainter p(&m_image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(m_x, m_y);
    p.scale(m_dpr, m_dpr);
    p.translate(pad, pad + font.ascent());
    // The pen is centred on the outline, so twice the halo's width leaves one width outside; the
    // fill then goes over the inner half.
    if (halo > 0 && qAlpha(style.halo) > 0)
        p.strokePath(path, QPen(QColor::fromRgba(style.halo), 2 * halo, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.fillPath(path, QColor::fromRgba(style.color));
    p.end();
    const Cell cell{QRectF(m_x, m_y, size.width() * m_dpr, size.height() * m_dpr), size, false};
    m_x += w;
    m_rowHeight = std::max(m_rowHeight, h);
    return &m_cells.emplace(key, cell).first->second;
}

} // namespace corvane::map
