/*
 * Draws one still picture through the scene graph. setSource() decodes the file at once on the
 * calling thread, updates the implicit size and marks the texture stale. updatePaintNode() later
 * builds a new texture from the kept image, or reuses the node when only the size or smoothing
 * changed. An empty paintedRect() is the sign that there is nothing to draw.
 */
#include "ui/resource_image.h"

#include "ui/log.h"

#include <QFileInfo>
#include <QImageReader>
#include <QQmlContext>
#include <QQmlFile>
#include <QQuickWindow>
#include <QSGImageNode>

namespace corvane::ui {

ResourceImage::ResourceImage(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
}

void ResourceImage::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    QUrl resolved = source;
    if (source.isRelative()) {
        if (const QQmlContext *context = qmlContext(this))
            resolved = context->resolvedUrl(source);
    }
    m_image = QImage();
    if (!source.isEmpty()) {
        const QString path = QQmlFile::urlToLocalFileOrQrc(resolved);
        QImageReader reader(path, QFileInfo(path).suffix().toLower().toLatin1());
        // Left on, the reader asks the plug-ins too and so loads them all.
        reader.setAutoDetectImageFormat(false);
        m_image = reader.read();
        if (m_image.isNull())
            qCWarning(lcUi).noquote() << "picture not loaded:" << resolved.toString() << reader.errorString();
    }
    m_textureStale = true;
    setImplicitSize(m_image.width(), m_image.height());
    update();
    emit sourceChanged();
}

QRectF ResourceImage::paintedRect() const
{
    // This also keeps the divisions below off zero. Example: a 200x100 picture in a 100x100 item
    // scales by min(0.5, 1) = 0.5 and is drawn 100x50 at (0, 25).
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return {};
    const double scale = std::min(width() / m_image.width(), height() / m_image.height());
    const QSizeF size(m_image.width() * scale, m_image.height() * scale);
    return {QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size};
}

// Runs while the scene graph syncs and the GUI thread is blocked, so the members can be read and
// the stale flag cleared without a lock.
QSGNode *ResourceImage::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(old);
    const QRectF rect = paintedRect();
    if (rect.isEmpty() || m_textureStale) {
        delete node; // with its texture
        node = nullptr;
    }
    if (rect.isEmpty())
        return nullptr;
    if (!node) {
        node = window()->createImageNode();
        node->setTexture(window()->createTextureFromImage(m_image));
        node->setOwnsTexture(true);
        m_textureStale = false;
    }
    node->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
    node->setRect(rect);
    return node;
}

void ResourceImage::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Moving the item alone needs no repaint here, as the rectangle is in item coordinates.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void ResourceImage::itemChange(ItemChange change, const ItemChangeData &value)
{
    // A texture belongs to its window's scene graph.
    if (change == ItemSceneChange)
        m_textureStale = true;
    QQuickItem::itemChange(change, value);
}

} // namespace corvane::ui
