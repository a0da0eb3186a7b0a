#pragma once

#include "core/clock.h"
#include "core/json.h"
#include "nav/route_model.h"
#include "nav/time_format.h" // _two

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace corvane::nav {

// One time window of a driving ban. `offsetMin` is the ban zone's UTC offset; `from` and `to` are
// the zone's clock times as the ban states them.
struct BanWindow {
    TimePoint start;
    TimePoint end;
    QString from;
    QString to;
    int offsetMin = 0;

    // "22:00–06:00".
    QString hours() const;
    // Raises json::JsonError for a window without a readable "start" or "end". Times without a
    // zone are read in `naiveZone`.
    static BanWindow fromJson(const Json &j, const QTimeZone &naiveZone);
};

// A driving ban on a stretch of the route, as the server sends it.
struct RouteBan {
    QString code;
    QString kind = QStringLiteral("other");
    QString country;
    QString inCountry; // names the country where no road is named
    QString title;
    QString rule;
    QString vehicle;
    std::optional<QString> road;
    std::optional<QString> note;
    std::optional<QString> source;
    std::optional<QString> verified;
    QStringList refs; // road numbers
    QStringList exemptions;
    double fromM = 0; // route metres where the banned stretch begins
    double toM = 0;   // and where it ends
    bool maybe = false; // the server cannot tell whether the vehicle is concerned
    bool goodsOnly = false;
    std::vector<BanWindow> windows;
    bool primary = true;
    bool manual = false;

    // "A1, A2 (Тракия)", "(Тракия)", or `inCountry` when neither refs nor a road are known.
    QString where() const;
    // Raises json::JsonError for a ban without "from_m" or "to_m", with a member of the wrong kind,
    // or with an unreadable window.
    static RouteBan fromJson(const Json &j, const QTimeZone &naiveZone);
};

// A ban the vehicle will meet: where and when it enters and leaves the stretch, the first window
// that overlaps the passage, and the along-distance from which the ban applies. Texts tell times in
// the ban zone's clock (UTC moved by the window's offset).
struct BanHit {
    RouteBan ban;
    BanWindow window;
    TimePoint enterAt;
    TimePoint leaveAt;
    double atM = 0;

    bool inForceOnEntry() const;
    // The ban's title, where it applies and the window's hours, joined by blanks.
    QString headline() const;
    // What the driver meets, relative to `now`; `shortForm` leaves out when the vehicle leaves the
    // stretch. Adds " (местно време)" when the ban zone's offset is not the device's.
    QString detail(TimePoint now, bool shortForm = false, const Clock &clock = Clock::instance()) const;
    // "HH:MM" of t in the ban zone.
    QString clock(TimePoint t) const;
    // Whether the device's current UTC offset differs from the ban zone's.
    bool otherZone(const Clock &clock = Clock::instance()) const;
};

// The bans met when driving `route` from `along` on, starting at `now`, sorted by atM.
std::vector<BanHit> bansHit(const std::vector<RouteBan> &bans, const RouteData &route, TimePoint now, double along);

// "HH:MM" of t in a zone `offsetMin` minutes from UTC; with `midnightEnds` 00:00 reads "24:00".
QString banClockText(TimePoint t, int offsetMin, bool midnightEnds);
// When t falls, in that zone and relative to `now`'s date there: "в 22:00", "утре в 22:00",
// "пет в 22:00"; with `until` "до 22:00", "до утре 22:00", "до пет 22:00". With `midnightEnds` an
// instant at 00:00 ends the day before.
QString banPhrase(TimePoint t, int offsetMin, TimePoint now, bool until, bool midnightEnds);

// The short name of an ISO weekday (1 = Monday); any other value is Sunday.
QString weekdayShort(int weekday);

// The driving bans along the rest of one route, asked from the server when due and kept until a
// newer good answer. One request at a time; after a failure nothing is asked for 120 s, and the
// previous bans stay. Event-loop thread only.
//
//   never fetched --update--> busy --good reply--> fresh --30 min, or 12 h before `until`--> due
//                              \--error--> failed (previous bans kept) --120 s--> due
class BansOnRoute : public QObject {
public:
    // Sends the request rows, gives the reply {"bans", "until"}; raises on any failure.
    using Fetch = std::function<QCoro::Task<Json>(Json rows)>;

    BansOnRoute(Fetch fetch, RoutePtr route, const Clock &clock = Clock::instance(), QObject *parent = nullptr);

    bool due(TimePoint now) const;
    // Asks when due; true when a new answer was stored.
    QCoro::Task<bool> update(TimePoint now, double along);
    // [lat, lng, along, seconds until there] for the simplified rest of the route.
    Json points(double along) const;
    std::vector<BanHit> hits(TimePoint now, double along) const;

    // Reads a reply; raises json::JsonError when any of it is malformed.
    struct Reply {
        std::vector<RouteBan> bans;
        std::optional<TimePoint> until;
    };
    static Reply readReply(const Json &reply, const QTimeZone &naiveZone);

    Fetch fetch;
    RoutePtr route;
    std::vector<RouteBan> bans;
    std::optional<TimePoint> until;
    std::optional<TimePoint> fetchedAt;
    std::optional<TimePoint> failedAt;
    bool busy = false;

private:
    const Clock &m_clock;
};

} // namespace corvane::nav
