/*
 * Splits a multipart body into its parts, working on raw bytes. parseMultipart() gets the boundary
 * from multipartBoundary(), then steps from delimiter to delimiter, cuts each part into headers
 * and data, and reads the names from Content-Disposition. parameters() does the splitting for both
 * the content type and the disposition. One malformed part makes the whole result nullopt, so a
 * caller gets no partial list.
 */
#include "fake_multipart.h"

namespace corvane::fakes {

namespace {

// The parameters of a header value such as `form-data; name="a"; filename="b.ddd"` (keys lower-case).
QList<QPair<QByteArray, QByteArray>> parameters(QByteArrayView value)
{
    QList<QPair<QByteArray, QByteArray>> result;
    QList<QByteArray> pieces;
    QByteArray current;
    bool inQuotes = false;
    for (char c : value) {
        if (c == '"')
            inQuotes = !inQuotes;
        // A semicolon inside quotes belongs to the value: filename="a;b.ddd" stays one piece. The
        // quotes are kept here and stripped below.
        if (c == ';' && !inQuotes) {
            pieces.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    pieces.append(current);
    for (const QByteArray &piece : pieces) {
        // Drops pieces without a value, such as the leading "form-data".
        const qsizetype eq = piece.indexOf('=');
        if (eq < 0)
            continue;
        QByteArray key = piece.left(eq).trimmed().toLower();
        QByteArray v = piece.mid(eq + 1).trimmed();
        // The length check leaves a lone quote character alone, since it would count as both the
        // opening and the closing one.
        if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
            v = v.mid(1, v.size() - 2);
        result.append({key, v});
    }
    return result;
}

std::optional<QByteArray> parameter(QByteArrayView value, QByteArrayView key)
{
    for (const auto &[k, v] : parameters(value)) {
        if (k == key)
            return v;
    }
    return std::nullopt;
}

} // namespace

QByteArray FormPart::header(QByteArrayView headerName) const
{
    // The first match wins. An absent header and one with an empty value both give an empty array.
    for (const auto &[k, v] : headers) {
        if (k.compare(headerName, Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

std::optional<QByteArray> multipartBoundary(QByteArrayView contentType)
{
    if (!contentType.toByteArray().trimmed().toLower().startsWith("multipart/"))
        return std::nullopt;
    // Reads the original value, not the lower-cased copy, because the boundary must match the body
    // in its exact case.
    auto boundary = parameter(contentType, "boundary");
    if (!boundary || boundary->isEmpty())
        return std::nullopt;
    return boundary;
}

std::optional<std::vector<FormPart>> parseMultipart(QByteArrayView contentType, const QByteArray &body)
{
    const auto boundary = multipartBoundary(contentType);
    if (!boundary)
        return std::nullopt;
    const QByteArray delimiter = "--" + *boundary;
    // Bytes before the first delimiter are skipped.
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return std::nullopt;
    std::vector<FormPart> parts;
    while (true) {
        // At the top of each round pos is at the start of a delimiter. With boundary X, "--X" plus
        // a line break opens a part and "--X--" ends the body.
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            return parts; // closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;
        // The line break before a delimiter belongs to the delimiter, so it is searched for
        // together with it and stays out of the part's data.
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        if (next < 0)
            return std::nullopt;
        const QByteArray raw = body.mid(pos, next - pos);
        const qsizetype headerEnd = raw.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return std::nullopt;
        FormPart part;
        for (const QByteArray &line : raw.left(headerEnd).split('\n')) {
            // Trimming removes the '\r' that splitting at '\n' leaves behind.
            const QByteArray l = line.trimmed();
            const qsizetype colon = l.indexOf(':');
            if (colon <= 0)
                return std::nullopt;
            part.headers.append({l.left(colon).trimmed(), l.mid(colon + 1).trimmed()});
        }
        part.data = raw.mid(headerEnd + 4);
        const QByteArray disposition = part.header("Content-Disposition");
        const auto name = parameter(disposition, "name");
        if (!name)
            return std::nullopt;
        part.name = QString::fromUtf8(*name);
        // An empty filename still sets fileName, so the part counts as a file.
        if (auto file = parameter(disposition, "filename"))
            part.fileName = QString::fromUtf8(*file);
        part.contentType = part.header("Content-Type");
        parts.push_back(std::move(part));
        // Skips only the line break, leaving pos at the delimiter as the next round expects.
        pos = next + 2;
    }
}

} // namespace corvane::fakes
