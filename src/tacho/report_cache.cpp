/*
 * Reads members of report answers and keeps whole answers on disk as JSON records, one file per
 * key. keep() stores an answer through ReportFolder::write, and readKept() finds it again by key
 * or by name prefix; both log a failure instead of passing it on. The folder's methods get their
 * location from path(), which makes it at first use. The time in a record is also its file's
 * modification time, which newestJson() compares.
 */
#include "tacho/report_cache.h"

#include "core/clock.h"
#include "core/iso_time.h"
#include "core/whole_file.h"
#include "platform/app_paths.h"
#include "tacho/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace corvane::tacho {

namespace report {

// A missing member, one of the wrong kind and a real 0 look alike here; intOrNull tells them
// apart.
qint64 toInt(const Json &object, std::string_view key) { return json::optNumberAsInt(object, key).value_or(0); }

std::optional<qint64> intOrNull(const Json &object, std::string_view key)
{
    const auto v = json::optNumberAsInt(object, key);
    if (!v)
        return std::nullopt;
    return qint64(*v);
}

std::vector<Json> maps(const Json &object, std::string_view key)
{
    std::vector<Json> out;
    if (const Json *a = json::optArray(object, key)) {
        for (const Json &item : *a) {
            // Other items are skipped, so an index in the result may differ from the one in the
            // array.
            if (item.is_object())
                out.push_back(item);
        }
    }
    return out;
}

QStringList texts(const Json &object, std::string_view key)
{
    QStringList out;
    if (const Json *a = json::optArray(object, key)) {
        for (const Json &item : *a) {
            if (item.is_string())
                out.push_back(json::qstr(item.get_ref<const std::string &>()));
        }
    }
    return out;
}

QString text(const Json &object, std::string_view key, const QString &fallback)
{
    return json::stringOr(object, key, fallback);
}

std::optional<QString> optText(const Json &object, std::string_view key) { return json::optString(object, key); }

bool flag(const Json &object, std::string_view key) { return json::boolOr(object, key, false); }

namespace {
const Json &emptyObject()
{
    // Static because objectOr and objectOrNull return references: a temporary would be gone before
    // the caller could read it.
    static const Json empty = Json::object();
    return empty;
}
} // namespace

const Json &objectOr(const Json &object, std::string_view key)
{
    const Json *o = json::optObject(object, key);
    return o ? *o : emptyObject();
}

const Json &objectOrNull(const Json &object, std::string_view key)
{
    const Json *m = json::member(object, key);
    if (!m)
        return emptyObject();
    if (!m->is_object())
        throw json::JsonError("\"" + std::string(key) + "\" is neither an object nor null");
    return *m;
}

} // namespace report

QString cacheKeyPart(const QString &part)
{
    QString out = part;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        // Only ASCII passes, so an accented letter becomes "_" too. Different parts can end up
        // equal: "A/B" and "A B" both give "A_B".
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-';
        if (!keep)
            c = QLatin1Char('_');
    }
    return out;
}

// {"week", "12/3"} gives "week__12_3". A part may hold "__" itself, so a key cannot be reliably
// split back into its parts.
QString cacheKey(const QStringList &parts)
{
    QStringList safe;
    for (const QString &p : parts)
        safe.push_back(cacheKeyPart(p));
    return safe.join(QStringLiteral("__"));
}

void writeFileAtomically(const QString &path, const QByteArray &bytes, const QDateTime &mtime)
{
    // The time is set before the file has its name: newestJson() may choose by it at any moment.
    writeWholeFile(path, bytes, FileAccess::Private, mtime);
}

QString ReportFolder::path()
{
    if (m_path.isEmpty()) {
        const QString dir = AppPaths::supportPath(m_name);
        if (!makePrivateFolder(dir))
            throw std::runtime_error("cannot make " + dir.toStdString());
        removeSaveLeftovers(dir, {QStringLiteral("*.json")});
        // Set only after the steps above succeed, so a folder that could not be made is tried
        // again at the next call.
        m_path = dir;
    }
    return m_path;
}

