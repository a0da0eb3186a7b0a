#pragma once

#include "core/error_text.h"
#include "core/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace corvane::tacho {

// A report answer with when it was fetched: now from the server (fresh), or read back from disk.
template<class T>
struct Kept {
    T data;
    QDateTime at; // local time of the fetch, or the stored "at" in the local zone
    bool fresh = false;
};

// Asks the company server for a path under its API root: the decoded answer, nullopt when it had
// none. Raises what the call raises. The home shell installs the real one.
using ReportFetcher = std::function<QCoro::Task<std::optional<Json>>(QString path)>;

// The lenient conversions that every card report reads with: a member of the wrong kind counts as
// absent.
namespace report {
// A number's integer part (truncated), anything else 0.
qint64 toInt(const Json &object, std::string_view key);
// A number's integer part, anything else none.
std::optional<qint64> intOrNull(const Json &object, std::string_view key);
// The object items of an array in order; anything else gives an empty list.
std::vector<Json> maps(const Json &object, std::string_view key);
// The string items of an array in order; anything else gives an empty list.
QStringList texts(const Json &object, std::string_view key);
// A string member, or `fallback`.
QString text(const Json &object, std::string_view key, const QString &fallback = {});
std::optional<QString> optText(const Json &object, std::string_view key);
// True only for JSON true.
bool flag(const Json &object, std::string_view key);
// A member that is an object, else an empty object (for reads that go one level deeper).
const Json &objectOr(const Json &object, std::string_view key);
// An object or null member as an object (null and absent read as empty); any other kind raises
// JsonError naming the member.
const Json &objectOrNull(const Json &object, std::string_view key);
} // namespace report

// A part of a cache key: every character outside A-Z a-z 0-9 "-" becomes "_".
QString cacheKeyPart(const QString &part);
// The parts made safe and joined by "__".
QString cacheKey(const QStringList &parts);

// Writes `bytes` to `path` atomically and gives the file the modification time `mtime`, so that
// "newest" means the same on disk as on the app's clock; the file is the user's alone. Raises
// FileWriteError (a std::runtime_error) on failure, the old file then kept as it was.
void writeFileAtomically(const QString &path, const QByteArray &bytes, const QDateTime &mtime);

// The disk cache folder of one report store: the record {"at", "data"} per key. The folder is made
// with its parents at first use and remembered for the process. Event-loop thread only.
class ReportFolder {
public:
    explicit ReportFolder(QString name) : m_name(std::move(name)) {}

    // The folder, made when needed; raises std::runtime_error when it cannot be made.
    QString path();
    // The file of a key.
    QString fileOf(const QString &key);

    // Replaces the key's file by {"at": `at` in UTC, "data": answer}. Raises on failure.
    void write(const QString &key, const Json &answer, const QDateTime &at);
    // The record in `file`: nullopt when there is no such file. Raises when the file cannot be read,
    // is not an object whose "data" is an object, or has an "at" that is not a text.
    std::optional<Kept<Json>> read(const QString &file);

    // Among the files of the folder sorted by name, the last one whose name begins with `prefix`;
    // empty when none does.
    QString lastWithPrefix(const QString &prefix);
    // The ".json" file modified last; on equal times the first by name stays. Empty when none.
    QString newestJson();

    // Forgets the folder (tests point the support folder elsewhere).
    void reset() { m_path.clear(); }

private:
    QString m_name;
    QString m_path;
};

// The local time of a fetch, from the app's clock.
QDateTime keptNow();
// One line of the tachograph log.
void logReportLine(const QString &line);


// The lookup of one report: the server path, and where its answer is kept.
struct ReportLookup {
    QString path;
    QString key;
    // When the key's own file is missing, the last file (by name) beginning with this is read.
    QString fallbackPrefix;
    // Starts every log line: "<logName>: ", "<logName> keep: ", "<logName> kept: ".
    QString logName;
};

// Writes the answer under the lookup's key; a failure is logged and otherwise ignored.
void keep(ReportFolder &folder, const ReportLookup &lookup, const Json &answer, const QDateTime &at);
// Reads a stored record for the lookup; nullopt when there is none or it cannot be read (logged).
std::optional<Kept<Json>> readKept(ReportFolder &folder, const ReportLookup &lookup);

// Fetches the lookup's path (unless `cachedOnly` or no fetcher) and parses the answer with `parse`;
// an object answer that parses is kept on disk and returned fresh. A failed fetch, an answer that
// is not an object or does not parse is logged and leaves the stored copy as it was, which is then
// returned (fresh false), parsed; a stored copy that does not parse raises to the caller.
template<class T, class Parse>
QCoro::Task<std::optional<Kept<T>>> fetchKept(ReportFetcher fetcher, ReportFolder &folder, ReportLookup lookup,
                                               bool cachedOnly, Parse parse)
{
    if (!cachedOnly && fetcher) {
        std::optional<Json> answer;
        std::exception_ptr failure;
        try {
            answer = co_await fetcher(lookup.path);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure && answer && answer->is_object()) {
            std::optional<T> parsed;
            try {
                parsed.emplace(parse(*answer));
            } catch (...) {
                failure = std::current_exception();
            }
            if (parsed) {
                const QDateTime at = keptNow();
                keep(folder, lookup, *answer, at);
                co_return Kept<T>{std::move(*parsed), at, true};
            }
        }
        if (failure)
            logReportLine(lookup.logName + QStringLiteral(": ") + errorText(failure));
        else if (!answer || !answer->is_object())
            logReportLine(lookup.logName + QStringLiteral(": not an answer object"));
    }
    const auto stored = readKept(folder, lookup);
    if (!stored)
        co_return std::nullopt;
    co_return Kept<T>{parse(stored->data), stored->at, false};
}

} // namespace corvane::tacho
