#pragma once

#include "map/glyph_atlas.h"
#include "map/map_camera.h"
#include "map/tile_math.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QPointingDevice>
#include <QQuickItem>
#include <QTransform>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace corvane::map {

class MapLayer;
class MapMarker;
class MapTileLayer;
class MapVectorLayer;
struct BuiltVectorTile;
struct Theme;
struct PlacedLabel;
class LabelCache;
class MapPolyline;
class MapPolygon;
class MapShapes;
class MapDots;
struct MapShapesEntry;
class TileStore;

// The map view: draws its tile, line and shape layers through scene-graph nodes (on the GPU where
// there is one), places its markers, and turns its own gestures (each can be switched off) into
// camera moves. The camera itself is a MapCamera, reachable from C++ for screens and gesture
// layers. Event-loop thread only, except the drawing in updatePaintNode.
class MapView : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(MapView)
    Q_PROPERTY(double latitude READ latitude WRITE setLatitude NOTIFY cameraChanged)
    Q_PROPERTY(double longitude READ longitude WRITE setLongitude NOTIFY cameraChanged)
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY cameraChanged)
    Q_PROPERTY(double bearing READ bearing WRITE setBearing NOTIFY cameraChanged)
    // The map content turned clockwise by this many degrees (minus the bearing).
    Q_PROPERTY(double mapRotation READ mapRotation WRITE setMapRotation NOTIFY cameraChanged)
    Q_PROPERTY(double tilt READ tilt WRITE setTilt NOTIFY cameraChanged)
    Q_PROPERTY(double minZoom READ minZoom WRITE setMinZoom NOTIFY limitsChanged)
    Q_PROPERTY(double maxZoom READ maxZoom WRITE setMaxZoom NOTIFY limitsChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY backgroundColorChanged)
    Q_PROPERTY(Gestures gestures READ gestures WRITE setGestures NOTIFY gesturesChanged)
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
    Q_PROPERTY(QObject *controller READ controller CONSTANT)
public:
    enum Gesture {
        NoGesture = 0,
        Drag = 0x1,
        Fling = 0x40,
        DoubleTapDragZoom = 0x80,
        PinchZoom = 0x2,
        PinchMove = 0x4,
        Rotate = 0x8,
        DoubleTapZoom = 0x10,
        WheelZoom = 0x20,
        AllGestures = 0xff,
    };
    Q_DECLARE_FLAGS(Gestures, Gesture)
    Q_FLAG(Gestures)

    enum EventKind { MoveStart, Move, MoveEnd };
    Q_ENUM(EventKind)

    explicit MapView(QQuickItem *parent = nullptr);
    ~MapView() override;

    MapCamera *mapCamera() { return &m_camera; }
    // A gesture layer that sees every pointer event before the view. While one is set the view
    // keeps of its own gestures only the double-tap zoom, the wheel zoom, taps and long presses.
    // The handler is dropped when `owner` goes; a null handler removes it.
    void setPointerHandler(QObject *owner, std::function<void(QPointerEvent *)> handler);
    QObject *controller() { return &m_camera; }

    double latitude() const { return m_camera.camera().center.lat; }
    double longitude() const { return m_camera.camera().center.lng; }
    double zoom() const { return m_camera.camera().zoom; }
    double bearing() const { return m_camera.camera().bearing; }
    double mapRotation() const { return m_camera.camera().rotation(); }
    double tilt() const { return m_camera.camera().tilt; }
    void setLatitude(double v);
    void setLongitude(double v);
    void setZoom(double v);
    void setBearing(double v);
    void setMapRotation(double v) { setBearing(-v); }
    void setTilt(double v);
    double minZoom() const { return m_camera.minZoom(); }
    double maxZoom() const { return m_camera.maxZoom(); }
    void setMinZoom(double v);
    void setMaxZoom(double v);
    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor &c);
    Gestures gestures() const { return m_gestures; }
    void setGestures(Gestures g);
    bool isReady() const { return m_camera.isReady(); }

    // Padding is a number for every side or {left, top, right, bottom}.
    Q_INVOKABLE void fitBounds(double south, double west, double north, double east, const QVariant &padding = {},
                               double maxZoom = 22, int durationMs = 0);
    // Moves the camera; NaN keeps a value.
    Q_INVOKABLE void moveTo(double lat, double lng, double zoom = qQNaN(), double bearing = qQNaN(), int durationMs = 0);
    // Puts a position at a point of the view.
    Q_INVOKABLE bool moveToPoint(double lat, double lng, double x, double y, double zoom = qQNaN());
    Q_INVOKABLE QPointF toScreen(double lat, double lng) const;
    // {lat, lng}, or undefined above the horizon.
    Q_INVOKABLE QVariant toCoordinate(double x, double y) const;

    // Tiles drawn in the last frame per tile layer, parents shown for missing tiles included.
    int drawnTileCount() const { return m_drawnTiles; }
    // Labels of the vector layers placed in the last frame.
    int drawnLabelCount() const { return m_drawnLabels; }

