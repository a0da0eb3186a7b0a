#include "map/map_shapes.h"

#include "map/tessellate.h"
#include "map/vector_tessellate.h"

#include <cmath>

#include <optional>

namespace corvane::map {

namespace {

double ringArea(const std::vector<QPointF> &ring)
{
    double a = 0;
    for (size_t i = 0, j = ring.empty() ? 0 : ring.size() - 1; i < ring.size(); j = i++)
        a += ring[j].x() * ring[i].y() - ring[i].x() * ring[j].y();
    return std::abs(a) / 2;
}

// The fill of one polygon: ear clipping gives the fewest triangles (a country's outline in a few
// thousand rather than the many thin bands of the scanline fill, which the renderer pays for on
// every frame); where its triangles do not cover the polygon's area (an outline that crosses or
// touches itself, a hole outside its outline), the scanline fill under the even-odd rule instead.
void fillPolygon(const std::vector<std::vector<QPointF>> &rings, std::vector<QPointF> &out)
{
    if (rings.empty())
        return;
    std::vector<QPointF> clipped;
    earClip(rings, clipped);
    double expected = ringArea(rings.front()), got = 0;
    for (size_t r = 1; r < rings.size(); ++r)
        expected -= ringArea(rings[r]);
    for (size_t t = 0; t + 2 < clipped.size(); t += 3)
        got += ringArea({clipped[t], clipped[t + 1], clipped[t + 2]});
    if (expected > 0 && std::abs(got - expected) <= expected * 1e-6) {
        out.insert(out.end(), clipped.begin(), clipped.end());
        return;
    }
    fillRings(rings, out);
}

} // namespace

MapShapes::MapShapes(QQuickItem *parent) : MapLayer(parent)
{
    connect(this, &QQuickItem::opacityChanged, this, &MapLayer::touch);
}

void MapShapes::setShapes(std::vector<std::vector<Polygon>> shapes)
{
    m_shapes = std::move(shapes);
    m_unitRings.assign(m_shapes.size(), {});
    m_ringCounts.assign(m_shapes.size(), {});
    for (size_t i = 0; i < m_shapes.size(); ++i) {
        for (const Polygon &poly : m_shapes[i]) {
            m_ringCounts[i].push_back(poly.size());
            // Holes lie on their outline's copy of the world.
            std::optional<double> first;
            for (const Path &ring : poly) {
                m_unitRings[i].push_back(mercator::projectPath(ring, first));
                if (!first && !m_unitRings[i].back().empty())
                    first = m_unitRings[i].back().front().x();
            }
        }
    }
    m_triangles.assign(m_shapes.size(), {});
    m_trianglesValid.assign(m_shapes.size(), false);
    ++m_geometryRevision;
    touch();
    emit shapesChanged();
}

void MapShapes::setStyles(std::vector<Style> styles)
{
    if (styles == m_styles)
        return;
    m_styles = std::move(styles);
    ++m_styleRevision;
    touch();
}

MapShapes::Style MapShapes::style(int shape) const
{
    return size_t(shape) < m_styles.size() ? m_styles[size_t(shape)] : Style{};
}

const std::vector<QPointF> &MapShapes::unitTriangles(int shape) const
{
    const size_t i = size_t(shape);
    if (!m_trianglesValid[i]) {
        // Each polygon on its own: its outline and holes under the even-odd rule.
        size_t ring = 0;
        for (size_t count : m_ringCounts[i]) {
            const std::vector<std::vector<QPointF>> rings(m_unitRings[i].begin() + std::ptrdiff_t(ring),
                                                          m_unitRings[i].begin() + std::ptrdiff_t(ring + count));
            fillPolygon(rings, m_triangles[i]);
            ring += count;
        }
        m_trianglesValid[i] = true;
        ++m_tessellations;
    }
    return m_triangles[i];
}

} // namespace corvane::map
