#pragma once

#include "core/clock.h"
#include "core/hook.h"
#include "core/json.h"
#include "core/observable.h"
#include "core/shared_result.h"
#include "tacho/card_analysis.h"
#include "tacho/card_image.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace corvane::tacho {

// One downloaded card file.
struct TachoFile {
    QString path;  // full path in the store's folder
    QDateTime at;  // when the card was downloaded, UTC
    bool sent = false;
    std::optional<QString> holder;
    std::optional<QString> card;
    int slot = 1;

    QString name() const;
    bool operator==(const TachoFile &) const = default;
};

// A card file or the index that could not be written.
class CardFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text fields of an upload, in the order they are sent.
using FormFields = QList<QPair<QString, QString>>;

// "C_" + UTC stamp (yyyyMMdd_HHmm, the year unpadded) + "_" + holder and card number joined by "_",
// every run of characters other than ASCII letters, digits, "_" and "-" made one "_" ("CARD" when
// nothing is left) + ".DDD".
QString cardFileName(const QDateTime &at, const std::optional<QString> &holder, const std::optional<QString> &card);

// The store of downloaded driver card images in the support folder's "tacho_files": the ".DDD"
// files, their index "index.json", the newest server analysis "analysis.json" and the trace of the
// last download "last-download.txt". Uploads every file the server does not have yet through the
// uploader that the caller installs, keeps the analysis each upload answers with (a newer "as_of"
// wins) and retries a failed pass after 300 s on the Clock. Event-loop thread only.
//
// A pass writes in proportion to what it sends: each file the server took gets one line in
// "sent-marks.jsonl", synced before the next upload starts, and the index is written whole once,
// at the pass's end, taking the marks in. Marks that a crash left are taken in at the next load.
class TachoFiles : public Observable {
    Q_OBJECT
public:
    using LogFn = std::function<void(const QString &)>;
    // Posts one card file with the given fields; its result is the server's decoded answer.
    using Uploader = std::function<QCoro::Task<std::optional<Json>>(TachoFile file, FormFields fields)>;
    // Fetches the server's answer that carries the current analysis.
    using AnalysisFetcher = std::function<QCoro::Task<std::optional<Json>>()>;

    static constexpr Millis retryDelay{std::chrono::seconds(300)};
    // The most of the sent marks read at a start; a pass folds its marks into the index long
    // before they come near it.
    static constexpr qint64 maxMarksBytes = 4 << 20;

    explicit TachoFiles(Clock &clock, LogFn log = {}, QObject *parent = nullptr);
    ~TachoFiles() override;

    // The process-wide store: the one start-up set, else one made on first use with the
    // process-wide clock.
    static TachoFiles &instance();
    static void setInstance(TachoFiles *store);

    // Reads the analysis and the index, once; later calls wait for that first load.
    QCoro::Task<void> load();
    // Stores a downloaded image read from `slot` and starts an upload pass. A failure to write the
    // card file or the index reaches the caller (CardFileError).
    QCoro::Task<TachoFile> add(CardImage image, int slot);
    // Keeps the trace of the last download, in memory and in "last-download.txt". Notifies no one.
    void keepTrace(const QStringList &lines);
    // One upload pass over the files not yet sent; returns at once without an uploader or while a
    // pass runs. Never fails: a failed upload plans the next pass 300 s later.
    QCoro::Task<void> flush();
    // Asks the server for the analysis through the fetcher, when one is set. Never fails.
    QCoro::Task<void> refreshAnalysis();

    // Installs the uploader (starting a pass and then refreshAnalysis) or removes it (empty).
    // The token clears it again, only while it is still the one installed.
    core::HookToken setUploader(Uploader uploader);
    bool clearUploader(core::HookToken token) { return m_uploader.clear(token); }
    bool hasUploader() const { return bool(m_uploader); }
    core::Hook<QCoro::Task<std::optional<Json>>()> analysisFetcher;
    core::Hook<void()> onSent; // after each file that reached the server

    const QList<TachoFile> &files() const { return m_files; }
    const std::optional<CardAnalysis> &analysis() const { return m_analysis; }
    const std::optional<QString> &holder() const { return m_holder; }
    const QStringList &lastTrace() const { return m_lastTrace; }
    bool isLoaded() const { return m_load.isValid(); }
    bool isFlushing() const { return m_flushing; }
    bool retryPlanned() const { return !m_retryTimer.isNull(); }

    // Takes the analysis of an upload or fetch answer: {"analysis": {...}, "file"?: {"holder_name"},
    // "holder_name"?}. An analysis whose "as_of" is before the kept one's is ignored.
    void takeAnalysis(const Json &answer);

private:
    QCoro::Task<void> runLoad();
    QCoro::Task<void> uploadThenRefresh();
    QString folder();
    QString pathOf(const QString &name);
    void loadAnalysis();
    bool loadIndex(); // false when the index could not be read at all (the list is as it was)
    void takeInUnlisted();
    void readMarks();
    void appendMark(const TachoFile &file);
    void save();
    void planRetry();
    void log(const QString &text);

    Clock &m_clock;
    LogFn m_log;
    QList<TachoFile> m_files; // newest first
    std::optional<CardAnalysis> m_analysis;
    std::optional<QString> m_holder;
    QStringList m_lastTrace;
    core::Hook<QCoro::Task<std::optional<Json>>(TachoFile, FormFields)> m_uploader;
    SharedResult<void> m_load;
    bool m_flushing = false;
    bool m_indexUnsaved = false; // the list in memory is newer than the index on disk
    bool m_indexUnreadable = false; // kept aside as "index.json.bad" (or .bad.2, ...) before the next save
    bool m_marksOnDisk = false;     // a marks file the index does not cover yet: the next save folds it
    qint64 m_marksBytes = 0;
    QPointer<Timer> m_retryTimer;
    QString m_folder;
};

} // namespace corvane::tacho
