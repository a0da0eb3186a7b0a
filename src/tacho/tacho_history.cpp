#include "tacho/tacho_history.h"

#include "core/iso_time.h"
#include "core/whole_file.h"
#include "platform/app_paths.h"
#include "tacho/log.h"
#include "tacho/report_cache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace corvane::tacho {

namespace {

TachoHistory *g_history = nullptr;

class QueueFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QueueFileError fileError(const QFileDevice &file)
{
    return QueueFileError((AppPaths::fileName(file.fileName()) + QStringLiteral(": ") + file.errorString()).toStdString());
}

Json optionalText(const std::optional<QString> &text) { return text ? Json(json::str(*text)) : Json(nullptr); }
Json optionalBool(std::optional<bool> value) { return value ? Json(*value) : Json(nullptr); }

Json minuteList(const QList<int> &values)
{
    Json list = Json::array();
    for (int v : values)
        list.push_back(v);
    return list;
}

QString keyPart(const std::optional<QString> &text) { return text ? *text : QStringLiteral("null"); }
QString keyPart(std::optional<bool> value)
{
    return value ? (*value ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null");
}

} // namespace

TachoHistory::TachoHistory(TachoService &service, Clock &clock, LogFn log, QObject *parent)
    : Observable(parent), m_service(service), m_clock(clock), m_log(std::move(log)),
      m_path(QDir(AppPaths::supportDir()).filePath(kFileName)), m_started(clock.nowUtc()),
      m_lastLink(service.link())
{
    g_history = this;
    load();
    connect(&m_service, &Observable::changed, this, [this] {
        try {
            onTacho();
        } catch (const std::exception &e) {
            this->log(QStringLiteral("tacho history: ") + QString::fromUtf8(e.what()));
        }
    });
    m_flushTimer = m_clock.every(flushEvery, this, [this] { flush(); });
}

TachoHistory::~TachoHistory()
{
    delete m_flushTimer.data();
    if (g_history == this)
        g_history = nullptr;
}

TachoHistory *TachoHistory::instance() { return g_history; }

Json TachoHistory::queue() const
{
    Json rows = Json::array();
    for (const Entry &e : m_queue)
        rows.push_back(e.json);
    return rows;
}

void TachoHistory::log(const QString &text) const
{
    if (m_log)
        m_log(text);
    else
        qCDebug(lcTacho).noquote() << text;
}

// Reads the queue file once, before anything is queued. Lines that are blank, cut short or not a
// JSON object are passed over; the newest entries are kept up to the limit.
void TachoHistory::load()
{
    removeSaveLeftovers(QFileInfo(m_path).path(), {kFileName});
    QFile file(m_path);
    if (!file.exists())
        return;
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw fileError(file);
        const QByteArray text = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw fileError(file);
        std::deque<Entry> loaded;
        int lines = 0;
        int dropped = 0;
        qsizetype from = 0;
        while (from < text.size()) {
            qsizetype end = text.indexOf('\n', from);
            if (end < 0)
                end = text.size();
            const QByteArray line = text.mid(from, end - from).trimmed();
            from = end + 1;
            if (line.isEmpty())
                continue;
            ++lines;
            std::optional<Json> entry = json::parse(line);
            if (!entry || !entry->is_object())
                continue;
            loaded.push_back({m_nextId++, std::move(*entry)});
            if (loaded.size() > size_t(maxEntries)) {
                loaded.pop_front();
                ++dropped;
            }
        }
        m_queue = std::move(loaded);
        m_fileLines = lines;
        if (dropped > 0)
            log(QStringLiteral("tacho history load: the oldest %1 entries dropped, over the limit of %2")
                    .arg(dropped)
                    .arg(maxEntries));
    } catch (const std::exception &e) {
        log(QStringLiteral("tacho history load: ") + QString::fromUtf8(e.what()));
    }
}

