/*
 * Keeps the infringement report for the screens and renews it when the card analysis gets a new
 * as-of time. refresh() settles zone and language, may show a stored report, then asks the server
 * through the activity store's fetcher and stores the answer. watch() starts that same refresh
 * from the change signal of another store. Failures in reading the cache or fetching are logged
 * here and do not reach the caller.
 */
#include "tacho/card_infringements.h"

#include "core/url_text.h"
#include "i18n/lang.h"
#include "tacho/card_activity.h"
#include "tacho/tacho_files.h"

#include <QFileInfo>
#include <QPointer>

namespace corvane::tacho {

namespace {
const QString kLog = QStringLiteral("card infringements");
}

CardInfringements &CardInfringements::instance()
{
    static CardInfringements store;
    return store;
}

QString CardInfringements::path(const QString &zone, const QString &lang)
{
    return QStringLiteral("/my/tacho/infringements?tz=") + formComponent(zone) + QStringLiteral("&lang=") + lang;
}

QString CardInfringements::key(const QString &zone, const QString &lang)
{
    return cacheKey({QStringLiteral("report"), zone, lang});
}

// A failed read is logged and counts as no stored report, so refresh() still goes on to the
// server. The last field is false here and true for a server answer.
std::optional<InfringementReport> CardInfringements::readCache(const QString &key)
{
    try {
        QString file = m_folder.fileOf(key);
        // Any report beats an empty screen: the newest of another zone or language stands in.
        if (!QFileInfo::exists(file))
            file = m_folder.newestJson();
        if (file.isEmpty())
            return std::nullopt;
        auto kept = m_folder.read(file);
        if (!kept)
            return std::nullopt;
        return InfringementReport{std::move(kept->data), kept->at, false};
    } catch (...) {
        logReportLine(kLog + QStringLiteral(" kept: ") + errorText(std::current_exception()));
        return std::nullopt;
    }
}

void CardInfringements::writeCache(const QString &key, const Json &answer, const QDateTime &at)
{
    keep(m_folder, ReportLookup{{}, key, {}, kLog}, answer, at);
}

QCoro::Task<void> CardInfringements::refresh()
{
    CardActivities &activities = CardActivities::instance();
    const QString zone = co_await activities.zone();
    const QString lang = Lang::instance().locale();
    // Fixed before the request, so the answer is stored under the zone and language it was asked
    // in, even if the driver changes them meanwhile.
    const QString k = key(zone, lang);

    // A report already shown in this zone stays until the server answers, even when only the
    // language has changed.
    if (!m_report || m_report->tz() != zone) {
        if (auto cached = readCache(k)) {
            m_report = std::move(cached);
            notifyChanged();
        }
    }
    if (!activities.fetcher) {
        m_offline = true;
    } else {
        m_loading = true;
        notifyChanged();
        try {
            const ReportFetcher fetch = activities.fetcher.function(); // the shell may clear it meanwhile
            const auto answer = co_await fetch(path(zone, lang));
            // Anything but an object leaves the report and the offline flag as they were.
            if (answer && answer->is_object()) {
                // One time serves both the shown report and the stored copy.
                const QDateTime at = keptNow();
                m_report = InfringementReport{*answer, at, true};
                m_offline = false;
                writeCache(k, *answer, at);
            }
        } catch (...) {
            logReportLine(kLog + QStringLiteral(": ") + errorText(std::current_exception()));
            m_offline = true;
        }
        m_loading = false;
    }
    notifyChanged();
}

void CardInfringements::watch(const Observable &files, AnalysisAsOf analysisAsOf)
{
    if (m_watching)
        return;
    m_watching = true;
    // The as-of time known at the start counts as seen, so watching alone triggers no refresh. If
    // there is none yet, the first analysis to arrive does.
    m_seenAsOf = analysisAsOf ? analysisAsOf() : std::nullopt;
    m_watch = connect(&files, &Observable::changed, this, [this, asOf = std::move(analysisAsOf)] {
        const auto now = asOf ? asOf() : std::nullopt;
        // Losing the analysis keeps the last seen time, so its return with the same time asks for
        // nothing.
        if (!now || now == m_seenAsOf)
            return;
        // Recorded before the refresh starts, so further signals with the same time do not start
        // another.
        m_seenAsOf = now;
        // The store is passed as a parameter because parameters are copied into the coroutine's
        // frame; captures would die with this temporary lambda at the first suspension.
        [](CardInfringements *self) -> QCoro::Task<void> {
            try {
                co_await self->refresh();
            } catch (...) {
                logReportLine(kLog + QStringLiteral(": ") + errorText(std::current_exception()));
            }
        }(this);
    });
}

void CardInfringements::watchCardFiles(TachoFiles &files)
{
    // The QPointer turns null when the files store is destroyed, and the as-of time is then none.
    instance().watch(files, [f = QPointer<TachoFiles>(&files)] {
        return f && f->analysis() ? f->analysis()->asOf() : std::nullopt;
    });
}

void CardInfringements::reset()
{
    // The old connection has to go, because with m_watching cleared a later watch() connects anew.
    disconnect(m_watch);
    m_report.reset();
    m_loading = false;
    m_offline = false;
    m_watching = false;
    m_seenAsOf.reset();
    m_folder.reset();
}

} // namespace corvane::tacho
