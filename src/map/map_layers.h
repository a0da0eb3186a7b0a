#pragma once

#include "map/geo.h"
#include "map/tile_store.h"

#include <QColor>
#include <QQuickItem>
#include <QVariantList>

#include <memory>

namespace corvane::map {

class MapView;

// Something drawn on the map by the map view itself (tiles, lines, shapes). Declared as a child of
// a MapView; children draw in their order, later ones on top. The item has no size and takes no
// input. Event-loop thread only.
class MapLayer : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit MapLayer(QQuickItem *parent = nullptr);
    // Bumped on every change of what the layer draws.
    quint64 revision() const { return m_revision; }
    // Unique for the process's life (addresses of deleted layers come back).
    quint64 uid() const { return m_uid; }
    // Marks the layer for redrawing.
    void touch();

signals:
    void contentChanged();

private:
    quint64 m_revision = 1;
    quint64 m_uid;
};

// Raster tiles from a URL template with {z}, {x} and {y}.
class MapTileLayer : public MapLayer {
    Q_OBJECT
    QML_NAMED_ELEMENT(MapTileLayer)
    Q_PROPERTY(QString urlTemplate READ urlTemplate WRITE setUrlTemplate NOTIFY urlTemplateChanged)
    Q_PROPERTY(QString userAgent READ userAgent WRITE setUserAgent NOTIFY configChanged)
    Q_PROPERTY(int minNativeZoom MEMBER m_minNativeZoom NOTIFY configChanged)
    Q_PROPERTY(int maxNativeZoom MEMBER m_maxNativeZoom NOTIFY configChanged)
    Q_PROPERTY(double minZoom MEMBER m_minZoom NOTIFY configChanged)
    Q_PROPERTY(double maxZoom MEMBER m_maxZoom NOTIFY configChanged)
    Q_PROPERTY(int tileBuffer MEMBER m_tileBuffer NOTIFY configChanged)
    // 20 numbers: a 4 x 5 colour matrix applied to every tile (empty: none).
    Q_PROPERTY(QVariantList colorMatrix READ colorMatrix WRITE setColorMatrix NOTIFY configChanged)
public:
    explicit MapTileLayer(QQuickItem *parent = nullptr);

    QString urlTemplate() const { return m_template; }
    void setUrlTemplate(const QString &t);
    QString userAgent() const { return m_userAgent; }
    void setUserAgent(const QString &ua);
    QVariantList colorMatrix() const { return m_colorMatrix; }
    void setColorMatrix(const QVariantList &m);

    // C++ hooks: where tiles come from, and a filter for each tile with a name for it.
    void setProvider(TileProvider *provider);
    void setImageFilter(ImageFilter filter, const QString &key);
    void setDiskCache(std::shared_ptr<DiskTileCache> cache);

    int minNativeZoom() const { return m_minNativeZoom; }
    int maxNativeZoom() const { return m_maxNativeZoom; }
    double minZoom() const { return m_minZoom; }
    double maxZoom() const { return m_maxZoom; }
    int tileBuffer() const { return m_tileBuffer; }
    TileStore *store() { return &m_store; }

    // The disk cache every layer shares unless given its own (300 MiB in the app's folder).
    static std::shared_ptr<DiskTileCache> sharedDiskCache();

signals:
    void urlTemplateChanged();
    void configChanged();

private:
    void reconfigure();

    QString m_template;
    QString m_userAgent;
    int m_minNativeZoom = 0;
    int m_maxNativeZoom = 19;
    double m_minZoom = 0;
    double m_maxZoom = 22;
    int m_tileBuffer = 1;
    QVariantList m_colorMatrix;
    QPointer<TileProvider> m_provider;
    ImageFilter m_filter;
    QString m_filterKey;
    std::shared_ptr<DiskTileCache> m_disk;
    bool m_diskSet = false;
    TileStore m_store;
};

// A 300 MiB disk cache in a folder of the app's, one per folder for the process.
std::shared_ptr<DiskTileCache> sharedDiskCacheIn(const QString &folder);

// Reads a path from QML: a list of {lat, lng} (or {latitude, longitude}) objects or [lat, lng] pairs.
Path pathFromVariant(const QVariant &value);
QVariantList pathToVariant(const Path &path);

