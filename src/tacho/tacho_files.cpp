#include "tacho/tacho_files.h"

#include "core/error_text.h"
#include "core/iso_time.h"
#include "core/whole_file.h"
#include "platform/app_paths.h"
#include "tacho/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <variant>

namespace corvane::tacho {

namespace {

const QString folderName = QStringLiteral("tacho_files");
const QString indexName = QStringLiteral("index.json");
const QString badIndexName = QStringLiteral("index.json.bad");
const QString analysisName = QStringLiteral("analysis.json");
const QString traceName = QStringLiteral("last-download.txt");
const QString marksName = QStringLiteral("sent-marks.jsonl");

// A pass takes its marks into the index once they pass this, so the file stays far below what a
// start reads of it.
constexpr qint64 foldMarksBytes = TachoFiles::maxMarksBytes / 4;

// Writes `bytes` over `path` in one step, readable by the user alone: readers see the old file or
// the whole new one.
void writeWhole(const QString &path, const QByteArray &bytes)
{
    try {
        writeWholeFile(path, bytes, FileAccess::Private);
    } catch (const FileWriteError &e) {
        throw CardFileError(e.what());
    }
}

CardFileError fileError(const QFileDevice &file)
{
    return CardFileError((AppPaths::fileName(file.fileName()) + QStringLiteral(": ") + file.errorString()).toStdString());
}

QByteArray readWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CardFileError((AppPaths::fileName(path) + QStringLiteral(": ") + file.errorString()).toStdString());
    return file.readAll();
}

Json entryJson(const TachoFile &f)
{
    Json entry = Json::object();
    entry["p"] = json::str(f.name());
    entry["at"] = json::str(iso::writeUtc(f.at));
    entry["sent"] = f.sent;
    if (f.holder)
        entry["h"] = json::str(*f.holder);
    if (f.card)
        entry["c"] = json::str(*f.card);
    entry["s"] = f.slot;
    return entry;
}

// An index entry, or the reason it cannot be read.
std::variant<TachoFile, QString> entryFrom(const Json &entry, const QString &folder)
{
    if (!entry.is_object())
        return QStringLiteral("not an object");
    const auto name = json::optString(entry, "p");
    if (!name || !AppPaths::isPlainName(*name))
        return QStringLiteral("\"p\" is not a plain file name");
    const auto atText = json::optString(entry, "at");
    const auto at = atText ? iso::parse(*atText, QTimeZone::utc()) : std::nullopt;
    if (!at)
        return QStringLiteral("\"at\" is not a time");
    const Json *slot = json::member(entry, "s");
    const auto slotNumber = json::optInt(entry, "s");
    if (slot && !slot->is_null() && !slotNumber)
        return QStringLiteral("\"s\" is not a whole number");
    TachoFile f;
    f.path = QDir(folder).filePath(*name);
    f.at = at->toUTC();
    const Json *sent = json::member(entry, "sent");
    f.sent = sent && sent->is_boolean() && sent->get<bool>();
    f.holder = json::optString(entry, "h");
    f.card = json::optString(entry, "c");
    f.slot = slotNumber ? int(*slotNumber) : 1;
    return f;
}

// A card file that the index does not list (the app ended between writing it and committing the
// index, or the index was lost): unsent, slot 1, the download time and the holder part read back
// from a name made by cardFileName. A name of another form gets the file's modification time.
TachoFile takenIn(const QFileInfo &info)
{
    static const QRegularExpression pattern(QStringLiteral("^C_(\\d{5,})_(\\d{4})_(.*?)(?:_\\d{1,3})?\\.DDD$"));
    TachoFile f;
    f.path = info.filePath();
    f.at = info.lastModified().toUTC();
    const QRegularExpressionMatch match = pattern.match(info.fileName());
    if (!match.hasMatch())
        return f;
    const QString day = match.captured(1);
    const QDate date(day.chopped(4).toInt(), day.right(4).left(2).toInt(), day.right(2).toInt());
    const QTime time = QTime::fromString(match.captured(2), QStringLiteral("HHmm"));
    if (date.isValid() && time.isValid())
        f.at = QDateTime(date, time, QTimeZone::utc());
    const QString holder = match.captured(3).replace(QLatin1Char('_'), QLatin1Char(' ')).trimmed();
    if (!holder.isEmpty() && holder != QStringLiteral("CARD"))
        f.holder = holder;
    return f;
}

FormFields uploadFields(const TachoFile &f)
{
    return {{QStringLiteral("kind"), QStringLiteral("card")},
            {QStringLiteral("source"), QStringLiteral("bluetooth")},
            {QStringLiteral("downloaded_at"), iso::writeUtc(f.at)}};
}

} // namespace

QString TachoFile::name() const { return AppPaths::fileName(path); }