void TachoHistory::onTacho()
{
    const QDateTime now = m_clock.nowUtc();

    if (!m_appStartSent && m_service.deviceId()) {
        m_appStartSent = true;
        Json event = Json::object();
        event["event"] = "app_start";
        event["at"] = json::str(iso::writeUtc(m_started));
        event["tachograph"] = tachographName();
        add(std::move(event));
    }

    const TachoLink link = m_service.link();
    if (link != m_lastLink) {
        const bool wasConnected = m_lastLink == TachoLink::connected;
        m_lastLink = link;
        if (link == TachoLink::connected) {
            m_linkRemaining = m_service.remaining();
            m_linkAccumulated = m_service.accumulated();
            m_linkPollAt = m_service.lastPollAt();
            m_toldReasons.clear();
        } else if (wasConnected && m_service.card1() == false) {
            tell(QStringLiteral("card_out"), now);
        }
    }

    if (link != TachoLink::connected) {
        if (const auto reason = why())
            tell(*reason, now);
        return;
    }

    // A snapshot only of times read on this connection.
    const auto remaining = m_service.remaining();
    const auto accumulated = m_service.accumulated();
    if (!remaining || remaining == m_linkRemaining || (accumulated && accumulated == m_linkAccumulated))
        return;

    const QString key = cardsKey();
    // The first round of a connection reads the cards and the drivers one after the other: what
    // it finds is where the comparison starts, not a change.
    if (m_service.lastPollAt() == m_linkPollAt && m_lastCardKey)
        m_lastCardKey = key;
    const bool cardsChanged = m_lastCardKey && *m_lastCardKey != key;
    const auto gps = m_service.gps();
    const bool moving = gps && gps->valid && gps->speedKmh.value_or(0) > movingAboveKmh;
    const Millis interval = moving ? movingEvery : standingEvery;
    const Micros monotonic = m_clock.monotonic();
    if (!cardsChanged && m_lastSnapshotAt && monotonic - *m_lastSnapshotAt < interval)
        return;

    m_lastSnapshotAt = monotonic;
    m_lastCardKey = key;
    add(snapshot(now));
    if (cardsChanged)
        flush(); // not awaited; never fails
}

std::optional<QString> TachoHistory::why() const
{
    if (m_service.link() == TachoLink::choose || !m_service.deviceId())
        return std::nullopt;
    if (m_service.bleIssue())
        return QStringLiteral("bluetooth");
    if (const auto trouble = m_service.trouble())
        return toString(*trouble);
    return std::nullopt;
}

void TachoHistory::tell(const QString &reason, const QDateTime &now)
{
    if (m_toldReasons.contains(reason))
        return;
    m_toldReasons.insert(reason);
    Json event = Json::object();
    event["event"] = "lost";
    event["reason"] = json::str(reason);
    event["at"] = json::str(iso::writeUtc(now));
    event["tachograph"] = tachographName();
    add(std::move(event));
}

Json TachoHistory::tachographName() const
{
    const auto &name = m_service.deviceName();
    return name ? Json(json::str(name->trimmed())) : Json(nullptr);
}

QString TachoHistory::cardsKey() const
{
    return QStringList{keyPart(m_service.card1()), keyPart(m_service.card2()), keyPart(m_service.driver1()),
                       keyPart(m_service.driver2())}
        .join(QLatin1Char('|'));
}

Json TachoHistory::snapshot(const QDateTime &now) const
{
    Json s = Json::object();
    s["recorded_at"] = json::str(iso::writeUtc(now));
    s["tachograph"] = tachographName();
    s["driver1"] = optionalText(m_service.driver1());
    s["driver2"] = optionalText(m_service.driver2());
    s["card1"] = optionalBool(m_service.card1());
    s["card2"] = optionalBool(m_service.card2());
    const auto remaining = m_service.remaining();
    s["remaining"] = remaining ? minuteList(remaining->slotValues) : Json(nullptr);
    const auto accumulated = m_service.accumulated();
    s["accumulated"] = accumulated ? minuteList(accumulated->slotValues) : Json(nullptr);
    const auto odometer = m_service.odometerKm();
    s["odometer_km"] = odometer ? json::number(*odometer) : Json(nullptr);
    const auto gps = m_service.gps();
    if (gps && gps->valid && gps->lat && gps->lng) {
        s["lat"] = json::number(*gps->lat);
        s["lng"] = json::number(*gps->lng);
        s["speed_kmh"] = gps->speedKmh ? json::number(*gps->speedKmh) : Json(nullptr);
    }
    return s;
}

