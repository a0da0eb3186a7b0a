#pragma once

#include "core/clock.h"
#include "core/json.h"
#include "map/geo.h"
#include "nav/driving_bans.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// The data of the driving-ban map: one ban of the server's ban map, the state of a country at a
// moment, and the reply of the ban-map request.
namespace corvane::ui::bans {

using nav::BanWindow;

// One ban of the ban map, as the server sends it. Fixed once read.
struct MapBan {
    struct RegionalWindow {
        QStringList regions;
        BanWindow window;
    };
    struct Road {
        QString ref;
        std::optional<QString> label;
        std::vector<map::Path> lines;
    };

    QString kind = QStringLiteral("other");
    QString country;
    QString area = QStringLiteral("country"); // "country": the whole country; else some roads or regions
    QString title;
    QString rule; // parts joined by " · "
    QString vehicle;
    std::vector<BanWindow> windows;
    std::vector<RegionalWindow> regionalWindows;
    std::vector<Road> roads;
    QStringList exemptions;
    std::optional<QString> note;
    std::optional<QString> source;
    bool manual = false;
    bool official = true;

    // Raises json::JsonError for a member of the wrong kind or an unreadable window. Times
    // without a zone are read in `naiveZone`.
    static MapBan fromJson(const Json &j, const QTimeZone &naiveZone);

    // The first window in force at `time` (start included, end excluded).
    const BanWindow *at(TimePoint time) const;
    // The window of the first regional window in force at `time`.
    const BanWindow *regionalAt(TimePoint time) const;
    // Of all windows (plain, then regional) starting after `time`, the earliest.
    const BanWindow *next(TimePoint time) const;
    // "A1 (Тракия), A2".
    QString roadsText() const;
    // The window starts after `time` and at most 3 hours later.
    static bool startsSoon(const BanWindow &window, TimePoint time);
};

// The state of a country at a moment, in rising severity.
enum class BanState { none, soon, partly, whole };

// The state of a country from its bans, in the order given.
BanState banState(std::span<const MapBan *const> bans, TimePoint time);
// 0xAARRGGBB of each state on the map, and of a country without data.
quint32 banStateColor(BanState state);
constexpr quint32 kNoDataColor = 0xFF2A3138;

// The reply of GET "/maps/bans/map".
struct BanMapReply {
    std::vector<MapBan> bans;
    std::vector<std::pair<QString, QString>> names; // code and display name, in the reply's order
    std::map<QString, QString> verified;            // code to the date the rules were checked
    std::optional<TimePoint> to;                    // the end of the period covered

    // Raises json::JsonError when any of it breaks the format.
    static BanMapReply read(const Json &reply, const QTimeZone &naiveZone);
};

// "2025-05-30" → "30.05.2025"; a text that does not split into three parts at "-" stays as it is.
QString dmy(const QString &text);

} // namespace corvane::ui::bans
