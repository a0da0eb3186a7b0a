#pragma once

#include "map/tile_math.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

#include <vector>

class QQmlEngine;

namespace corvane::map {
class NetworkTileProvider;
}

namespace corvane::ui {

// Map tiles that a page shows as pictures (a map style's preview). The app hands a page the
// address "image://tile/<n>" of one tile of one template; the engine's image provider gets the
// tile through the app's own tile client and the raster tiles' disk cache, as the map's tiles come:
// only templates that are absolute http(s) addresses, and no credentials. An address the app did
// not hand out fails without touching the network, so text from outside reaches nothing through
// it. Event-loop thread only (the image provider hands its requests over to the loop).
class TilePictures : public QObject {
    Q_OBJECT
public:
    static inline const QString kProviderId = QStringLiteral("tile");

    // The process-wide one, made on first use.
    static TilePictures &instance();

    // The picture address of `tile` of `urlTemplate`; "" when the template is no absolute http(s)
    // address. The same tile of the same template keeps its address.
    QString address(const QString &urlTemplate, const map::TileId &tile);
    // The picture of an address's id (what follows "image://tile/"); a null image when the id was
    // not handed out or the tile could not be had.
    QCoro::Task<QImage> load(QString id);

    // Lets `engine` show the pictures of the addresses handed out.
    static void install(QQmlEngine &engine);

private:
    struct Source {
        QString urlTemplate;
        map::TileId tile;
    };
    TilePictures();

    QHash<QString, int> m_ids; // cache key of a tile -> its index in m_sources
    std::vector<Source> m_sources;
    map::NetworkTileProvider *m_network;
};

} // namespace corvane::ui
