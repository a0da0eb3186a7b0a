#include "platform/image_picker.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryFile>

#include <stdexcept>

namespace corvane {

QString prepareUploadImage(const QString &path, int maxWidth, int quality)
{
    QImageReader reader(path);
    reader.setAutoTransform(true); // the camera's orientation tag
    QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error(QStringLiteral("%1: %2").arg(path, reader.errorString()).toStdString());
    if (image.width() > maxWidth)
        image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
    // JPEG has no alpha: transparent pixels are stored as black with alpha 0, so a signature or a
    // scan on a transparent background would arrive black on black. Lay it on white paper instead.
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }

    QTemporaryFile file(QDir::temp().filePath(QStringLiteral("corvane-doc-XXXXXX.jpg")));
    file.setAutoRemove(false);
    if (!file.open())
        throw std::runtime_error(file.errorString().toStdString());
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(flat)) {
        const QString why = writer.errorString();
        file.remove();
        throw std::runtime_error(why.toStdString());
    }
    file.close();
    return file.fileName();
}

QString imageNameFilter()
{
    // Pictures a driver takes or scans; only those that a reader of this installation can open.
    static const char *const kWanted[] = {"jpg", "jpeg", "png", "heic", "heif", "webp", "bmp", "tif", "tiff", "gif"};
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    QStringList patterns;
    for (const char *format : kWanted) {
        if (readable.contains(QByteArray(format)))
            patterns << QStringLiteral("*.") + QLatin1String(format);
    }
    return QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' ')));
}

} // namespace corvane
