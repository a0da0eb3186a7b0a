#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSGGeometry>
#include <QSGGeometryNode>
#include <QSGImageNode>
#include <QSGNode>
#include <QSGOpacityNode>
#include <QSGRectangleNode>
#include <QSGTexture>
#include <QSGTransformNode>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

class QQuickWindow;

namespace corvane::map {

struct TriangleMesh;

class PaintedShapesNode;

// The scene-graph nodes of one map view, kept from frame to frame: background, the transform of
// the camera, one opacity node per layer, and the textures of the tiles drawn lately.
// The root and the labels' node are identity transforms rather than plain nodes: the software
// renderer places a node it hears of anew (a layer moved, a matrix changed) by the state it
// keeps for the node's parent, and it keeps none for plain nodes, so what hangs below one would
// lose the item's own position in the window.
// Render thread only (or the event loop while it is blocked for synchronisation).
class MapRootNode : public QSGTransformNode {
public:
    MapRootNode(QQuickWindow *window);
    ~MapRootNode() override;

    struct Layer {
        QSGOpacityNode *node = nullptr;
        quint64 revision = 0;
        quint64 refId = 0;
        quint64 lineWindowId = 0; // a long line: the window it was drawn for
        bool used = false;
        std::vector<QSGImageNode *> images;
        // A shapes layer: one fill and one border node per shape, kept while only styles change.
        quint64 styleRevision = 0;
        std::vector<QSGGeometryNode *> fills;
        std::vector<QSGGeometryNode *> borders;
        std::vector<double> borderWidths;
        std::vector<int> borderOrder;
        // A dots layer: the picture of its kinds of dots.
        std::unique_ptr<QSGTexture> texture;
        // A line: its border and its body (or, for the software renderer, its painted node),
        // filled anew in place whenever the line or the window it is drawn in changes.
        QSGGeometryNode *lineBorder = nullptr;
        QSGGeometryNode *lineBody = nullptr;
        PaintedShapesNode *linePainted = nullptr;
    };

    QSGTexture *texture(const QImage &image);
    // Drops textures not used for a while; called once per frame.
    void endFrame();

    QQuickWindow *window;
    QSGRectangleNode *background = nullptr;
    QSGTransformNode *transform = nullptr;
    QSGTransformNode *labels = nullptr; // screen space, over the map
    std::unordered_map<quint64, Layer> layers; // by layer uid

private:
    struct Texture {
        QSGTexture *texture = nullptr;
        quint64 lastUsed = 0;
    };
    std::unordered_map<qint64, Texture> m_textures;
    quint64 m_frame = 0;
};

// A node drawing triangles (three points each) in one colour.
QSGGeometryNode *trianglesNode(const std::vector<QPointF> &triangles, const QColor &color);
// Fills a node of trianglesNode() anew in place. The renderer then uploads the node's vertices
// again, where a node taken out and another put in would make it build every batch anew.
void refillTriangles(QSGGeometryNode *node, const std::vector<QPointF> &triangles, const QColor &color);
// A node drawing a mesh in one colour, its indexes 32-bit so that a mesh of any size fits it. Its
// material is a flat colour of a type of its own that the renderer never merges, so the node is
// drawn by its own indexes beside nodes of 16-bit indexes and the same colour.
QSGGeometryNode *meshNode(const TriangleMesh &mesh, const QColor &color);
// Fills a node of meshNode(const TriangleMesh &, …) anew in place.
void refillMesh(QSGGeometryNode *node, const TriangleMesh &mesh, const QColor &color);

// Meshes of many tiles gathered into as few pieces as the renderer's 16-bit indexes can reach,
// each placed at its tile's origin and scale. A mesh goes whole into one piece when it fits one;
// a larger one is split between its triangles.
class MeshPieces {
public:
    struct Piece {
        std::vector<QSGGeometry::Point2D> points;
        std::vector<quint16> indices;
    };

    explicit MeshPieces(size_t maxPoints = 60000) : m_max(std::clamp<size_t>(maxPoints, 3, 65535)) {}
    void add(const TriangleMesh &mesh, QPointF origin, double scale);
    bool empty() const { return m_pieces.empty(); }
    // The pieces so far; the gatherer starts empty again.
    std::vector<Piece> take();

private:
    Piece &open(size_t points);

    size_t m_max;
    std::vector<Piece> m_pieces;
    std::vector<int> m_remap; // for a mesh split between pieces: its points' places in the open piece
};

// A node drawing a piece of triangles in one colour.
QSGGeometryNode *meshNode(const MeshPieces::Piece &piece, const QColor &color);

} // namespace corvane::map

#include <QBrush>
#include <QPainterPath>
#include <QPen>
#include <QSGRenderNode>

namespace corvane::map {

// Lines and shapes painted with QPainter, for the software renderer, which draws no custom
// geometry. Same coordinates as the triangle nodes.
class PaintedShapesNode : public QSGRenderNode {
public:
    struct Item {
        QPainterPath path;
        QPen pen = Qt::NoPen;
        QBrush brush = Qt::NoBrush;
    };

    explicit PaintedShapesNode(QQuickWindow *window) : m_window(window) {}
    void add(Item item);
    // Empties the node for filling anew; the caller marks it dirty (DirtyMaterial) once filled.
    void clear();
    const std::vector<Item> &items() const { return m_items; }

    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return m_bounds; }
    void render(const RenderState *state) override;

private:
    QQuickWindow *m_window;
    std::vector<Item> m_items;
    QRectF m_bounds;
};

} // namespace corvane::map
