#pragma once

#include "map/vector_tile_builder.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRawFont>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace corvane::map {

// One glyph of a placed label: its index in the label font, the centre of its advance box (the
// line's height, the glyph's advance) on the screen, and its turn in degrees.
struct PlacedGlyph {
    quint32 index = 0;
    QPointF at;
    double angle = 0;
};

// A label placed on the screen, upright: its lines of text centred on `at`, turned by `angle`
// degrees (labels along roads: the turn at the middle), inside `box`. Its glyphs one by one, a
// road name's following the bends of its road.
struct PlacedLabel {
    QStringList lines;
    QPointF at;
    double angle = 0;
    double size = 12;
    QColor color, halo;
    double haloWidth = 0;
    QRectF box; // screen, the turned label's bounds with its halo
    std::vector<PlacedGlyph> glyphs;
};

// The labels of one tile as the frame sees them: tile pixels to screen through `toScreen`.
struct LabelSource {
    std::shared_ptr<const BuiltVectorTile> tile;
    std::function<QPointF(QPointF)> toScreen;
};

// The font of the labels (Noto Sans, which covers Cyrillic), at a pixel size.
QFont labelFont(double pixelSize);
// The same as a raw font, for glyph indexes, advances and outlines; kept per size. Thread-safe.
QRawFont labelRawFont(double pixelSize);
// A glyph's outline at a pixel size, scaled from the outline the font gave once for that glyph:
// loading an outline runs the font's hinting program, which costs more than drawing the glyph,
// so each glyph is loaded once whatever the sizes. Thread-safe.
QPainterPath labelGlyphOutline(quint32 glyph, double pixelSize);
// Outlines loaded from the font so far.
int labelGlyphOutlineLoads();

// What placement keeps from one pass to the next, so that a frame does not shape again the names
// the last frame shaped: each label text decoded once, its glyphs and advances at each pixel size
// and a point label's wrapped lines at each size; and the working space of a pass. Emptied at the
// start of a pass once it holds more than `bound` texts. One thread at a time.
class LabelCache {
public:
    static constexpr size_t kDefaultBound = 4096;
    explicit LabelCache(size_t bound = kDefaultBound);
    ~LabelCache();
    LabelCache(const LabelCache &) = delete;
    LabelCache &operator=(const LabelCache &) = delete;

    // Texts kept now, and the times the cache was emptied for holding too many.
    size_t texts() const;
    int clears() const;

    struct Store;

private:
    std::unique_ptr<Store> m_store;
    friend std::vector<PlacedLabel> placeLabels(const std::vector<LabelSource> &, const Theme &, const QRectF &,
                                                LabelCache &);
};

// One placement pass over the labels of all visible tiles: later style layers first; a label
// repeated in neighbouring tiles placed once; point labels wrapped at 10 em; road labels every
// 250 px along their line where it bends less than 45 degrees under the label, turned to read
// upright, each glyph turned with the road under it; no two boxes overlap and none leaves `view`.
// The labels placed are the same whatever `cache` holds.
std::vector<PlacedLabel> placeLabels(const std::vector<LabelSource> &sources, const Theme &theme, const QRectF &view,
                                     LabelCache &cache);
// The same with nothing kept.
std::vector<PlacedLabel> placeLabels(const std::vector<LabelSource> &sources, const Theme &theme, const QRectF &view);

} // namespace corvane::map
