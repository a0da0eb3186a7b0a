// Patch chains of the offline map store: an installed country brought up to date link by link,
// and its patch files merged into one once there are many.
#include "offline/offline_maps.h"

#include "offline/log.h"
#include "offline/map_error.h"
#include "offline/map_patch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <exception>

namespace corvane::offline {

namespace {

// The patches of one merge, owned by whoever holds the job last: the worker keeps them open
// until it is done, even when the store has moved on.
struct MergeJob {
    std::vector<std::unique_ptr<MapPatch>> patches;

    void close()
    {
        for (auto &p : patches)
            p->close();
        patches.clear();
    }
};

// Runs `work` on a thread of its own; the outcome comes back to the event loop by a queued
// signal, so the map keeps drawing while files are written or deleted.
QCoro::Task<void> onWorker(std::function<void()> work, QObject *context)
{
    auto error = std::make_shared<std::exception_ptr>();
    Completer<void> finished;
    QThread *worker = QThread::create([work = std::move(work), error] {
        try {
            work();
        } catch (...) {
            *error = std::current_exception();
        }
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    QObject::connect(worker, &QThread::finished, context, [finished]() mutable { finished.complete(); }, Qt::QueuedConnection);
    worker->start();
    co_await finished;
    if (*error)
        std::rethrow_exception(*error);
}

bool samePath(const QString &a, const QString &b)
{
    // Windows file names ignore case; a name the server picks must not reach a file that way either.
    return QDir::cleanPath(a).compare(QDir::cleanPath(b), Qt::CaseInsensitive) == 0;
}

} // namespace

bool OfflineMaps::holdsFile(const QString &path) const
{
    for (const InstalledMap &m : m_installed) {
        if (samePath(m.path, path))
            return true;
        for (const QString &p : m.patches) {
            if (samePath(p, path))
                return true;
        }
    }
    return false;
}

QCoro::Task<FetchResult> OfflineMaps::fetchPatches(QString code, std::vector<MapUpdate> chain)
{
    if (!m_serverBase || !installedMap(code))
        co_return FetchResult::failed;
    qint64 total = 0;
    for (const MapUpdate &link : chain)
        total += link.size;
    m_downloads[code] = DownloadState{0, total, std::nullopt};
    notifyChanged();
    const QString folder = dir();
    const QString base = *m_serverBase;
    QPointer<OfflineMaps> self(this);
    bool touched = false; // a link applied, or the closing steps begun: the layers must reopen
    FetchResult result = FetchResult::failed;
    try {
        result = co_await applyChain(code, std::move(chain), base, folder, &touched);
    } catch (const std::exception &e) {
        if (!self)
            co_return FetchResult::failed;
        qCWarning(lcOffline).noquote() << "offline map patch" << code + QStringLiteral(":") << e.what();
        if (m_downloads[code].cancelled()) {
            result = FetchResult::cancelled;
        } else if (const auto *error = dynamic_cast<const MapError *>(&e); error && error->reason() == MapError::Reason::noSpace) {
            m_downloads[code].status = noSpaceText(m_downloads[code].total - m_downloads[code].received);
            result = FetchResult::noSpace;
        } else {
            m_downloads[code].status = droppedText();
            result = FetchResult::failed;
        }
    }
    if (!self)
        co_return result;
    if (touched) {
        // The chain is applied whatever happens to the layers now: a map that does not open is
        // logged and left without a layer, as after a full download.
        try {
            co_await reopen();
        } catch (const std::exception &e) {
            qCWarning(lcOffline).noquote() << "offline maps:" << e.what();
        }
        if (!self)
            co_return result;
    }
    if (auto it = m_downloads.find(code); it != m_downloads.end() && (!it->status || it->cancelled()))
        m_downloads.erase(it);
    notifyChanged();
    co_return result;
}

QCoro::Task<FetchResult> OfflineMaps::applyChain(QString code, std::vector<MapUpdate> chain, QString base, QString folder,
                                                 bool *touched)
{
    QPointer<OfflineMaps> self(this);
    auto state = [this, &code]() -> DownloadState & { return m_downloads[code]; };
    qint64 before = 0; // bytes of the links done
    for (const MapUpdate &link : chain) {
        if (state().cancelled())
            co_return FetchResult::cancelled;
        const InstalledMap *map = installedMap(code);
        if (!map)
            co_return FetchResult::cancelled; // removed meanwhile
        if (link.from != map->state)
            co_return FetchResult::failed;
        std::optional<QString> applied;
        if (link.file && link.size > 0) {
            const QString target = QDir(folder).filePath(*link.file);
            const QString part = target + QStringLiteral(".part");
            // A name that reaches a file the maps stand on would replace or delete it.
            if (holdsFile(target) || holdsFile(part))
                throw MapError(MapError::Reason::argument, QStringLiteral("the link file %1 names a file in use").arg(*link.file));
            const QString url = fileUrl(base, *link.file);
            if (const auto ended = co_await fetchWhole(code, url, part, link.size, before, nullptr))
                co_return *ended;
            if (!self)
                co_return FetchResult::cancelled;
            QFile::remove(target);
            renameOver(part, target);
            Opened<MapPatch> patch = co_await MapPatch::open(target);
            if (!self)
                co_return FetchResult::cancelled;
            const bool valid = patch && patch->fromBuild() == link.from && patch->toBuild() == link.to;
            if (patch)
                patch->close();
            else
                qCWarning(lcOffline).noquote() << "offline map patch" << code + QStringLiteral(":") << patch.refusal().what();
            if (!valid) {
                QFile::remove(target);
                co_return m_failures.value(code) >= 2 ? FetchResult::broken : FetchResult::failed;
            }
            applied = target;
            before += link.size;
        }
        InstalledMap *entry = installedEntry(code);
        if (!entry) {
            if (applied)
                QFile::remove(*applied);
            co_return FetchResult::cancelled;
        }
        if (applied) {
            reach("patch in place");
            entry->patches.append(*applied);
        }
        entry->state = link.to;
        *touched = true;
        co_await save();
        if (!self)
            co_return FetchResult::cancelled;
    }
    *touched = true;
    if (const InstalledMap *map = installedMap(code))
        co_await closeFile(map->path);
    if (!self)
        co_return FetchResult::cancelled;
    co_await mergeIfMany(code, folder);
    co_return FetchResult::done;
}

QCoro::Task<void> OfflineMaps::mergeIfMany(QString code, QString folder)
{
    const InstalledMap *map = installedMap(code);
    if (!map || map->patches.size() <= kMaxPatches)
        co_return;
    const QStringList old = map->patches;
    QPointer<OfflineMaps> self(this);
    auto job = std::make_shared<MergeJob>();
    try {
        for (const QString &p : old) {
            Opened<MapPatch> patch = co_await MapPatch::open(p);
            if (!patch) {
                qCWarning(lcOffline).noquote() << "offline map merge" << code + QStringLiteral(":") << p << patch.refusal().what();
                job->close();
                co_return;
            }
            job->patches.push_back(std::make_unique<MapPatch>(std::move(*patch)));
        }
        const QString target = QDir(folder).filePath(code + QLatin1Char('-') + job->patches.front()->fromBuild() + QLatin1Char('-')
                                                     + job->patches.back()->toBuild() + QStringLiteral(".merged.patch"));
        // Named, not a temporary of the co_await: g++ 12 may destroy such temporaries twice.
        std::function<void()> merge = [job, target] {
            std::vector<const MapPatch *> chain;
            for (const auto &p : job->patches)
                chain.push_back(p.get());
            MapPatch::mergeNow(chain, target);
        };
        co_await onWorker(std::move(merge), this);
        if (!self)
            co_return;
        // A late result: the map was removed or replaced while the merge ran.
        InstalledMap *entry = installedEntry(code);
        if (!entry || entry->patches != old) {
            job->close();
            if (!holdsFile(target))
                QFile::remove(target);
            co_return;
        }
        reach("merge written");
        entry->patches = QStringList{target};
        co_await save();
        reach("merge recorded");
        job->close();
        QStringList stale;
        for (const QString &p : old) {
            if (!samePath(p, target))
                stale.append(p);
        }
        // Deleting many files can hold the disk for a while.
        std::function<void()> removal = [stale] {
            for (const QString &p : stale)
                QFile::remove(p);
        };
        co_await onWorker(std::move(removal), this);
    } catch (const std::exception &e) {
        qCWarning(lcOffline).noquote() << "offline map merge" << code + QStringLiteral(":") << e.what();
        job->close();
    }
}

} // namespace corvane::offline
