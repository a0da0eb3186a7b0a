#pragma once

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <vector>

namespace corvane::offline {

class MapPatch;

// Walks the tile ids that a chain of patches (oldest first) decides, in ascending order, as
// stretches over which the deciding run does not change: the newest patch that changes or deletes
// an id decides it, and within one patch a change beats a deletion. Works on runs, never on single
// tile ids, so a run of two billion tiles costs as little as a run of one; each run boundary costs
// a heap step, so long chains stay cheap too.
class ChainSweep {
public:
    struct Stretch {
        quint64 first = 0;
        quint64 end = 0;         // one past the last id
        int patch = -1;          // index into the chain of the deciding change; -1 for a deletion
        std::size_t entry = 0;   // its changed entry
    };

    explicit ChainSweep(const std::vector<const MapPatch *> &chain);
    // The next stretch; false after the last.
    bool next(Stretch &out);

private:
    // The run table of one patch, changed or deleted; `key` orders the tables by who decides: newer
    // patches above older ones, and within one patch the changes above the deletions.
    struct Cursor {
        const std::vector<quint64> *ids = nullptr;
        const std::vector<qint32> *runs = nullptr;
        std::size_t i = 0;
        bool live() const { return i < ids->size(); }
        quint64 start() const { return (*ids)[i]; }
        quint64 end() const { return (*ids)[i] + quint64((*runs)[i]); }
    };
    void skipEmpty(Cursor &c) const;
    void schedule(int key);
    int highestCovering() const;

    std::vector<Cursor> m_cursors;                        // index = key = 2 × patch + (1 for changes)
    std::vector<std::pair<quint64, int>> m_events;        // min-heap of (next boundary, key)
    std::vector<std::uint64_t> m_covering;                // bit per key: its current run covers m_pos
    quint64 m_pos = 0;
};

// The merged chain's runs, as the merge writes them: changed runs are the longest stretches of
// neighbouring ids with the same source entry; deleted runs join every neighbouring deleted id
// (split at the largest run a file can hold).
void forEachChangedRun(const std::vector<const MapPatch *> &chain,
                       const std::function<void(quint64 first, qint32 run, int patch, std::size_t entry)> &fn);
void forEachDeletedRun(const std::vector<const MapPatch *> &chain, const std::function<void(quint64 first, qint32 run)> &fn);

} // namespace corvane::offline
