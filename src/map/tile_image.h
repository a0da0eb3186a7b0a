#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>

#include <array>
#include <functional>

namespace corvane::map {

// Changes a decoded tile before it is shown (for example a muted colour look). Runs on a worker
// thread: it must not touch objects of the event loop.
using ImageFilter = std::function<QImage(QImage)>;

// A 4 x 5 colour matrix (rows red, green, blue, alpha; columns red, green, blue, alpha, offset
// 0..255), as a filter.
ImageFilter colorMatrixFilter(const std::array<float, 20> &matrix);
// The matrix that keeps `saturation` (0..1) of the colour saturation, alpha unchanged.
std::array<float, 20> saturationMatrix(double saturation);

// The image in the bytes (PNG, JPEG, WebP where the image plugins have it), premultiplied ARGB,
// filtered; a null image when the bytes are no image.
QImage decodeTile(const QByteArray &bytes, const ImageFilter &filter);
QImage filterTile(QImage image, const ImageFilter &filter);

// The same on the map's worker threads.
QFuture<QImage> decodeTileAsync(QByteArray bytes, ImageFilter filter);
QFuture<QImage> filterTileAsync(QImage image, ImageFilter filter);

} // namespace corvane::map
