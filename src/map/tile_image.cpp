/*
 * Decodes tile bytes into images and recolours them, directly or on a small thread pool of its
 * own. Each path ends in filterTile(), which applies the filter and settles the pixel format. The
 * async versions wrap the same functions and deliver the image through a future.
 */
#include "map/tile_image.h"

#include "map/map_log.h"

#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <memory>

namespace corvane::map {

namespace {

QThreadPool &pool()
{
    // Decoding is the heavy part; a few threads keep the machine free for the others.
    static QThreadPool *p = [] {
        auto *tp = new QThreadPool;
        tp->setMaxThreadCount(2);
        return tp;
    }();
    return *p;
}

// Runs fn on the pool and always finishes the future with one result: if fn throws, the error is
// logged and the result is a null image, so whoever waits has no exception to handle.
template<class Fn>
QFuture<QImage> onWorker(Fn fn)
{
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    pool().start([promise, fn = std::move(fn)]() mutable {
        QImage result;
        try {
            result = fn();
        } catch (const std::exception &e) {
            qCWarning(lcMap) << "tile decoding failed:" << e.what();
        } catch (...) {
            qCWarning(lcMap) << "tile decoding failed";
        }
        promise->addResult(std::move(result));
        promise->finish();
    });
    return future;
}

} // namespace

// The matrix is copied into the filter, which can therefore outlive the caller's array.
ImageFilter colorMatrixFilter(const std::array<float, 20> &m)
{
    return [m](QImage image) {
        // Colours must not be premultiplied here, or the matrix would work on values already
        // scaled by alpha. The format also gives the 32-bit pixels the cast below relies on.
        image = std::move(image).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = line[x];
                const float in[4] = {float(qRed(p)), float(qGreen(p)), float(qBlue(p)), float(qAlpha(p))};
                int out[4];
                for (int row = 0; row < 4; ++row) {
                    // Five values per row: blue, row 2, starts at index 10.
                    const float *r = &m[size_t(row) * 5];
                    const float v = r[0] * in[0] + r[1] * in[1] + r[2] * in[2] + r[3] * in[3] + r[4];
                    // Rounds, then limits: 127.6 gives 128, 300 gives 255.
                    out[row] = std::clamp(int(v + 0.5f), 0, 255);
                }
                line[x] = qRgba(out[0], out[1], out[2], out[3]);
            }
        }
        return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
}

// Blends the identity with a matrix of brightness weights. Each colour row sums to 1, so greys
// stay as they are. At 0.5 the red row is about 0.606, 0.358, 0.036, and pure red 255, 0, 0
// becomes 155, 27, 27.
std::array<float, 20> saturationMatrix(double s)
{
    const double lr = 0.2126, lg = 0.7152, lb = 0.0722;
    const double k = 1 - s;
    return {float(s + k * lr), float(k * lg), float(k * lb), 0, 0,
            float(k * lr), float(s + k * lg), float(k * lb), 0, 0,
            float(k * lr), float(k * lg), float(s + k * lb), 0, 0,
            0, 0, 0, 1, 0};
}

// A null image passes through without reaching the filter, and an empty filter is skipped.
QImage filterTile(QImage image, const ImageFilter &filter)
{
    if (image.isNull())
        return image;
    if (filter)
        image = filter(std::move(image));
    // A filter may return another format, so the conversion comes last.
    return std::move(image).convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage decodeTile(const QByteArray &bytes, const ImageFilter &filter)
{
    QImage image;
    if (!image.loadFromData(bytes))
        return {};
    return filterTile(std::move(image), filter);
}

QFuture<QImage> decodeTileAsync(QByteArray bytes, ImageFilter filter)
{
    return onWorker([bytes = std::move(bytes), filter = std::move(filter)] { return decodeTile(bytes, filter); });
}

QFuture<QImage> filterTileAsync(QImage image, ImageFilter filter)
{
    return onWorker([image = std::move(image), filter = std::move(filter)] { return filterTile(image, filter); });
}

} // namespace corvane::map
