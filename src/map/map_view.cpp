/*
 * Draws the map and turns mouse and touch input into camera moves. A change of the camera, the
 * size or the layers asks for a new frame; updatePolish() then plans tiles, labels and marker
 * positions on the event loop, and updatePaintNode() turns the plan into scene-graph nodes on the
 * render thread while the event loop waits. Both steps share the frame origin m_refOrigin, and
 * m_refId tells nodes built for an older origin apart, so the planning has to come first. Input
 * events run through pointerDown(), pointerMove() and pointerUp(), which leave drags and pinches
 * to a pointer handler when one is set.
 */
#include "map/map_view.h"
#include "map/vector_tessellate.h"

#include "core/vector_state.h"

#include "map/map_dots.h"
#include "map/map_shapes.h"

#include "map/map_layers.h"
#include "map/map_marker.h"
#include "map/map_nodes.h"
#include "map/map_vector_layer.h"
#include "map/vector_labels.h"
#include "map/tessellate.h"

#include <QPainter>
#include <QPolygonF>
#include <QTransform>
#include <QSGTextureMaterial>
#include <QQuickWindow>
#include <QSGFlatColorMaterial>
#include <QSGRendererInterface>
#include <QVariantMap>

#include <algorithm>
#include <numeric>
#include <set>
#include <cmath>
#include <numbers>

namespace corvane::map {

namespace {

// A mouse press becomes a drag after 2 pixels; a finger, which wobbles more, needs 10.
constexpr double kMouseDragPx = 2;
constexpr double kTouchDragPx = 10;
constexpr Millis kLongPress{500};
constexpr Millis kDoubleTap{300};
constexpr double kDoubleTapReachPx = 40;
// Vertical travel that turns the second tap of a double tap into a zoom drag; less than this
// leaves it a plain double tap.
constexpr double kTapZoomDragPx = 18;
constexpr double kTapZoomPxPerLevel = 150;
// Parent levels searched for a stand-in while a tile loads.
constexpr int kParentLevels = 5;
// Levels below searched for stand-ins while zooming out.
constexpr int kChildLevels = 2;
// The frame of reference moves when the centre is this far from its origin (world pixels).
constexpr double kRefReach = 100000;
// Lines of more points than this are drawn only within the line window around the view.
constexpr std::size_t kCullFromPoints = 1000;
// Labels drawn at less than this share of their size, linear, by a perspective around the view
// are left out.
constexpr double kMinLabelScale = 0.5;

// Used both to decide whether a line must be redrawn and to draw it, so the two agree: a line of
// 1000 points is drawn whole, one of 1001 only within the line window.
bool culled(const MapPolyline *line) { return line->points().size() > kCullFromPoints; }

} // namespace

namespace {

// All glyphs of a frame as textured triangles in one node: one draw from one texture. A node
// given is filled anew in place: a node taken out and another put in makes the renderer build the
// batches of everything around it again (the whole map under the labels) and upload them.
template<class Glyph>
QSGGeometryNode *glyphsNode(const std::vector<Glyph> &glyphs, QSGTexture *atlas, QSize atlasSize,
                            QSGGeometryNode *node = nullptr)
{
    QSGGeometry *geometry = node ? node->geometry() : nullptr;
    // Four corners a glyph, two triangles of them.
    const int vertices = int(glyphs.size() * 4), indices = int(glyphs.size() * 6);
    if (!geometry) {
        // 32-bit indexes, since the glyphs of one frame can pass what 16 bits address: 16384
        // glyphs already have 65536 corners.
        geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), vertices, indices,
                                   QSGGeometry::UnsignedIntType);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    } else if (geometry->vertexCount() != vertices || geometry->indexCount() != indices) {
        // Allocated anew only when the counts differ. The index type stays the one chosen at
        // creation, which indexDataAsUInt() below relies on.
        geometry->allocate(vertices, indices);
    }
    QSGGeometry::TexturedPoint2D *v = geometry->vertexDataAsTexturedPoint2D();
    quint32 *index = geometry->indexDataAsUInt();
    quint32 corner = 0;
    // The renderer may keep the atlas as a part of a larger texture, so atlas pixels are mapped
    // into its sub-rectangle. With an atlas 512 wide and a sub-rectangle starting at 0.5 and 0.25
    // wide, pixel 256 gives 0.5 + 256 / 512 * 0.25 = 0.625.
    const QRectF sub = atlas->normalizedTextureSubRect();
    const auto tex = [&](double x, double y) {
        return QPointF(sub.x() + x / atlasSize.width() * sub.width(), sub.y() + y / atlasSize.height() * sub.height());
    };
    for (const Glyph &g : glyphs) {
        // The glyph's own axes after its turn about `at`, clockwise on a screen whose y runs down.
        // At 90 degrees ux is (0, 1) and uy is (-1, 0), so the top edge, at `at - uy * hh`, ends
        // up on the right.
        const double r = g.angle * std::numbers::pi / 180;
        const QPointF ux(std::cos(r), std::sin(r)), uy(-std::sin(r), std::cos(r));
        const double hw = g.size.width() / 2, hh = g.size.height() / 2;
        const QPointF corners[4] = {g.at - ux * hw - uy * hh, g.at + ux * hw - uy * hh, g.at + ux * hw + uy * hh,
                                    g.at - ux * hw + uy * hh};
        const QPointF uv[4] = {tex(g.source.left(), g.source.top()), tex(g.source.right(), g.source.top()),
                               tex(g.source.right(), g.source.bottom()), tex(g.source.left(), g.source.bottom())};
        for (int i = 0; i < 4; ++i)
            (v++)->set(float(corners[i].x()), float(corners[i].y()), float(uv[i].x()), float(uv[i].y()));
        // The corners run top left, top right, bottom right, bottom left, so the two triangles
        // share the diagonal from 0 to 2. The second glyph's indexes are 4, 5, 6, 4, 6, 7.
        for (quint32 i : {0u, 1u, 2u, 0u, 2u, 3u})
            *index++ = corner + i;
        corner += 4;
    }
    if (node) {
        node->markDirty(QSGNode::DirtyGeometry);
        auto *material = static_cast<QSGTextureMaterial *>(node->material());
        // The vertices were just rewritten and are marked in any case; the material is marked only
        // when the atlas has moved to another texture.
        if (material->texture() != atlas) {
            material->setTexture(atlas);
            node->markDirty(QSGNode::DirtyMaterial);
        }
        return node;
    }
    node = new QSGGeometryNode;
    node->setGeometry(geometry);
    // Geometry and material are deleted with the node. The texture is not: it stays with the
    // caller and has to outlive the node's use of it.
    node->setFlag(QSGNode::OwnsGeometry);
    auto *material = new QSGTextureMaterial;
    material->setTexture(atlas);
    material->setFiltering(QSGTexture::Linear);
    node->setMaterial(material);
    node->setFlag(QSGNode::OwnsMaterial);
    return node;
}

} // namespace

MapView::MapView(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag the scene graph would not call updatePaintNode() for the item.
    setFlag(ItemHasContents, true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
    setClip(true);
    connect(&m_camera, &MapCamera::cameraChanged, this, [this] {
        changed();
        emit cameraChanged();
    });
    connect(&m_camera, &MapCamera::ready, this, &MapView::readyChanged);
    connect(&m_camera, &MapCamera::event, this, [this](const MapEvent &e) {
        emit moveEvent(EventKind(int(e.kind)), QString::fromLatin1(toString(e.source)), e.byUser());
    });
}

MapView::~MapView() = default;

void MapView::changed()
{
    // polish() has updatePolish() plan the next frame, update() has updatePaintNode() draw it. Qt
    // polishes items before it synchronises them with the scene graph, which gives the order the
    // two steps need.
    polish();
    update();
}

// --- properties ------------------------------------------------------------------------------

void MapView::editCamera(const std::function<void(Camera &)> &edit)
{
    // The edit works on a copy that is handed over in one move(), so the camera sees a single
    // change. The property setters below each change one field and pass the others on as they are.
    Camera c = m_camera.camera();
    edit(c);
    m_camera.move(c);
}

void MapView::setLatitude(double v) { editCamera([v](Camera &c) { c.center.lat = v; }); }
void MapView::setLongitude(double v) { editCamera([v](Camera &c) { c.center.lng = v; }); }
void MapView::setZoom(double v) { editCamera([v](Camera &c) { c.zoom = v; }); }
void MapView::setBearing(double v) { editCamera([v](Camera &c) { c.bearing = v; }); }
void MapView::setTilt(double v) { editCamera([v](Camera &c) { c.tilt = v; }); }

void MapView::setMinZoom(double v)
{
    // The camera takes both limits together, so each of the two setters passes the other limit on
    // as it stands.
    m_camera.setZoomLimits(v, m_camera.maxZoom());
    emit limitsChanged();
}

void MapView::setMaxZoom(double v)
{
    m_camera.setZoomLimits(m_camera.minZoom(), v);
    emit limitsChanged();
}

void MapView::setBackgroundColor(const QColor &c)
{
    if (c == m_background)
        return;
    m_background = c;
    // A colour needs no new plan, so polish() is left out: updatePaintNode() applies it, or the
    // theme's background in its place where a vector layer lends the ground.
    update();
    emit backgroundColorChanged();
}

void MapView::setGestures(Gestures g)
{
    if (g == m_gestures)
        return;
    m_gestures = g;
    emit gesturesChanged();
}

void MapView::fitBounds(double south, double west, double north, double east, const QVariant &padding,
                        double maxZoom, int durationMs)
{
    FitOptions o;
    // The padding is either a map of sides, in which a missing side counts as 0, or one number for
    // all four. An invalid value leaves the default of FitOptions.
    if (padding.typeId() == QMetaType::QVariantMap) {
        const QVariantMap m = padding.toMap();
        o.padding = {m.value(QStringLiteral("left")).toDouble(), m.value(QStringLiteral("top")).toDouble(),
                     m.value(QStringLiteral("right")).toDouble(), m.value(QStringLiteral("bottom")).toDouble()};
    } else if (padding.isValid()) {
        const double p = padding.toDouble();
        o.padding = {p, p, p, p};
    }
    o.minZoom = m_camera.minZoom();
    o.maxZoom = maxZoom;
    m_camera.fitBounds({south, west, north, east}, o, Millis(durationMs));
}

void MapView::moveTo(double lat, double lng, double zoom, double bearing, int durationMs)
{
    Camera c = m_camera.camera();
    c.center = {lat, lng};
    // NaN leaves the zoom, and below it the bearing, as they are. Zero could not stand for that,
    // being a proper value of both.
    if (!std::isnan(zoom))
        c.zoom = zoom;
    if (!std::isnan(bearing))
        c.bearing = bearing;
    m_camera.animateTo(c, Millis(durationMs));
}

bool MapView::moveToPoint(double lat, double lng, double x, double y, double zoom)
{
    return m_camera.moveToScreenPoint({lat, lng}, {x, y},
                                      std::isnan(zoom) ? std::nullopt : std::optional<double>(zoom));
}

QPointF MapView::toScreen(double lat, double lng) const { return m_camera.mapToScreen({lat, lng}); }

QVariant MapView::toCoordinate(double x, double y) const
{
    const auto p = m_camera.screenToMap({x, y});
    // A point of the screen may have no place on the ground, as above the horizon of a tilted map.
    // The invalid QVariant then reaches QML as undefined.
    if (!p)
        return {};
    return QVariantMap{{QStringLiteral("lat"), p->lat}, {QStringLiteral("lng"), p->lng}};
}

// --- children --------------------------------------------------------------------------------

void MapView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The projection depends on the view's size, so the camera hears of it before the next frame
    // is planned.
    m_camera.setViewSize(newGeometry.size());
    changed();
}

