#pragma once

#include "map/map_layers.h"

#include <QColor>
#include <QPointF>

#include <vector>

namespace corvane::map {

// Many filled shapes in one layer (the country outlines of the ban maps): each shape is a list of
// polygons, each polygon an outline followed by its holes, with a fill and a border of its own.
// The fills are tessellated once per setShapes(); setStyles() only recolours (and re-strokes the
// borders whose width changed). Borders draw over every fill, wider ones last, so a highlighted
// outline stays whole. Event-loop thread only.
class MapShapes : public MapLayer {
    Q_OBJECT
    QML_NAMED_ELEMENT(MapShapes)
    Q_PROPERTY(int count READ count NOTIFY shapesChanged)
public:
    using Polygon = std::vector<Path>;
    struct Style {
        QColor fill;
        double borderWidth = 0;
        QColor borderColor;
        friend bool operator==(const Style &, const Style &) = default;
    };

    explicit MapShapes(QQuickItem *parent = nullptr);

    // Replaces every shape; styles are kept by index (new shapes draw nothing until styled).
    void setShapes(std::vector<std::vector<Polygon>> shapes);
    // One style per shape, by index; missing ones draw nothing.
    void setStyles(std::vector<Style> styles);

    int count() const { return int(m_shapes.size()); }
    const std::vector<Style> &styles() const { return m_styles; }
    Style style(int shape) const;
    // Bumped by setShapes(); setStyles() bumps only the style revision.
    quint64 geometryRevision() const { return m_geometryRevision; }
    quint64 styleRevision() const { return m_styleRevision; }

    // Every ring of every polygon of a shape in Web Mercator unit coordinates (for borders).
    const std::vector<std::vector<QPointF>> &unitRings(int shape) const { return m_unitRings[size_t(shape)]; }
    // The number of rings of each polygon of a shape, in order (their rings follow each other in unitRings).
    const std::vector<size_t> &ringCounts(int shape) const { return m_ringCounts[size_t(shape)]; }
    // The fill of a shape as triangles in unit coordinates, made once per setShapes().
    const std::vector<QPointF> &unitTriangles(int shape) const;
    // How many fills have been tessellated since the layer was made (tests and benchmarks).
    int tessellations() const { return m_tessellations; }

signals:
    void shapesChanged();

private:
    std::vector<std::vector<Polygon>> m_shapes;
    std::vector<std::vector<std::vector<QPointF>>> m_unitRings;
    std::vector<std::vector<size_t>> m_ringCounts;
    mutable std::vector<std::vector<QPointF>> m_triangles;
    mutable std::vector<bool> m_trianglesValid;
    mutable int m_tessellations = 0;
    std::vector<Style> m_styles;
    quint64 m_geometryRevision = 1;
    quint64 m_styleRevision = 1;
};

} // namespace corvane::map
