/*
 * Stands in for map storage without disk or network: one type answers reads from a byte array, the
 * other hands out a function that answers range requests and logs them. Answers can be held back
 * to test what happens while a request is open; a held request goes on only when it is released.
 */
#pragma once

#include "offline/byte_source.h"
#include "offline/map_error.h"

#include <coroutine>
#include <QFile>

#include <utility>
#include <vector>

namespace corvane::offline::memfakes {

// A local source over bytes in memory that records every read.
class MemoryBytes final : public ByteSource {
public:
    // The log is borrowed and must outlive this source; null turns recording off.
    explicit MemoryBytes(QByteArray content, std::vector<std::pair<qint64, qint64>> *log = nullptr)
        : m_content(std::move(content))
        , m_log(log)
    {
    }
    QCoro::Task<QByteArray> read(qint64 offset, qint64 length) override
    {
        if (m_closed)
            throw MapError(MapError::Reason::closed, QStringLiteral("closed"));
        if (m_log)
            m_log->emplace_back(offset, length);
        // A range past the end comes back shorter, or empty, without an error.
        co_return m_content.mid(offset, length);
    }
    void close() override { m_closed = true; }
    std::optional<qint64> size() const override { return m_content.size(); }

private:
    QByteArray m_content;
    std::vector<std::pair<qint64, qint64>> *m_log;
    bool m_closed = false;
};

// A remote file in memory behind range requests: records each request, can hold answers until
// release() and can fail them.
class MemoryRange {
public:
    explicit MemoryRange(QByteArray content)
        : m_content(std::move(content))
    {
    }

    RangeFetch fetch()
    {
        // Captures this object, which must stay in place as long as the function is used.
        return [this](qint64 offset, qint64 length) { return serve(offset, length); };
    }

    std::vector<std::pair<qint64, qint64>> requests;
    bool hold = false;
    bool fail = false;

    // Answers every held request, in the order they came.
    void release()
    {
        // Taken out first, because a resumed request may lead to a new held one, which would
        // change the list during the loop.
        auto waiting = std::move(m_held);
        m_held.clear();
        for (auto h : waiting)
            h.resume();
    }

private:
    struct Held {
        MemoryRange *range;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { range->m_held.push_back(h); }
        void await_resume() const noexcept {}
    };

    QCoro::Task<QByteArray> serve(qint64 offset, qint64 length)
    {
        requests.emplace_back(offset, length);
        if (hold)
            co_await Held{this};
        // Looked at after the hold, so a test can still decide to fail a waiting request.
        if (fail)
            throw MapError(MapError::Reason::http, QStringLiteral("HTTP 500 for a range of memory"));
        co_return m_content.mid(offset, length);
    }

    QByteArray m_content;
    std::vector<std::coroutine_handle<>> m_held;
};

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A short write counts as a failure too.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw MapError(MapError::Reason::io, f.errorString());
}

} // namespace corvane::offline::memfakes
