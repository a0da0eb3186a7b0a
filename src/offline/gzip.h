#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace corvane::offline {

// Largest output one inflate may produce; a directory or tile that claims more is refused as
// malformed instead of filling memory.
inline constexpr qint64 kMaxInflatedBytes = 64LL * 1024 * 1024;

// Decodes one gzip stream. Throws MapError(format) on corrupt data or output above `maxOutput`.
// Each thread keeps one decoder and resets it for every stream.
QByteArray gunzip(QByteArrayView data, qint64 maxOutput = kMaxInflatedBytes);
// Encodes `data` as one gzip stream.
QByteArray gzip(const QByteArray &data);

} // namespace corvane::offline