void MapView::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemChildAddedChange) {
        // Qt::UniqueConnection keeps a layer that is met more than once from asking for several
        // frames per change.
        if (auto *layer = qobject_cast<MapLayer *>(value.item))
            connect(layer, &MapLayer::contentChanged, this, &MapView::changed, Qt::UniqueConnection);
        if (auto *marker = qobject_cast<MapMarker *>(value.item)) {
            // A marker is an item of its own that updatePolish() puts in place, so its changes ask
            // for polish() only; the map's nodes do not depend on it.
            connect(marker, &MapMarker::positionChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
            connect(marker, &QQuickItem::widthChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
            connect(marker, &QQuickItem::heightChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
        }
        // The new child may be a group that already holds layers or further groups.
        watchGroups();
        changed();
    } else if (change == ItemChildRemovedChange) {
        // Cuts every connection from the removed child to this view, so that it asks for no more
        // frames here wherever it goes next.
        if (value.item)
            disconnect(value.item, nullptr, this, nullptr);
        changed();
    } else if (change == ItemSceneChange) {
        // The view may have come to another window or to none. The tie to the old window is cut
        // first, and a null window gets no new one.
        disconnect(m_afterAnimating);
        // The items around can move, clip or lean the view without telling it: the part seen is
        // checked once a frame, and the tiles planned anew when it has changed.
        if (value.window)
            m_afterAnimating = connect(value.window, &QQuickWindow::afterAnimating, this, [this] {
                // Only vector layers choose their tiles by the part seen, so without a vector
                // frame the outline is not even worked out.
                if (!m_vectorFrames.empty() && visiblePart() != m_seenPart)
                    polish();
            });
    }
}

namespace {

// A child item that is neither a layer nor a marker may hold layers (a component's own group).
bool isGroup(QQuickItem *item) { return !qobject_cast<MapLayer *>(item) && !qobject_cast<MapMarker *>(item); }

// Goes depth first in the order of childItems(), which becomes the drawing order: a layer A, a
// group of B and C, then D are drawn as A, B, C, D. A hidden item is passed over together with all
// it holds.
void collectLayers(QQuickItem *parent, std::vector<MapLayer *> &out)
{
    for (QQuickItem *child : parent->childItems()) {
        if (!child->isVisible())
            continue;
        if (auto *layer = qobject_cast<MapLayer *>(child))
            out.push_back(layer);
        else if (isGroup(child))
            collectLayers(child, out);
    }
}

} // namespace

// A layer put into a group raises no child change on the view itself, so the groups are watched in
// its place: when a group's children change, this runs again and reaches the newcomers.
void MapView::watchGroups()
{
    // Walks every group below the view; the connections are made once each.
    std::vector<QQuickItem *> groups;
    for (QQuickItem *child : childItems()) {
        if (isGroup(child))
            groups.push_back(child);
    }
    while (!groups.empty()) {
        QQuickItem *group = groups.back();
        groups.pop_back();
        connect(group, &QQuickItem::childrenChanged, this, &MapView::watchGroups, Qt::UniqueConnection);
        connect(group, &QQuickItem::childrenChanged, this, &MapView::changed, Qt::UniqueConnection);
        connect(group, &QQuickItem::visibleChanged, this, &MapView::changed, Qt::UniqueConnection);
        connect(group, &QQuickItem::opacityChanged, this, &MapView::changed, Qt::UniqueConnection);
        for (QQuickItem *child : group->childItems()) {
            if (auto *layer = qobject_cast<MapLayer *>(child)) {
                connect(layer, &MapLayer::contentChanged, this, &MapView::changed, Qt::UniqueConnection);
                connect(layer, &QQuickItem::visibleChanged, this, &MapView::changed, Qt::UniqueConnection);
            } else if (isGroup(child)) {
                groups.push_back(child);
            }
        }
    }
}

std::vector<MapLayer *> MapView::layers() const
{
    std::vector<MapLayer *> out;
    // The cast only serves the parameter type of collectLayers(), which reads the item tree and
    // changes nothing in it.
    collectLayers(const_cast<MapView *>(this), out);
    return out;
}

double MapView::opacityOf(const MapLayer *layer) const
{
    // Layer nodes hang below the view's node, not below those of their groups, so the groups'
    // opacities have to be multiplied in: 0.5 in a group at 0.5 is drawn at 0.25. The view's own
    // opacity is left out, as the scene graph applies it to the whole item.
    double opacity = layer->opacity();
    for (const QQuickItem *p = layer->parentItem(); p && p != this; p = p->parentItem())
        opacity *= p->opacity();
    return opacity;
}

// --- frame planning (event loop) ---------------------------------------------------------------

void MapView::updatePolish()
{
    clearVectorUpperState();
    if (!m_camera.isReady())
        return;
    const ViewProjection vp = m_camera.projection();
    const QPointF centre = vp.centerWorld();
    // Vertices are floats, so they are kept relative to an origin near the camera; at 100000 a
    // float still resolves 1/128 of a pixel. World pixels change size with the zoom, so any new
    // zoom needs a new origin. A pan, turn or tilt keeps the old one and changes only the matrix.
    if (m_refZoom != vp.camera().zoom || std::abs(centre.x() - m_refOrigin.x()) > kRefReach
        || std::abs(centre.y() - m_refOrigin.y()) > kRefReach) {
        m_refZoom = vp.camera().zoom;
        m_refOrigin = QPointF(std::round(centre.x()), std::round(centre.y()));
        ++m_refId;
        // The window is in world pixels, which mean something else at another zoom. A null one is
        // replaced just below.
        m_lineWindow = QRectF();
    }
    // The ground seen, grown by its own size on every side once it leaves the window.
    const auto quad = vp.groundQuad();
    double left = quad[0].x(), right = left, top = quad[0].y(), bottom = top;
    for (const QPointF &corner : quad) {
        left = std::min(left, corner.x());
        right = std::max(right, corner.x());
        top = std::min(top, corner.y());
        bottom = std::max(bottom, corner.y());
    }
    const QRectF seen(QPointF(left, top), QPointF(right, bottom));
    // When the ground seen measures 800 by 600 pixels, `grow` is 800 and the window 2400 by 2200,
    // so long lines are cut anew only after the view has moved about 800 pixels. The new id is
    // what tells updatePaintNode() to do so.
    if (m_lineWindow.isNull() || !m_lineWindow.contains(seen)) {
        const double grow = std::max(seen.width(), seen.height());
        m_lineWindow = seen.adjusted(-grow, -grow, grow, grow);
        ++m_lineWindowId;
    }
    planTiles(vp);
    placeMarkers(vp);
}

void MapView::planTiles(const ViewProjection &vp)
{
    m_tileFrames.clear();
    m_vectorFrames.clear();
    // Taken before the layers are planned: planVector() chooses its tiles by it, and the check
    // after each animation step compares the current outline with it.
    m_seenPart = visiblePart();
    m_drawnTiles = 0;
    m_drawnLabels = 0;
    const double zoom = vp.camera().zoom;
    const std::vector<MapLayer *> all = layers();
    for (MapLayer *l : all) {
        if (auto *vector = qobject_cast<MapVectorLayer *>(l)) {
            // Only the lowest layer may lend its background to the whole view. Over another layer
            // the background has to be drawn in the tiles, or that layer would show through.
            planVector(vp, vector, l == all.front());
            continue;
        }
        auto *layer = qobject_cast<MapTileLayer *>(l);
        if (!layer)
            continue;
        // A layer outside its zoom range or without a URL template still gets a frame, an empty
        // one, which makes updatePaintNode() drop the images it showed before.
        TileLayerFrame frame{layer, {}};
        if (zoom >= layer->minZoom() && zoom <= layer->maxZoom() && !layer->urlTemplate().isEmpty()) {
            // Under a tilt, coarser levels in the distance.
            const std::vector<TileId> wanted
                = visibleTilesByDistance(vp, layer->minNativeZoom(), layer->maxNativeZoom(), layer->tileBuffer());
            TileStore *store = layer->store();
            store->want(wanted);
            std::vector<DrawTile> stand_ins, own;
            for (const TileId &t : wanted) {
                // A tile doubles in width with each level the camera is above its own: a tile of
                // level 14 at zoom 14.5 is drawn at about 1.41 times kTileSize.
                const double tilePx = mercator::kTileSize * std::exp2(zoom - t.z);
                const QRectF rect(t.x * tilePx - m_refOrigin.x(), t.y * tilePx - m_refOrigin.y(), tilePx, tilePx);
                // The image is looked up by the wrapped id but placed by the unwrapped one, so
                // that one image can serve several copies of the world side by side.
                if (const QImage *img = store->image(t.wrapped())) {
                    own.push_back({*img, rect, QRectF(QPointF(0, 0), img->size())});
                    continue;
                }
                // Zooming out: the tiles of the levels below, sharper than any parent. When they
                // cover the whole tile no parent is needed.
                std::vector<DrawTile> children;
                const bool covered = addChildStandIns(store, t, rect, 1, children);
                if (covered) {
                    stand_ins.insert(stand_ins.end(), children.begin(), children.end());
                    continue;
                }
                TileId a = t;
                // Climbs to the nearest ancestor that is loaded, the sharpest there is, and stops
                // at level 0 or after kParentLevels steps.
                for (int k = 1; k <= kParentLevels && a.z > 0; ++k) {
                    a = a.parent();
                    if (const QImage *img = store->image(a.wrapped())) {
                        // The part of the ancestor's image that this tile covers. For x = 13 the
                        // ancestor two levels up has x = 3 and spans 12 to 15; `part` is 1/4 and
                        // `ox` is (13 - 12) / 4 = 0.25, so a quarter of the image's width is used,
                        // starting a quarter of the way in.
                        const double part = std::exp2(-k);
                        const double ox = (t.x - a.x * std::exp2(k)) * part, oy = (t.y - a.y * std::exp2(k)) * part;
                        stand_ins.push_back({*img, rect,
                                             QRectF(ox * img->width(), oy * img->height(), part * img->width(),
                                                    part * img->height())});
                        break;
                    }
                }
                // Children found drawn over the parent.
                stand_ins.insert(stand_ins.end(), children.begin(), children.end());
            }
            // Finer levels over coarser ones where the bands meet.
            std::stable_sort(own.begin(), own.end(),
                             [](const DrawTile &a, const DrawTile &b) { return a.rect.width() > b.rect.width(); });
            frame.tiles = std::move(stand_ins);
            frame.tiles.insert(frame.tiles.end(), own.begin(), own.end());
            m_drawnTiles += int(frame.tiles.size());
        }
        m_tileFrames.push_back(std::move(frame));
    }
}

void MapView::planVector(const ViewProjection &vp, MapVectorLayer *layer, bool bottom)
{
    VectorLayerFrame frame{layer, layer->theme(), {}, 0, false, {}, {}};
    // Without a theme the frame has no tiles and the key 0. An entry still holding the key of an
    // earlier theme differs from that, so its nodes are taken down.
    if (!frame.theme) {
        m_vectorFrames.push_back(std::move(frame));
        return;
    }
    const double zoom = vp.camera().zoom;
    const double styleZoom = vectorStyleZoom(zoom);
    const int level = tileZoomFor(zoom, 0, layer->maxNativeZoom());
    // Only the tiles under the part of the view that shows: a leaned or clipped view shows less.
    const std::vector<TileId> tiles = tilesSeenIn(vp, m_seenPart, level, layer->tileBuffer());
    // Two lists in the same order: `tiles` unwrapped, to place each copy of the world, and
    // `wanted` wrapped, for the store.
    std::vector<TileId> wanted;
    wanted.reserve(tiles.size());
    for (const TileId &t : tiles)
        wanted.push_back(t.wrapped());
    VectorTileStore *store = layer->store();
    store->want(wanted, styleZoom);
    // Parents stand in for tiles not built yet, drawn under the tiles that are.
    std::vector<DrawVectorTile> parents, own;
    // Several missing tiles can share a parent, which is placed whole. Were it placed once for
    // each of them, its translucent colours would be blended over themselves.
    std::set<TileId> parentsUsed;
    const auto place = [&](const TileId &t, std::shared_ptr<const BuiltVectorTile> built) {
        // `origin` becomes the tile's top left corner in local coordinates, and `scale` turns the
        // tile's own units into pixels at this zoom: a tile built 512 units wide and drawn 724
        // wide gets 1.41.
        const double tilePx = mercator::kTileSize * std::exp2(zoom - t.z);
        return DrawVectorTile{built, QPointF(t.x * tilePx - m_refOrigin.x(), t.y * tilePx - m_refOrigin.y()),
                              tilePx / built->tilePx};
    };
    for (const TileId &t : tiles) {
        if (auto built = store->tile(t.wrapped())) {
            own.push_back(place(t, std::move(built)));
            continue;
        }
        TileId a = t;
        // Looks three levels up at the most. Where nothing is built by then the place stays empty,
        // and what lies behind the layer shows.
        for (int k = 1; k <= 3 && a.z > 0; ++k) {
            a = a.parent();
            if (auto built = store->tile(a.wrapped())) {
                if (parentsUsed.insert(a).second)
                    parents.push_back(place(a, std::move(built)));
                break;
            }
        }
    }
    frame.tiles = std::move(parents);
    frame.tiles.insert(frame.tiles.end(), own.begin(), own.end());
    m_drawnTiles += int(frame.tiles.size());
    // When this holds, the theme's background is painted once behind the whole view and the tiles
    // need none of their own. It takes an opaque layer: through a fainter one the view's own
    // background has to show.
    frame.ground = bottom && frame.theme->background.alpha() == 255 && opacityOf(layer) >= 1;
    // What is drawn changes with the layer, the frame of reference, the theme and the tiles.
    quint64 key = layer->revision() * 1000003u ^ m_refId * 7919u ^ quint64(reinterpret_cast<quintptr>(frame.theme.get()));
    // Whether the tiles carry their own background depends on `ground`, so a change of it has to
    // change the key.
    key = key * 2 + (frame.ground ? 1 : 0);
    for (const DrawVectorTile &d : frame.tiles)
        key = key * 31 + quint64(reinterpret_cast<quintptr>(d.tile.get())) + quint64(d.origin.x() * 16) * 131
            + quint64(d.origin.y() * 16);
    // While this key equals that of the last drawing, updatePaintNode() keeps the layer's nodes.
    // Pointers stand for the tiles' contents, and origins count in steps of 1/16 pixel. Anything
    // new that drawVector() comes to depend on has to enter the key as well, or old nodes stay on
    // the screen.
    frame.key = key;

    // Labels of the level's own tiles, placed on the screen in one pass.
    std::vector<LabelSource> sources;
    for (const DrawVectorTile &d : own) {
        // Each source carries a function from the tile's units through world pixels to the screen.
        // It holds `vp` by reference, so the sources must not outlive this call.
        const QPointF worldOrigin = d.origin + m_refOrigin;
        const double scale = d.scale;
        sources.push_back({d.tile, [&vp, worldOrigin, scale](QPointF p) { return vp.worldToScreen(worldOrigin + p * scale); }});
    }
    if (!m_labelCache)
        m_labelCache = std::make_unique<LabelCache>();
    std::vector<PlacedLabel> labels = placeLabels(sources, *frame.theme, boundingRect(), *m_labelCache);
    // Dropped before the glyphs are gathered, so that labels not drawn take no room in the atlas.
    dropShrunkLabels(labels);
    m_drawnLabels += int(labels.size());
    // A full atlas is emptied while the glyphs are gathered: then they are gathered once more.
    if (!labelGlyphs(labels, frame.glyphs))
        labelGlyphs(labels, frame.glyphs);
    // Taken only after the gathering, during which the atlas can change.
    frame.atlas = m_glyphs.image();
    m_vectorFrames.push_back(std::move(frame));
}

std::optional<QTransform> MapView::sceneTransform() const
{
    // The view's corners in the scene give its whole transform: the items' transforms here
    // lean in the plane (no depth), so they are 2-D projective maps.
    const QRectF r = boundingRect();
    // Nothing is returned for an empty view, nor below when the corners give no projective map.
    // visiblePart() then takes the whole view as seen, and dropShrunkLabels() keeps every label.
    if (r.isEmpty())
        return std::nullopt;
    // quadToQuad() matches the corners by their place in the list, so the scene polygon has to be
    // filled in this same order.
    const QPolygonF corners({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()});
    QPolygonF scene;
    for (const QPointF &c : corners)
        scene << mapToScene(c);
    QTransform toScene;
    if (!QTransform::quadToQuad(corners, scene, toScene))
        return std::nullopt;
    return toScene;
}

std::vector<QPointF> MapView::visiblePart() const
{
    // The outline is taken to the scene, clipped there and brought back into the view's
    // coordinates. Without a window or a transform that can be inverted the whole view counts as
    // seen: tiles too many cost time, tiles too few leave holes.
    const QRectF r = boundingRect();
    const std::vector<QPointF> whole{r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
    const std::optional<QTransform> toScene = sceneTransform();
    if (!window() || !toScene)
        return whole;
    bool invertible = false;
    const QTransform fromScene = toScene->inverted(&invertible);
    if (!invertible)
        return whole;
    // What of the scene reaches the window: the window less what clipping items around cut off.
    QRectF clip(QPointF(0, 0), window()->size());
    // The clipping is done in the scene, where the window is an upright box. A turned clipping
    // item counts with its bounding box there, which may keep a little too much but cuts off
    // nothing that shows.
    for (const QQuickItem *p = parentItem(); p; p = p->parentItem())
        if (p->clip())
            clip &= p->mapRectToScene(p->boundingRect());
    std::vector<QPointF> seen;
    for (const QPointF &c : whole)
        seen.push_back(toScene->map(c));
    seen = clipConvexToBox(std::move(seen), clip);
    for (QPointF &p : seen)
        p = fromScene.map(p);
    return seen;
}

void MapView::dropShrunkLabels(std::vector<PlacedLabel> &labels) const
{
    if (labels.empty())
        return;
    const std::optional<QTransform> toScene = sceneTransform();
    // Only a perspective draws labels smaller with distance. Under a plain move, turn or scale
    // they are all kept, however small they get.
    if (!toScene || toScene->type() != QTransform::TxProject)
        return;
    // The linear scale at a point: the square root of the area a small square is drawn at.
    constexpr double kStep = 4;
    const auto scaleAt = [&toScene](QPointF p) {
        // Two steps of 4 pixels along x and y are mapped, and the cross product gives the area
        // they span. Drawn as (2, 0) and (0, 1) they span 2, and sqrt(2) / 4 is 0.35, below
        // kMinLabelScale, so a label there is left out.
        const QPointF o = toScene->map(p);
        const QPointF dx = toScene->map(p + QPointF(kStep, 0)) - o, dy = toScene->map(p + QPointF(0, kStep)) - o;
        return std::sqrt(std::abs(dx.x() * dy.y() - dx.y() * dy.x())) / kStep;
    };
    std::erase_if(labels, [&](const PlacedLabel &l) { return scaleAt(l.at) < kMinLabelScale; });
}

// Fills `rect` from loaded tiles of the levels below, each quarter on its own: a loaded child
// covers it, otherwise the search goes a level deeper, as far as kChildLevels. True means that all
// quarters are covered. On false the tiles found stay in `out`, as the caller draws them over a
// parent.
bool MapView::addChildStandIns(TileStore *store, const TileId &tile, const QRectF &rect,
                                int depth, std::vector<DrawTile> &out) const
{
    if (tile.z >= 30)
        return false;
    bool all = true;
    const double half = rect.width() / 2;
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            // Each tile splits into two by two: below the tile at x = 5, y = 3 lie x = 10 and 11,
            // y = 6 and 7. A quarter without an image does not end the loop, since the others may
            // still have one.
            const TileId child{tile.z + 1, tile.x * 2 + i, tile.y * 2 + j};
            const QRectF part(rect.x() + i * half, rect.y() + j * half, half, half);
            if (const QImage *img = store->image(child.wrapped()))
                out.push_back({*img, part, QRectF(QPointF(0, 0), img->size())});
            else if (depth >= kChildLevels || !addChildStandIns(store, child, part, depth + 1, out))
                all = false;
        }
    }
    return all;
}

void MapView::placeMarkers(const ViewProjection &vp)
{
    // Markers off the view stay where the projection puts them: the view clips them, and their own
    // visible and enabled belong to the screen.
    const double mapTurn = vp.camera().rotation();
    for (QQuickItem *child : childItems()) {
        auto *marker = qobject_cast<MapMarker *>(child);
        if (!marker)
            continue;
        QPointF at = vp.mapToScreen({marker->latitude(), marker->longitude()});
        // Beyond the horizon of a tilted map: far outside the view.
        if (!std::isfinite(at.x()) || !std::isfinite(at.y()) || std::abs(at.y()) > 1e6)
            at = QPointF(-1e5, -1e5);
        const double turn = marker->heading() + (marker->rotatesWithMap() ? mapTurn : 0);
        const double r = turn * std::numbers::pi / 180;
        const double w = marker->width(), h = marker->height();
        // The anchor as an offset from the marker's centre, about which an item turns. On a marker
        // 20 wide and 40 high, the anchor (0.5, 1) gives (0, 20), the middle of its lower edge.
        const QPointF a((marker->anchorX() - 0.5) * w, (marker->anchorY() - 0.5) * h);
        // The offset turns with the marker and is then taken off `at`, which keeps the anchor on
        // its spot at any angle. At 90 degrees (0, 20) becomes (-20, 0), so the centre goes 20
        // pixels to the right of the spot.
        const QPointF turned(a.x() * std::cos(r) - a.y() * std::sin(r), a.x() * std::sin(r) + a.y() * std::cos(r));
        const QPointF centre = at - turned;
        marker->setPosition(centre - QPointF(w / 2, h / 2));
        marker->setRotation(turn);
    }
}

// --- drawing (render thread, event loop blocked) -------------------------------------------------

QSGNode *MapView::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    clearVectorUpperState();
    // `old` is the root returned for the last frame, or null when there is none yet. Layer entries
    // and cached textures live in the root, so with a new one everything is built again.
    auto *root = static_cast<MapRootNode *>(old);
    if (!root)
        root = new MapRootNode(window());
    if (root->background->rect() != boundingRect())
        root->background->setRect(boundingRect());
    // Under an opaque vector map the ground is its background, also where no tile is drawn yet.
    QColor ground = m_background;
    for (const VectorLayerFrame &f : m_vectorFrames)
        if (f.ground && f.layer)
            ground = f.theme->background;
    if (root->background->color() != ground)
        root->background->setColor(ground);
    // Without a ready camera and a planned origin nothing can be placed, so only the background is
    // shown. endFrame() still runs, being due once per frame.
    if (!m_camera.isReady() || m_refZoom < 0) {
        root->endFrame();
        return root;
    }
    const ViewProjection vp = m_camera.projection();
    // The matrix and the layers' coordinates have to use the same origin. While that origin
    // stands, moving the camera costs this matrix and leaves the vertices of the layers alone.
    root->transform->setMatrix(vp.matrix(m_refOrigin));

    // Entries that are not marked again below belong to layers removed or hidden since, and are
    // deleted after the drawing.
    for (auto &[key, entry] : root->layers)
        entry.used = false;
    const std::vector<MapLayer *> drawn = layers();
    std::vector<QSGNode *> order;
    order.reserve(drawn.size());
    for (MapLayer *layer : drawn) {
        MapRootNode::Layer &entry = root->layers[layer->uid()];
        if (!entry.node)
            entry.node = new QSGOpacityNode;
        entry.used = true;
        order.push_back(entry.node);
    }
    // The layer nodes are taken out and put back only when their order changed: a node moved
    // makes the renderer rebuild its batches and upload every vertex again.
    QSGNode *attached = root->transform->firstChild();
    bool sameOrder = true;
    for (QSGNode *n : order) {
        if (attached != n) {
            sameOrder = false;
            break;
        }
        attached = attached->nextSibling();
    }
    // A wanted node that is missing or out of place has cleared `sameOrder`. A node still left in
    // `attached` belongs to a layer no longer drawn and counts as a change too.
    if (!sameOrder || attached) {
        while (QSGNode *n = root->transform->firstChild())
            root->transform->removeChildNode(n);
        for (QSGNode *n : order)
            root->transform->appendChildNode(n);
    }

    const bool software = window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
    for (MapLayer *layer : drawn) {
        MapRootNode::Layer &entry = root->layers[layer->uid()];
        entry.node->setOpacity(opacityOf(layer));

        if (qobject_cast<MapTileLayer *>(layer)) {
            static const std::vector<DrawTile> none;
            const auto frame = std::find_if(m_tileFrames.begin(), m_tileFrames.end(),
                                            [layer](const TileLayerFrame &f) { return f.layer == layer; });
            const std::vector<DrawTile> &tiles = frame != m_tileFrames.end() ? frame->tiles : none;
            auto &images = entry.images;
            // Image nodes are reused by their place in the list, not by tile: surplus ones go, and
            // each of the rest takes the tile now at its index. The order of the nodes is thus the
            // drawing order of the frame.
            while (images.size() > tiles.size()) {
                entry.node->removeChildNode(images.back());
                delete images.back();
                images.pop_back();
            }
            for (size_t i = 0; i < tiles.size(); ++i) {
                const bool fresh = i >= images.size();
                if (fresh) {
                    QSGImageNode *n = window()->createImageNode();
                    // The textures belong to the root, which can give the same one to several
                    // nodes and frames. A node that owned its texture would delete it under the
                    // others.
                    n->setOwnsTexture(false);
                    n->setFiltering(QSGTexture::Linear);
                    images.push_back(n);
                }
                QSGImageNode *n = images[i];
                QSGTexture *tex = root->texture(tiles[i].image);
                if (n->texture() != tex)
                    n->setTexture(tex);
                if (n->rect() != tiles[i].rect)
                    n->setRect(tiles[i].rect);
                if (n->sourceRect() != tiles[i].source)
                    n->setSourceRect(tiles[i].source);
                // Attached only once it has a texture: the software renderer reads it at once.
                if (fresh)
                    entry.node->appendChildNode(n);
            }
            continue;
        }

        if (qobject_cast<MapVectorLayer *>(layer)) {
            const auto frame = std::find_if(m_vectorFrames.begin(), m_vectorFrames.end(),
                                            [layer](const VectorLayerFrame &f) { return f.layer == layer; });
            // For a vector layer `revision` holds the key of the frame last drawn, not the layer's
            // own revision.
            if (frame == m_vectorFrames.end() || entry.revision == frame->key)
                continue;
            entry.revision = frame->key;
            while (QSGNode *n = entry.node->firstChild()) {
                entry.node->removeChildNode(n);
                delete n;
            }
            drawVector(entry.node, *frame, software);
            continue;
        }

        if (auto *shapes = qobject_cast<MapShapes *>(layer)) {
            // drawShapes() compares geometry and style on their own, so that a new colour does not
            // rebuild the fills. It therefore comes before the test below, which knows a single
            // revision.
            drawShapes(&entry, shapes, software);
            continue;
        }

        auto *line = qobject_cast<MapPolyline *>(layer);
        // Only a culled line depends on the line window; a shorter one keeps its nodes while the
        // view moves about.
        const bool windowed = line && culled(line);
        if (entry.revision == layer->revision() && entry.refId == m_refId
            && (!windowed || entry.lineWindowId == m_lineWindowId))
            continue;
        entry.revision = layer->revision();
        entry.refId = m_refId;
        entry.lineWindowId = m_lineWindowId;
        // drawLine() keeps pointers to its nodes in the entry and fills them in place, so it has
        // to branch off before the children are deleted below.
        if (line) {
            drawLine(&entry, line, software);
            continue;
        }
        while (QSGNode *n = entry.node->firstChild()) {
            entry.node->removeChildNode(n);
            delete n;
        }
        if (auto *shape = qobject_cast<MapPolygon *>(layer))
            drawShape(entry.node, shape, software);
        else if (auto *dots = qobject_cast<MapDots *>(layer))
            drawDots(&entry, dots, software);
    }
    for (auto it = root->layers.begin(); it != root->layers.end();) {
        // The node is deleted before its entry is erased: the erasing frees the dots' texture, to
        // which the node's material points until then.
        if (!it->second.used) {
            if (it->second.node->parent())
                it->second.node->parent()->removeChildNode(it->second.node);
            delete it->second.node; // deletes its children too
            it = root->layers.erase(it);
        } else {
            ++it;
        }
    }
    // Labels: upright on the screen over every layer, placed anew each frame from the glyph atlas.
    // The software renderer gets new nodes each frame; otherwise each vector layer keeps one node,
    // filled in place (empty while it has no labels).
    if (software) {
        while (QSGNode *n = root->labels->firstChild()) {
            root->labels->removeChildNode(n);
            delete n;
        }
    }
    // The kept nodes are walked along with the frames. A node can serve any vector layer, as it is
    // filled anew each time, but the order decides which labels lie on top, so a frame without
    // labels steps past a node too.
    QSGNode *glyphs = software ? nullptr : root->labels->firstChild();
    for (const VectorLayerFrame &frame : m_vectorFrames) {
        if (frame.glyphs.empty()) {
            if (glyphs) {
                static_cast<QSGGeometryNode *>(glyphs)->geometry()->allocate(0);
                glyphs->markDirty(QSGNode::DirtyGeometry);
                glyphs = glyphs->nextSibling();
            }
            continue;
        }
        QSGTexture *atlas = root->texture(frame.atlas);
        if (software) {
            // The software renderer draws no custom geometry: a turned image node per glyph.
            for (const VectorLayerFrame::Glyph &g : frame.glyphs) {
                auto *turn = new QSGTransformNode;
                // QMatrix4x4 applies the call made last to the point first: the image, centred on
                // (0, 0), is turned there and then moved to the glyph's place.
                QMatrix4x4 m;
                m.translate(float(g.at.x()), float(g.at.y()));
                m.rotate(float(g.angle), 0, 0, 1);
                turn->setMatrix(m);
                QSGImageNode *n = window()->createImageNode();
                n->setOwnsTexture(false);
                n->setFiltering(QSGTexture::Linear);
                n->setTexture(atlas);
                n->setSourceRect(g.source);
                n->setRect(QRectF(QPointF(-g.size.width() / 2, -g.size.height() / 2), g.size));
                turn->appendChildNode(n);
                root->labels->appendChildNode(turn);
            }
        } else if (glyphs) {
            glyphsNode(frame.glyphs, atlas, frame.atlas.size(), static_cast<QSGGeometryNode *>(glyphs));
            glyphs = glyphs->nextSibling();
        } else {
            root->labels->appendChildNode(glyphsNode(frame.glyphs, atlas, frame.atlas.size()));
        }
    }
    // Nodes left over from a frame with more vector layers. The next sibling is read before the
    // node is removed, as removal cuts the link.
    while (glyphs) {
        QSGNode *next = glyphs->nextSibling();
        root->labels->removeChildNode(glyphs);
        delete glyphs;
        glyphs = next;
    }
    root->transform->markDirty(QSGNode::DirtyMatrix);
    // Comes after every texture() call of the frame, so that the textures in use have been noted
    // before old ones are dropped.
    root->endFrame();
    return root;
}