// At the limit the oldest entry leaves the queue, and its line stays in the file until the file
// holds twice the limit: then the file is written anew with the queue. So an entry costs about
// its own line, and a load keeps the newest entries up to the limit either way.
void TachoHistory::add(Json entry)
{
    m_queue.push_back({m_nextId++, std::move(entry)});
    while (m_queue.size() > size_t(maxEntries))
        m_queue.pop_front();
    if (m_fileLines >= compactAtLines)
        save();
    else
        append(m_queue.back().json);
    notifyChanged();
}

// Appends one line (a cut last line stays a line of its own, passed over at the next load). After
// an append that fails (a full disk) the next change writes the whole queue instead.
void TachoHistory::append(const Json &entry)
{
    if (m_fileBehind) {
        save();
        return;
    }
    try {
        appendLine(m_path, json::dump(entry) + '\n', false);
        ++m_fileLines;
    } catch (const FileWriteError &e) {
        m_fileBehind = true;
        log(QStringLiteral("tacho history save: ") + QString::fromUtf8(e.what()));
    }
}

// Writes the whole queue over the file in one step: a reader sees the old file or the new one.
// When that fails the old file stays, and the next change tries again.
void TachoHistory::save()
{
    try {
        QByteArray text;
        for (const Entry &e : m_queue)
            text.append(json::dump(e.json)).append('\n');
        writeWholeFile(m_path, text, FileAccess::Private);
        m_fileBehind = false;
        m_fileLines = int(m_queue.size());
    } catch (const std::exception &e) {
        m_fileBehind = true;
        log(QStringLiteral("tacho history save: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> TachoHistory::flush()
{
    if (m_flushing || !uploader)
        co_return;
    m_flushing = true;
    QPointer<TachoHistory> self(this);
    bool changed = false;
    try {
        // Entries queued while the pass runs go out with it.
        while (!m_queue.empty() && uploader) {
            const size_t count = std::min(m_queue.size(), size_t(batchSize));
            Json rows = Json::array();
            const std::uint64_t firstId = m_queue.front().id;
            const std::uint64_t lastId = m_queue[count - 1].id;
            for (size_t i = 0; i < count; ++i)
                rows.push_back(m_queue[i].json);
            std::vector<std::uint64_t> ids;
            ids.reserve(count);
            for (size_t i = 0; i < count; ++i)
                ids.push_back(m_queue[i].id);
            const Uploader::Function upload = uploader.function();
            std::optional<std::vector<size_t>> partly;
            QString partFailure;
            try {
                co_await upload(std::move(rows));
            } catch (const HistoryRefused &e) {
                if (self)
                    log(QStringLiteral("tacho history: ") + QString::number(count) + QStringLiteral(" refused (")
                        + e.message() + QStringLiteral(") – dropped"));
            } catch (const HistoryPartlyTaken &e) {
                partly = e.taken;
                partFailure = QString::fromUtf8(e.what());
            }
            if (!self)
                co_return;
            if (partly) {
                // Only the rows the server took leave; the pass ends on the failure of the others.
                QSet<std::uint64_t> taken;
                for (size_t i : *partly) {
                    if (i < ids.size())
                        taken.insert(ids[i]);
                }
                const auto wasTaken = [&taken](const Entry &e) { return taken.contains(e.id); };
                m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), wasTaken), m_queue.end());
                save();
                notifyChanged();
                throw std::runtime_error(partFailure.toStdString());
            }
            // Exactly the batch: entries that were dropped meanwhile for the limit are gone
            // already, and entries added meanwhile stay.
            const auto inBatch = [firstId, lastId](const Entry &e) { return e.id >= firstId && e.id <= lastId; };
            m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), inBatch), m_queue.end());
            // On disk at once: a batch the server took is not sent again after a restart.
            save();
            changed = true;
        }
    } catch (...) {
        const QString failure = errorText(std::current_exception());
        if (!self)
            co_return;
        log(QStringLiteral("tacho history upload: ") + failure);
    }
    m_flushing = false;
    if (changed)
        notifyChanged();
}

} // namespace corvane::tacho
