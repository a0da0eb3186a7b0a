/*
 * Builds the bytes of a map patch: header, changed entries, deleted entries, then the data. One
 * function does this in memory; the header and entry functions also serve a writer that streams,
 * which must then keep that order and give the right counts up front.
 */
#include "offline/patch_format.h"

#include <QtEndian>

namespace corvane::offline {

namespace {
QByteArray state8(const QString &state)
{
    // Latin-1 makes one byte of each character, so cutting and padding give exactly 8 bytes: "abc"
    // gets five blanks, and a longer state loses its tail.
    QByteArray s = state.toLatin1().left(patchformat::kStateSize);
    s.append(QByteArray(patchformat::kStateSize - s.size(), ' '));
    return s;
}

template<class T>
void appendLe(QByteArray &out, T value)
{
    char b[sizeof(T)];
    qToLittleEndian<T>(value, b);
    out.append(b, sizeof(T));
}
} // namespace

QByteArray encodePatchHeader(const PatchHeader &header)
{
    QByteArray out;
    out.reserve(patchformat::kHeaderSize);
    // The length is given because the array also holds a terminating zero.
    out.append(patchformat::kMagic, 4);
    out.append(char(patchformat::kVersion));
    out.append(state8(header.fromBuild));
    out.append(state8(header.toBuild));
    out.append(char(header.reserved));
    appendLe<quint32>(out, header.changedCount);
    appendLe<quint32>(out, header.deletedCount);
    return out;
}

void appendChangedEntry(QByteArray &out, quint64 firstId, qint32 run, qint32 length)
{
    appendLe<quint64>(out, firstId);
    appendLe<qint32>(out, run);
    appendLe<qint32>(out, length);
}

void appendDeletedEntry(QByteArray &out, quint64 firstId, qint32 run)
{
    appendLe<quint64>(out, firstId);
    appendLe<qint32>(out, run);
}

QByteArray encodePatch(const QString &fromBuild, const QString &toBuild, quint8 reserved,
                       const std::vector<PatchChange> &changed, const std::vector<PatchDeletion> &deleted)
{
    QByteArray out = encodePatchHeader({fromBuild, toBuild, reserved, quint32(changed.size()), quint32(deleted.size())});
    for (const auto &c : changed)
        appendChangedEntry(out, c.firstId, c.run, qint32(c.data.size()));
    for (const auto &d : deleted)
        appendDeletedEntry(out, d.firstId, d.run);
    // No offsets are stored, so the data must follow entry order: after lengths 10 and 5, the
    // second run starts 10 bytes into the data.
    for (const auto &c : changed)
        out += c.data;
    return out;
}

} // namespace corvane::offline
