#include "map/map_nodes.h"

#include <QQuickWindow>
#include <QSGFlatColorMaterial>
#include <QSGTexture>

namespace corvane::map {

namespace {
// Frames a texture stays after its last use, so tiles that blink out and back in (pans back and
// forth, zoom levels) are not uploaded again.
constexpr quint64 kTextureFrames = 120;
} // namespace

MapRootNode::MapRootNode(QQuickWindow *w) : window(w)
{
    background = w->createRectangleNode();
    appendChildNode(background);
    transform = new QSGTransformNode;
    appendChildNode(transform);
    labels = new QSGTransformNode;
    appendChildNode(labels);
}

MapRootNode::~MapRootNode()
{
    for (auto &[key, t] : m_textures)
        delete t.texture;
}

QSGTexture *MapRootNode::texture(const QImage &image)
{
    auto &entry = m_textures[image.cacheKey()];
    if (!entry.texture) {
        entry.texture = window->createTextureFromImage(image);
        entry.texture->setFiltering(QSGTexture::Linear);
    }
    entry.lastUsed = m_frame;
    return entry.texture;
}

void MapRootNode::endFrame()
{
    ++m_frame;
    for (auto it = m_textures.begin(); it != m_textures.end();) {
        if (m_frame - it->second.lastUsed > kTextureFrames) {
            delete it->second.texture;
            it = m_textures.erase(it);
        } else {
            ++it;
        }
    }
}

QSGGeometryNode *trianglesNode(const std::vector<QPointF> &triangles, const QColor &color)
{
    auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    auto *material = new QSGFlatColorMaterial;
    material->setColor(color);
    auto *node = new QSGGeometryNode;
    node->setGeometry(geometry);
    node->setMaterial(material);
    node->setFlags(QSGNode::OwnsGeometry | QSGNode::OwnsMaterial);
    refillTriangles(node, triangles, color);
    return node;
}

void refillTriangles(QSGGeometryNode *node, const std::vector<QPointF> &triangles, const QColor &color)
{
    QSGGeometry *geometry = node->geometry();
    if (geometry->vertexCount() != int(triangles.size()))
        geometry->allocate(int(triangles.size()));
    QSGGeometry::Point2D *v = geometry->vertexDataAsPoint2D();
    for (size_t i = 0; i < triangles.size(); ++i)
        v[i].set(float(triangles[i].x()), float(triangles[i].y()));
    node->markDirty(QSGNode::DirtyGeometry);
    auto *material = static_cast<QSGFlatColorMaterial *>(node->material());
    if (material->color() != color) {
        material->setColor(color);
        node->markDirty(QSGNode::DirtyMaterial);
    }
}

} // namespace corvane::map

#include <QPainter>
#include <QSGRendererInterface>

namespace corvane::map {

void PaintedShapesNode::add(Item item)
{
    const double grow = item.pen.style() == Qt::NoPen ? 0 : item.pen.widthF();
    m_bounds |= item.path.boundingRect().adjusted(-grow, -grow, grow, grow);
    m_items.push_back(std::move(item));
}

void PaintedShapesNode::clear()
{
    m_items.clear();
    m_bounds = QRectF();
}

void PaintedShapesNode::render(const RenderState *state)
{
    auto *painter = static_cast<QPainter *>(
        m_window->rendererInterface()->getResource(m_window, QSGRendererInterface::PainterResource));
    if (!painter)
        return;
    painter->save();
    // The clip of the items around (a clipped map view) is the node's own to apply.
    if (state && state->clipRegion())
        painter->setClipRegion(*state->clipRegion(), Qt::IntersectClip);
    painter->setTransform(matrix()->toTransform());
    painter->setOpacity(inheritedOpacity());
    painter->setRenderHint(QPainter::Antialiasing);
    for (const Item &item : m_items) {
        painter->setPen(item.pen);
        painter->setBrush(item.brush);
        painter->drawPath(item.path);
    }
    painter->restore();
}

} // namespace corvane::map
