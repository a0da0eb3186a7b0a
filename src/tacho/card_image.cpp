/*
 * Picks the card number and holder name out of a card image and checks its block structure. One
 * walk over the blocks serves both uses: identification() stops it early at the preferred block,
 * while looksValid() lets it run on and compares where it ended with the image size.
 */
#include "tacho/card_image.h"

#include <QStringList>

#include <functional>

namespace corvane::tacho {

namespace {

struct Block {
    int file;
    int type;
    QByteArray data;
};

// Walks the blocks from the start while a whole header remains; stops at a block running past
// the end. `visit` returns false to stop. Returns the offset where the walk ended.
qsizetype walk(const QByteArray &bytes, const std::function<bool(const Block &)> &visit)
{
    qsizetype at = 0;
    // Five bytes make a whole header: two for the file, one for the type, two for the length.
    while (bytes.size() - at >= 5) {
        const int file = quint8(bytes[at]) << 8 | quint8(bytes[at + 1]);
        const int type = quint8(bytes[at + 2]);
        const int length = quint8(bytes[at + 3]) << 8 | quint8(bytes[at + 4]);
        // With 12 bytes in all and a first block claiming 8, only 7 follow the header, so the walk
        // ends at offset 0 and looksValid() sees 0 instead of 12.
        if (length > bytes.size() - at - 5)
            break;
        if (!visit(Block{file, type, bytes.mid(at + 5, length)}))
            return at;
        at += 5 + length;
    }
    return at;
}

// Printable ASCII characters of bytes [from, to], trimmed; none when nothing is left.
std::optional<QString> printable(const QByteArray &data, int from, int to)
{
    QString text;
    // Both bounds are inclusive, and data ending before `to` just gives a shorter text.
    for (int i = from; i <= to && i < data.size(); ++i) {
        const int c = quint8(data[i]);
        if (c >= 32 && c <= 126)
            text.append(QChar(c));
    }
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

CardImage::CardImage(QByteArray bytes) : m_bytes(std::move(bytes)) {}

std::optional<QByteArray> CardImage::identification() const
{
    std::optional<QByteArray> second;
    std::optional<QByteArray> first;
    // A type 2 block ends the search at once; after a type 0 block it goes on, since a type 2
    // block may still follow.
    walk(m_bytes, [&](const Block &b) {
        if (b.file != identificationFile)
            return true;
        if (b.type == 2) {
            second = b.data;
            return false;
        }
        if (b.type == 0)
            first = b.data;
        return true;
    });
    return second ? second : first;
}

std::optional<QString> CardImage::cardNumber() const
{
    const auto block = identification();
    // Index 16 is the last one read, so at least 17 bytes are needed.
    if (!block || block->size() <= 16)
        return std::nullopt;
    return printable(*block, 1, 16);
}

std::optional<QString> CardImage::holderName() const
{
    const auto block = identification();
    if (!block || block->size() <= 136)
        return std::nullopt;
    QStringList parts;
    // Two fields of 35 bytes each; bytes 65 and 101 just before them are not read. A blank field
    // is left out, so the name gets no stray space.
    for (const auto &part : {printable(*block, 66, 100), printable(*block, 102, 136)}) {
        if (part)
            parts.append(*part);
    }
    const QString name = parts.join(QLatin1Char(' ')).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

bool CardImage::looksValid() const
{
    bool identified = false;
    const qsizetype end = walk(m_bytes, [&](const Block &b) {
        identified = identified || b.file == identificationFile;
        return true;
    });
    // One to four leftover bytes make the end fall short of the size. An empty image ends at its
    // size but has no identification, so it fails too.
    return end == m_bytes.size() && identified;
}

} // namespace corvane::tacho
