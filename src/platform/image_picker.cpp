#include "platform/image_picker.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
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

    QTemporaryFile file(QDir::temp().filePath(QStringLiteral("corvane-doc-XXXXXX.jpg")));
    file.setAutoRemove(false);
    if (!file.open())
        throw std::runtime_error(file.errorString().toStdString());
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32))) {
        const QString why = writer.errorString();
        file.remove();
        throw std::runtime_error(why.toStdString());
    }
    file.close();
    return file.fileName();
}

} // namespace corvane
