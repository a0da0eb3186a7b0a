#include "tacho/tacho_files.h"

#include "core/error_text.h"
#include "core/iso_time.h"
#include "platform/app_paths.h"
#include "tacho/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <variant>

namespace corvane::tacho {

namespace {

const QString folderName = QStringLiteral("tacho_files");
const QString indexName = QStringLiteral("index.json");
const QString badIndexName = QStringLiteral("index.json.bad");
const QString analysisName = QStringLiteral("analysis.json");
const QString traceName = QStringLiteral("last-download.txt");


// Writes `bytes` over `path` in one step: readers see the old file or the whole new one.
void writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw CardFileError((AppPaths::fileName(path) + QStringLiteral(": ") + file.errorString()).toStdString());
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
        if (!QDir().mkpath(path))
            throw CardFileError(("cannot create " + path).toStdString());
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
    loadIndex();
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

void TachoFiles::loadIndex()
{
    try {
        const QString dir = folder();
        const QString path = pathOf(indexName);
        if (!QFileInfo::exists(path))
            return;
        const auto index = json::parse(readWhole(path));
        if (!index || !index->is_array()) {
            m_indexUnreadable = true;
            log(QStringLiteral("tacho files: index.json is not a list, kept as ") + badIndexName);
            return;
        }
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
    } catch (const std::exception &e) {
        log(QStringLiteral("tacho files: ") + errorText(e));
    }
}

void TachoFiles::save()
{
    if (m_indexUnreadable) {
        // Keep what could not be read for a person to look at, instead of writing over it.
        QFile::remove(pathOf(badIndexName));
        QFile::rename(pathOf(indexName), pathOf(badIndexName));
        m_indexUnreadable = false;
    }
    Json index = Json::array();
    for (const TachoFile &f : std::as_const(m_files))
        index.push_back(entryJson(f));
    writeWhole(pathOf(indexName), json::dump(index));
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
    save();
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
        QList<TachoFile> unsent;
        if (self) {
            for (const TachoFile &f : std::as_const(m_files)) {
                if (!f.sent)
                    unsent.append(f);
            }
        }
        for (const TachoFile &f : std::as_const(unsent)) {
            if (!self || !m_uploader)
                break;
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
