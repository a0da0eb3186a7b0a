/*
 * Serves map tiles to Qt Quick as images. address() gives each pair of URL template and tile a
 * short image address whose id is an index into m_sources. When the engine asks for that id, the
 * provider makes a response on the picture thread and hands it to the application's thread, where
 * load() maps the index back to its source and tries the disk cache, then the network.
 */
#include "ui/tile_pictures.h"

#include "core/json.h"
#include "map/map_layers.h"
#include "map/tile_cache.h"
#include "map/tile_image.h"
#include "map/tile_provider.h"
#include "map/tile_store.h"
#include "ui/log.h"
#include "ui/map/map_tiles_model.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QThread>

#include <exception>

namespace corvane::ui {

namespace {

// One picture asked for by the engine. Made on the engine's picture thread and moved to the event
// loop, where it loads; the engine deletes it after its `finished`, which comes in every case.
class TilePictureResponse : public QQuickImageResponse {
public:
    explicit TilePictureResponse(QString id) : m_id(std::move(id)) {}

    QQuickTextureFactory *textureFactory() const override
    {
        return m_image.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }

    QCoro::Task<void> start()
    {
        // The response may be deleted while the load is suspended, so members are touched again
        // only after this pointer is checked.
        QPointer<TilePictureResponse> self(this);
        QImage image;
        // An exception leaves the image null and still reaches finished(), so the engine is not
        // left waiting.
        try {
            image = co_await TilePictures::instance().load(m_id);
        } catch (const std::exception &e) {
            qCWarning(lcUi) << "tile picture failed:" << e.what();
        }
        if (!self)
            co_return;
        m_image = std::move(image);
        if (m_image.isNull())
            m_error = QStringLiteral("no tile");
        emit finished();
    }

private:
    const QString m_id;
    QImage m_image;
    QString m_error;
};

class TilePictureProvider : public QQuickAsyncImageProvider {
public:
    // Called on the engine's picture thread.
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &) override
    {
        auto *response = new TilePictureResponse(id);
        // The queued call runs start() on the thread that the response now belongs to. load()
        // reads m_sources without a lock, so it must not run on the picture thread.
        response->moveToThread(QCoreApplication::instance()->thread());
        QMetaObject::invokeMethod(response, [response] { response->start(); }, Qt::QueuedConnection);
        return response;
    }
};

} // namespace

TilePictures::TilePictures() : m_network(new map::NetworkTileProvider(0, this)) {}

TilePictures &TilePictures::instance()
{
    static TilePictures *pictures = new TilePictures();
    return *pictures;
}

void TilePictures::install(QQmlEngine &engine)
{
    if (!engine.imageProvider(kProviderId))
        engine.addImageProvider(kProviderId, new TilePictureProvider());
}

QString TilePictures::address(const QString &urlTemplate, const map::TileId &tile)
{
    if (!map::tileUrl(urlTemplate, tile))
        return {};
    const QString key = map::TileStore::cacheKey(urlTemplate, tile);
    // The index is the size before the push: the first key gets 0, the next 1. A repeated key gets
    // its old address again. Insert and push must stay paired, or ids point at wrong sources.
    auto found = m_ids.constFind(key);
    if (found == m_ids.cend()) {
        found = m_ids.insert(key, int(m_sources.size()));
        m_sources.push_back({urlTemplate, tile.wrapped()});
    }
    return QStringLiteral("image://%1/%2").arg(kProviderId).arg(found.value());
}

QCoro::Task<QImage> TilePictures::load(QString id)
{
    bool number = false;
    const int index = id.toInt(&number);
    // With 5 sources, "4" passes, while "5", "-1" and "abc" give a null image.
    if (!number || index < 0 || size_t(index) >= m_sources.size()) {
        qCWarning(lcUi).noquote() << "tile picture refused:" << json::quoted(id);
        co_return QImage();
    }
    // A copy, because address() may append to m_sources while this coroutine is suspended.
    const Source source = m_sources[size_t(index)];
    const QString key = map::TileStore::cacheKey(source.urlTemplate, source.tile);
    const auto disk = map::MapTileLayer::sharedDiskCache();
    // Kept bytes that don't decode fall through to the network.
    if (std::optional<QByteArray> kept = co_await map::readAsync(disk, key)) {
        QImage image = co_await map::decodeTileAsync(*kept, {});
        if (!image.isNull())
            co_return image;
    }
    QPointer<TilePictures> self(this);
    // A named request: brace temporaries inside co_await are destroyed twice by GCC 12.
    map::TileRequest request{source.tile, *map::tileUrl(source.urlTemplate, source.tile),
                             MapTilesModel::userAgent().toUtf8()};
    const std::optional<map::TileData> data = co_await m_network->load(request);
    if (!self || !data || data->bytes.isEmpty())
        co_return QImage();
    // Only bytes that decode are stored, and the picture doesn't wait for the write.
    QImage image = co_await map::decodeTileAsync(data->bytes, {});
    // Kept for the map too, which shows the same tile of the same template from there.
    if (!image.isNull())
        map::writeAsync(disk, key, data->bytes);
    co_return image;
}

} // namespace corvane::ui
