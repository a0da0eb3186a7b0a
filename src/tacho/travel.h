#pragma once

#include "core/hook.h"
#include "core/json.h"
#include "core/observable.h"
#include "core/shared_result.h"
#include "tacho/travel_report.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace corvane::tacho {

// The travel report store: the report of one query (a period and a card, or the last 12 months)
// shown from the signed-in user's disk cache first and then from the server; the cache keeps the
// default report and the five newest other queries. Event-loop thread only.
class Travel : public Observable {
    Q_OBJECT
public:
    // query -> the server's decoded answer (nullopt for none); raises what the call raises.
    using Fetcher = std::function<QCoro::Task<std::optional<Json>>(QString query)>;
    // -> the decoded country outlines; held here for the travel screen.
    using BordersFetcher = std::function<QCoro::Task<std::optional<Json>>()>;

    static inline const QString kDefaultFile = QStringLiteral("last-12-months.json");
    static constexpr int kKeptQueries = 5;

    static Travel &instance();

    core::Hook<QCoro::Task<std::optional<Json>>(QString query)> fetcher;
    core::Hook<QCoro::Task<std::optional<Json>>()> bordersFetcher;

    std::optional<QString> owner() const { return m_owner; }
    // A new owner forgets the shown report and query.
    void setOwner(std::optional<QString> owner);

    const std::optional<TravelReport> &report() const { return m_report; }
    std::optional<QDateTime> at() const { return m_at; }
    bool stale() const { return m_stale; }
    bool loading() const { return m_loading; }
    std::optional<QString> currentQuery() const { return m_currentQuery; }

    // Shows the stored report of the query at once, then fetches it.
    QCoro::Task<void> show(std::optional<QString> card = {}, std::optional<QString> from = {},
                           std::optional<QString> to = {});
    // Fetches the shown query again. While a refresh runs, a newly shown query is fetched after it.
    QCoro::Task<void> refresh();
    // Brings the default report up to date after a card upload.
    QCoro::Task<void> cardSent();

    static QString query(const std::optional<QString> &card, const std::optional<QString> &from,
                         const std::optional<QString> &to);
    // The cache file name of a query.
    static QString fileName(const QString &query);

    // Back to a fresh start (tests).
    void reset();

private:
    struct Cached {
        TravelReport report;
        QDateTime modified;
    };

    QString folder() const;
    std::optional<Cached> read(const QString &query) const;
    void write(const QString &folder, const QString &query, const Json &answer);
    bool isShown(const QString &query) const;
    QCoro::Task<void> runRefresh();
    QCoro::Task<void> fetchOnce(QString query);

    std::optional<QString> m_owner;
    std::optional<TravelReport> m_report;
    std::optional<QDateTime> m_at;
    bool m_stale = false;
    bool m_loading = false;
    std::optional<QString> m_currentQuery;
    // Bumped by a new owner: an answer asked for the previous one is never shown.
    quint64 m_generation = 0;
    SharedResult<void> m_refreshing;
};

} // namespace corvane::tacho
