#include "map/map_nodes.h"

#include "map/vector_tessellate.h"

#include <QQuickWindow>
#include <QSGFlatColorMaterial>
#include <QSGTexture>

#include <utility>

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

namespace {
// The flat colour of meshes with 32-bit indexes. Qt's renderer gathers nodes of one material type
// and colour into a batch, decides by the batch's first node whether to merge it, and reads a
// merged batch's indexes as 16-bit: a 32-bit mesh behind a 16-bit node of its colour would be
// drawn as a fan from its first corner. A type of its own keeps such meshes out of the others'
// batches, and their own batches are never merged, each mesh drawn with its own indexes.
class WideIndexColorMaterial : public QSGFlatColorMaterial {
public:
    WideIndexColorMaterial() { setFlag(NoBatching); }
    QSGMaterialType *type() const override
    {
        static QSGMaterialType type;
        return &type;
    }
};

// A node owning `geometry` and `material`, drawn as triangles in one colour.
QSGGeometryNode *flatTrianglesNode(QSGGeometry *geometry, QSGFlatColorMaterial *material, const QColor &color)
{
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    material->setColor(color);
    auto *node = new QSGGeometryNode;
    node->setGeometry(geometry);
    node->setMaterial(material);
    node->setFlags(QSGNode::OwnsGeometry | QSGNode::OwnsMaterial);
    return node;
}
} // namespace

QSGGeometryNode *trianglesNode(const std::vector<QPointF> &triangles, const QColor &color)
{
    QSGGeometryNode *node = flatTrianglesNode(new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0),
                                                new QSGFlatColorMaterial, color);
    refillTriangles(node, triangles, color);
    return node;
}

namespace {
void recolour(QSGGeometryNode *node, const QColor &color)
{
    auto *material = static_cast<QSGFlatColorMaterial *>(node->material());
    if (material->color() != color) {
        material->setColor(color);
        node->markDirty(QSGNode::DirtyMaterial);
    }
}
} // namespace

void refillTriangles(QSGGeometryNode *node, const std::vector<QPointF> &triangles, const QColor &color)
{
    QSGGeometry *geometry = node->geometry();
    if (geometry->vertexCount() != int(triangles.size()))
        geometry->allocate(int(triangles.size()));
    QSGGeometry::Point2D *v = geometry->vertexDataAsPoint2D();
    for (size_t i = 0; i < triangles.size(); ++i)
        v[i].set(float(triangles[i].x()), float(triangles[i].y()));
    node->markDirty(QSGNode::DirtyGeometry);
    recolour(node, color);
}

QSGGeometryNode *meshNode(const TriangleMesh &mesh, const QColor &color)
{
    QSGGeometryNode *node =
        flatTrianglesNode(new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 0, 0, QSGGeometry::UnsignedIntType),
                          new WideIndexColorMaterial, color);
    refillMesh(node, mesh, color);
    return node;
}

void refillMesh(QSGGeometryNode *node, const TriangleMesh &mesh, const QColor &color)
{
    QSGGeometry *geometry = node->geometry();
    if (geometry->vertexCount() != int(mesh.points.size()) || geometry->indexCount() != int(mesh.indices.size()))
        geometry->allocate(int(mesh.points.size()), int(mesh.indices.size()));
    QSGGeometry::Point2D *v = geometry->vertexDataAsPoint2D();
    for (size_t i = 0; i < mesh.points.size(); ++i)
        v[i].set(float(mesh.points[i].x()), float(mesh.points[i].y()));
    std::copy(mesh.indices.begin(), mesh.indices.end(), geometry->indexDataAsUInt());
    node->markDirty(QSGNode::DirtyGeometry);
    recolour(node, color);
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

MeshPieces::Piece &MeshPieces::open(size_t points)
{
    if (m_pieces.empty() || m_pieces.back().points.size() + points > m_max)
        m_pieces.emplace_back();
    return m_pieces.back();
}

void MeshPieces::add(const TriangleMesh &mesh, QPointF origin, double scale)
{
    if (mesh.empty())
        return;
    const auto place = [&](QPointF p) {
        const QPointF at = origin + p * scale;
        return QSGGeometry::Point2D{float(at.x()), float(at.y())};
    };
    if (mesh.points.size() <= m_max) {
        Piece &piece = open(mesh.points.size());
        const auto base = quint16(piece.points.size());
        piece.points.reserve(piece.points.size() + mesh.points.size());
        for (const QPointF &p : mesh.points)
            piece.points.push_back(place(p));
        piece.indices.reserve(piece.indices.size() + mesh.indices.size());
        for (const quint32 i : mesh.indices)
            piece.indices.push_back(quint16(base + i));
        return;
    }
    // Triangle by triangle, each of its points copied once into the piece it lands in.
    m_remap.assign(mesh.points.size(), -1);
    Piece *piece = &open(3);
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const quint32 a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
        const size_t fresh = (m_remap[a] < 0) + (m_remap[b] < 0 && b != a) + (m_remap[c] < 0 && c != a && c != b);
        if (piece->points.size() + fresh > m_max) {
            m_pieces.emplace_back();
            piece = &m_pieces.back();
            std::fill(m_remap.begin(), m_remap.end(), -1);
        }
        for (size_t k = t; k < t + 3; ++k) {
            int &at = m_remap[mesh.indices[k]];
            if (at < 0) {
                at = int(piece->points.size());
                piece->points.push_back(place(mesh.points[mesh.indices[k]]));
            }
            piece->indices.push_back(quint16(at));
        }
    }
}

std::vector<MeshPieces::Piece> MeshPieces::take() { return std::exchange(m_pieces, {}); }

QSGGeometryNode *meshNode(const MeshPieces::Piece &piece, const QColor &color)
{
    auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), int(piece.points.size()),
                                     int(piece.indices.size()), QSGGeometry::UnsignedShortType);
    std::copy(piece.points.begin(), piece.points.end(), geometry->vertexDataAsPoint2D());
    std::copy(piece.indices.begin(), piece.indices.end(), geometry->indexDataAsUShort());
    return flatTrianglesNode(geometry, new QSGFlatColorMaterial, color);
}

} // namespace corvane::map
