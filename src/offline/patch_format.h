#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

namespace corvane::offline {

// The map patch file ("CVPT", version 1, little-endian):
//   0  magic "CVPT"            4  version 1
//   5  from state, 8 ASCII     13 to state, 8 ASCII (both right-padded with blanks)
//   21 reserved byte           22 n changed runs (u32)     26 m deleted runs (u32)
//   30 n × {first id u64, run i32, data length i32}
//      m × {first id u64, run i32}
//      the changed runs' data back to back, in entry order; the file ends right after it.
namespace patchformat {
inline constexpr char kMagic[] = "CVPT";
inline constexpr quint8 kVersion = 1;
inline constexpr qint64 kHeaderSize = 30;
inline constexpr qint64 kChangedEntrySize = 16;
inline constexpr qint64 kDeletedEntrySize = 12;
inline constexpr int kStateSize = 8;
} // namespace patchformat

struct PatchHeader {
    QString fromBuild;
    QString toBuild;
    quint8 reserved = 0;
    quint32 changedCount = 0;
    quint32 deletedCount = 0;
};

// The 30 header bytes; states are padded with blanks to 8 characters and cut to 8.
QByteArray encodePatchHeader(const PatchHeader &header);
void appendChangedEntry(QByteArray &out, quint64 firstId, qint32 run, qint32 length);
void appendDeletedEntry(QByteArray &out, quint64 firstId, qint32 run);

struct PatchChange {
    quint64 firstId = 0;
    qint32 run = 1;
    QByteArray data;
};
struct PatchDeletion {
    quint64 firstId = 0;
    qint32 run = 1;
};

// A whole patch file in memory, entries written as given (used to build patches for tests and tools).
QByteArray encodePatch(const QString &fromBuild, const QString &toBuild, quint8 reserved,
                       const std::vector<PatchChange> &changed, const std::vector<PatchDeletion> &deleted);

} // namespace corvane::offline
