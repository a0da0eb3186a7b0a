#pragma once

#include "net/http.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <vector>

namespace corvane {

// Text fields of an upload, sent in this order.
using UploadFields = QList<QPair<QString, QString>>;

// A multipart/form-data body and its type.
struct UploadForm {
    QByteArray contentType; // "multipart/form-data; boundary=..."
    std::vector<net::BodyPart> parts;
};

// The text fields in order, then one part "file" whose file name is the last segment of
// `filePath`, typed application/octet-stream and streamed from disk as it is sent.
// Raises ApiError(UnreadableFile) when the file cannot be opened.
UploadForm buildUploadForm(const QString &filePath, const UploadFields &fields);

} // namespace corvane