QString cardFileName(const QDateTime &at, const std::optional<QString> &holder, const std::optional<QString> &card)
{
    const QDateTime utc = at.toUTC();
    const QString stamp = QString::number(utc.date().year()) + utc.toString(QStringLiteral("MMdd_HHmm"));
    QStringList parts;
    for (const auto &part : {holder, card}) {
        if (part)
            parts.append(*part);
    }
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_-]+"));
    QString holderPart = parts.join(QLatin1Char('_')).replace(other, QStringLiteral("_"));
    if (holderPart.isEmpty())
        holderPart = QStringLiteral("CARD");
    return QStringLiteral("C_") + stamp + QLatin1Char('_') + holderPart + QStringLiteral(".DDD");
}

TachoFiles::TachoFiles(Clock &clock, LogFn log, QObject *parent)
    : Observable(parent), m_clock(clock), m_log(std::move(log))
{
}

TachoFiles::~TachoFiles() { delete m_retryTimer.data(); }

namespace {
TachoFiles *g_store = nullptr;
}

void TachoFiles::setInstance(TachoFiles *store) { g_store = store; }

TachoFiles &TachoFiles::instance()
{
    if (g_store)
        return *g_store;
    static TachoFiles *store = new TachoFiles(Clock::instance());
    return *store;
}

void TachoFiles::log(const QString &text)
{
    if (m_log)
        m_log(text);
    else
        qCDebug(lcTacho).noquote() << text;
}

QString TachoFiles::folder()
{
    if (m_folder.isEmpty()) {
        const QString path = QDir(AppPaths::supportDir()).filePath(folderName);
        if (!makePrivateFolder(path))
            throw CardFileError(("cannot create " + path).toStdString());
        removeSaveLeftovers(path, {indexName, analysisName, traceName, QStringLiteral("*.DDD")});
        m_folder = path;
    }
    return m_folder;
}

QString TachoFiles::pathOf(const QString &name) { return QDir(folder()).filePath(name); }

QCoro::Task<void> TachoFiles::load()
{
    if (!m_load.isValid())
        m_load = SharedResult<void>::start(runLoad());
    const SharedResult<void> loading = m_load;
    co_await loading;
}

QCoro::Task<void> TachoFiles::runLoad()
{
    loadAnalysis();
    if (loadIndex()) {
        readMarks();
        if (m_marksOnDisk) {
            try {
                save();
            } catch (const std::exception &e) {
                log(QStringLiteral("tacho files: ") + errorText(e));
            }
        }
    }
    notifyChanged();
    co_return;
}

void TachoFiles::loadAnalysis()
{
    try {
        const QString path = pathOf(analysisName);
        if (!QFileInfo::exists(path))
            return;
        Json stored = json::parseOrThrow(readWhole(path));
        if (!stored.is_object())
            throw json::JsonError("not an object");
        const auto analysis = stored.find("analysis");
        m_analysis = analysis != stored.end() && !analysis->is_null() ? CardAnalysis::fromJson(std::move(*analysis))
                                                                      : std::nullopt;
        m_holder = json::optString(stored, "holder");
    } catch (const std::exception &e) {
        log(QStringLiteral("tacho analysis: ") + errorText(e));
    }
}

bool TachoFiles::loadIndex()
{
    try {
        const QString dir = folder();
        const QString path = pathOf(indexName);
        if (QFileInfo::exists(path)) {
            const auto index = json::parse(readWhole(path));
            if (!index || !index->is_array()) {
                m_indexUnreadable = true;
                log(QStringLiteral("tacho files: index.json is not a list, kept aside and rebuilt from the folder"));
            } else {
                QList<TachoFile> files;
                int position = 0;
                for (const Json &entry : *index) {
                    auto read = entryFrom(entry, dir);
                    if (const auto *reason = std::get_if<QString>(&read))
                        log(QStringLiteral("tacho files: entry %1 skipped: ").arg(position) + *reason);
                    else if (QFileInfo::exists(std::get<TachoFile>(read).path))
                        files.append(std::get<TachoFile>(std::move(read)));
                    ++position;
                }
                m_files = std::move(files);
            }
        }
        takeInUnlisted();
    } catch (const std::exception &e) {
        log(QStringLiteral("tacho files: ") + errorText(e));
        return false;
    }
    return true;
}

