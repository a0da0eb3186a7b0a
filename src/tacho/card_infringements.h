#pragma once

#include "core/observable.h"
#include "tacho/infringement_report.h"
#include "tacho/report_cache.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace corvane::tacho {

class TachoFiles;

// The infringement report store: the report of the driver's zone and language, fetched through the
// activity store's fetcher, kept on disk, and refreshed when the card analysis moves on.
// Event-loop thread only.
class CardInfringements : public Observable {
    Q_OBJECT
public:
    // The as-of time of the card analysis that the card files store holds, or none.
    using AnalysisAsOf = std::function<std::optional<QDateTime>()>;

    static CardInfringements &instance();

    const std::optional<InfringementReport> &report() const { return m_report; }
    bool loading() const { return m_loading; }
    // The last server request failed, or there is no fetcher.
    bool offline() const { return m_offline; }
    bool watching() const { return m_watching; }

    // Shows the stored report first when none of this zone is shown, then asks the server.
    QCoro::Task<void> refresh();
    // Once per process: follows `files` (the card files store) and refreshes whenever the as-of
    // time of its analysis changes to another known time.
    void watch(const Observable &files, AnalysisAsOf analysisAsOf);
    // The watch of the card files store on the as-of time of its analysis (no-op once watching).
    static void watchCardFiles(TachoFiles &files);

    static QString path(const QString &zone, const QString &lang);
    static QString key(const QString &zone, const QString &lang);

    // Back to a fresh start, the watch dropped (tests).
    void reset();

private:
    std::optional<InfringementReport> readCache(const QString &key);
    void writeCache(const QString &key, const Json &answer, const QDateTime &at);

    std::optional<InfringementReport> m_report;
    bool m_loading = false;
    bool m_offline = false;
    bool m_watching = false;
    std::optional<QDateTime> m_seenAsOf;
    QMetaObject::Connection m_watch;
    ReportFolder m_folder{QStringLiteral("card_infringements")};
};

} // namespace corvane::tacho