signals:
    void cameraChanged();
    void limitsChanged();
    void backgroundColorChanged();
    void gesturesChanged();
    void readyChanged();
    void tapped(double lat, double lng, double x, double y);
    void longPressed(double lat, double lng, double x, double y);
    // The camera's event stream for QML (C++ listens to MapCamera::event).
    void moveEvent(corvane::map::MapView::EventKind kind, const QString &source, bool byUser);

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseUngrabEvent() override;
    void wheelEvent(QWheelEvent *e) override;
    void touchEvent(QTouchEvent *e) override;
    void touchUngrabEvent() override;

private:
    struct DrawTile {
        QImage image;
        QRectF rect;    // relative to the frame origin
        QRectF source;  // in image pixels
    };
    struct TileLayerFrame {
        QPointer<MapTileLayer> layer;
        std::vector<DrawTile> tiles;
    };
    // A built vector tile placed in the frame: local = origin + tile pixel x scale.
    struct DrawVectorTile {
        std::shared_ptr<const BuiltVectorTile> tile;
        QPointF origin;
        double scale = 1;
    };
    struct VectorLayerFrame {
        QPointer<MapVectorLayer> layer;
        std::shared_ptr<const Theme> theme;
        std::vector<DrawVectorTile> tiles;
        quint64 key = 0; // changes whenever what is drawn changes
        // The bottom layer, opaque, on an opaque background: its background is the view's ground,
        // drawn once under everything instead of under each tile.
        bool ground = false;
        // The glyphs of the labels, each a cell of the glyph atlas.
        struct Glyph {
            QRectF source; // atlas pixels
            QSizeF size;
            QPointF at;    // screen: the centre of the cell
            double angle = 0;
        };
        std::vector<Glyph> glyphs;
        QImage atlas;
    };

    void changed();
    // The view's item-to-scene transform (a projective one where the items around lean it).
    std::optional<QTransform> sceneTransform() const;
    // The part of the view (item coordinates) that reaches the window: a view leaned by the items
    // around it, or partly clipped by one of them, shows less than its whole rectangle.
    // A convex polygon, empty when nothing of the view shows.
    std::vector<QPointF> visiblePart() const;
    // An immediate move of the app that changes some values of the camera.
    void editCamera(const std::function<void(Camera &)> &edit);
    double worldShift(QPointF firstUnit) const;
    QPointF toLocal(QPointF unit, double shift) const;
    // Draws a line into its entry, into the nodes it drew before where there are some.
    void drawLine(void *entry, const MapPolyline *line, bool software);
    void drawShape(QSGNode *parent, const MapPolygon *shape, bool software);
    // Draws a dots layer into its entry: one textured square per dot from a picture of each kind of dot.
    void drawDots(void *entry, const MapDots *dots, bool software);
    // Draws a shapes layer into its entry; only recolours when only its styles changed.
    void drawShapes(void *entry, const MapShapes *shapes, bool software);
    void drawVector(QSGNode *parent, const VectorLayerFrame &frame, bool software);
    // The glyphs of placed labels as atlas cells; false when the atlas was emptied meanwhile.
    bool labelGlyphs(const std::vector<PlacedLabel> &labels, std::vector<VectorLayerFrame::Glyph> &out);
    void planVector(const ViewProjection &vp, MapVectorLayer *layer, bool bottom);
    // Leaves out the labels that the items around the view lean back through a perspective until
    // they are drawn at less than half their size: too small to read, and costly to draw.
    void dropShrunkLabels(std::vector<PlacedLabel> &labels) const;
    void planTiles(const ViewProjection &vp);
    void placeMarkers(const ViewProjection &vp);
    // Adds the loaded tiles of the levels below `tile` that cover parts of `rect`; true when they
    // cover all of it.
    bool addChildStandIns(TileStore *store, const TileId &tile, const QRectF &rect, int depth,
                          std::vector<DrawTile> &out) const;
    // The visible layers in drawing order: the view's children and, in their place, the layers
    // inside child items that group them (a component holding its own layers), at any depth.
    std::vector<MapLayer *> layers() const;
    // Follows the layers inside groups, which the view does not hear of as its children.
    void watchGroups();
    // The layer's opacity times that of the groups it lies in.
    double opacityOf(const MapLayer *layer) const;
    void pointerDown(QPointF pos);
    void pointerMove(QPointF pos, bool mouse);
    void pointerUp(QPointF pos);
    void pointerCancel();
    void handOn(QPointerEvent *e);
    // Tells the gesture layer that the pointers were taken away (an ungrab), as a touch cancel.
    void handOnCancel();
    bool handled() const { return m_handler && m_handlerOwner; }

    MapCamera m_camera;
    QPointer<QObject> m_handlerOwner;
    std::function<void(QPointerEvent *)> m_handler;
    quint64 m_lastPointerTime = 0; // of the last pointer event, for a cancel made up by the view
    QPointer<const QPointingDevice> m_lastDevice;
    QColor m_background = QColor(0xE0, 0xE0, 0xE0);
    Gestures m_gestures = AllGestures;

    // The frame of reference of the drawn geometry: zoom and origin in world pixels. Geometry is
    // built relative to the origin so floats keep their precision; panning only changes the matrix.
    double m_refZoom = -1;
    QPointF m_refOrigin;
    quint64 m_refId = 0;
    // Long lines are drawn only where they pass near the view: within this window (world pixels
    // at the reference zoom), made anew when the ground seen leaves it.
    QRectF m_lineWindow;
    quint64 m_lineWindowId = 0;
    std::vector<TileLayerFrame> m_tileFrames;
    std::vector<VectorLayerFrame> m_vectorFrames;
    GlyphAtlas m_glyphs;
    // The label texts shaped in earlier frames.
    std::unique_ptr<LabelCache> m_labelCache;
    int m_drawnTiles = 0;
    std::vector<QPointF> m_seenPart; // visiblePart() when the tiles were last planned
    QMetaObject::Connection m_afterAnimating;
    int m_drawnLabels = 0;

    // Pointer state of the view's own gestures.
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_longPressed = false;
    QPointF m_pressPos;
    std::optional<LatLng> m_dragAnchor;
    QPointer<Timer> m_longPressTimer;
    // Recent pointer positions of a drag, for the speed at release.
    std::vector<std::pair<TimePoint, QPointF>> m_track;
    // Double tap: the second press zooms in on release, or zooms with a vertical drag.
    std::optional<std::pair<TimePoint, QPointF>> m_lastTap;
    bool m_tapZoom = false;
    bool m_tapZoomDragging = false;
    double m_tapZoomStartZoom = 0;
    QPointF m_tapZoomStartPos;
    std::optional<LatLng> m_tapZoomAnchor;
    // Two-finger pinch.
    bool m_pinching = false;
    Camera m_pinchStart;
    double m_pinchDistance = 0;
    double m_pinchAngle = 0;
    QPointF m_pinchMid;
    std::optional<LatLng> m_pinchAnchor;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(MapView::Gestures)

} // namespace corvane::map