// Every card file in the folder belongs in the list: one the index does not name goes in as
// unsent, in its place by time (newest first).
void TachoFiles::takeInUnlisted()
{
    QSet<QString> listed;
    for (const TachoFile &f : std::as_const(m_files))
        listed.insert(f.name());
    const QFileInfoList found = QDir(folder()).entryInfoList({QStringLiteral("*.DDD")}, QDir::Files, QDir::Name);
    for (const QFileInfo &info : found) {
        if (listed.contains(info.fileName()))
            continue;
        const TachoFile f = takenIn(info);
        const auto older = [&f](const TachoFile &kept) { return kept.at < f.at; };
        m_files.insert(std::find_if(m_files.begin(), m_files.end(), older), f);
        log(QStringLiteral("tacho files: ") + f.name() + QStringLiteral(" was not listed, taken in as unsent"));
    }
}

// Takes in the marks of a pass that did not end (the app was stopped): each whole line names a
// file the server took. A line that is not one is passed over with a log line; no more than
// maxMarksBytes is read. The marks file goes at the next save, which writes them into the index.
void TachoFiles::readMarks()
{
    QFile file(pathOf(marksName));
    if (!file.exists())
        return;
    m_marksOnDisk = true;
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw fileError(file);
        QByteArray text = file.read(maxMarksBytes);
        if (file.error() != QFileDevice::NoError)
            throw fileError(file);
        if (file.size() > text.size()) {
            text.truncate(text.lastIndexOf('\n') + 1);
            log(QStringLiteral("tacho files: sent marks past %1 bytes not read").arg(text.size()));
        }
        QHash<QString, qsizetype> listed;
        for (qsizetype i = 0; i < m_files.size(); ++i)
            listed.insert(m_files[i].name(), i);
        int position = 0;
        for (qsizetype from = 0; from < text.size();) {
            qsizetype end = text.indexOf('\n', from);
            if (end < 0)
                end = text.size();
            const QByteArray line = text.mid(from, end - from).trimmed();
            from = end + 1;
            ++position;
            if (line.isEmpty())
                continue;
            const auto mark = json::parse(line);
            const auto name = mark && mark->is_object() ? json::optString(*mark, "p") : std::nullopt;
            if (!name || !AppPaths::isPlainName(*name)) {
                log(QStringLiteral("tacho files: sent mark on line %1 skipped: not a mark of a plain file name").arg(position));
                continue;
            }
            const auto at = listed.constFind(*name);
            if (at != listed.cend())
                m_files[*at].sent = true;
        }
    } catch (const std::exception &e) {
        log(QStringLiteral("tacho files: sent marks: ") + errorText(e));
    }
}

// Appends the mark of one file the server took and puts it on the disk. After an append that fails
// (a full disk) the next pass writes the whole index first.
void TachoFiles::appendMark(const TachoFile &sent)
{
    Json mark = Json::object();
    mark["p"] = json::str(sent.name());
    try {
        m_marksBytes = appendLine(pathOf(marksName), json::dump(mark) + '\n', true);
        m_marksOnDisk = true;
    } catch (const FileWriteError &e) {
        m_indexUnsaved = true;
        throw CardFileError(e.what());
    }
}

// Writes the whole list over the index; the marks of a pass are in it then, and their file goes.
void TachoFiles::save()
{
    if (m_indexUnreadable) {
        // Keep what could not be read for a person to look at, instead of writing over it or
        // over an earlier copy kept the same way.
        QString aside = pathOf(badIndexName);
        for (int n = 2; QFileInfo::exists(aside); ++n)
            aside = pathOf(badIndexName + QStringLiteral(".%1").arg(n));
        if (QFile::rename(pathOf(indexName), aside))
            log(QStringLiteral("tacho files: the unreadable index is kept as ") + AppPaths::fileName(aside));
        m_indexUnreadable = false;
    }
    Json index = Json::array();
    for (const TachoFile &f : std::as_const(m_files))
        index.push_back(entryJson(f));
    try {
        writeWhole(pathOf(indexName), json::dump(index));
    } catch (...) {
        m_indexUnsaved = true;
        throw;
    }
    m_indexUnsaved = false;
    if (m_marksOnDisk) {
        QFile::remove(pathOf(marksName));
        m_marksOnDisk = false;
        m_marksBytes = 0;
    }
}

QCoro::Task<TachoFile> TachoFiles::add(CardImage image, int slot)
{
    QPointer<TachoFiles> self(this);
    co_await load();
    if (!self)
        throw CardFileError("card file store gone");
    TachoFile file;
    file.at = m_clock.nowUtc();
    file.holder = image.holderName();
    file.card = image.cardNumber();
    file.slot = slot;
    // A second download in the same minute gets a name of its own.
    const QString name = cardFileName(file.at, file.holder, file.card);
    QString path = pathOf(name);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = pathOf(name.chopped(4) + QStringLiteral("_%1.DDD").arg(n));
    file.path = path;
    writeWhole(path, image.bytes());
    m_files.prepend(file);
    try {
        save();
    } catch (...) {
        // Not listed, not kept: the caller hears that the card was not stored, and the index on
        // disk still names every file it named before.
        m_files.removeFirst();
        QFile::remove(path);
        throw;
    }
    notifyChanged();
    flush();
    co_return file;
}

