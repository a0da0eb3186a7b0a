#include "api/upload_form.h"

#include "api/api_error.h"
#include "api/single_use_exchange.h"
#include "platform/app_paths.h"

#include <QBuffer>
#include <QFile>
#include <QHttpMultiPart>

#include <memory>

namespace corvane {

namespace {

// A quoted parameter of Content-Disposition, escaped the way browsers do.
QByteArray quoted(const QString &value)
{
    QByteArray bytes = value.toUtf8();
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + bytes + '"';
}

} // namespace

QHttpMultiPart *buildUploadForm(const QString &filePath, const UploadFields &fields)
{
    auto file = std::make_unique<QFile>(filePath);
    if (!file->open(QIODevice::ReadOnly))
        throw ApiError(ApiFailure::UnreadableFile,
                       QStringLiteral("cannot read %1: %2").arg(AppPaths::fileName(filePath), file->errorString()));

    // Every part's body is read once: Qt's HTTP layer rewinds the form to send it again by itself
    // when the connection closes before the answer, and that rewind fails once any of them was read.
    auto handedOut = std::make_shared<bool>(false);
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &[name, value] : fields) {
        auto bytes = std::make_unique<QBuffer>();
        bytes->setData(value.toUtf8());
        bytes->open(QIODevice::ReadOnly);
        QHttpPart part;
        part.setRawHeader("Content-Disposition", "form-data; name=" + quoted(name));
        part.setBodyDevice(new SentOnceBody(std::move(bytes), handedOut, form));
        form->append(part);
    }
    QHttpPart filePart;
    filePart.setRawHeader("Content-Disposition",
                          "form-data; name=\"file\"; filename=" + quoted(AppPaths::fileName(filePath)));
    filePart.setRawHeader("Content-Type", "application/octet-stream");
    filePart.setBodyDevice(new SentOnceBody(std::move(file), handedOut, form));
    form->append(filePart);
    return form;
}

} // namespace corvane
