#pragma once

#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>

namespace corvane::ui {

// A still picture from a file or the app's resources, scaled to fit the item with its aspect kept
// and centred (as Image with PreserveAspectFit), smoothly filtered. It reads the file only with the
// reader its suffix names. Image's loader sets up its pixmap cache and asks every image format
// plug-in for its formats the first time it loads a file, which loads them all with their
// libraries, and the sign-in pages would pay that before their first frame for one small logo.
class ResourceImage : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    // The picture's own size; (0, 0) while none is loaded.
    Q_PROPERTY(QSize sourceSize READ sourceSize NOTIFY sourceChanged)
public:
    explicit ResourceImage(QQuickItem *parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    QSize sourceSize() const { return m_image.size(); }
    // Where the picture is drawn, in item coordinates.
    QRectF paintedRect() const;

signals:
    void sourceChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    QUrl m_source;
    QImage m_image;
    bool m_textureStale = true;
};

} // namespace corvane::ui