// The key goes into the file name unchanged, so it should come from cacheKey(): a "/" in it would
// point into another folder.
QString ReportFolder::fileOf(const QString &key) { return QDir(path()).filePath(key + QStringLiteral(".json")); }

void ReportFolder::write(const QString &key, const Json &answer, const QDateTime &at)
{
    Json record = Json::object();
    record["at"] = json::str(iso::writeUtc(at));
    record["data"] = answer;
    writeFileAtomically(fileOf(key), json::dump(record), at);
}

std::optional<Kept<Json>> ReportFolder::read(const QString &file)
{
    QFile f(file);
    if (!f.exists())
        return std::nullopt;
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + file.toStdString() + ": " + f.errorString().toStdString());
    Json record = json::parseOrThrow(f.readAll());
    if (!record.is_object() || !json::optObject(record, "data"))
        throw json::JsonError("the record holds no answer object");
    const Clock &clock = Clock::instance();
    // This value stays when "at" is absent, null or a text that does not parse as a time: such a
    // record is dated now, not refused.
    QDateTime at = clock.nowLocal();
    if (const auto it = record.find("at"); it != record.end() && !it->is_null()) {
        if (!it->is_string())
            throw json::JsonError("\"at\" is not a text");
        // Records written before the time carried its "Z" hold a wall time of the zone.
        if (auto t = iso::parse(json::qstr(it->get_ref<const std::string &>()), clock.localZone()))
            at = t->toTimeZone(clock.localZone());
    }
    return Kept<Json>{std::move(record["data"]), at, false};
}

// Names compare as text: "r__2" comes after "r__10", so numbers in a key need a fixed width for
// the last name to be the highest. An empty prefix matches every file.
QString ReportFolder::lastWithPrefix(const QString &prefix)
{
    const QFileInfoList entries = QDir(path()).entryInfoList(QDir::Files, QDir::Name);
    QString found;
    for (const QFileInfo &e : entries) {
        if (e.fileName().startsWith(prefix))
            found = e.filePath();
    }
    return found;
}

QString ReportFolder::newestJson()
{
    const QFileInfoList entries = QDir(path()).entryInfoList(QDir::Files, QDir::Name);
    QString found;
    QDateTime best;
    for (const QFileInfo &e : entries) {
        if (!e.fileName().endsWith(QStringLiteral(".json")))
            continue;
        const QDateTime m = e.lastModified();
        // The first file is taken whatever its time, as `best` holds no valid time yet.
        if (found.isEmpty() || m > best) {
            found = e.filePath();
            best = m;
        }
    }
    return found;
}

QDateTime keptNow() { return Clock::instance().nowLocal(); }

// noquote() keeps Qt from putting the line in quotes and escaping its characters.
void logReportLine(const QString &line) { qCDebug(lcTacho).noquote() << line; }


void keep(ReportFolder &folder, const ReportLookup &lookup, const Json &answer, const QDateTime &at)
{
    // fetchKept() already holds the parsed answer when it calls this, so a failed write costs only
    // the stored copy, not the fresh result.
    try {
        folder.write(lookup.key, answer, at);
    } catch (...) {
        logReportLine(lookup.logName + QStringLiteral(" keep: ") + errorText(std::current_exception()));
    }
}

std::optional<Kept<Json>> readKept(ReportFolder &folder, const ReportLookup &lookup)
{
    // Both fileOf() and lastWithPrefix() may have to make the folder, which can raise, so they
    // belong inside the try.
    try {
        QString file = folder.fileOf(lookup.key);
        // The prefix search covers only a missing file. One that exists but cannot be read ends in
        // the catch below, and no other record is tried in its place.
        if (!QFileInfo::exists(file))
            file = folder.lastWithPrefix(lookup.fallbackPrefix);
        if (file.isEmpty())
            return std::nullopt;
        return folder.read(file);
    } catch (...) {
        logReportLine(lookup.logName + QStringLiteral(" kept: ") + errorText(std::current_exception()));
        return std::nullopt;
    }
}

} // namespace corvane::tacho
