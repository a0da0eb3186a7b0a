/*
 * Shows a travel report from a file on disk and then replaces it with the fetched answer. show()
 * sets the current query, reads its file and hands over to refresh(), whose callers share one
 * running loop around fetchOnce(). Fetches are awaited, so owner and query may change meanwhile:
 * m_generation and m_currentQuery decide whether a late answer is displayed, while its file still
 * goes to the folder of the owner it was asked for. Without an owner there is no folder, and
 * reports are neither read from disk nor written.
 */
#include "tacho/travel.h"

#include "core/clock.h"
#include "core/url_text.h"
#include "core/whole_file.h"
#include "platform/app_paths.h"
#include "tacho/report_cache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace corvane::tacho {

namespace {
void logLine(const QString &text) { logReportLine(QStringLiteral("travel: ") + text); }
} // namespace

Travel &Travel::instance()
{
    static Travel store;
    return store;
}

void Travel::setOwner(std::optional<QString> owner)
{
    // Setting the same owner again keeps the shown report and lets a running fetch still count.
    if (owner == m_owner)
        return;
    m_owner = std::move(owner);
    ++m_generation;
    m_report.reset();
    m_at.reset();
    m_currentQuery.reset();
    notifyChanged();
}

// The order is fixed, so the same choice always gives the same text and thus the same cache file.
// With nothing given the result is empty, which stands for the default report.
QString Travel::query(const std::optional<QString> &card, const std::optional<QString> &from,
                      const std::optional<QString> &to)
{
    QStringList parts;
    if (from)
        parts << QStringLiteral("from=") + *from;
    if (to)
        parts << QStringLiteral("to=") + *to;
    if (card)
        parts << QStringLiteral("card=") + formComponent(*card);
    return parts.join(QLatin1Char('&'));
}

QString Travel::fileName(const QString &query)
{
    if (query.isEmpty())
        return kDefaultFile;
    QString name = query;
    // Replaces separators, dots and the like, so the name cannot lead out of the folder:
    // "from=a&to=b" becomes "from=a_to=b.json".
    for (QChar &c : name) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '='
                          || u == '-';
        if (!keep)
            c = QLatin1Char('_');
    }
    return name + QStringLiteral(".json");
}

// An empty result means no cache; read() and write() both stop on it.
QString Travel::folder() const
{
    // The owner names a folder only when it is a plain name.
    if (!m_owner || !AppPaths::isPlainName(*m_owner))
        return {};
    const QString dir = QDir(AppPaths::supportPath(QStringLiteral("travel"))).filePath(*m_owner);
    return makePrivateFolder(dir) ? dir : QString();
}

// Any failure counts as a miss, so show() goes on to the fetch. A missing file is silent; an
// unreadable one is logged.
std::optional<Travel::Cached> Travel::read(const QString &query) const
{
    const QString dir = folder();
    if (dir.isEmpty())
        return std::nullopt;
    const QString path = QDir(dir).filePath(fileName(query));
    try {
        QFile file(path);
        if (!file.exists())
            return std::nullopt;
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        auto report = TravelReport::fromJson(json::parseOrThrow(file.readAll()));
        if (!report)
            return std::nullopt;
        return Cached{std::move(*report), QFileInfo(path).lastModified()};
    } catch (...) {
        logLine(errorText(std::current_exception()));
        return std::nullopt;
    }
}

void Travel::write(const QString &dir, const QString &query, const Json &answer)
{
    if (dir.isEmpty())
        return;
    try {
        writeFileAtomically(QDir(dir).filePath(fileName(query)), json::dump(answer), Clock::instance().nowLocal());
        QFileInfoList files;
        for (const QFileInfo &f : QDir(dir).entryInfoList(QDir::Files, QDir::Name)) {
            if (f.fileName() != kDefaultFile)
                files.push_back(f);
        }
        // Newest first. Files with equal times keep the name order of the listing.
        std::stable_sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
            return a.lastModified() > b.lastModified();
        });
        // With seven query files, indexes 5 and 6 are removed. The default file was left out above
        // and takes no place.
        for (qsizetype i = kKeptQueries; i < files.size(); ++i) {
            if (!QFile::remove(files[i].filePath()))
                throw std::runtime_error("cannot remove " + files[i].fileName().toStdString());
        }
    } catch (...) {
        logLine(errorText(std::current_exception()));
    }
}

