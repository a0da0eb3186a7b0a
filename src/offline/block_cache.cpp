/*
 * Serves byte ranges by cutting them into fixed blocks, starting at most one request for the
 * blocks a read lacks and joining the blocks' shared results. A block enters the cache as a result
 * still to come, so a later read that finds it waits on the same request. The mutable data sits in
 * a State that running reads co-own. A failed request takes its own blocks out again, told apart
 * by generation number.
 */
#include "offline/block_cache.h"

#include "offline/map_error.h"

#include <algorithm>
#include <map>

namespace corvane::offline {

namespace {
MapError pastEnd() { return MapError(MapError::Reason::pastEnd, QStringLiteral("past the end of the file")); }
} // namespace

BlockCache::BlockCache(RangeFetch fetch)
    : m_state(std::make_shared<State>())
{
    m_state->fetch = std::move(fetch);
}

QCoro::Task<QByteArray> BlockCache::read(qint64 offset, qint64 length)
{
    // The coroutine co-owns the state, so a read under way does not need this object to outlive
    // it.
    return readImpl(m_state, offset, length);
}

void BlockCache::close()
{
    m_state->closed = true;
    m_state->cache.clear();
}

QCoro::Task<QByteArray> BlockCache::readImpl(std::shared_ptr<State> state, qint64 offset, qint64 length)
{
    if (state->closed)
        throw MapError(MapError::Reason::closed, QStringLiteral("remote file closed"));
    if (offset < 0 || length < 0)
        throw MapError(MapError::Reason::argument, QStringLiteral("negative read range"));
    if (length == 0)
        co_return QByteArray();

    const qint64 b0 = offset / kBlockSize;
    const qint64 b1 = (offset + length - 1) / kBlockSize;

    // Counts the blocks touched, not the bytes: 196,610 bytes from offset 65,535 touch blocks 0 to
    // 4, so the difference is 4 and the read goes direct.
    if (b1 - b0 >= kMaxCachedSpan) {
        QByteArray bytes = co_await state->fetch(offset, length);
        if (bytes.size() < length)
            throw pastEnd();
        bytes.truncate(length);
        co_return bytes;
    }

    // One request for the span from the first to the last missing block.
    std::map<qint64, SharedResult<QByteArray>> started;
    qint64 first = -1;
    qint64 last = -1;
    for (qint64 b = b0; b <= b1; ++b) {
        if (!state->cache.contains(b)) {
            if (first < 0)
                first = b;
            last = b;
        }
    }
    if (first >= 0) {
        const quint64 generation = ++state->generation;
        // fetchSpan may fail before the loop below has stored a block; its dropSpan then finds
        // nothing to erase, and this flag has it repeated after the loop.
        auto failed = std::make_shared<bool>(false);
        auto span = SharedResult<QByteArray>::start(fetchSpan(state, state->fetch, first, last, generation, failed));
        for (qint64 j = first; j <= last; ++j) {
            if (state->cache.contains(j))
                continue;
            auto block = SharedResult<QByteArray>::start(sliceOf(span, j - first));
            started.emplace(j, block);
            state->cache.put(j, Entry{block, generation});
        }
        // A request that failed at once has nothing to share: forget its blocks right away.
        if (*failed)
            dropSpan(*state, first, last, generation);
    }

    std::vector<SharedResult<QByteArray>> parts;
    for (qint64 b = b0; b <= b1; ++b) {
        // After such an immediate failure the blocks are gone from the cache, and their results in
        // `started` carry the error to the awaits below.
        if (Entry *e = state->cache.touch(b))
            parts.push_back(e->bytes);
        else
            parts.push_back(started.at(b));
    }
    state->cache.trim(kMaxBlocks);
    started.clear();

    QByteArray joined;
    for (const auto &part : parts)
        joined += co_await part;
    const qint64 skip = offset % kBlockSize;
    if (joined.size() < skip + length)
        throw pastEnd();
    co_return joined.mid(skip, length);
}

// Holds the state weakly, so a request alone does not keep the cache alive, and takes its own copy
// of `fetch` for that reason.
QCoro::Task<QByteArray> BlockCache::fetchSpan(std::weak_ptr<State> state, RangeFetch fetch, qint64 first, qint64 last,
                                              quint64 generation, std::shared_ptr<bool> failed)
{
    try {
        co_return co_await fetch(first * kBlockSize, (last - first + 1) * kBlockSize);
    } catch (...) {
        *failed = true;
        if (auto s = state.lock())
            dropSpan(*s, first, last, generation);
        throw;
    }
}

QCoro::Task<QByteArray> BlockCache::sliceOf(SharedResult<QByteArray> span, qint64 index)
{
    const QByteArray all = co_await span;
    // Clamped for a span cut short by the file's end: of 65,546 bytes, index 1 gets 10 and index 2
    // none.
    const qint64 from = std::min<qint64>(index * kBlockSize, all.size());
    const qint64 to = std::min<qint64>((index + 1) * kBlockSize, all.size());
    co_return all.mid(from, to - from);
}

void BlockCache::dropSpan(State &state, qint64 first, qint64 last, quint64 generation)
{
    for (qint64 j = first; j <= last; ++j) {
        // A block evicted and requested again since then has a newer generation and must stay.
        const Entry *e = state.cache.peek(j);
        if (e && e->generation == generation)
            state.cache.erase(j);
    }
}

} // namespace corvane::offline
