#pragma once

#include "core/shared_result.h"
#include "offline/byte_source.h"
#include "offline/lru_cache.h"

#include <memory>

namespace corvane::offline {

// Reads a remote file in 64 KiB blocks through a cache of the 128 most recently used blocks.
// Concurrent reads of a block that is still on its way share its one request. Reads that span
// more than four blocks go to the server directly and leave the cache alone.
class BlockCache final : public ByteSource {
public:
    static constexpr qint64 kBlockSize = 64 * 1024;
    static constexpr std::size_t kMaxBlocks = 128;
    static constexpr qint64 kMaxCachedSpan = 4;

    explicit BlockCache(RangeFetch fetch);

    // Exactly `length` bytes at `offset`; MapError(pastEnd) when the file ends sooner.
    QCoro::Task<QByteArray> read(qint64 offset, qint64 length) override;
    void close() override;

    std::size_t cachedBlocks() const { return m_state->cache.size(); }
    bool isCached(qint64 block) const { return m_state->cache.contains(block); }

private:
    struct Entry {
        SharedResult<QByteArray> bytes;
        quint64 generation = 0;
    };
    struct State {
        RangeFetch fetch;
        LruCache<qint64, Entry> cache;
        quint64 generation = 0;
        bool closed = false;
    };

    static QCoro::Task<QByteArray> readImpl(std::shared_ptr<State> state, qint64 offset, qint64 length);
    static QCoro::Task<QByteArray> fetchSpan(std::weak_ptr<State> state, RangeFetch fetch, qint64 first, qint64 last,
                                             quint64 generation, std::shared_ptr<bool> failed);
    static QCoro::Task<QByteArray> sliceOf(SharedResult<QByteArray> span, qint64 index);
    static void dropSpan(State &state, qint64 first, qint64 last, quint64 generation);

    std::shared_ptr<State> m_state;
};

} // namespace corvane::offline