// Local coordinates: world pixels at the camera zoom, relative to the frame origin, on the copy of
// the world nearest the camera for a shape that begins at `firstUnit`.
double MapView::worldShift(QPointF firstUnit) const
{
    const ViewProjection vp = m_camera.projection();
    const double ws = vp.worldSize();
    // The world repeats every `ws` pixels. With ws = 1000 and the centre at 20, a shape starting
    // at unit 0.95 lies at 950; 930 / 1000 rounds to 1, the shift is -1000, and the shape is drawn
    // at -50, close to the centre.
    return -std::round((firstUnit.x() * ws - vp.centerWorld().x()) / ws) * ws;
}

QPointF MapView::toLocal(QPointF unit, double shift) const
{
    const double ws = mercator::worldSize(m_camera.camera().zoom);
    // Only x takes the shift, since the Mercator world repeats from west to east but not from
    // north to south.
    return {unit.x() * ws + shift - m_refOrigin.x(), unit.y() * ws - m_refOrigin.y()};
}

void MapView::drawLine(void *entryPtr, const MapPolyline *line, bool software)
{
    // The pointer has to be a MapRootNode::Layer; the cast checks nothing.
    auto &entry = *static_cast<MapRootNode::Layer *>(entryPtr);
    const LinePoints &path = line->points();
    std::vector<std::vector<QPointF>> runs;
    if (!path.empty()) {
        // One shift, taken from the first point, serves the whole line, so that all its runs lie
        // on the same copy of the world.
        const double shift = worldShift(mercator::project(path.front()));
        if (culled(line)) {
            // Only the part within the line window is projected, in unit coordinates of the
            // path's own copy of the world.
            const double ws = mercator::worldSize(m_camera.camera().zoom);
            // Undoes what toLocal() does to a point, without the origin, as the line window is in
            // world pixels: with ws = 1000 and a shift of -1000, a window starting at -100 starts
            // at unit 0.9.
            const QRectF window((m_lineWindow.left() - shift) / ws, m_lineWindow.top() / ws,
                                m_lineWindow.width() / ws, m_lineWindow.height() / ws);
            runs = mercator::projectRunsIn(path, window);
        } else {
            // A step across the antimeridian goes the short way.
            runs.push_back(mercator::projectPath(path.toPath()));
        }
        // Points closer than a fifth of a pixel to the drawn line add nothing but triangles.
        for (auto &run : runs) {
            for (QPointF &p : run)
                p = toLocal(p, shift);
            run = simplifyPolyline(run, 0.2);
        }
    }
    const bool border = line->borderWidth() > 0 && line->borderColor().alpha() > 0;
    // The nodes are made on the first drawing and filled anew in place afterwards: nodes taken out
    // and put in would make the renderer build every batch of the map anew, all vertices uploaded again.
    if (software) {
        const bool fresh = !entry.linePainted;
        if (fresh)
            entry.linePainted = new PaintedShapesNode(window());
        else
            entry.linePainted->clear();
        if (!runs.empty()) {
            QPainterPath p;
            for (const auto &run : runs)
                p.addPolygon(QPolygonF(QList<QPointF>(run.begin(), run.end())));
            // The border is the same path stroked wider and laid under the body: a line of 4
            // pixels with a border of 1 gets a stroke of 6, of which 1 shows on each side.
            if (border)
                entry.linePainted->add({p, QPen(line->borderColor(), line->lineWidth() + 2 * line->borderWidth(),
                                                Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)});
            QPen pen(line->color(), line->lineWidth(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            // A dash pattern counts in pen widths. A dash of almost no length with round caps
            // comes out as a dot, and dotSpacing() is the gap in line widths.
            if (line->dotted())
                pen.setDashPattern({0.001, line->dotSpacing()});
            entry.linePainted->add({p, pen});
        }
        // A new node is attached once it is filled; one already in the tree has to be told that
        // its contents changed.
        if (fresh)
            entry.node->appendChildNode(entry.linePainted);
        else
            entry.linePainted->markDirty(QSGNode::DirtyMaterial);
        return;
    }
    TriangleMesh borderMesh, bodyMesh;
    for (const auto &run : runs) {
        // All runs add to the same two meshes, so a line costs two nodes however often the window
        // cuts it. A dotted line keeps a solid border under its dots.
        if (border)
            strokePolyline(run, line->lineWidth() + 2 * line->borderWidth(), false, borderMesh);
        if (line->dotted())
            dotPolyline(run, line->lineWidth(), line->dotSpacing(), bodyMesh);
        else
            strokePolyline(run, line->lineWidth(), false, bodyMesh);
    }
    // Both nodes are kept, the border empty while there is none, so that it stays below the body.
    if (!entry.lineBody) {
        entry.lineBorder = meshNode(borderMesh, line->borderColor());
        entry.lineBody = meshNode(bodyMesh, line->color());
        entry.node->appendChildNode(entry.lineBorder);
        entry.node->appendChildNode(entry.lineBody);
        return;
    }
    refillMesh(entry.lineBorder, borderMesh, line->borderColor());
    refillMesh(entry.lineBody, bodyMesh, line->color());
}

void MapView::drawShape(QSGNode *parent, const MapPolygon *shape, bool software)
{
    // The caller has deleted the old nodes already, so returning here leaves the layer blank.
    // Below, the first point of the outline is needed for the shift.
    if (shape->rings().empty() || shape->rings().front().empty())
        return;
    const double shift = worldShift(mercator::project(shape->rings().front().front()));
    const bool fill = shape->color().alpha() > 0;
    const bool border = shape->borderWidth() > 0 && shape->borderColor().alpha() > 0;
    std::vector<std::vector<QPointF>> rings;
    // The painted version fills the rings themselves. The triangle version fills from
    // unitTriangles() and needs the rings for the border alone.
    if (border || software) {
        for (const auto &unit : shape->unitRings()) {
            std::vector<QPointF> pts;
            pts.reserve(unit.size());
            for (const QPointF &u : unit)
                pts.push_back(toLocal(u, shift));
            rings.push_back(std::move(pts));
        }
    }
    if (software) {
        auto *node = new PaintedShapesNode(window());
        // Painting through a perspective transform loses the fill rule, so holes are made to
        // turn against the outline and stay empty under either rule.
        const auto turning = [](const std::vector<QPointF> &r) {
            // Twice the signed area, whose sign tells which way the ring turns: (0, 0), (1, 0),
            // (1, 1), (0, 1) gives 2, the same points backwards give -2.
            double a = 0;
            for (size_t i = 0, j = r.empty() ? 0 : r.size() - 1; i < r.size(); j = i++)
                a += r[j].x() * r[i].y() - r[i].x() * r[j].y();
            return a;
        };
        const double outline = rings.empty() ? 0 : turning(rings.front());
        QPainterPath p;
        p.setFillRule(Qt::OddEvenFill);
        for (size_t i = 0; i < rings.size(); ++i) {
            QList<QPointF> ring(rings[i].begin(), rings[i].end());
            // The product is above zero when the hole turns the same way as the outline; such a
            // hole is reversed. The outline itself, at index 0, stays as it is.
            if (i > 0 && turning(rings[i]) * outline > 0)
                std::reverse(ring.begin(), ring.end());
            p.addPolygon(QPolygonF(ring));
            p.closeSubpath();
        }
        node->add({p, border ? QPen(shape->borderColor(), shape->borderWidth(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)
                             : QPen(Qt::NoPen),
                   fill ? QBrush(shape->color()) : QBrush(Qt::NoBrush)});
        parent->appendChildNode(node);
        return;
    }
    std::vector<QPointF> triangles;
    if (fill) {
        const auto &unit = shape->unitTriangles();
        triangles.reserve(unit.size());
        for (const QPointF &u : unit)
            triangles.push_back(toLocal(u, shift));
        parent->appendChildNode(trianglesNode(triangles, shape->color()));
        // The vector serves again for the border's triangles.
        triangles.clear();
    }
    // The border is appended after the fill and so drawn over it; `true` closes each stroke from
    // the last point back to the first.
    if (border) {
        for (const auto &ring : rings)
            strokePolyline(ring, shape->borderWidth(), true, triangles);
        if (!triangles.empty())
            parent->appendChildNode(trianglesNode(triangles, shape->borderColor()));
    }
}

void MapView::drawDots(void *entryPtr, const MapDots *dots, bool software)
{
    auto &entry = *static_cast<MapRootNode::Layer *>(entryPtr);
    QSGNode *parent = entry.node;
    // The caller has taken the old nodes out, so a layer without dots ends up blank.
    if (dots->dots().empty())
        return;
    // Centres in local coordinates: world pixels at the camera zoom, so a pixel size stays one.
    std::vector<QPointF> centres;
    centres.reserve(dots->dots().size());
    for (const MapDots::Dot &d : dots->dots()) {
        // Each dot takes the copy of the world nearest the camera by itself, so that neighbours on
        // both sides of the antimeridian are drawn next to each other.
        const QPointF unit = mercator::project(d.at);
        centres.push_back(toLocal(unit, worldShift(unit)));
    }
    if (software) {
        auto *node = new PaintedShapesNode(window());
        for (size_t i = 0; i < centres.size(); ++i) {
            const MapDots::Dot &d = dots->dots()[i];
            QPainterPath p;
            p.addEllipse(centres[i], d.diameter / 2, d.diameter / 2);
            const bool border = d.borderWidth > 0 && d.borderColor.alpha() > 0;
            node->add({p, border ? QPen(d.borderColor, d.borderWidth) : QPen(Qt::NoPen), QBrush(d.fill)});
        }
        parent->appendChildNode(node);
        return;
    }
    // Each kind of dot (size, fill, border) is painted once into a picture; every dot is then one
    // square of it, two triangles, where a disc of its own would take dozens.
    struct Kind {
        double diameter, borderWidth;
        QRgb fill, border;
        bool operator==(const Kind &) const = default;
    };
    std::vector<Kind> kinds;
    std::vector<size_t> kindOf;
    kindOf.reserve(centres.size());
    for (const MapDots::Dot &d : dots->dots()) {
        const bool border = d.borderWidth > 0 && d.borderColor.alpha() > 0;
        // A border that would not show is noted as width 0 and colour 0, so that such dots share a
        // kind whatever else their border says. A negative diameter counts as 0.
        const Kind k{std::max(0.0, d.diameter), border ? d.borderWidth : 0, d.fill.rgba(), border ? d.borderColor.rgba() : 0u};
        // Kinds are searched one by one, which suits few kinds among many dots: the cost is the
        // product of both. New kinds go to the end, so the indexes already in `kindOf` stay right.
        auto it = std::find(kinds.begin(), kinds.end(), k);
        if (it == kinds.end())
            it = kinds.insert(kinds.end(), k);
        kindOf.push_back(size_t(it - kinds.begin()));
    }
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1;
    // A cell per kind, in rows of at most 1024 pixels: the outer disc (the border's outer edge)
    // and a pixel round it.
    std::vector<double> side(kinds.size());
    std::vector<QPoint> cell(kinds.size());
    int width = 1, height = 1, x = 0, y = 0, rowHeight = 0;
    for (size_t k = 0; k < kinds.size(); ++k) {
        // In logical pixels: the disc, half the border on each side and a free pixel all round. A
        // diameter of 10 with a border of 2 gives 14, which is 28 picture pixels at a device pixel
        // ratio of 2.
        side[k] = std::min(kinds[k].diameter + kinds[k].borderWidth + 2, 1000.0);
        const int px = int(std::ceil(side[k] * dpr));
        // A cell that would pass 1024 starts a new row below the tallest cell of the last: 35
        // cells of 28 pixels, each with its gap, fit one row. The gap keeps linear filtering from
        // picking up a neighbour. The test of x lets a cell wider than 1024 have a row to itself.
        if (x > 0 && x + px > 1024) {
            x = 0;
            y += rowHeight + 1;
            rowHeight = 0;
        }
        cell[k] = QPoint(x, y);
        x += px + 1;
        rowHeight = std::max(rowHeight, px);
        width = std::max(width, x);
        height = std::max(height, y + rowHeight);
    }
    QImage picture(width, height, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (size_t k = 0; k < kinds.size(); ++k) {
            const Kind &kind = kinds[k];
            const QPointF c = QPointF(cell[k]) + QPointF(side[k], side[k]) * dpr / 2;
            // The border is a larger disc under the fill. For a diameter of 10 and a border of 2
            // the radii are 6 and 4, times the pixel ratio, so the ring lies half inside and half
            // outside the edge at 5, as a pen of that width would draw it.
            if (kind.borderWidth > 0) {
                const double r = (kind.diameter / 2 + kind.borderWidth / 2) * dpr;
                painter.setBrush(QColor::fromRgba(kind.border));
                painter.drawEllipse(c, r, r);
            }
            const double r = std::max(0.0, kind.diameter / 2 - kind.borderWidth / 2) * dpr;
            painter.setBrush(QColor::fromRgba(kind.fill));
            painter.drawEllipse(c, r, r);
        }
    }
    // Frees the texture of the last drawing, which is possible here because the caller has deleted
    // the nodes that used it.
    entry.texture.reset(window()->createTextureFromImage(picture));
    entry.texture->setFiltering(QSGTexture::Linear);
    // Has the members that glyphsNode() reads, so that dots go through the same code as the glyphs
    // of labels.
    struct Square {
        QRectF source; // picture pixels
        QSizeF size;
        QPointF at;
        double angle = 0;
    };
    // In pieces the renderer's 16-bit indexes can reach.
    constexpr size_t kPiece = 10000;
    std::vector<Square> squares;
    // A piece of 10000 squares has 40000 corners, within the 65536 that 16 bits can tell apart;
    // 25000 dots make three nodes.
    for (size_t at = 0; at < centres.size(); at += kPiece) {
        squares.clear();
        for (size_t i = at; i < std::min(centres.size(), at + kPiece); ++i) {
            const size_t k = kindOf[i];
            // The source is in picture pixels, the size in logical ones: at a ratio of 2 a cell 28
            // pixels wide is drawn 14 wide, which keeps the dot sharp.
            squares.push_back({QRectF(QPointF(cell[k]), QSizeF(side[k], side[k]) * dpr), QSizeF(side[k], side[k]), centres[i]});
        }
        parent->appendChildNode(glyphsNode(squares, entry.texture.get(), picture.size()));
    }
}

void MapView::drawShapes(void *entryPtr, const MapShapes *shapes, bool software)
{
    auto &entry = *static_cast<MapRootNode::Layer *>(entryPtr);
    // The nodes hold local coordinates, so a new frame origin counts as new geometry just as new
    // shapes do.
    const bool geometry = entry.revision != shapes->geometryRevision() || entry.refId != m_refId;
    if (!geometry && entry.styleRevision == shapes->styleRevision())
        return;
    entry.revision = shapes->geometryRevision();
    entry.refId = m_refId;
    entry.styleRevision = shapes->styleRevision();
    const int n = shapes->count();

    // All rings of a shape take the shift of its very first point, as its fill does below; shifted
    // each on its own, a border could land on another copy of the world than its fill. A shape
    // whose first ring is empty gives no rings.
    const auto localRings = [&](int i) {
        std::vector<std::vector<QPointF>> rings;
        const auto &unit = shapes->unitRings(i);
        if (unit.empty() || unit.front().empty())
            return rings;
        const double shift = worldShift(unit.front().front());
        for (const auto &ring : unit) {
            std::vector<QPointF> pts;
            pts.reserve(ring.size());
            for (const QPointF &u : ring)
                pts.push_back(toLocal(u, shift));
            rings.push_back(std::move(pts));
        }
        return rings;
    };
    // Borders over every fill, the widest last.
    std::vector<int> borderOrder(static_cast<size_t>(n));
    std::iota(borderOrder.begin(), borderOrder.end(), 0);
    // The sort is stable, so borders of equal width keep the order of their shapes from one
    // drawing to the next: the widths 1, 3, 1 give the order 0, 2, 1.
    std::stable_sort(borderOrder.begin(), borderOrder.end(), [&](int a, int b) {
        return shapes->style(a).borderWidth < shapes->style(b).borderWidth;
    });

    if (software || geometry) {
        // The painted node is built anew for a change of style too. The vectors only point to the
        // nodes deleted here, so they have to be emptied along with them.
        while (QSGNode *c = entry.node->firstChild()) {
            entry.node->removeChildNode(c);
            delete c;
        }
        entry.fills.clear();
        entry.borders.clear();
        entry.borderWidths.clear();
        entry.borderOrder.clear();
    }
    if (software) {
        // Each polygon is painted on its own so the even-odd rule of one never cuts another.
        auto *node = new PaintedShapesNode(window());
        std::vector<QPainterPath> paths(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const auto rings = localRings(i);
            const auto style = shapes->style(i);
            size_t ring = 0;
            for (size_t count : shapes->ringCounts(i)) {
                QPainterPath polygon;
                polygon.setFillRule(Qt::OddEvenFill);
                // `ring` is where the polygon starts in the flat list: with counts of 2 and 1 the
                // first polygon has rings 0 and 1, the second ring 2. The second test covers a
                // shape for which localRings() gave nothing while its counts remain.
                for (size_t r = ring; r < ring + count && r < rings.size(); ++r) {
                    polygon.addPolygon(QPolygonF(QList<QPointF>(rings[r].begin(), rings[r].end())));
                    polygon.closeSubpath();
                }
                ring += count;
                if (style.fill.alpha() > 0)
                    node->add({polygon, QPen(Qt::NoPen), QBrush(style.fill)});
                paths[size_t(i)].addPath(polygon);
            }
        }
        for (int i : borderOrder) {
            const auto style = shapes->style(i);
            if (style.borderWidth > 0 && style.borderColor.alpha() > 0)
                node->add({paths[size_t(i)], QPen(style.borderColor, style.borderWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin),
                           QBrush(Qt::NoBrush)});
        }
        entry.node->appendChildNode(node);
        return;
    }

    const auto setColor = [](QSGGeometryNode *node, const QColor &color) {
        // The cast relies on the nodes of trianglesNode() having a flat-colour material. A colour
        // that has not changed leaves the node unmarked.
        auto *material = static_cast<QSGFlatColorMaterial *>(node->material());
        if (material->color() != color) {
            material->setColor(color);
            node->markDirty(QSGNode::DirtyMaterial);
        }
    };
    // A border about a device pixel wide is drawn as lines of one pixel: the renderer pays for a
    // thin stroke's many triangles (a pair per step of every ring, a fan on every turn) on each frame.
    const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1;
    const auto stroke = [&](int i, double width) -> QSGGeometryNode * {
        const auto style = shapes->style(i);
        std::vector<QPointF> points;
        // The limit is in device pixels: widths up to 1.5 become lines at a ratio of 1, up to 0.75
        // at a ratio of 2.
        if (width > 0 && width * dpr <= 1.5) {
            // Each step of a ring gives a pair of points, and the remainder closes the ring: three
            // points give the pairs 0-1, 1-2 and 2-0. DrawLines below makes the node read its
            // points in twos instead of threes.
            for (const auto &ring : localRings(i))
                for (size_t k = 0; k < ring.size(); ++k)
                    points.insert(points.end(), {ring[k], ring[(k + 1) % ring.size()]});
            QSGGeometryNode *node = trianglesNode(points, style.borderColor);
            node->geometry()->setDrawingMode(QSGGeometry::DrawLines);
            node->geometry()->setLineWidth(1);
            return node;
        }
        if (width > 0)
            for (const auto &ring : localRings(i))
                strokePolyline(ring, width, true, points);
        // With a width of 0 the node has no points but is made all the same, so that `fills`,
        // `borders` and `borderWidths` keep one entry per shape and can be indexed by it.
        return trianglesNode(points, style.borderColor);
    };
    if (geometry) {
        for (int i = 0; i < n; ++i) {
            const auto &unit = shapes->unitTriangles(i);
            std::vector<QPointF> triangles;
            if (!unit.empty()) {
                const double shift = worldShift(shapes->unitRings(i).front().front());
                triangles.reserve(unit.size());
                for (const QPointF &u : unit)
                    triangles.push_back(toLocal(u, shift));
            }
            const auto style = shapes->style(i);
            entry.fills.push_back(trianglesNode(triangles, style.fill));
            entry.node->appendChildNode(entry.fills.back());
            // Only collected here and attached after the loop: appended at once, this border would
            // lie under the fills of the shapes that follow.
            entry.borders.push_back(stroke(i, style.borderWidth));
            entry.borderWidths.push_back(style.borderWidth);
        }
    } else {
        bool replaced = false;
        for (int i = 0; i < n; ++i) {
            const auto style = shapes->style(i);
            setColor(entry.fills[size_t(i)], style.fill);
            if (entry.borderWidths[size_t(i)] != style.borderWidth) {
                // A new width needs other points, and crossing the limit between lines and strokes
                // another drawing mode, so the node is replaced. The new one is attached with the
                // rest below.
                QSGGeometryNode *old = entry.borders[size_t(i)];
                entry.borders[size_t(i)] = stroke(i, style.borderWidth);
                entry.borderWidths[size_t(i)] = style.borderWidth;
                if (old->parent())
                    old->parent()->removeChildNode(old);
                delete old;
                replaced = true;
            }
            setColor(entry.borders[size_t(i)], style.borderColor);
        }
        // Nodes taken out and put back make the renderer build its batches anew: the borders stay
        // where they are unless one was replaced or their order changed.
        if (!replaced && borderOrder == entry.borderOrder)
            return;
        for (QSGGeometryNode *b : entry.borders)
            if (b->parent())
                b->parent()->removeChildNode(b);
    }
    // No border is attached at this point, neither after a rebuild nor after a restyling. Appended
    // in this order, they lie over the fills with the widest on top.
    for (int i : borderOrder)
        entry.node->appendChildNode(entry.borders[size_t(i)]);
    entry.borderOrder = std::move(borderOrder);
}

bool MapView::labelGlyphs(const std::vector<PlacedLabel> &labels, std::vector<VectorLayerFrame::Glyph> &out)
{
    out.clear();
    // When the atlas is emptied during the loop, cells gathered earlier point at places that no
    // longer hold their glyphs. The count of resets reveals it, and false tells the caller to
    // gather again.
    const int resets = m_glyphs.resets();
    const double dpr = window() ? window()->devicePixelRatio() : 1;
    for (const PlacedLabel &l : labels) {
        // Sizes are rounded to whole pixels and halos to tenths, so that labels nearly alike share
        // their cells: sizes 13.6 and 14.2 both become 14, and a halo of 1.26 becomes 13.
        const GlyphAtlas::Style style{std::max(1, int(std::lround(l.size))), l.color.rgba(), l.halo.rgba(),
                                      int(std::lround(l.haloWidth * 10))};
        for (const PlacedGlyph &g : l.glyphs) {
            const GlyphAtlas::Cell *cell = m_glyphs.cell(g.index, style, dpr);
            // A glyph without a cell or with a blank one has nothing to draw and would only add an
            // empty square.
            if (!cell || cell->blank)
                continue;
            out.push_back({cell->source, cell->size, g.at, g.angle});
        }
    }
    return m_glyphs.resets() == resets;
}

void MapView::drawVector(QSGNode *parent, const VectorLayerFrame &frame, bool software)
{
    const Theme &theme = *frame.theme;
    PaintedShapesNode *painted = software ? new PaintedShapesNode(window()) : nullptr;
    // In each tile, the lowest layer seen: an opaque fill that covers the whole tile hides the
    // layers under it and the tile's background.
    constexpr size_t kBackground = std::numeric_limits<size_t>::max();
    // kBackground is a value no layer index reaches. It means that nothing covers the tile, so its
    // background and all its layers are drawn.
    std::vector<size_t> lowest(frame.tiles.size(), kBackground);
    for (size_t i = 0; i < frame.tiles.size(); ++i) {
        for (const VectorBucket &b : frame.tiles[i].tile->buckets) {
            const StyleLayer &style = theme.layers[b.styleLayer];
            // The fill has to be opaque in colour and in layer opacity, or what lies beneath would
            // still shine through. When layer 3 covers the tile in this way, layers 0 to 2 are
            // left out for it.
            if (b.coversTile && style.color.alpha() == 255 && style.opacity >= 1)
                lowest[i] = b.styleLayer;
        }
    }
    const auto drawn = [&lowest](size_t tile, size_t layer) { return lowest[tile] == kBackground || layer >= lowest[tile]; };
    // The background under every tile drawn, unless the view's ground is already in its colour.
    if (theme.background.alpha() > 0 && !frame.ground) {
        std::vector<QPointF> quads;
        QPainterPath path;
        for (size_t i = 0; i < frame.tiles.size(); ++i) {
            if (lowest[i] != kBackground)
                continue;
            const DrawVectorTile &d = frame.tiles[i];
            const QRectF r(d.origin, QSizeF(d.tile->tilePx * d.scale, d.tile->tilePx * d.scale));
            // Two triangles for each tile. The background has one colour, so all tiles go into one
            // node, or one path for the painter.
            quads.insert(quads.end(), {r.topLeft(), r.topRight(), r.bottomRight(), r.topLeft(), r.bottomRight(), r.bottomLeft()});
            path.addRect(r);
        }
        if (painted && !path.isEmpty())
            painted->add({path, Qt::NoPen, QBrush(theme.background)});
        else if (!painted && !quads.empty())
            parent->appendChildNode(trianglesNode(quads, theme.background));
    }
    // Style layer by style layer over all tiles, so that no tile's ground covers another's roads.
    MeshPieces merged;
    for (size_t li = 0; li < theme.layers.size(); ++li) {
        const StyleLayer &style = theme.layers[li];
        QColor colour = style.color;
        // Colour and layer opacity multiply: an alpha of 0.5 at an opacity of 0.5 is drawn at
        // 0.25. The clamp keeps the result in the range setAlphaF() takes.
        colour.setAlphaF(colour.alphaF() * std::clamp(style.opacity, 0.0, 1.0));
        for (size_t i = 0; i < frame.tiles.size(); ++i) {
            if (!drawn(i, li))
                continue;
            const DrawVectorTile &d = frame.tiles[i];
            for (const VectorBucket &b : d.tile->buckets) {
                if (b.styleLayer != li)
                    continue;
                if (painted) {
                    // Scales and moves the tile's units into local coordinates, the same placing
                    // that MeshPieces::add() gives the meshes below.
                    const QTransform to(d.scale, 0, 0, d.scale, d.origin.x(), d.origin.y());
                    if (style.type == StyleLayerType::Line) {
                        const Qt::PenCapStyle cap = style.cap == LineCap::Round ? Qt::RoundCap
                            : style.cap == LineCap::Square                      ? Qt::SquareCap
                                                                                : Qt::FlatCap;
                        const Qt::PenJoinStyle join = style.join == LineJoin::Round ? Qt::RoundJoin
                            : style.join == LineJoin::Bevel                          ? Qt::BevelJoin
                                                                                     : Qt::MiterJoin;
                        // Mapping a path does not widen the pen it is drawn with, so the width is
                        // scaled by hand.
                        painted->add({to.map(b.path), QPen(colour, b.width * d.scale, Qt::SolidLine, cap, join)});
                    } else {
                        painted->add({to.map(b.path), Qt::NoPen, QBrush(colour)});
                    }
                    continue;
                }
                merged.add(b.mesh, d.origin, d.scale);
            }
        }
        // Taken at the end of each layer, since a node has one colour and `merged` has to be empty
        // when the next layer begins.
        for (const MeshPieces::Piece &piece : merged.take())
            parent->appendChildNode(meshNode(piece, colour));
    }
    // A single node holds everything painted, in the order it was added. It is handed to the
    // parent even when empty, so that it is deleted with the other nodes.
    if (painted)
        parent->appendChildNode(painted);
}

// --- gestures ----------------------------------------------------------------------------------

void MapView::pointerDown(QPointF pos)
{
    // A press halts a move still running, so that a gliding map can be caught with a finger.
    m_camera.stopAnimation();
    m_pressed = true;
    m_dragging = false;
    m_longPressed = false;
    m_pressPos = pos;
    const TimePoint now = Clock::instance().now();
    // m_lastTap is set when a tap is released, so the 300 ms run from that release to this press.
    // The press also has to land within 40 pixels of the tap, and one of the two double-tap
    // gestures has to be on.
    m_tapZoom = m_lastTap && now - m_lastTap->first < kDoubleTap
        && std::hypot(pos.x() - m_lastTap->second.x(), pos.y() - m_lastTap->second.y()) < kDoubleTapReachPx
        && (m_gestures & (DoubleTapZoom | DoubleTapDragZoom));
    // Used up either way. As the second press of a double tap notes no tap on release, a third one
    // starts a new count.
    m_lastTap.reset();
    if (m_tapZoom) {
        m_tapZoomDragging = false;
        m_tapZoomAnchor = m_camera.screenToMap(pos);
        // Returning here leaves out the long-press timer: a second press held down is meant for
        // zooming.
        return;
    }
    delete m_longPressTimer;
    m_longPressTimer = Clock::instance().singleShot(kLongPress, this, [this] {
        if (!m_pressed || m_dragging || m_pinching)
            return;
        // Keeps pointerUp() from reporting the same press as a tap.
        m_longPressed = true;
        if (const auto p = m_camera.screenToMap(m_pressPos))
            emit longPressed(p->lat, p->lng, m_pressPos.x(), m_pressPos.y());
    });
}

void MapView::pointerMove(QPointF pos, bool mouse)
{
    // pointerCancel() clears m_pressed when a pinch begins or the grab is lost, so the moves that
    // follow from that press have no effect.
    if (!m_pressed || m_pinching)
        return;
    if (m_tapZoom && handled()) {
        // The gesture layer zooms; a second press that drags is no double tap.
        if (std::hypot(pos.x() - m_pressPos.x(), pos.y() - m_pressPos.y()) >= kTapZoomDragPx)
            m_tapZoomDragging = true;
        return;
    }
    if (m_tapZoom) {
        if (!m_tapZoomDragging) {
            // Sideways travel does not count. Until the threshold is passed nothing moves, and a
            // release still makes a plain double tap. Without an anchor on the ground there is
            // nothing to zoom about.
            if (std::abs(pos.y() - m_pressPos.y()) < kTapZoomDragPx || !(m_gestures & DoubleTapDragZoom) || !m_tapZoomAnchor)
                return;
            m_tapZoomDragging = true;
            // Zoom and position are taken at the moment the threshold is passed, so the map does
            // not jump by the 18 pixels already travelled.
            m_tapZoomStartZoom = m_camera.camera().zoom;
            m_tapZoomStartPos = pos;
            m_camera.moveStarted(MoveSource::DoubleTapHold);
        }
        // Downwards zooms in: one level per 150 px, about the point of the second tap.
        const double zoom = m_tapZoomStartZoom + (pos.y() - m_tapZoomStartPos.y()) / kTapZoomPxPerLevel;
        // Starting from zoom 12, 75 pixels down give 12.5 and 150 pixels up give 11. The anchor is
        // held at m_pressPos, not under the moving finger.
        m_camera.moveToScreenPoint(*m_tapZoomAnchor, m_pressPos, zoom, std::nullopt, MoveSource::DoubleTapHold);
        return;
    }
    if (!m_dragging) {
        const QPointF d = pos - m_pressPos;
        if (std::hypot(d.x(), d.y()) < (mouse ? kMouseDragPx : kTouchDragPx) || !(m_gestures & Drag))
            return;
        // A press that has become a drag can no longer turn into a long press.
        delete m_longPressTimer;
        if (handled()) {
            // A drag is no tap; the gesture layer moves the map.
            m_dragging = true;
            return;
        }
        // The ground under the first press, not under the present position. Bringing that to `pos`
        // makes up for the travel below the threshold, so the spot touched stays under the finger.
        m_dragAnchor = m_camera.screenToMap(m_pressPos);
        // A press beyond the horizon has no ground to hold on to, so no drag begins.
        if (!m_dragAnchor)
            return;
        m_dragging = true;
        m_track.clear();
        m_camera.moveStarted(MoveSource::Drag);
    }
    const TimePoint now = Clock::instance().now();
    // Once there are two samples, two are kept whatever their age, since a speed needs two points.
    m_track.emplace_back(now, pos);
    // The speed at release comes from the last 100 ms.
    while (m_track.size() > 2 && now - m_track.front().first > Millis(100))
        m_track.erase(m_track.begin());
    if (m_dragAnchor)
        m_camera.moveToScreenPoint(*m_dragAnchor, pos, std::nullopt, std::nullopt, MoveSource::Drag);
}

void MapView::pointerUp(QPointF pos)
{
    // Runs even when the press has been given up already, so that no timer outlives it.
    delete m_longPressTimer;
    if (!m_pressed)
        return;
    m_pressed = false;
    if (m_tapZoom) {
        m_tapZoom = false;
        // A second tap that dragged ends its own zoom move; one that stayed in place is the double
        // tap proper and zooms in by one level.
        if (m_tapZoomDragging) {
            if (!handled())
                m_camera.moveEnded(MoveSource::DoubleTapHold);
        }
        else if (m_gestures & DoubleTapZoom)
            m_camera.zoomAround(m_pressPos, 1, Millis(250), MoveSource::DoubleTap);
        return;
    }
    // The drag was only noted, for a handler to act on: no move was started on the camera here, so
    // none is ended.
    if (m_dragging && handled()) {
        m_dragging = false;
        return;
    }
    if (m_dragging) {
        m_dragging = false;
        QPointF velocity;
        if (m_track.size() >= 2) {
            // In pixels per second: 50 pixels within 0.1 s give 500. Samples with the same time
            // leave the velocity at zero instead of dividing by it.
            const double dt = std::chrono::duration<double>(m_track.back().first - m_track.front().first).count();
            if (dt > 0)
                velocity = (m_track.back().second - m_track.front().second) / dt;
        }
        m_track.clear();
        // When the fling takes over, the move goes on and its end is not reported here. If
        // flinging is off or the camera declines it, the move ends with the drag.
        if (!(m_gestures & Fling) || !m_camera.fling(pos, velocity))
            m_camera.moveEnded(MoveSource::DragEnd);
        return;
    }
    // Reached by a press that neither dragged nor zoomed. The tap is reported at once, not held
    // back until a second one is ruled out, so a double tap is preceded by one tapped() signal.
    if (!m_longPressed) {
        m_lastTap = std::make_pair(Clock::instance().now(), pos);
        if (const auto p = m_camera.screenToMap(pos))
            emit tapped(p->lat, p->lng, pos.x(), pos.y());
    }
}

void MapView::pointerCancel()
{
    delete m_longPressTimer;
    // Gives up the press without a tap or a fling, yet ends a move that was started, so that
    // listeners do not wait for its end. While a handler has the events no such move was started.
    if (m_dragging && !handled())
        m_camera.moveEnded(MoveSource::DragEnd);
    if (m_tapZoom && m_tapZoomDragging && !handled())
        m_camera.moveEnded(MoveSource::DoubleTapHold);
    m_tapZoom = false;
    m_pressed = false;
    m_dragging = false;
}

void MapView::setPointerHandler(QObject *owner, std::function<void(QPointerEvent *)> handler)
{
    // An empty function clears the owner as well, so the two are set and dropped together.
    m_handlerOwner = handler ? owner : nullptr;
    m_handler = std::move(handler);
}

void MapView::handOn(QPointerEvent *e)
{
    // Kept even without a handler: handOnCancel() has to make up an event of its own and takes its
    // time and device from here.
    m_lastPointerTime = e->timestamp();
    m_lastDevice = e->pointingDevice();
    // The handler gets the event first. The view then still reads it for taps and long presses,
    // but leaves drags and pinches to the handler.
    if (handled())
        m_handler(e);
}

void MapView::handOnCancel()
{
    if (!handled())
        return;
    // A lost grab comes as a plain call without an event, so the handler is given a TouchCancel in
    // its place, for the mouse as well. The primary device stands in when no last device is at
    // hand.
    QTouchEvent cancel(QEvent::TouchCancel, m_lastDevice ? m_lastDevice.get() : QPointingDevice::primaryPointingDevice());
    cancel.setTimestamp(m_lastPointerTime);
    m_handler(&cancel);
}

void MapView::mousePressEvent(QMouseEvent *e)
{
    handOn(e);
    pointerDown(e->position());
    e->accept();
}

void MapView::mouseMoveEvent(QMouseEvent *e)
{
    handOn(e);
    pointerMove(e->position(), true);
}

void MapView::mouseReleaseEvent(QMouseEvent *e)
{
    handOn(e);
    pointerUp(e->position());
}

void MapView::mouseUngrabEvent()
{
    handOnCancel();
    // Finds nothing to end after a release that went through pointerUp(), which has cleared
    // m_dragging and m_tapZoom by then.
    pointerCancel();
}

void MapView::touchUngrabEvent()
{
    handOnCancel();
    pointerCancel();
    // pointerCancel() knows only the single pointer, so a pinch under way is ended on its own.
    if (m_pinching && !handled())
        m_camera.moveEnded(MoveSource::MultiFingerEnd);
    m_pinching = false;
}

void MapView::mouseDoubleClickEvent(QMouseEvent *e)
{
    // The second press has been taken as the start of a double tap already.
    e->accept();
}

void MapView::wheelEvent(QWheelEvent *e)
{
    if (!(m_gestures & WheelZoom)) {
        // An ignored wheel event goes on to the item behind, which lets a page around the map
        // scroll.
        e->ignore();
        return;
    }
    // Half a level per notch of a wheel; touchpads send smaller steps.
    const double delta = e->angleDelta().y() / 120.0 * 0.5;
    // A purely sideways scroll has no y part and moves nothing, though the event is still
    // accepted.
    if (delta != 0)
        m_camera.zoomAround(e->position(), delta, Millis(0), MoveSource::ScrollWheel);
    e->accept();
}

void MapView::touchEvent(QTouchEvent *e)
{
    handOn(e);
    const auto &points = e->points();
    if (e->type() == QEvent::TouchCancel) {
        pointerCancel();
        if (m_pinching && !handled())
            m_camera.moveEnded(MoveSource::MultiFingerEnd);
        m_pinching = false;
        return;
    }
    int down = 0;
    QPointF first, second;
    // The event also lists fingers that were just lifted; these are skipped. The first two still
    // down are used, further ones ignored.
    for (const QEventPoint &p : points) {
        if (p.state() == QEventPoint::Released)
            continue;
        (down == 0 ? first : second) = p.position();
        ++down;
        if (down == 2)
            break;
    }
    // One of the three gestures is enough for two fingers to count as a pinch, and each is checked
    // again below for its own part. With none of them on, the first finger goes on alone.
    const bool pinchAllowed = m_gestures & (PinchZoom | PinchMove | Rotate);
    if (down >= 2 && pinchAllowed) {
        const QPointF mid = (first + second) / 2;
        const double dist = std::hypot(second.x() - first.x(), second.y() - first.y());
        const double angle = std::atan2(second.y() - first.y(), second.x() - first.x());
        if (handled()) {
            // Two fingers are no tap; the gesture layer moves the map.
            if (!m_pinching)
                pointerCancel();
            m_pinching = true;
            e->accept();
            return;
        }
        // The press or drag of the first finger is given up first, so its move ends before that of
        // the pinch starts. Later steps are measured against the values kept here rather than from
        // step to step, so small errors do not add up.
        if (!m_pinching) {
            pointerCancel();
            m_pinching = true;
            m_pinchStart = m_camera.camera();
            // At least 1, as the distance is divided by below.
            m_pinchDistance = std::max(1.0, dist);
            m_pinchAngle = angle;
            m_pinchMid = mid;
            m_pinchAnchor = m_camera.screenToMap(mid);
            m_camera.moveStarted(MoveSource::MultiFinger);
        } else if (m_pinchAnchor) {
            // Fingers 100 pixels apart at the start and 200 now give log2(2) = 1 level in; at 50
            // pixels it is one level out.
            const double zoom = (m_gestures & PinchZoom) ? m_pinchStart.zoom + std::log2(std::max(1.0, dist) / m_pinchDistance)
                                                         : m_pinchStart.zoom;
            // On a screen whose y runs down, fingers turning clockwise by 30 degrees take 30 off
            // the bearing. Where atan2() jumps from 180 to -180 the result is off by a full turn,
            // which is the same direction.
            const double bearing = (m_gestures & Rotate) ? m_pinchStart.bearing - (angle - m_pinchAngle) * 180 / std::numbers::pi
                                                         : m_pinchStart.bearing;
            // With PinchMove the ground held at the start follows the middle of the fingers;
            // without it, it stays where the pinch began.
            m_camera.moveToScreenPoint(*m_pinchAnchor, (m_gestures & PinchMove) ? mid : m_pinchMid, zoom, bearing,
                                       MoveSource::MultiFinger);
        }
        e->accept();
        return;
    }
    // One finger has been lifted. The one left does not go on to drag, since pointerCancel()
    // cleared m_pressed when the pinch began; it has to be lifted and put down again.
    if (m_pinching) {
        m_pinching = false;
        if (!handled())
            m_camera.moveEnded(MoveSource::MultiFingerEnd);
        e->accept();
        return;
    }
    if (points.isEmpty())
        return;
    // The first finger alone stands for the press, along the same path as the mouse but with the
    // wider drag threshold.
    const QEventPoint &p = points.first();
    switch (p.state()) {
    case QEventPoint::Pressed:
        pointerDown(p.position());
        break;
    case QEventPoint::Updated:
        pointerMove(p.position(), false);
        break;
    case QEventPoint::Released:
        pointerUp(p.position());
        break;
    default:
        break;
    }
    // Accepted so that the following updates come here too, and so that Qt does not turn the touch
    // into mouse events, which would take each press twice.
    e->accept();
}

} // namespace corvane::map
