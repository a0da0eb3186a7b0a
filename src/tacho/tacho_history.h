#pragma once

#include "core/clock.h"
#include "core/hook.h"
#include "core/json.h"
#include "core/observable.h"
#include "tacho/live_times.h"
#include "tacho/tacho_service.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace corvane::tacho {

// The server refused a batch for what it holds, not for the moment: sending it again cannot
// succeed, so the history drops it. The uploader raises it (see historyUploader in
// tacho_server.h); every other failure keeps the batch for the next pass.
class HistoryRefused : public std::runtime_error {
public:
    explicit HistoryRefused(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The server took some rows of a batch and then failed on the others (the snapshots were
// taken, the link events not): the history drops the rows taken and keeps the rest for the
// next pass. `taken` holds their positions in the batch.
class HistoryPartlyTaken : public std::runtime_error {
public:
    HistoryPartlyTaken(std::vector<size_t> taken, const QString &failure)
        : std::runtime_error(failure.toStdString()), taken(std::move(taken))
    {
    }
    std::vector<size_t> taken;
};

// The queue of what the tachograph service saw, on its way to the company server: snapshots of
// the live times, cards, drivers, odometer and GNSS position, and link events (the app started
// with a tachograph chosen, the link was lost and why). The queue holds at most 6000 entries,
// oldest first, and survives restarts as "tacho_history_queue.jsonl" in the support folder, one
// JSON object per line. Every 60 s on the Clock, and at once after a change of cards or drivers,
// a pass hands the queue in batches of 500 to the installed uploader.
//
// File work runs on the event loop one operation at a time, in the order asked: the load at
// creation, then appends, and whole-file rewrites (written aside and renamed) as soon as the
// server took rows of the queue, so that nothing it took is sent again after a restart, and when
// the file holds twice the limit in lines. Past the limit the file so holds older lines than the
// queue; a load keeps the newest entries up to the limit.
//
// One per process: start-up makes it on the tachograph service and it stays as instance().
// Event-loop thread only.
class TachoHistory final : public Observable {
    Q_OBJECT
public:
    // Sends one batch (a JSON array of entries). Completes when the server took it; raises
    // HistoryRefused when the server refused it for good, HistoryPartlyTaken when it took only
    // some rows, anything else when it may work later.
    using Uploader = core::Hook<QCoro::Task<void>(Json rows)>;
    using LogFn = std::function<void(const QString &)>;

    static constexpr int maxEntries = 6000;
    // The lines the file may hold before it is written anew with the queue (see add).
    static constexpr int compactAtLines = 2 * maxEntries;
    static constexpr int batchSize = 500;
    static constexpr Millis flushEvery{std::chrono::seconds(60)};
    static constexpr Millis movingEvery{std::chrono::seconds(30)};
    static constexpr Millis standingEvery{std::chrono::seconds(60)};
    static constexpr double movingAboveKmh = 5;
    static inline const QString kFileName = QStringLiteral("tacho_history_queue.jsonl");

    // Loads the queue file, listens to `service` and starts the 60 s flush timer. Becomes
    // instance(). `log` takes the debug lines (default: the tacho log category).
    TachoHistory(TachoService &service, Clock &clock, LogFn log = {}, QObject *parent = nullptr);
    ~TachoHistory() override;

    // The history start-up made; null before that (and after it is gone).
    static TachoHistory *instance();

    // Installed by the home shell while it is open (its token clears only its own); without one
    // the entries wait, up to the limit.
    Uploader uploader;

    // One upload pass; returns at once while one runs or without an uploader. Never fails.
    QCoro::Task<void> flush();

    // The entries awaiting upload, oldest first.
    Json queue() const;
    int size() const { return int(m_queue.size()); }
    bool flushing() const { return m_flushing; }
    QString filePath() const { return m_path; }

private:
    struct Entry {
        std::uint64_t id; // tells the entries apart when a pass removes what it sent
        Json json;
    };

    void load();
    void onTacho();
    std::optional<QString> why() const;
    void tell(const QString &reason, const QDateTime &now);
    void add(Json entry);
    Json snapshot(const QDateTime &now) const;
    Json tachographName() const;
    QString cardsKey() const;
    void append(const Json &entry);
    void save();
    void log(const QString &text) const;

    TachoService &m_service;
    Clock &m_clock;
    LogFn m_log;
    QString m_path;
    std::deque<Entry> m_queue;
    std::uint64_t m_nextId = 0;
    QDateTime m_started;
    bool m_flushing = false;
    bool m_appStartSent = false;
    bool m_fileBehind = false; // the file lacks a change of the queue (a save failed): the next one rewrites it
    int m_fileLines = 0;       // lines in the file, those of entries dropped for the limit among them
    TachoLink m_lastLink;
    // The times the service held when the link last became connected: a snapshot waits for newer ones.
    std::shared_ptr<const TimesRemaining> m_linkRemaining;
    std::shared_ptr<const TimesAccumulated> m_linkAccumulated;
    std::optional<QDateTime> m_linkPollAt; // the service's last round when the link became connected
    QSet<QString> m_toldReasons;
    std::optional<Micros> m_lastSnapshotAt; // on the clock's monotonic reading
    std::optional<QString> m_lastCardKey;
    QPointer<Timer> m_flushTimer;
};

} // namespace corvane::tacho
