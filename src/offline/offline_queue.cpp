// The download queue of the offline map store: one country at a time, resumed from ".part" files,
// checked, and installed by rename.
#include "offline/offline_maps.h"

#include "core/clock.h"
#include "i18n/lang.h"
#include "i18n/tr.h"
#include "offline/log.h"
#include "offline/map_error.h"
#include "offline/network.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <filesystem>

namespace corvane::offline {

namespace {

QString brokenText() { return i18n::tr(QStringLiteral("Файлът на картата е развален – тегли се пак.")); }

} // namespace

QString OfflineMaps::wrongSizeText()
{
    return i18n::tr(QStringLiteral("Файлът на картата на сървъра е с друг размер – опитва се пак след малко."));
}

// Sizes are rounded up to the unit shown: 1,500,000 bytes give "2 MB", and zero or less still
// gives "1 MB". From 1,000,000,000 bytes on the step is a tenth of a GB, so 1,230,000,000 becomes
// 13 tenths, "1.3", written "1,3" unless the language is English.
QString OfflineMaps::noSpaceText(qint64 needed)
{
    // Rounded up: what the driver frees must be enough.
    QString size;
    if (needed < 1'000'000'000) {
        size = i18n::tr(QStringLiteral("{n} MB"), {{QStringLiteral("n"), std::max<qint64>(1, (needed + 999'999) / 1'000'000)}});
    } else {
        QString n = QString::number(double((needed + 99'999'999) / 100'000'000) / 10, 'f', 1);
        if (!Lang::instance().isEnglish())
            n.replace(u'.', u',');
        size = i18n::tr(QStringLiteral("{n} GB"), {{QStringLiteral("n"), n}});
    }
    return i18n::tr(QStringLiteral("Няма достатъчно място на диска – нужни са още {size}. Освободи място и опитай пак."),
                    {{QStringLiteral("size"), size}});
}

QString OfflineMaps::droppedText() { return i18n::tr(QStringLiteral("Връзката прекъсна – тегленето продължава само след малко.")); }

// Puts a finished file under its final name, replacing a file already there. The paths go through
// UTF-16 so that names outside ASCII survive on Windows. A failure is thrown as a MapError with
// reason io.
void OfflineMaps::renameOver(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()), ec);
    if (ec)
        throw MapError(MapError::Reason::io,
                       QStringLiteral("cannot rename %1 to %2: %3").arg(from, to, QString::fromStdString(ec.message())));
    syncFolder(QFileInfo(to).absolutePath()); // the new name itself survives a power cut
}

// Back-off by failure count: the first failure waits 5 seconds, the third 30, and the sixth and
// later ones 300. The clamp also maps a count of 0 to the shortest wait.
Millis OfflineMaps::after(int failures)
{
    static constexpr int kSeconds[] = {5, 15, 30, 60, 120, 300};
    return Millis(kSeconds[std::clamp(failures - 1, 0, 5)] * 1000);
}

// Asking again wipes the old message or cancel mark and the failure count, so the back-off starts
// over at 5 seconds. A code already queued keeps its place.
void OfflineMaps::download(const QString &code, bool mobile)
{
    if (mobile && !m_mobileCodes.contains(code))
        m_mobileCodes.append(code);
    if (!m_queue.contains(code))
        m_queue.append(code);
    if (auto it = m_downloads.find(code); it != m_downloads.end())
        it->status.reset();
    m_failures.remove(code);
    saveQueue();
    notifyChanged();
    kick();
}

// Only the country being fetched keeps its entry for now, because the running transfer learns of
// the cancel from that status. The entry is erased once the fetch returns; for other codes it goes
// at once.
void OfflineMaps::cancel(const QString &code)
{
    m_queue.removeAll(code);
    m_mobileCodes.removeAll(code);
    if (auto it = m_downloads.find(code); it != m_downloads.end()) {
        if (m_currentCode == code)
            it->status = DownloadState::kCancelled; // the transfer stops at its next chunk
        else
            m_downloads.erase(it);
    }
    if (m_queue.isEmpty())
        m_waitReason.reset();
    saveQueue();
    notifyChanged();
}

void OfflineMaps::allowMobile()
{
    for (const QString &code : m_queue) {
        if (!m_mobileCodes.contains(code))
            m_mobileCodes.append(code);
    }
    saveQueue();
    kick();
}

// Drops a waiting retry and starts the queue now. A run already in progress needs no start: it
// reads m_queue again on each round and so meets newly added codes.
void OfflineMaps::kick()
{
    delete m_retryTimer.data();
    if (!m_busy)
        next();
}

// Replaces a timer already waiting, so at most one retry is pending. runQueue() calls this while
// m_busy is still set; the flag is cleared when that run returns to next(), before it can block
// the retry.
void OfflineMaps::later(Millis delay)
{
    delete m_retryTimer.data();
    m_retryTimer = m_clock.singleShot(delay, this, [this] {
        m_retryTimer = nullptr;
        if (!m_busy)
            next();
    });
}

// Lets one run work at a time and reports its end. The Completer goes into m_loop before the first
// await, so runInBackground() can pick it up right after kick() and wait for the whole run, errors
// included.
QCoro::Task<void> OfflineMaps::next()
{
    if (m_busy)
        co_return;
    if (m_queue.isEmpty()) {
        m_waitReason.reset();
        co_return;
    }
    Completer<void> run;
    m_loop = run;
    m_busy = true;
    QPointer<OfflineMaps> self(this);
    std::exception_ptr error;
    try {
        co_await runQueue();
    } catch (const std::exception &e) {
        qCWarning(lcOffline).noquote() << "offline maps queue:" << e.what();
        error = std::current_exception();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared before the Completer is settled, so whoever waits on the run finds the queue idle
    // and may start it again.
    m_busy = false;
    notifyChanged();
    if (error)
        run.fail(error);
    else
        run.complete();
}

// Decides between patches and a full download: no value means a full one, either because no patch
// runner is set or because the country is not installed and has nothing to patch.
std::optional<std::vector<MapUpdate>> OfflineMaps::patchChain(const QString &code) const
{
    if (!patchRun || !installedMap(code))
        return std::nullopt;
    return updatesFor(code);
}

// Works the queue until it is empty or has to wait. Each round starts from the network check and
// reads m_queue afresh, since downloads can be added or cancelled during every await. A return
// with codes still queued arms a timer through later(), otherwise nothing here would take them up
// again; only the returns after the store is gone do not.
QCoro::Task<void> OfflineMaps::runQueue()
{
    QPointer<OfflineMaps> self(this);
    QSet<QString> patched; // codes that had their patch pass in this run
    while (!m_queue.isEmpty()) {
        const NetKind net = co_await Network::check();
        if (!self)
            co_return;
        if (net == NetKind::none) {
            m_waitReason = DownloadWait::network;
            later(kNetworkWait);
            co_return;
        }
        // Codes can be looked up only against a manifest. If there is still no build after the
        // refresh, the run stops and tries again after 30 seconds, the third step of the back-off.
        if (!m_manifestBuild || m_countries.empty()) {
            co_await refresh();
            if (!self)
                co_return;
            if (!m_manifestBuild) {
                later(after(3));
                co_return;
            }
        }
        // Codes the country list does not know could not be fetched and would hold up the queue.
        // They are gathered first because removing them inside the loop would upset the iteration
        // over m_queue.
        QStringList missing;
        for (const QString &code : m_queue) {
            if (!country(code))
                missing.append(code);
        }
        if (!missing.isEmpty()) {
            for (const QString &code : missing)
                m_queue.removeAll(code);
            co_await saveQueue();
            continue;
        }
        co_await showPending();

        // The first code the network allows wins, not simply the first in the queue. On a metered
        // network with m_wifiOnly set, a later country the driver allowed on mobile data passes
        // earlier ones that must wait for Wi-Fi.
        std::optional<QString> pick;
        for (const QString &code : m_queue) {
            if (net != NetKind::metered || !m_wifiOnly || m_mobileCodes.contains(code)) {
                pick = code;
                break;
            }
        }
        if (!pick) {
            m_waitReason = DownloadWait::wifi;
            later(kNetworkWait);
            co_return;
        }
        const QString code = *pick;
        m_waitReason.reset();
        // Set for as long as fetch() runs: cancel() compares with it to tell a running transfer
        // from a waiting entry.
        m_currentCode = code;
        notifyChanged();
        const FetchResult result = co_await fetch(code);
        if (!self)
            co_return;
        m_currentCode.reset();

        switch (result) {
        case FetchResult::done:
            // The code stays queued for one more round, in which fetch() takes the patch path. The
            // patched set allows this once per run, so a country that still shows an update
            // afterwards cannot keep the loop spinning.
            if (hasUpdate(code) && patchChain(code) && !patched.contains(code)) {
                // A full download of an older build is followed at once by its patches.
                patched.insert(code);
                continue;
            }
            m_queue.removeAll(code);
            m_mobileCodes.removeAll(code);
            m_failures.remove(code);
            co_await saveQueue();
            break;
        case FetchResult::cancelled:
            co_await saveQueue();
            break;
        // The code stays in the queue. The next round checks the network again and either picks a
        // country allowed on mobile data or waits for Wi-Fi.
        case FetchResult::wifi:
            break;
        // Ends the run, so the countries behind this one wait for the same timer. A transfer that
        // received bytes before it dropped has cleared its count, which makes this failure number
        // 1 and the wait 5 seconds.
        case FetchResult::failed: {
            const int count = ++m_failures[code];
            co_await saveQueue();
            later(after(count));
            co_return;
        }
        case FetchResult::noSpace:
            // Retried on the back-off it would only fail again, and the network is not to blame:
            // no failure is counted.
            co_await saveQueue();
            later(kSpaceWait);
            co_return;
        case FetchResult::gone:
            m_queue.removeAll(code);
            m_mobileCodes.removeAll(code);
            co_await saveQueue();
            break;
        case FetchResult::wrongSize: {
            // Fetched again at once it would come out the same: the manifest is asked again and
            // the next try waits its turn.
            const int count = ++m_failures[code];
            co_await refresh();
            if (!self)
                co_return;
            co_await saveQueue();
            later(after(count));
            co_return;
        }
        // With two failures on record transfer() answers broken instead of failed, so the count
        // comes to 3 here and the wait to 30 seconds. The manifest is refreshed first, so that the
        // next try uses the entry then in force.
        case FetchResult::broken: {
            const int count = ++m_failures[code];
            co_await refresh();
            if (!self)
                co_return;
            if (count >= 3) {
                later(after(count));
                co_return;
            }
            co_await saveQueue();
            break;
        }
        }
        if (!self)
            co_return;
    }
    m_waitReason.reset();
}

// Gives queued countries an entry before their turn comes. Codes that have one are skipped, which
// keeps running progress and error messages. A full download starts from the bytes its ".part"
// file holds, so 40 MB of 100 MB show at once; a patch run shows only its total.
QCoro::Task<void> OfflineMaps::showPending()
{
    if (!m_manifestBuild)
        co_return;
    for (const QString &code : m_queue) {
        const OfflineCountry *c = country(code);
        if (m_downloads.contains(code) || !c)
            continue;
        DownloadState state;
        if (!patchChain(code)) {
            state.total = c->size;
            const QString build = c->build.value_or(*m_manifestBuild);
            // The upper bound is kept at 0 or more because std::clamp needs its low bound not
            // above its high one. A part file longer than the size shows as full.
            state.received = std::clamp(length(partPath(dir(), code, build)), qint64(0), std::max(c->size, qint64(0)));
        } else {
            state.total = updateBytes(code);
        }
        m_downloads.insert(code, state);
    }
}

void OfflineMaps::deleteOlderParts(const QString &code, const QString &keep) const
{
    // Only "<code>-<build>.part": the files of "de-n" or of a patch are not the country "de"'s.
    const QString prefix = code + QLatin1Char('-');
    const QString suffix = QStringLiteral(".part");
    const QDir folder(dir());
    for (const QString &name : folder.entryList(QDir::Files)) {
        // The keep argument is a path, so its last component is what gets compared with the bare
        // names of the listing.
        if (!name.startsWith(prefix) || !name.endsWith(suffix) || name == QDir(keep).dirName())
            continue;
        // For code "de", the name "de-20240101.part" leaves "20240101" and is deleted, while
        // "de-n-20240101.part" leaves "n-20240101", whose hyphen shows that it belongs to another
        // code.
        const QString build = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (build.isEmpty() || build.contains(QLatin1Char('-')))
            continue;
        QFile::remove(folder.filePath(name));
    }
}

// Takes the patch path when there is a chain, otherwise downloads the whole file. A country's own
// build goes before the manifest's. Afterwards only a cancelled entry is erased here: one with an
// error text stays for the driver to read.
QCoro::Task<FetchResult> OfflineMaps::fetch(QString code)
{
    if (auto chain = patchChain(code))
        co_return co_await patchRun(code, std::move(*chain));
    const OfflineCountry *c = country(code);
    if (!c || !m_serverBase || !(c->build || m_manifestBuild))
        co_return FetchResult::failed;
    // Copied, because the pointer leads into the store's country list, which may change while the
    // transfer is awaited.
    const OfflineCountry found = *c;
    const QString build = found.build.value_or(m_manifestBuild.value_or(QString()));
    m_downloads[code] = DownloadState{0, found.size, std::nullopt};
    notifyChanged();
    const QString part = partPath(dir(), code, build);
    deleteOlderParts(code, part);

    QPointer<OfflineMaps> self(this);
    const FetchResult result = co_await transfer(code, found, *m_serverBase, build);
    if (!self)
        co_return result;
    if (auto it = m_downloads.find(code); it != m_downloads.end() && it->cancelled())
        m_downloads.erase(it);
    notifyChanged();
    co_return result;
}

// Downloads to the ".part" file, checks it, then installs it. Failures on the way arrive as
// exceptions and are sorted below into cancelled, no space or failed, so runQueue() sees only a
// FetchResult.
QCoro::Task<FetchResult> OfflineMaps::transfer(QString code, OfflineCountry found, QString base, QString build)
{
    QPointer<OfflineMaps> self(this);
    const QString part = partPath(dir(), code, build);
    // Looks the entry up on each use: a reference held across an await could dangle once
    // m_downloads changes.
    auto state = [this, &code]() -> DownloadState & { return m_downloads[code]; };
    qint64 attemptBytes = 0;
    try {
        const QString url = fileUrl(base, found.file);
        if (const auto ended = co_await fetchWhole(code, url, part, found.size, 0, &attemptBytes))
            co_return *ended;
        if (!self)
            co_return FetchResult::cancelled;
        const bool sound = co_await checkFile(part);
        if (!self)
            co_return FetchResult::cancelled;
        // A cancel or delete that came while the file was checked stops the install; the checked
        // ".part" stays for a later download.
        if (state().cancelled())
            co_return FetchResult::cancelled;
        // A damaged file cannot be mended by resuming, so it is deleted and the next try starts
        // from zero. The first two failures count as ordinary ones, the third is reported as
        // broken.
        if (!sound) {
            QFile::remove(part);
            state().status = brokenText();
            co_return m_failures.value(code) >= 2 ? FetchResult::broken : FetchResult::failed;
        }
        co_await install(code, found, build, part);
        if (!self)
            co_return FetchResult::done;
        m_downloads.remove(code);
        co_return FetchResult::done;
    } catch (const std::exception &e) {
        if (!self)
            co_return FetchResult::failed;
        qCWarning(lcOffline).noquote() << "offline map" << code + QStringLiteral(":") << e.what();
        if (state().cancelled())
            co_return FetchResult::cancelled; // the driver no longer wants it: no failure to show or retry
        // Only the missing rest is asked for: with a size of 3 GB and 1.2 GB in the part file, the
        // message says 1.8 GB.
        if (const auto *error = dynamic_cast<const MapError *>(&e); error && error->reason() == MapError::Reason::noSpace) {
            state().status = noSpaceText(found.size - length(part));
            co_return FetchResult::noSpace;
        }
        if (attemptBytes > 0)
            m_failures.remove(code); // the next retry waits the shortest delay
        state().status = droppedText();
        co_return FetchResult::failed;
    }
}

// Slashes are encoded too, so a file name stays a single path segment: "a/b" becomes "a%2Fb".
QString OfflineMaps::fileUrl(const QString &base, const QString &file)
{
    return base + QStringLiteral("/offline-maps/") + QString::fromUtf8(QUrl::toPercentEncoding(file));
}

// Brings the part file to exactly the given size; no value means it is whole, a FetchResult says
// why the caller must stop. A part that is already complete costs no request, and one that is too
// long is dropped. The before argument counts earlier files of the same patch run: with 10 MB done
// and a 3 MB part, progress starts at 13 MB.
QCoro::Task<std::optional<FetchResult>> OfflineMaps::fetchWhole(QString code, QString url, QString part, qint64 size,
                                                                qint64 before, qint64 *attemptBytes)
{
    QPointer<OfflineMaps> self(this);
    qint64 resume = length(part);
    if (resume > size) {
        QFile::remove(part);
        resume = 0;
    }
    m_downloads[code].received = before + resume;
    if (resume < size) {
        // A full download tells its listeners as it goes; a patch run only after each file.
        const bool notifyChunks = attemptBytes != nullptr;
        const BodyEnd end = co_await fetchInto(code, url, part, size, resume, before, notifyChunks, attemptBytes);
        if (!self)
            co_return FetchResult::cancelled;
        if (!notifyChunks)
            notifyChanged();
        switch (end) {
        case BodyEnd::complete: break;
        case BodyEnd::gone: co_return FetchResult::gone;
        case BodyEnd::cancelled: co_return FetchResult::cancelled;
        case BodyEnd::wifi: co_return FetchResult::wifi;
        case BodyEnd::tooLong:
        case BodyEnd::tooShort:
            qCWarning(lcOffline).noquote() << "offline map" << code + QStringLiteral(":")
                                           << (end == BodyEnd::tooLong ? QStringLiteral("%1 is longer than its size %2")
                                                                       : QStringLiteral("%1 ended short of its size %2"))
                                                  .arg(url)
                                                  .arg(size);
            // Nothing of a file of another length is worth resuming.
            QFile::remove(part);
            m_downloads[code].received = before;
            m_downloads[code].status = wrongSizeText();
            co_return FetchResult::wrongSize;
        }
    }
    // A connection that broke off can still end as complete in fetchInto(), so the length on disk
    // decides. The throw leaves the part file in place, and the next try resumes from it.
    const qint64 got = length(part);
    if (got != size)
        throw MapError(MapError::Reason::format, QStringLiteral("size %1 != %2").arg(got).arg(size));
    co_return std::nullopt;
}

// Makes one request and writes its body to the part file. With 500 bytes on disk it asks for
// "bytes=500-". How it ended comes back as a BodyEnd; a status other than 200, 206 or 404 is
// thrown.
QCoro::Task<OfflineMaps::BodyEnd> OfflineMaps::fetchInto(QString code, QString url, QString part, qint64 size, qint64 resume,
                                                         qint64 before, bool notifyChunks, qint64 *attemptBytes)
{
    QPointer<OfflineMaps> self(this);
    auto state = [this, &code]() -> DownloadState & { return m_downloads[code]; };
    net::RawHeaders headers;
    if (resume > 0)
        headers.append({"Range", "bytes=" + QByteArray::number(resume) + '-'});
    BodyStream stream(QUrl(url), std::move(headers), m_clock);
    const int status = co_await stream.head(kHeadTimeout);
    if (!self)
        co_return BodyEnd::cancelled;
    bool append = false;
    // The server may ignore the range and send everything. Then append stays false and the length
    // starts at 0, otherwise the file's start would be counted twice.
    if (status == 200) {
        state().received = before; // the whole file again, from its start
    } else if (status == 206) {
        // Bytes from another offset than asked would make a whole-looking but wrong file.
        if (const auto start = stream.rangeStart(); start && *start != resume)
            throw MapError(MapError::Reason::http, QStringLiteral("range from %1 answered for %2").arg(*start).arg(resume));
        append = resume > 0;
    } else if (status == 404) {
        co_return BodyEnd::gone;
    } else {
        throw MapError(MapError::Reason::http, QStringLiteral("HTTP %1").arg(status));
    }
    std::unique_ptr<PartWriter> writer = partWriter(part, append);
    // The two counts differ on a resumed file: 300 new bytes after 500 on disk make length 800 and
    // body 300. The first is held against the manifest's size, the second against the announced
    // content length.
    qint64 length = append ? resume : 0; // of the part file
    qint64 body = 0;                      // bytes of this answer
    TimePoint lastNotify = m_clock.now();
    TimePoint lastCheck = lastNotify;
    bool wifiStop = false;
    bool ended = false; // the body came to its end
    while (true) {
        const std::optional<QByteArray> chunk = co_await stream.next(kSilenceTimeout);
        if (!self)
            co_return BodyEnd::cancelled;
        if (!chunk)
            ended = true;
        if (state().cancelled() || !chunk)
            break;
        writer->write(*chunk);
        length += chunk->size();
        body += chunk->size();
        // Stops at the first chunk past the size, so an endless answer cannot fill the disk.
        if (length > size) {
            writer->finish();
            co_return BodyEnd::tooLong;
        }
        state().received += chunk->size();
        if (attemptBytes)
            *attemptBytes += chunk->size();
        const TimePoint now = m_clock.now();
        if (notifyChunks && now - lastNotify > kNotifyInterval) {
            lastNotify = now;
            notifyChanged();
        }
        // The network can turn metered in the middle of a file. It is asked only at intervals, and
        // not for countries allowed on mobile data. On a stop the part file stays for a later
        // resume.
        if (m_wifiOnly && !m_mobileCodes.contains(code) && now - lastCheck > kNetworkCheckInterval) {
            const NetKind net = co_await Network::check();
            if (!self)
                co_return BodyEnd::cancelled;
            if (net == NetKind::metered) {
                wifiStop = true;
                break;
            }
            lastCheck = m_clock.now();
        }
    }
    writer->finish();
    if (state().cancelled())
        co_return BodyEnd::cancelled;
    if (wifiStop)
        co_return BodyEnd::wifi;
    // The whole file came, all the bytes its answer announced, and it is not the file the manifest
    // means. (A connection cut short is not that, nor a 206 that stops before the end: the rest is
    // asked for on the next try.)
    if (status == 200 && ended && length < size && stream.contentLength() == body)
        co_return BodyEnd::tooShort;
    co_return BodyEnd::complete;
}

// Swaps the checked file in for the old one. The order matters: the new file is in place and
// recorded before the old ones are deleted, so a stop in between leaves a surplus file, not a
// record that points to nothing.
QCoro::Task<void> OfflineMaps::install(QString code, OfflineCountry found, QString build, QString part)
{
    QPointer<OfflineMaps> self(this);
    const QString final = QDir(dir()).filePath(code + QLatin1Char('-') + build + QStringLiteral(".pmtiles"));
    // A copy, since the entry is overwritten below while the old path and patch list are still
    // needed for the clean-up.
    std::optional<InstalledMap> previous;
    if (const InstalledMap *m = installedMap(code))
        previous = *m;
    // Open files cannot be replaced on every platform: their layers close first.
    if (previous)
        co_await closeFile(previous->path);
    co_await closeFile(final);
    if (!self)
        co_return;
    // Kept for later because C++ does not allow co_await inside a catch handler, and the layers
    // must be reopened first.
    std::exception_ptr renameError;
    try {
        renameOver(part, final);
    } catch (...) {
        renameError = std::current_exception();
    }
    if (renameError) {
        // The closed layers come back before the failure is reported.
        try {
            co_await reopen();
        } catch (const std::exception &e) {
            qCWarning(lcOffline).noquote() << "offline maps:" << e.what();
        }
        std::rethrow_exception(renameError);
    }
    reach("file installed");
    InstalledMap fresh(code, build, final, found.size, found.bbox);
    if (InstalledMap *entry = installedEntry(code))
        *entry = fresh;
    else
        m_installed.append(fresh);
    co_await save();
    if (previous) {
        // Installing the same build again gives the same path, and deleting it would remove the
        // file just installed.
        if (previous->path != final)
            QFile::remove(previous->path);
        for (const QString &p : previous->patches)
            QFile::remove(p);
    }
    // The file is installed whatever happens to the layers now: a map that does not open (this
    // one or another) is logged and left without a layer rather than fetched again and again.
    try {
        co_await reopen();
    } catch (const std::exception &e) {
        qCWarning(lcOffline).noquote() << "offline maps:" << e.what();
    }
}

} // namespace corvane::offline
