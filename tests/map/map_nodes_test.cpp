/*
 * Checks the two ways a triangle mesh becomes geometry for the scene graph. MeshPieces places
 * meshes by an origin and a scale and packs them into pieces small enough for 16-bit indexes; its
 * test follows the indexes of the pieces and expects the same corners in the same order as in the
 * meshes. meshNode and refillMesh keep a mesh of whatever size in one node with 32-bit indexes,
 * and their test refills that node with a larger, a smaller and an empty mesh.
 */
#include "map/map_nodes.h"
#include "map/vector_tessellate.h"

#include <gtest/gtest.h>

#include <vector>

using namespace corvane::map;

namespace {

// A mesh of `count` separate triangles, the k-th at (k, k).
TriangleMesh triangles(int count, bool shared = false)
{
    TriangleMesh m;
    for (int k = 0; k < count; ++k) {
        // The index the next point gets. In a strip the two points before it are the shared
        // corners, so the second triangle is 1, 2, 3, and a strip of n triangles has n + 2 points.
        const auto first = quint32(m.points.size());
        if (shared && k > 0) { // a strip: each triangle takes the last two corners of the one before
            m.points.push_back({double(k), double(k) + 2});
            m.indices.insert(m.indices.end(), {first - 2, first - 1, first});
            continue;
        }
        m.points.insert(m.points.end(), {{double(k), double(k)}, {k + 1.0, double(k)}, {double(k), k + 1.0}});
        m.indices.insert(m.indices.end(), {first, first + 1, first + 2});
    }
    return m;
}

} // namespace

TEST(MeshPieces, DrawEveryTriangleInPiecesTheIndexesReach)
{
    struct Case {
        const char *name;
        size_t maxPoints;
        std::vector<TriangleMesh> meshes;
        std::vector<size_t> piecePoints; // points of each piece made
    };
    // In the second case 9 points and 6 more would pass 12, so the second mesh opens a new piece,
    // which the third fills up to 9. In the fourth, 5 points hold three triangles of the strip,
    // and the next piece repeats two corners for the other three: 10 points drawn from 8.
    const std::vector<Case> cases{
        {"all in one piece", 30, {triangles(2), triangles(3), triangles(4, true)}, {6 + 9 + 6}},
        {"a mesh that does not fit starts the next piece whole", 12, {triangles(3), triangles(2), triangles(1)}, {9, 9}},
        {"a mesh larger than a piece is split between its triangles", 7, {triangles(5)}, {6, 6, 3}},
        {"a split strip copies the corners it shares into each piece", 5, {triangles(6, true)}, {5, 5}},
        {"the bound never exceeds what 16-bit indexes reach", 100000, {triangles(3)}, {9}},
    };
    const QPointF origin(100, 50);
    const double scale = 2;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeshPieces pieces(c.maxPoints);
        std::vector<QPointF> expected;
        for (const TriangleMesh &m : c.meshes) {
            pieces.add(m, origin, scale);
            for (const quint32 i : m.indices)
                expected.push_back(origin + m.points[i] * scale);
        }
        const std::vector<MeshPieces::Piece> made = pieces.take();
        EXPECT_TRUE(pieces.empty());
        std::vector<size_t> sizes;
        std::vector<QPointF> drawn;
        for (const MeshPieces::Piece &p : made) {
            sizes.push_back(p.points.size());
            // With 65535 points the highest index is 65534, which fits in 16 bits.
            EXPECT_LE(p.points.size(), std::min<size_t>(c.maxPoints, 65535));
            for (const quint16 i : p.indices) {
                ASSERT_LT(i, p.points.size());
                drawn.push_back(QPointF(p.points[i].x, p.points[i].y));
            }
        }
        EXPECT_EQ(sizes, c.piecePoints);
        // Order counts as well as content, since later triangles are drawn over earlier ones. The
        // coordinates are small whole numbers, which float holds exactly.
        EXPECT_EQ(drawn, expected);
    }
}

// A line's node is filled anew in place, whatever the size: past what 16-bit indexes reach too.
TEST(MeshNode, RefilledInPlaceBeyondSixteenBitIndexes)
{
    // A strip of n quads has 2n + 2 points and 6n indexes; 40000 quads make 80002 points.
    const auto strip = [](int quads) {
        TriangleMesh m;
        for (int i = 0; i <= quads; ++i)
            m.points.insert(m.points.end(), {QPointF(i, 0), QPointF(i, 1)});
        for (quint32 i = 0; i < quint32(quads); ++i)
            m.indices.insert(m.indices.end(), {2 * i, 2 * i + 1, 2 * i + 2, 2 * i + 1, 2 * i + 3, 2 * i + 2});
        return m;
    };
    std::unique_ptr<QSGGeometryNode> node(meshNode(strip(3), Qt::red));
    QSGGeometry *geometry = node->geometry();
    for (int quads : {40000, 2, 0}) {
        SCOPED_TRACE(quads);
        const TriangleMesh mesh = strip(quads);
        refillMesh(node.get(), mesh, Qt::blue);
        ASSERT_EQ(node->geometry(), geometry);
        ASSERT_EQ(geometry->vertexCount(), int(mesh.points.size()));
        ASSERT_EQ(geometry->indexCount(), int(mesh.indices.size()));
        // A QSGGeometry gets its index type when it is constructed, so the node first made for 8
        // points must already have 32-bit indexes to be refilled with 80002.
        EXPECT_EQ(geometry->indexType(), QSGGeometry::UnsignedIntType);
        // With no quads there are two points but no index, so there is no last one to read.
        if (quads > 0) {
            const quint32 *idx = geometry->indexDataAsUInt();
            EXPECT_EQ(idx[mesh.indices.size() - 1], mesh.indices.back());
            EXPECT_EQ(geometry->vertexDataAsPoint2D()[mesh.points.size() - 1].x, float(quads));
        }
        EXPECT_EQ(static_cast<QSGFlatColorMaterial *>(node->material())->color(), QColor(Qt::blue));
    }
}
