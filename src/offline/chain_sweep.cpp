#include "offline/chain_sweep.h"

#include "offline/map_patch.h"

#include <algorithm>
#include <limits>

namespace corvane::offline {

ChainSweep::ChainSweep(const std::vector<const MapPatch *> &chain)
{
    quint64 first = std::numeric_limits<quint64>::max();
    for (const MapPatch *p : chain) {
        m_changed.push_back(Cursor{&p->changedIds(), &p->changedRuns()});
        m_deleted.push_back(Cursor{&p->deletedIds(), &p->deletedRuns()});
    }
    for (auto *cursors : {&m_changed, &m_deleted}) {
        for (Cursor &c : *cursors) {
            skipEnded(c);
            if (c.live())
                first = std::min(first, c.start());
        }
    }
    m_pos = first;
}

void ChainSweep::skipEnded(Cursor &c) const
{
    while (c.live() && ((*c.runs)[c.i] <= 0 || c.end() <= m_pos))
        ++c.i;
}

bool ChainSweep::next(Stretch &out)
{
    for (;;) {
        bool anyLive = false;
        bool anyCovering = false;
        quint64 boundary = std::numeric_limits<quint64>::max();
        for (auto *cursors : {&m_changed, &m_deleted}) {
            for (Cursor &c : *cursors) {
                skipEnded(c);
                if (!c.live())
                    continue;
                anyLive = true;
                if (c.start() <= m_pos) {
                    anyCovering = true;
                    boundary = std::min(boundary, c.end());
                } else {
                    boundary = std::min(boundary, c.start());
                }
            }
        }
        if (!anyLive)
            return false;
        if (!anyCovering) {
            m_pos = boundary;
            continue;
        }
        out.first = m_pos;
        out.end = boundary;
        out.patch = -1;
        for (int p = int(m_changed.size()) - 1; p >= 0; --p) {
            const Cursor &c = m_changed[p];
            if (c.live() && c.start() <= m_pos) {
                out.patch = p;
                out.entry = c.i;
                break;
            }
            const Cursor &d = m_deleted[p];
            if (d.live() && d.start() <= m_pos)
                break;
        }
        m_pos = boundary;
        return true;
    }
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
        for (quint64 at = first; at < end; at += std::min(kMaxRun, end - at))
            fn(at, qint32(std::min(kMaxRun, end - at)));
    };
    while (sweep.next(s)) {
        if (s.patch >= 0)
            continue;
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
