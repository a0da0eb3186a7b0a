/*
 * Merges the run tables of a patch chain with a sweep over run boundaries. Each table has a cursor
 * with at most one queued event, the start or end of its current run, and a bit that is set while
 * that run covers the sweep position. next() applies the events at the position, then lets the
 * highest set bit decide the ids up to the next event. The two functions at the end join
 * neighbouring stretches back into runs.
 */
#include "offline/chain_sweep.h"

#include "offline/map_patch.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace corvane::offline {

namespace {
// The standard heap functions keep the largest element in front; the reversed comparison puts the
// smallest boundary there.
bool later(const std::pair<quint64, int> &a, const std::pair<quint64, int> &b) { return a > b; }
} // namespace

ChainSweep::ChainSweep(const std::vector<const MapPatch *> &chain)
{
    // The push order is the precedence: with three patches, key 5 is the newest one's changes and
    // key 4 its deletions. next() decodes the patch from the key the same way.
    for (const MapPatch *p : chain) {
        m_cursors.push_back(Cursor{&p->deletedIds(), &p->deletedRuns()});
        m_cursors.push_back(Cursor{&p->changedIds(), &p->changedRuns()});
    }
    m_covering.assign((m_cursors.size() + 63) / 64, 0);
    for (int key = 0; key < int(m_cursors.size()); ++key) {
        skipEmpty(m_cursors[key]);
        schedule(key);
    }
    if (!m_events.empty())
        m_pos = m_events.front().first;
}

// A run without ids would start and end at the same boundary, or wrap below its start if negative,
// so cursors never rest on one.
void ChainSweep::skipEmpty(Cursor &c) const
{
    while (c.live() && (*c.runs)[c.i] <= 0)
        ++c.i;
}

// Queues the cursor's next boundary: the end of its run while it covers, else the next run's start.
void ChainSweep::schedule(int key)
{
    // Reads the covering bit and the cursor's index, so both must be up to date before the call.
    const Cursor &c = m_cursors[key];
    if (!c.live())
        return;
    const bool covering = m_covering[key / 64] >> (key % 64) & 1;
    m_events.emplace_back(covering ? c.end() : c.start(), key);
    std::push_heap(m_events.begin(), m_events.end(), later);
}

int ChainSweep::highestCovering() const
{
    for (int w = int(m_covering.size()) - 1; w >= 0; --w)
        if (m_covering[w])
            return w * 64 + 63 - std::countl_zero(m_covering[w]);
    return -1;
}

bool ChainSweep::next(Stretch &out)
{
    // With ids 10 to 19 deleted by patch 0 and 15 to 17 changed by patch 1, the calls give [10,
    // 15) deleted, [15, 18) from patch 1 and [18, 20) deleted.
    while (!m_events.empty()) {
        // Every run that starts or ends here changes the covering set before the stretch begins.
        while (!m_events.empty() && m_events.front().first == m_pos) {
            std::pop_heap(m_events.begin(), m_events.end(), later);
            const int key = m_events.back().second;
            m_events.pop_back();
            std::uint64_t &word = m_covering[key / 64];
            const std::uint64_t bit = std::uint64_t(1) << (key % 64);
            if (word & bit) {
                word &= ~bit;
                ++m_cursors[key].i;
                skipEmpty(m_cursors[key]);
            } else {
                word |= bit;
            }
            schedule(key);
        }
        // A covering run always has its end queued, so an empty heap means that nothing covers the
        // position.
        if (m_events.empty())
            return false;
        const quint64 boundary = m_events.front().first;
        const int decider = highestCovering();
        const quint64 from = m_pos;
        m_pos = boundary;
        // No run covers these ids: a gap between runs, which is passed over.
        if (decider < 0)
            continue;
        out.first = from;
        out.end = boundary;
        out.patch = decider % 2 ? decider / 2 : -1;
        out.entry = m_cursors[decider].i;
        return true;
    }
    return false;
}

void forEachChangedRun(const std::vector<const MapPatch *> &chain,
                       const std::function<void(quint64, qint32, int, std::size_t)> &fn)
{
    ChainSweep sweep(chain);
    ChainSweep::Stretch s;
    bool open = false;
    ChainSweep::Stretch run;
    while (sweep.next(s)) {
        if (s.patch < 0)
            continue;
        // An older run that starts or ends underneath splits a stretch without changing its
        // decider; this joins the pieces. A newer run in the middle leaves a gap in the ids, and
        // two runs result.
        if (open && run.patch == s.patch && run.entry == s.entry && run.end == s.first) {
            run.end = s.end; // stays within its one source run, so it fits a run field
            continue;
        }
        if (open)
            fn(run.first, qint32(run.end - run.first), run.patch, run.entry);
        run = s;
        open = true;
    }
    if (open)
        fn(run.first, qint32(run.end - run.first), run.patch, run.entry);
}

void forEachDeletedRun(const std::vector<const MapPatch *> &chain, const std::function<void(quint64, qint32)> &fn)
{
    constexpr quint64 kMaxRun = quint64(std::numeric_limits<qint32>::max());
    ChainSweep sweep(chain);
    ChainSweep::Stretch s;
    bool open = false;
    quint64 first = 0;
    quint64 end = 0;
    auto flush = [&] {
        // 3,000,000,000 ids from 0 become a run of 2,147,483,647 and one of 852,516,353.
        for (quint64 at = first; at < end; at += std::min(kMaxRun, end - at))
            fn(at, qint32(std::min(kMaxRun, end - at)));
    };
    while (sweep.next(s)) {
        if (s.patch >= 0)
            continue;
        // Source patch and entry do not matter here, since a deletion carries no data; a change in
        // between breaks the run because the ids no longer meet.
        if (open && end == s.first) {
            end = s.end;
            continue;
        }
        if (open)
            flush();
        first = s.first;
        end = s.end;
        open = true;
    }
    if (open)
        flush();
}

} // namespace corvane::offline
