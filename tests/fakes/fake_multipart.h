#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <vector>

namespace corvane::fakes {

// One part of a multipart/form-data body.
struct FormPart {
    QList<QPair<QByteArray, QByteArray>> headers;
    QString name;
    std::optional<QString> fileName; // set for file parts
    QByteArray contentType;          // empty when the part has none
    QByteArray data;

    QByteArray header(QByteArrayView headerName) const;
};

// The boundary parameter of a "multipart/form-data; boundary=..." content type, quoted or not.
std::optional<QByteArray> multipartBoundary(QByteArrayView contentType);

// The parts of a multipart body in order; nullopt when it is not well formed (no opening or closing
// delimiter, a part without a header block, a part without a Content-Disposition name).
std::optional<std::vector<FormPart>> parseMultipart(QByteArrayView contentType, const QByteArray &body);

} // namespace corvane::fakes
