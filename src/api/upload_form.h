#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QHttpMultiPart;

namespace corvane {

// Text fields of an upload, sent in this order.
using UploadFields = QList<QPair<QString, QString>>;

// A multipart/form-data body: the text fields in order, then one part "file" whose file name is the
// last segment of `filePath`, typed application/octet-stream and streamed from disk.
// Raises ApiError(UnreadableFile) when the file cannot be opened. The caller owns the result.
QHttpMultiPart *buildUploadForm(const QString &filePath, const UploadFields &fields);

} // namespace corvane