// With no query chosen, the default (empty) one counts as shown.
bool Travel::isShown(const QString &query) const
{
    return m_currentQuery ? *m_currentQuery == query : query.isEmpty();
}

QCoro::Task<void> Travel::show(std::optional<QString> card, std::optional<QString> from, std::optional<QString> to)
{
    const QString q = query(card, from, to);
    m_currentQuery = q;
    auto cached = read(q);
    if (m_currentQuery != q)
        co_return;
    if (cached) {
        m_report = std::move(cached->report);
        m_at = cached->modified;
    } else {
        // On a miss the old report is cleared, or it would stand under the new query.
        m_report.reset();
        m_at.reset();
    }
    m_stale = false;
    notifyChanged();
    co_await refresh();
}

QCoro::Task<void> Travel::refresh()
{
    if (!fetcher)
        co_return;
    // A running refresh fetches a query shown meanwhile when it ends.
    if (!m_refreshing.isPending())
        m_refreshing = SharedResult<void>::start(runRefresh());
    co_await m_refreshing;
}

QCoro::Task<void> Travel::runRefresh()
{
    m_loading = true;
    notifyChanged();
    for (;;) {
        // Copied before the await and compared afterwards: if A is fetched and B is shown
        // meanwhile, the loop runs once more for B. An owner change clears the query and ends it.
        const QString q = m_currentQuery.value_or(QString());
        co_await fetchOnce(q);
        if (!fetcher || !m_currentQuery || *m_currentQuery == q)
            break;
    }
    m_loading = false;
    notifyChanged();
}

QCoro::Task<void> Travel::fetchOnce(QString q)
{
    const quint64 generation = m_generation;
    // The answer belongs to the owner it was asked for.
    const QString dir = folder();
    try {
        // A local function object, because reset() may clear the hook while the answer is awaited.
        const Fetcher fetch = fetcher.function();
        const auto answer = co_await fetch(q);
        const auto report = answer ? TravelReport::fromJson(*answer) : std::nullopt;
        if (!report)
            throw std::runtime_error("not an answer");
        // Nothing is notified here; runRefresh() does so when its loop ends.
        if (generation == m_generation && isShown(q)) {
            m_report = *report;
            m_at = Clock::instance().nowLocal();
            m_stale = false;
        }
        // Outside the condition on purpose: an answer no longer shown is still stored for its own
        // query.
        write(dir, q, *answer);
    } catch (...) {
        logLine(errorText(std::current_exception()));
        // The old report stays on show and is marked stale. Unlike isShown(), this needs a query
        // to have been chosen.
        if (generation == m_generation && m_currentQuery == q)
            m_stale = true;
    }
}

// Fetches the default report whatever is shown, beside any running refresh() and without touching
// m_loading. A failure is logged and does not mark the report stale.
QCoro::Task<void> Travel::cardSent()
{
    if (!fetcher)
        co_return;
    const quint64 generation = m_generation;
    const QString dir = folder();
    try {
        const Fetcher fetch = fetcher.function();
        const auto answer = co_await fetch(QString());
        const auto report = answer ? TravelReport::fromJson(*answer) : std::nullopt;
        if (!report)
            co_return;
        write(dir, QString(), *answer);
        if (generation == m_generation && m_currentQuery == QString()) {
            m_report = *report;
            m_at = Clock::instance().nowLocal();
            m_stale = false;
            notifyChanged();
        }
    } catch (...) {
        logLine(errorText(std::current_exception()));
    }
}

void Travel::reset()
{
    fetcher.reset();
    bordersFetcher.reset();
    m_owner.reset();
    m_report.reset();
    m_at.reset();
    m_stale = false;
    m_loading = false;
    m_currentQuery.reset();
    // Raised, not zeroed: a fetch still under way could otherwise hold a matching number and show
    // its answer.
    ++m_generation;
    m_refreshing = {};
}

} // namespace corvane::tacho
