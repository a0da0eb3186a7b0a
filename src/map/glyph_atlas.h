#pragma once

#include <QColor>
#include <QImage>
#include <QRawFont>
#include <QRectF>

#include <map>
#include <tuple>

namespace corvane::map {

// The glyphs of the labels drawn once each, with their halo, into one image that the view draws
// every label from (one texture for all labels). Glyphs are packed in rows; when the image is
// full it is emptied and filled again with what the next frames need. Event-loop thread only.
class GlyphAtlas {
public:
    struct Style {
        int sizePx = 12;
        QRgb color = 0;
        QRgb halo = 0;
        int haloTenths = 0; // the halo's width in tenths of a pixel
        auto operator<=>(const Style &) const = default;
    };
    // A glyph's cell: where it lies in the image (image pixels) and its size on the screen. The
    // cell is the glyph's advance by the line's height, with the halo round it, centred on the
    // centre of the glyph's advance box.
    struct Cell {
        QRectF source;
        QSizeF size;
        bool blank = false; // nothing to draw (a space)
    };

    explicit GlyphAtlas(int side = 1024);

    // The cell of a glyph, drawn into the image when it is new; null when it does not fit even
    // after the image was emptied (the caller leaves the glyph out).
    const Cell *cell(quint32 glyph, const Style &style, double devicePixelRatio);
    const QImage &image() const { return m_image; }
    int glyphCount() const { return int(m_cells.size()); }
    // Times the image was emptied because it was full.
    int resets() const { return m_resets; }

private:
    void clear(double devicePixelRatio);

    int m_side;
    QImage m_image;
    double m_dpr = 0;
    std::map<std::pair<quint32, Style>, Cell> m_cells;
    int m_x = 0, m_y = 0, m_rowHeight = 0;
    int m_resets = 0;
};

} // namespace corvane::map
