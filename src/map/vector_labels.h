#pragma once

#include "map/vector_tile_builder.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace corvane::map {

// A label placed on the screen, upright: its lines of text centred on `at`, turned by `angle`
// degrees (labels along roads), inside `box`.
struct PlacedLabel {
    QStringList lines;
    QPointF at;
    double angle = 0;
    double size = 12;
    QColor color, halo;
    double haloWidth = 0;
    QRectF box; // screen, the turned label's bounds with its halo
};

// The labels of one tile as the frame sees them: tile pixels to screen through `toScreen`.
struct LabelSource {
    std::shared_ptr<const BuiltVectorTile> tile;
    std::function<QPointF(QPointF)> toScreen;
};

// The font of the labels (Noto Sans, which covers Cyrillic), at a pixel size.
QFont labelFont(double pixelSize);

// One placement pass over the labels of all visible tiles: later style layers first; a label
// repeated in neighbouring tiles placed once; point labels wrapped at 10 em; road labels every
// 250 px along their line where it bends less than 45 degrees under the label, turned to read
// upright; no two boxes overlap and none leaves `view`.
std::vector<PlacedLabel> placeLabels(const std::vector<LabelSource> &sources, const Theme &theme, const QRectF &view);

} // namespace corvane::map
