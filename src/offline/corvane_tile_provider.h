#pragma once

#include "map/vector_provider.h"

namespace corvane::offline {

class OfflineMaps;

// The vector tiles of the built-in map: installed country files first, then the server's country
// files by range requests. Event-loop thread only.
class CorvaneTileProvider : public map::VectorTileProvider {
    Q_OBJECT
public:
    explicit CorvaneTileProvider(OfflineMaps &maps, QObject *parent = nullptr);

    QCoro::Task<QByteArray> provide(int z, int x, int y) override;
    QString cacheKey(int z, int x, int y) const override;

    OfflineMaps &maps;
};

} // namespace corvane::offline
