#pragma once

#include "map/tile_math.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <optional>


namespace corvane::map {

struct TileRequest {
    TileId tile;      // wrapped
    QUrl url;         // from the layer's template
    QByteArray userAgent;
};

// What a provider hands back: the bytes as fetched, or an image it made itself (a blank tile).
struct TileData {
    QByteArray bytes;
    QImage image;
    // Whether the bytes may go into the disk cache (blank tiles of a route filter do not).
    bool cacheable = true;
};

// Where raster tiles come from. Event-loop thread only. Nullopt: no tile (missing or failed).
class TileProvider : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QCoro::Task<std::optional<TileData>> load(TileRequest request) = 0;
};

// Tiles over HTTP(S) through the app's transport (connections kept per tile server), each within kMaxTileBytes:
// the user agent set, redirects followed to the same or a safer scheme only, transient failures (no
// connection, 15 s without a byte, 408, 429, 5xx) tried again up to `retries` times after a short
// pause on the clock.
class NetworkTileProvider : public TileProvider {
    Q_OBJECT
public:
    // The most a tile may hold. Raster and traffic tiles are a few dozen KiB, a detailed one at twice
    // the resolution well under 1 MiB; a server that sends more is not read further, so a broken or
    // hostile tile server cannot fill the app's memory.
    static constexpr qint64 kMaxTileBytes = 4 * 1024 * 1024;

    explicit NetworkTileProvider(int retries = 3, QObject *parent = nullptr);

    QCoro::Task<std::optional<TileData>> load(TileRequest request) override;

signals:
    // Every answer of every attempt, with its HTTP status (0 without an answer); a tile counter
    // counts the 200s.
    void responded(int status);

private:
    int m_retries;
};

} // namespace corvane::map