void TachoFiles::keepTrace(const QStringList &lines)
{
    m_lastTrace = lines;
    try {
        QByteArray text;
        for (const QString &line : lines)
            text.append(line.toUtf8()).append('\n');
        writeWhole(pathOf(traceName), text);
    } catch (const std::exception &e) {
        log(QStringLiteral("card download trace: ") + errorText(e));
    }
}

QCoro::Task<void> TachoFiles::flush()
{
    if (!m_uploader || m_flushing)
        co_return;
    m_flushing = true;
    QPointer<TachoFiles> self(this);
    QString failure;
    try {
        co_await load();
        // What the last pass could not write down (the disk was full) goes first.
        if (m_indexUnsaved)
            save();
        // Newest unsent first, until none is left: a file added while the pass runs goes with it.
        QSet<QString> tried;
        while (self && m_uploader) {
            const auto next = std::find_if(m_files.cbegin(), m_files.cend(), [&tried](const TachoFile &f) {
                return !f.sent && !tried.contains(f.path);
            });
            if (next == m_files.cend())
                break;
            const TachoFile f = *next;
            tried.insert(f.path);
            const Uploader upload = m_uploader.function();
            const std::optional<Json> answer = co_await upload(f, uploadFields(f));
            if (!self)
                co_return;
            for (TachoFile &kept : m_files) {
                if (kept.path == f.path)
                    kept.sent = true;
            }
            if (answer)
                takeAnalysis(*answer);
            appendMark(f);
            if (m_marksBytes > foldMarksBytes)
                save();
            notifyChanged();
            if (onSent)
                onSent();
        }
    } catch (const std::exception &e) {
        failure = errorText(e);
        if (failure.isEmpty())
            failure = QStringLiteral("failed");
    } catch (...) {
        failure = QStringLiteral("failed");
    }
    if (!self)
        co_return;
    // The marks of this pass go into the index, however it ended.
    if (m_marksOnDisk) {
        try {
            save();
        } catch (const std::exception &e) {
            if (failure.isEmpty())
                failure = errorText(e);
        }
    }
    if (!failure.isEmpty()) {
        log(QStringLiteral("tacho file upload: ") + failure);
        planRetry();
    }
    m_flushing = false;
}

void TachoFiles::planRetry()
{
    delete m_retryTimer.data();
    m_retryTimer = m_clock.singleShot(retryDelay, this, [this] { flush(); });
}

core::HookToken TachoFiles::setUploader(Uploader uploader)
{
    const auto token = m_uploader.set(std::move(uploader));
    if (m_uploader)
        uploadThenRefresh();
    return token;
}

QCoro::Task<void> TachoFiles::uploadThenRefresh()
{
    QPointer<TachoFiles> self(this);
    co_await flush();
    if (self)
        co_await refreshAnalysis();
}

QCoro::Task<void> TachoFiles::refreshAnalysis()
{
    if (!analysisFetcher)
        co_return;
    QPointer<TachoFiles> self(this);
    const AnalysisFetcher fetch = analysisFetcher.function();
    QString failure;
    try {
        const std::optional<Json> answer = co_await fetch();
        if (!self)
            co_return;
        if (answer)
            takeAnalysis(*answer);
    } catch (const std::exception &e) {
        failure = errorText(e);
    }
    if (self && !failure.isEmpty())
        log(QStringLiteral("tacho analysis: ") + failure);
}

void TachoFiles::takeAnalysis(const Json &answer)
{
    if (!answer.is_object())
        return;
    const Json *member = json::member(answer, "analysis");
    auto analysis = member ? CardAnalysis::fromJson(*member) : std::nullopt;
    if (!analysis)
        return;
    const Json *file = json::optObject(answer, "file");
    const std::optional<QString> holder = file ? json::optString(*file, "holder_name")
                                               : json::optString(answer, "holder_name");
    if (m_analysis) {
        const auto keptAsOf = m_analysis->asOf();
        const auto newAsOf = analysis->asOf();
        if (keptAsOf && newAsOf && *newAsOf < *keptAsOf)
            return;
    }
    m_analysis = std::move(analysis);
    m_holder = holder;
    try {
        Json stored = Json::object();
        stored["holder"] = m_holder ? Json(json::str(*m_holder)) : Json(nullptr);
        stored["analysis"] = m_analysis->raw();
        writeWhole(pathOf(analysisName), json::dump(stored));
    } catch (const std::exception &e) {
        log(QStringLiteral("tacho analysis: ") + errorText(e));
    }
    notifyChanged();
}

} // namespace corvane::tacho
