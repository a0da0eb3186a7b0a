#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QObject>

#include <stdexcept>

namespace corvane::map {

// A tile a vector provider could not give: why, and an HTTP-like status (404 none, 503 failed).
class TileProviderError : public std::runtime_error {
public:
    TileProviderError(const std::string &message, int status)
        : std::runtime_error(message)
        , status(status)
    {
    }
    int status;
};

// Where the vector layer's tiles come from, one tile at a time: the uncompressed tile bytes, or a
// TileProviderError. Event-loop thread only.
class VectorTileProvider : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QCoro::Task<QByteArray> provide(int z, int x, int y) = 0;
    // Names the data behind the tiles for a disk cache (empty: not to be cached on disk).
    virtual QString cacheKey(int z, int x, int y) const
    {
        Q_UNUSED(z);
        Q_UNUSED(x);
        Q_UNUSED(y);
        return {};
    }
};

} // namespace corvane::map
