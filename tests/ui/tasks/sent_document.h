#pragma once

#include "fake_multipart.h"
#include "fake_server.h"

#include <QString>

namespace corvane::test {

// A stop's document as the fake server received it: its type and the file's bytes.
struct SentDocument {
    QString type;
    QByteArray file;
};

// The last document sent for stop `stopId`; empty when none was sent or its body is not multipart.
inline SentDocument lastSentDocument(const fakes::FakeServer &server, qint64 stopId)
{
    const auto sent = server.requestsTo("POST", QStringLiteral("/v1/stops/%1/attachments").arg(stopId));
    if (sent.empty())
        return {};
    const auto parts = fakes::parseMultipart(sent.back().header("Content-Type"), sent.back().body);
    SentDocument document;
    for (const auto &p : parts.value_or(std::vector<fakes::FormPart>())) {
        if (p.fileName)
            document.file = p.data;
        if (p.name == u"document_type")
            document.type = QString::fromUtf8(p.data);
    }
    return document;
}

} // namespace corvane::test