// A line through positions.
class MapPolyline : public MapLayer {
    Q_OBJECT
    QML_NAMED_ELEMENT(MapPolyline)
    Q_PROPERTY(QVariantList path READ pathVariant WRITE setPathVariant NOTIFY changed)
    Q_PROPERTY(double lineWidth MEMBER m_width NOTIFY changed)
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY changed)
    Q_PROPERTY(double borderWidth MEMBER m_borderWidth NOTIFY changed)
    Q_PROPERTY(QColor borderColor MEMBER m_borderColor NOTIFY changed)
    Q_PROPERTY(bool dotted MEMBER m_dotted NOTIFY changed)
    // Dots centre to centre, in line widths.
    Q_PROPERTY(double dotSpacing MEMBER m_dotSpacing NOTIFY changed)
public:
    explicit MapPolyline(QQuickItem *parent = nullptr);

    Path path() const { return m_points.toPath(); }
    void setPath(Path path);
    // The points as given: a stretch of a polyline shared with other lines is kept shared.
    const LinePoints &points() const { return m_points; }
    void setPoints(LinePoints points);
    QVariantList pathVariant() const { return pathToVariant(path()); }
    void setPathVariant(const QVariantList &v) { setPath(pathFromVariant(v)); }

    double lineWidth() const { return m_width; }
    QColor color() const { return m_color; }
    double borderWidth() const { return m_borderWidth; }
    QColor borderColor() const { return m_borderColor; }
    bool dotted() const { return m_dotted; }
    double dotSpacing() const { return m_dotSpacing; }
    void setStyle(double width, QColor color, double borderWidth = 0, QColor borderColor = {});
    void setDotted(bool dotted, double spacing = 1.6);

signals:
    void changed();

private:
    LinePoints m_points;
    double m_width = 3;
    QColor m_color = Qt::blue;
    double m_borderWidth = 0;
    QColor m_borderColor = Qt::white;
    bool m_dotted = false;
    double m_dotSpacing = 1.6;
};

// A filled shape: an outline and holes.
class MapPolygon : public MapLayer {
    Q_OBJECT
    QML_NAMED_ELEMENT(MapPolygon)
    Q_PROPERTY(QVariantList path READ pathVariant WRITE setPathVariant NOTIFY changed)
    // A list of paths.
    Q_PROPERTY(QVariantList holes READ holesVariant WRITE setHolesVariant NOTIFY changed)
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY changed)
    Q_PROPERTY(double borderWidth MEMBER m_borderWidth NOTIFY changed)
    Q_PROPERTY(QColor borderColor MEMBER m_borderColor NOTIFY changed)
public:
    explicit MapPolygon(QQuickItem *parent = nullptr);

    // The first ring is the outline, the others holes.
    const std::vector<Path> &rings() const { return m_rings; }
    void setRings(std::vector<Path> rings);
    QVariantList pathVariant() const;
    void setPathVariant(const QVariantList &v);
    QVariantList holesVariant() const;
    void setHolesVariant(const QVariantList &v);

    QColor color() const { return m_color; }
    double borderWidth() const { return m_borderWidth; }
    QColor borderColor() const { return m_borderColor; }
    void setStyle(QColor fill, double borderWidth = 0, QColor borderColor = {});
    // Whether the shape covers a position (holes excluded).
    Q_INVOKABLE bool contains(double lat, double lng) const;

    // The rings in Web Mercator unit coordinates, steps across the antimeridian the short way.
    const std::vector<std::vector<QPointF>> &unitRings() const;
    // The fill as triangles in Web Mercator unit coordinates, made once per change of the rings.
    const std::vector<QPointF> &unitTriangles() const;

signals:
    void changed();

private:
    std::vector<Path> m_rings;
    QColor m_color = QColor(0, 0, 255, 80);
    double m_borderWidth = 0;
    QColor m_borderColor = Qt::black;
    mutable std::vector<QPointF> m_triangles;
    mutable bool m_trianglesValid = false;
    mutable std::vector<std::vector<QPointF>> m_unit;
    mutable bool m_unitValid = false;
};

} // namespace corvane::map
