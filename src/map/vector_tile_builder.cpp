/*
 * Turns a decoded tile into meshes, painter paths and label candidates, one theme layer at a time.
 * For each layer shown at the style zoom, buildVectorTile filters the features of its source
 * layer, scales them to tile pixels and passes them to earClip, strokeLine or dashLine. The
 * triangles of all features gather in the layer's one mesh, so the place where a polygon's
 * triangles start is noted before clipping and coversSquare can judge that polygon alone. Symbol
 * layers produce labels instead of triangles. No state is kept between calls.
 */
#include "map/vector_tile_builder.h"

#include "map/geo.h"
#include "map/tessellate.h"
#include "map/vector_tessellate.h"

#include <algorithm>
#include <cmath>

namespace corvane::map {

// Rounds down: 12.6 becomes 50.4, then 50, then 12.5. Quarters are exact in binary, so equal steps
// compare equal with ==, which VectorTileStore::want relies on.
double vectorStyleZoom(double cameraZoom) { return std::floor(cameraZoom * 4) / 4; }

namespace {

std::string textOf(const std::optional<FeatureValue> &v)
{
    if (!v)
        return {};
    if (const auto *s = std::get_if<std::string>(&*v))
        return *s;
    if (const auto *d = std::get_if<double>(&*v)) {
        char buf[32];
        // %g drops trailing zeros, so 12.0 reads "12" and 2.50 reads "2.5".
        std::snprintf(buf, sizeof buf, "%g", *d);
        return buf;
    }
    // Other kinds of value give no text, and buildVectorTile then makes no label.
    return {};
}

// Whether the segment a-b passes through the inside of the square 0..side both ways (running
// along its edge or touching a corner does not).
bool entersSquare(QPointF a, QPointF b, double side)
{
    // t0..t1 is the part of the segment still inside, narrowed by one side of the square at a
    // time. With side 10, a = (-10, 5) and b = (10, 5), the left side raises t0 to 0.5 and the
    // right side leaves t1 at 1.
    double t0 = 0, t1 = 1;
    const QPointF d = b - a;
    const auto edge = [&](double p, double q) { // the part where p·t <= q
        if (p == 0)
            return q >= 0;
        const double t = q / p;
        if (p < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        return t0 <= t1;
    };
    if (!edge(-d.x(), a.x()) || !edge(d.x(), side - a.x()) || !edge(-d.y(), a.y()) || !edge(d.y(), side - a.y()))
        return false;
    // The middle of the remaining part must lie strictly inside: a segment along y = 0 passes all
    // four sides, but its middle has y = 0 and is turned down.
    const QPointF mid = a + d * ((t0 + t1) / 2);
    return t1 > t0 && mid.x() > 0 && mid.x() < side && mid.y() > 0 && mid.y() < side;
}

// Whether the polygon of `rings`, drawn as the triangles `first`.. of `mesh`, covers the square
// 0..side both ways: no ring passes through the square, its centre is inside (even-odd, as the
// outlines are painted) and the triangles fill it.
bool coversSquare(std::span<const std::span<const QPointF>> rings, const TriangleMesh &mesh, size_t first, double side)
{
    for (const auto &ring : rings)
        for (size_t i = 0; i < ring.size(); ++i)
            if (entersSquare(ring[i], ring[(i + 1) % ring.size()], side))
                return false;
    // No ring passes through the square: it is all inside or all outside.
    std::vector<std::vector<QPointF>> copy;
    for (const auto &ring : rings)
        copy.emplace_back(ring.begin(), ring.end());
    // The area check catches a polygon that surrounds the square but for which earClip gave too
    // few triangles; the factor only allows for rounding.
    return ringsContain(copy, QPointF(side / 2, side / 2))
        && meshAreaWithin(mesh, first, QRectF(0, 0, side, side)) >= side * side * (1 - 1e-9);
}

} // namespace

BuiltVectorTile buildVectorTile(const VectorTile &tile, const Theme &theme, int z, double styleZoom)
{
    BuiltVectorTile out;
    out.styleZoom = styleZoom;
    // Doubles per level: a tile of level 14 at style zoom 16 is four times kTileSize wide.
    out.tilePx = mercator::kTileSize * std::exp2(styleZoom - z);
    const std::vector<bool> unseen = groundColouredFills(theme);
    for (size_t li = 0; li < theme.layers.size(); ++li) {
        const StyleLayer &style = theme.layers[li];
        // minzoom is included and maxzoom is not, so a layer ending at 14 is not built at 14.
        if (style.type == StyleLayerType::Background || unseen[li] || styleZoom < style.minzoom || styleZoom >= style.maxzoom)
            continue;
        const TileLayer *layer = tile.layer(style.sourceLayer);
        if (!layer)
            continue;
        const double scale = out.tilePx / layer->extent;
        VectorBucket bucket{li, {}, {}, 0};
        bucket.path.setFillRule(Qt::OddEvenFill);
        StyleContext ctx{styleZoom, layer, nullptr};
        const bool widthPerFeature = style.width.featureDependent();
        // Evaluated without a feature; it serves every feature unless the width depends on them.
        const double width = style.width.number(ctx, 1);
        std::vector<std::vector<QPointF>> scaled;
        std::vector<std::span<const QPointF>> rings;
        for (const TileFeature &f : layer->features) {
            ctx.feature = &f;
            if (style.filter && !style.filter->test(ctx))
                continue;
            scaled.clear();
            for (const auto &part : f.parts) {
                std::vector<QPointF> p;
                p.reserve(part.size());
                for (const QPointF &q : part)
                    p.push_back(q * scale);
                scaled.push_back(std::move(p));
            }
            switch (style.type) {
            case StyleLayerType::Fill: {
                if (f.type != GeometryType::Polygon)
                    break;
                for (size_t k = 0; k < f.polygons.size(); ++k) {
                    // `polygons` holds the index of each polygon's first ring: with {0, 2} and
                    // three rings, the first polygon takes rings 0 and 1, the second ring 2.
                    const size_t end = k + 1 < f.polygons.size() ? f.polygons[k + 1] : scaled.size();
                    rings.assign(scaled.begin() + long(f.polygons[k]), scaled.begin() + long(end));
                    const size_t first = bucket.mesh.indices.size();
                    earClip(rings, bucket.mesh);
                    bucket.coversTile = bucket.coversTile || coversSquare(rings, bucket.mesh, first, out.tilePx);
                }
                for (const auto &ring : scaled) {
                    bucket.path.addPolygon(QPolygonF(QList<QPointF>(ring.begin(), ring.end())));
                    bucket.path.closeSubpath();
                }
                break;
            }
            case StyleLayerType::Line: {
                if (f.type == GeometryType::Point)
                    break;
                // Triangles narrower than a pixel break up into dots without antialiasing.
                const double w = std::max(1.0, widthPerFeature ? style.width.number(ctx, 1) : width);
                bucket.width = w;
                for (auto &part : scaled) {
                    // Returns to the first point so that the ring's last side is stroked too.
                    if (f.type == GeometryType::Polygon && !part.empty())
                        part.push_back(part.front());
                    if (style.dashes.empty()) {
                        strokeLine(part, w, style.cap, style.join, bucket.mesh);
                        bucket.path.addPolygon(QPolygonF(QList<QPointF>(part.begin(), part.end())));
                    } else {
                        // Dash lengths scale with the width after its minimum of one pixel: a
                        // pattern of 2, 1 at width 3 gives 6 pixels on and 3 off.
                        for (const auto &dash : dashLine(part, style.dashes, w)) {
                            strokeLine(dash, w, style.cap, style.join, bucket.mesh);
                            bucket.path.addPolygon(QPolygonF(QList<QPointF>(dash.begin(), dash.end())));
                        }
                    }
                }
                break;
            }
            case StyleLayerType::Symbol: {
                const std::string text = textOf(style.textField.evaluate(ctx));
                if (text.empty() || scaled.empty() || scaled.front().empty())
                    break;
                // Only the first part of a feature is labelled, anchored at its first point.
                VectorLabel label{li, scaled.front().front(), text, style.textSize.number(ctx, 12), style.alongLine, {}};
                if (style.alongLine) {
                    if (f.type != GeometryType::LineString)
                        break;
                    label.line = scaled.front();
                } else if (f.type != GeometryType::Point) {
                    break;
                }
                out.labels.push_back(std::move(label));
                break;
            }
            case StyleLayerType::Background:
                break;
            }
        }
        // Layers without triangles, symbol layers among them, leave no bucket, so `styleLayer` and
        // not the position in `buckets` tells the layer.
        if (!bucket.mesh.empty()) {
            out.vertices += bucket.mesh.points.size();
            out.buckets.push_back(std::move(bucket));
        }
    }
    return out;
}

} // namespace corvane::map
