#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace corvane {

// Lets the driver choose one image file (on the desktop a file dialog for images). The chosen file
// is handed on as it is; prepareUploadImage makes the copy that is sent.
class ImagePicker {
public:
    virtual ~ImagePicker() = default;

    // The chosen file's path, or nullopt when the driver chose nothing.
    virtual QCoro::Task<std::optional<QString>> pickImage() = 0;
};

// Reads the image at `path` with its orientation applied, scales it down to at most `maxWidth`
// pixels wide and writes it as a JPEG of `quality` to a new temporary file, whose path it returns;
// the caller removes it. Transparent parts come out white. Throws std::runtime_error with a readable reason when the file cannot be
// read as an image or the copy cannot be written.
QString prepareUploadImage(const QString &path, int maxWidth = 2400, int quality = 80);

// The file dialog's filter: "Images (*.jpg *.png ...)" with only the formats that the installed
// image readers can read.
QString imageNameFilter();

} // namespace corvane
