#pragma once

#include "core/hook.h"
#include "core/observable.h"
#include "tacho/activity_report.h"
#include "tacho/report_cache.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace corvane::tacho {

// The activity report store: the months with card data and one month day by day, fetched in the
// driver's chosen time zone and kept on disk; it also resolves that zone, and holds the fetcher,
// for the compensation and infringement stores. Event-loop thread only.
class CardActivities : public Observable {
    Q_OBJECT
public:
    static inline const QString kZonePreference = QStringLiteral("tacho.activityZone");

    static CardActivities &instance();

    // The route to the server for all three card report stores; none reads the caches only.
    core::Hook<QCoro::Task<std::optional<Json>>(QString path)> fetcher;
    // The computer's IANA zone name; a failure raises or gives an empty text. Unset: the clock's zone.
    std::function<QString()> zoneSource;

    QString zoneChoice() const { return m_zoneChoice; } // "utc", "phone" or an IANA zone name
    std::optional<QString> phoneZoneName() const { return m_phoneZoneName; }
    bool loaded() const { return m_loaded; }

    // Reads the zone preference once; later calls return at once.
    QCoro::Task<void> load();
    // Takes the driver's zone choice, announces it, then stores it.
    QCoro::Task<void> choose(QString zone);
    // The computer's zone name, kept after the first answer; none when the source fails (asked again next time).
    std::optional<QString> phoneZone();
    // The zone every report request is made in.
    QCoro::Task<QString> zone();

    QCoro::Task<std::optional<Kept<ActivityMonths>>> months(bool cachedOnly, std::optional<QString> card = {});
    // Raises JsonError when the report (fresh or stored) is not valid.
    QCoro::Task<std::optional<Kept<ActivityMonth>>> month(QString month, bool cachedOnly,
                                                          std::optional<QString> card = {});

    static QString monthsPath(const QString &zone, const std::optional<QString> &card);
    static QString monthPath(const QString &month, const QString &zone, const QString &lang,
                             const std::optional<QString> &card);
    // The cache key: kind, card, month, zone and locale.
    static QString key(const QString &kind, const std::optional<QString> &card, const QString &month,
                       const QString &zone, const QString &lang);

    // Back to a fresh start: no fetcher, no source, nothing loaded, the folder forgotten (tests).
    void reset();

private:
    ReportLookup lookup(const QString &kind, const std::optional<QString> &card, const QString &month,
                        const QString &zone, QString path) const;

    QString m_zoneChoice = QStringLiteral("utc");
    std::optional<QString> m_phoneZoneName;
    bool m_loaded = false;
    ReportFolder m_folder{QStringLiteral("card_activity")};
};

} // namespace corvane::tacho
