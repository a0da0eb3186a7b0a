/*
 * Reads, writes and searches a PMTiles directory, the sorted table that leads from a tile id to a
 * byte range. The bytes hold a count and then four columns of varints: id steps, run lengths,
 * lengths and offsets. Reading and writing must walk the columns in the same order, and the search
 * relies on the ascending ids that reading guarantees. Malformed input ends in a MapError of the
 * format kind.
 */
#include "offline/pm_directory.h"

#include "offline/map_error.h"

#include <algorithm>
#include <limits>

namespace corvane::offline {

namespace {

[[noreturn]] void malformed(const char *what)
{
    throw MapError(MapError::Reason::format, QStringLiteral("directory: %1").arg(QLatin1String(what)));
}

class VarintReader {
public:
    explicit VarintReader(const QByteArray &bytes)
        : m_p(reinterpret_cast<const quint8 *>(bytes.constData()))
        , m_end(m_p + bytes.size())
    {
    }

    // Each byte carries seven bits, lowest group first, and its top bit says that more follow. The
    // bytes AC 02 give 44 + (2 << 7) = 300.
    quint64 next()
    {
        quint64 value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (m_p == m_end)
                malformed("truncated");
            const quint8 byte = *m_p++;
            const quint64 group = byte & 0x7f;
            // The tenth byte has room for one bit only; anything more would be shifted out
            // unnoticed and yield a wrong number.
            if (shift == 63 && group > 1)
                malformed("varint above 64 bits");
            value |= group << shift;
            if (!(byte & 0x80))
                return value;
        }
        malformed("varint above 64 bits");
    }

    qint64 remaining() const { return m_end - m_p; }

private:
    const quint8 *m_p;
    const quint8 *m_end;
};

void putVarint(QByteArray &out, quint64 v)
{
    while (v >= 0x80) {
        out.append(char((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

} // namespace

std::vector<PmEntry> parseDirectory(const QByteArray &bytes)
{
    VarintReader in(bytes);
    const quint64 count = in.next();
    if (count > kMaxDirectoryEntries)
        malformed("more entries than a map needs");
    // Every entry takes at least one byte in each of its four columns: a count that the bytes
    // cannot hold is refused before anything is allocated.
    if (count > quint64(in.remaining()) / 4)
        malformed("entry count beyond its bytes");
    std::vector<PmEntry> entries(count);

    quint64 id = 0;
    for (auto &e : entries) {
        const quint64 delta = in.next();
        // Tested by subtraction, because the sum itself would wrap around. A step of 0 is
        // accepted, so two entries may share an id.
        if (delta > std::numeric_limits<quint64>::max() - id)
            malformed("tile id above 64 bits");
        id += delta;
        e.tileId = id;
    }
    for (auto &e : entries)
        e.runLength = in.next();
    for (auto &e : entries)
        e.length = in.next();
    for (size_t i = 0; i < entries.size(); ++i) {
        const quint64 code = in.next();
        // Code 0 means "right after the previous entry"; other codes are the offset plus one.
        // After an entry at 0 with length 100, both 0 and 101 give offset 100.
        if (code == 0 && i > 0) {
            const PmEntry &prev = entries[i - 1];
            if (prev.length > std::numeric_limits<quint64>::max() - prev.offset)
                malformed("offset above 64 bits");
            entries[i].offset = prev.offset + prev.length;
        } else if (code == 0) {
            // The first entry has no predecessor to follow; a code of 0 there would mean offset -1.
            malformed("first entry without an offset");
        } else {
            entries[i].offset = code - 1;
        }
    }
    return entries;
}

// The entries must come sorted by tile id: the steps are unsigned, so a smaller id after a larger
// one would wrap to a huge step.
QByteArray serializeDirectory(std::span<const PmEntry> entries)
{
    QByteArray out;
    putVarint(out, entries.size());
    quint64 last = 0;
    for (const auto &e : entries) {
        putVarint(out, e.tileId - last);
        last = e.tileId;
    }
    for (const auto &e : entries)
        putVarint(out, e.runLength);
    for (const auto &e : entries)
        putVarint(out, e.length);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0 && entries[i].offset == entries[i - 1].offset + entries[i - 1].length)
            putVarint(out, 0);
        else
            putVarint(out, entries[i].offset + 1);
    }
    return out;
}

std::optional<PmEntry> findEntry(std::span<const PmEntry> entries, quint64 tileId)
{
    // First entry whose id is above tileId; the one before it is the candidate.
    auto it = std::upper_bound(entries.begin(), entries.end(), tileId,
                               [](quint64 id, const PmEntry &e) { return id < e.tileId; });
    if (it == entries.begin())
        return std::nullopt;
    const PmEntry &e = *std::prev(it);
    // An entry with id 10 and run length 3 covers 10 to 12, so 13 finds nothing. A run length of 0
    // marks a leaf directory, which is returned for any id up to the next entry; the caller must
    // check for it before taking the range as a tile.
    if (e.tileId == tileId || e.runLength == 0 || tileId - e.tileId < e.runLength)
        return e;
    return std::nullopt;
}

} // namespace corvane::offline
