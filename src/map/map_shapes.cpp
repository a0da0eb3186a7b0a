#include "map/map_shapes.h"

#include "map/tessellate.h"

#include <optional>

namespace corvane::map {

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
            fillRings(rings, m_triangles[i]);
            ring += count;
        }
        m_trianglesValid[i] = true;
        ++m_tessellations;
    }
    return m_triangles[i];
}

} // namespace corvane::map
