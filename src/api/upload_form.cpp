/*
 * Builds a multipart/form-data body as a list of parts: the text fields and the file part's
 * headers in memory, the file as a path, then the closing delimiter. One boundary is drawn per
 * call and shared by the content type and every delimiter. The parts form a valid body only when
 * sent in this order.
 */
#include "api/upload_form.h"

#include "api/api_error.h"
#include "platform/app_paths.h"

#include <QFile>
#include <QRandomGenerator>

#include <array>

namespace corvane {

namespace {

// A quoted parameter of Content-Disposition, escaped the way browsers do.
QByteArray quoted(const QString &value)
{
    QByteArray bytes = value.toUtf8();
    // A raw quote would end the parameter and a raw line break the header line; a"b.pdf becomes
    // a%22b.pdf.
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + bytes + '"';
}

// A boundary no field or file is likely to hold: 24 random bytes in hexadecimal.
QByteArray makeBoundary()
{
    std::array<quint32, 6> words{};
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    return "corvane-" + QByteArray(reinterpret_cast<const char *>(words.data()), sizeof(words)).toHex();
}

} // namespace

UploadForm buildUploadForm(const QString &filePath, const UploadFields &fields)
{
    QFile file(filePath);
    // Opened only to fail early: the part below carries the path, not this handle.
    if (!file.open(QIODevice::ReadOnly))
        throw ApiError(ApiFailure::UnreadableFile,
                       QStringLiteral("cannot read %1: %2").arg(AppPaths::fileName(filePath), file.errorString()));
    const QByteArray boundary = makeBoundary();
    QByteArray head;
    for (const auto &[name, value] : fields)
        head += "--" + boundary + "\r\nContent-Disposition: form-data; name=" + quoted(name) + "\r\n\r\n" + value.toUtf8() + "\r\n";
    head += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename="
            + quoted(AppPaths::fileName(filePath)) + "\r\nContent-Type: application/octet-stream\r\n\r\n";
    UploadForm form;
    form.contentType = "multipart/form-data; boundary=" + boundary;
    form.parts.push_back({head, {}});
    form.parts.push_back({{}, filePath});
    // The leading line break belongs to the delimiter, so the file's own bytes stay unchanged.
    form.parts.push_back({"\r\n--" + boundary + "--\r\n", {}});
    return form;
}

} // namespace corvane
