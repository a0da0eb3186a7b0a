/*
 * Plays the company's server for the demo: the constructor puts sample accounts, tasks and
 * messages into memory and registers a handler per path on the fake server. A driver signs in,
 * issueTokens() hands out a token pair, and routes added through authed() then check the access
 * token before they read or change the shared data. There is one session at a time, held in
 * m_account, m_access and m_refresh. What the dispatcher does goes into the same data and is
 * pushed over the realtime service to the signed-in user's channel. The handlers keep this
 * object's address, so it must outlive their use.
 */
#include "demo_company.h"

#include "demo_bans.h"
#include "demo_card_activity.h"
#include "demo_card_reports.h"
#include "demo_crew.h"
#include "demo_travel.h"
#include "nav/geo.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QDateTime>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace corvane::demo {

using fakes::RecordedRequest;
using fakes::Reply;

namespace {

constexpr std::int64_t kUserId = 7;
constexpr std::int64_t kPersonalUserId = 8;
constexpr std::int64_t kPinChangeUserId = 9;
// Registration adds the current number of accounts to this: with the three built-in ones the first
// new account gets 103.
constexpr std::int64_t kFirstRegisteredId = 100;
constexpr std::int64_t kCompanyId = 3;

// A random UUID without braces and dashes, 32 hexadecimal digits; used where a value merely has to
// differ from the earlier ones.
QString freshToken()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).remove(QLatin1Char('-'));
}

// A UTC time relative to now, in the past when negative: -3600 is an hour ago. Sample data built
// with it looks current whenever the demo starts.
QString isoIn(qint64 seconds)
{
    return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(Qt::ISODate);
}

Json stop(std::int64_t id, int position, const char *type, const char *name, const char *address, double lat,
          double lng, const char *status, Json requirements = Json::array(), Json attachments = Json::array())
{
    Json s{{"id", id},           {"position", position}, {"type", type}, {"name", name},
           {"address", address}, {"lat", lat},           {"lng", lng},   {"arrival_radius_m", 300}};
    // Windows of two hours, three hours apart by position: stop 1 is expected from 3 to 5 hours
    // from now, stop 2 from 6 to 8.
    s["window_from"] = json::str(isoIn(position * 3 * 3600));
    s["window_to"] = json::str(isoIn(position * 3 * 3600 + 2 * 3600));
    s["contact_name"] = "Склад Север";
    s["contact_phone"] = "+359 2 000 0000";
    // The null members are set on purpose, so that the keys exist before anything has happened at
    // the stop; the status route fills the two times in later.
    s["notes"] = nullptr;
    s["status"] = status;
    s["arrived_at"] = nullptr;
    s["done_at"] = nullptr;
    s["requirements"] = std::move(requirements);
    s["attachments"] = std::move(attachments);
    return s;
}

// The parkings of the demo motorway as drivers reported them: stop id, parking id, occupancy
// ("" for none) and the facts sent with the stop.
struct DemoParking {
    // Has to equal the "id" of a road stop, which is how demoStopsAlong() finds the facts to
    // merge.
    const char *stopId;
    // The number a client sends to the occupancy route; demoStopsAlong() hands it out as
    // "parking_id".
    std::int64_t parkingId;
    const char *status;
    int free;
    Json facts;
};

// Built on the first call and shared from then on, so the references given out stay valid.
const std::vector<DemoParking> &demoParkings()
{
    static const std::vector<DemoParking> parkings{
        {"s10", 9101, "free", 14,
         Json{{"fee", false}, {"capacity", 40}, {"opening_hours", "24/7"}, {"road", "A1"}, {"direction", "Бийфорд"},
              {"amenities", {"toilets", "lighting"}}, {"data_by", {"osm"}}}},
        {"s16", 9102, "almost_full", 3,
         Json{{"fee", true}, {"price", {{"amount", 12}, {"currency", "EUR"}, {"per", "night"}}}, {"capacity", 60},
              {"road", "A1"}, {"amenities", {"restaurant", "fuel", "toilets", "shower", "wifi"}},
              {"data_by", {"osm", "шофьори"}}}},
        {"s18", 9103, "full", 0,
         Json{{"fee", true}, {"charge", "в брой"}, {"capacity", 120}, {"opening_hours", "24/7"},
              {"amenities", {"restaurant", "fuel", "guarded", "cctv", "shower", "laundry"}}, {"data_by", {"osm"}}}},
    };
    return parkings;
}

// Made anew for each answer and dated five minutes back, so the report never grows old while the
// demo runs. Both the road stops and the occupancy route use it and therefore agree.
Json demoOccupancy(const DemoParking &p)
{
    return Json{{"status", p.status}, {"free", p.free}, {"at", json::str(isoIn(-300))}};
}

// The road stops along the demo motorway: the router's parking at 10 km and rest area at 16 km,
// a fuel station at 3 km, a roadside inn at 7.5 km and a truck stop near Beeford, with the
// parking facts and occupancy of those that have a parking.
Json demoStopsAlong(const fakes::FakeRouter &router)
{
    Json stops = router.stopsAlong();
    Json fuel = fakes::FakeRouter::stopJson(mapgen::demoRoadside("s3"));
    fuel["fuel"] = true;
    fuel["food"] = true;
    Json inn = fakes::FakeRouter::stopJson(mapgen::demoRoadside("s7"));
    inn["food"] = true;
    inn["address"] = "Демо магистрала, км 7";
    Json truckStop = fakes::FakeRouter::stopJson(mapgen::demoRoadside("s18"));
    truckStop["fuel"] = true;
    truckStop["food"] = true;
    truckStop["address"] = "Бийфорд, Източна зона 4";
    stops.push_back(fuel);
    stops.push_back(inn);
    stops.push_back(truckStop);
    // Joins by stop id. The fuel station s3 and the inn s7 have no entry in demoParkings() and
    // stay without parking facts. update() overwrites keys of the same name, so a fact given there
    // wins over the value the stop came with.
    for (Json &stop : stops)
        for (const DemoParking &p : demoParkings())
            if (stop.value("id", std::string()) == p.stopId) {
                stop["parking_id"] = p.parkingId;
                stop.update(p.facts);
                stop["occupancy"] = demoOccupancy(p);
            }
    return stops;
}

// A raster tile of the demo: a checker whose shades follow the tile's place, with a frame, so that
// neighbours are told apart. Drawn without fonts: the demo server has no window system.
QImage demoTile(int z, int x, int y)
{
    QImage image(256, 256, QImage::Format_RGB32);
    // Tiles that share an edge differ in the parity of x + y and so get different grounds.
    const bool odd = (x + y) % 2 != 0;
    image.fill(odd ? QColor(0xdf, 0xe8, 0xd0) : QColor(0xe8, 0xe4, 0xd8));
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xc8, 0xd8, 0xb8));
    // Two to seven squares a side, depending on the zoom: level 10 gives 2 + 4 = 6, each about
    // 42.7 pixels wide. The level must not be negative, or the count could reach zero; the tile
    // route refuses such levels.
    const int cells = 2 + z % 6;
    const double cell = 256.0 / cells;
    for (int row = 0; row < cells; ++row)
        for (int column = (row + z) % 2; column < cells; column += 2)
            p.drawRect(QRectF(column * cell, row * cell, cell, cell));
    p.setPen(QPen(QColor(0x9a, 0x8f, 0x7a), 2));
    p.setBrush(Qt::NoBrush);
    // The pen is two pixels wide and centred on the line, so an inset of one pixel keeps the whole
    // frame inside the 256 pixel tile.
    p.drawRect(QRectF(1, 1, 254, 254));
    return image;
}

Json requirement(const char *type, const char *label, bool required = true)
{
    return Json{{"document_type", type}, {"label", label}, {"required", required}};
}

// The motorway's direction sign at the fork to the slip road (keep left for the A1 to Beeford), on
// a route that passes the fork with no maneuver of its own there.
void addForkSign(Json &route, nav::Point fork)
{
    // An answer without a line or without maneuvers is left as it is.
    if (!route.contains("polyline") || !route.contains("actions"))
        return;
    const Json &line = route["polyline"];
    const auto point = [&line](std::size_t i) { return nav::Point{line[i][0].get<double>(), line[i][1].get<double>()}; };
    // Distance on a flat map taken at the latitude of the first point, good enough for the short
    // steps between neighbouring points.
    const auto metres = [](nav::Point a, nav::Point b) {
        const nav::FlatFrame flat(a.lat);
        return std::hypot(flat.x(b.lng) - flat.x(a.lng), nav::FlatFrame::y(b.lat) - nav::FlatFrame::y(a.lat));
    };
    double along = 0;
    // Walks the line, adding up its length, until a point lies within 15 m of the fork. Only the
    // points are compared, not the stretches between them, so a line with wide gaps could pass the
    // fork unnoticed. A route that never comes near it gets no sign.
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i > 0)
            along += metres(point(i - 1), point(i));
        if (metres(point(i), fork) > 15)
            continue;
        const long at = std::lround(along);
        Json &actions = route["actions"];
        const auto near = [at](const Json &a) { return std::abs(a.value("at_m", 0L) - at) < 100; };
        // No sign in the first 100 m, nor when a maneuver stands less than 100 m before or behind:
        // with the fork at 6000 an action at 5950 rules it out, one at 5900 does not. A maneuver
        // without "at_m" counts as standing at 0.
        if (at < 100 || std::any_of(actions.begin(), actions.end(), near))
            return;
        // Inserting before the first later maneuver keeps the list ordered by distance; when there
        // is none, the sign goes to the end.
        const auto after = std::find_if(actions.begin(), actions.end(), [at](const Json &a) { return a.value("at_m", 0L) > at; });
        actions.insert(after, Json{{"type", "keep"}, {"direction", "left"}, {"instruction", "Дръжте се вляво към Бийфорд"},
                                   {"lat", fork.lat}, {"lng", fork.lng}, {"at_m", at}, {"length_m", 0},
                                   {"sign_refs", Json::array({"A1", "E80"})}, {"sign_to", Json::array({"Бийфорд", "Сийтаун"})}});
        return;
    }
}

} // namespace

// The order matters in places: the catch-all route is registered before the others, m_realtime
// exists before a handler can issue tokens, and the sample data is complete before the routes that
// serve it are added. Options are read when a request comes, not here.
DemoCompany::DemoCompany(fakes::FakeServer &server, DemoOptions options, QObject *parent)
    : QObject(parent)
    , m_server(server)
    , m_options(options)
{
    // The first flag after the name marks an individual without a company, the second an account
    // that still has to change its PIN. The built-in accounts share one starting PIN.
    m_accounts = {Account{kUserId, kEmail, kPin, crew::driverName()},
                  Account{kPersonalUserId, kPersonalEmail, kPin, QStringLiteral("Мария Личен"), true},
                  Account{kPinChangeUserId, kPinChangeEmail, kPin, QStringLiteral("Петър Нов"), false, true}};
    // Unknown paths first: every later route wins over this one.
    m_server.on("*", QStringLiteral("/*"), Reply::json(Json{{"message", "Not Found"}}, 404));
    // The key has to be the one that user() tells the client under "realtime".
    m_realtime = std::make_unique<fakes::FakeRealtimeService>(server, QStringLiteral("demo-key"),
                                                              freshToken().toUtf8());
    m_maps = std::make_unique<DemoMaps>(server);

    makeFleet();

    // Merged into the three sample tasks by update(), so they share one truck and trailer.
    Json plates{{"vehicle", {{"plate", crew::kTruckPlate}}}, {"trailer", {{"plate", crew::kTrailerPlate}}}};
    Json t1{{"id", 101},
            {"number", "Д-101"},
            {"title", "Ейтън → Бийфорд, строителни материали"},
            {"customer", "Примерен Строй АД"},
            {"status", "in_progress"},
            {"notes", "Разтоварване само с кран."},
            {"planned_start_at", json::str(isoIn(-3600))}};
    t1.update(plates);
    // The first task runs on the demo's roads: the free map opens at its open stop.
    const nav::Point ayton = m_router.ayton(), beeford = m_router.beeford();
    t1["stops"] = Json::array(
        {stop(1001, 1, "load", "База Ейтън", "ул. Явор 1, Ейтън", ayton.lat, ayton.lng, "done",
              Json::array({requirement("cmr", "ЧМР")}),
              Json::array({Json{{"id", 8001}, {"document_type", "cmr"}, {"original_name", "cmr-101.pdf"}}})),
         stop(1002, 2, "unload", "Обект Бийфорд", "ул. Бор 5, Бийфорд", beeford.lat, beeford.lng, "arrived",
              Json::array({requirement("cmr", "ЧМР"), requirement("seal", "Пломба"),
                           requirement("photo", "Снимка на товара", false)}),
              Json::array({Json{{"id", 8002}, {"document_type", "seal"}, {"original_name", "seal-101.jpg"}}})),
         stop(1007, 3, "border", "ГКПП Капитан Андреево", "Път I-8", 41.7167, 26.3167, "pending")});
    // By position in the array above: stop 0 was finished half an hour ago and stop 1 was reached
    // ten minutes ago, in line with their statuses "done" and "arrived".
    t1["stops"][0]["done_at"] = json::str(isoIn(-1800));
    t1["stops"][1]["arrived_at"] = json::str(isoIn(-600));

    Json t2{{"id", 102},
            {"number", "Д-102"},
            {"title", "Пловдив → Бургас, палети"},
            {"customer", "Морски Склад ЕООД"},
            {"status", "assigned"},
            {"notes", nullptr},
            {"planned_start_at", json::str(isoIn(6 * 3600))}};
    t2.update(plates);
    t2["stops"] = Json::array(
        {stop(1003, 1, "load", "Склад Пловдив", "Индустриална зона, Пловдив", 42.1500, 24.7800, "pending",
              Json::array({requirement("cmr", "ЧМР")})),
         stop(1004, 2, "border", "Контролен пункт", "Път I-6", 42.4900, 26.5000, "pending"),
         stop(1005, 3, "unload", "Пристанище Бургас", "Пристанищна 1, Бургас", 42.4930, 27.4720, "pending",
              Json::array({requirement("delivery_note", "Стокова разписка")}))});

    Json t3{{"id", 103},
            {"number", "Д-103"},
            {"title", "Технически преглед"},
            {"customer", nullptr},
            {"status", "accepted"},
            {"notes", "Сервизът отваря в 8:00."},
            {"planned_start_at", json::str(isoIn(24 * 3600))}};
    t3.update(plates);
    t3["stops"] = Json::array({stop(1006, 1, "service", "Сервиз Запад", "ул. Сервизна 3, София", 42.7100,
                                    23.2500, "pending")});
    // The three tasks start as in progress, assigned and accepted, so the list shows different
    // stages and task 102 can be tried with the accept route.
    m_tasks = Json::array({t1, t2, t3});

    // Added from the oldest to the newest, so that message() numbers them in that order; the list
    // is turned round afterwards.
    m_messages = Json::array();
    m_messages.push_back(message(QStringLiteral("Добро утро! Товарът за Бургас е готов след 14:00."), false));
    m_messages.push_back(message(QStringLiteral("Разбрано."), true));
    m_messages.push_back(message(QStringLiteral("Обади се, когато разтовариш в Пловдив."), false));
    m_messages.push_back(message(QStringLiteral("Утре магистралата е затворена до обяд."), false));
    // back() is the message just added, so this has to come before the list is reversed.
    m_messages.back()["audience"] = "all";
    // Newest first; the dispatcher's messages are unread.
    std::reverse(m_messages.begin(), m_messages.end());

    // --- sign-in ---
    m_server.on("POST", QStringLiteral("/v1/auth/driver/login"), [this](const RecordedRequest &r) {
        const Json body = r.json().value_or(Json::object());
        const QString email = json::stringOr(body, "email").trimmed().toLower();
        const auto account = std::find_if(m_accounts.begin(), m_accounts.end(),
                                          [&](const Account &a) { return a.email == email; });
        if (account == m_accounts.end() || json::stringOr(body, "pin") != account->pin)
            return Reply::json(Json{{"message", "Грешен имейл или ПИН."}}, 422);
        // An index, not a pointer: registration appends to m_accounts, which may move its
        // elements.
        m_account = std::size_t(account - m_accounts.begin());
        // Signing in with address and PIN gives the full number of tries back and lifts a lock,
        // which neither refresh nor unlock does.
        m_attemptsLeft = kPinAttempts;
        m_locked = false;
        return issueTokens();
    });
    // Registration makes an account of one's own and signs it in; one address is taken.
    m_server.on("POST", QStringLiteral("/v1/auth/register"), [this](const RecordedRequest &r) {
        const Json body = r.json().value_or(Json::object());
        const QString email = json::stringOr(body, "email").trimmed().toLower();
        const bool taken = email == kTakenEmail || std::any_of(m_accounts.begin(), m_accounts.end(),
                                                               [&](const Account &a) { return a.email == email; });
        if (taken)
            return Reply::json(Json{{"errors", {{"email", {"Имейлът е зает."}}}}, {"message", "Invalid"}}, 422);
        // The trailing flag makes it an individual account, so user() answers with a null company.
        m_accounts.push_back(Account{kFirstRegisteredId + std::int64_t(m_accounts.size()), email,
                                     json::stringOr(body, "pin"), json::stringOr(body, "name"), true});
        m_account = m_accounts.size() - 1;
        m_attemptsLeft = kPinAttempts;
        m_locked = false;
        return issueTokens();
    });
    // Exchanges the refresh token for a new pair; issueTokens() replaces the old one, so it works
    // once.
    m_server.on("POST", QStringLiteral("/v1/auth/refresh"), [this](const RecordedRequest &r) {
        const Json body = r.json().value_or(Json::object());
        // An empty m_refresh means that nobody is signed in; without this test an empty token in
        // the request would equal it after a logout. The token is checked before the lock, so an
        // outdated one is reported as such even on a locked device.
        if (m_refresh.isEmpty() || json::stringOr(body, "refresh_token") != m_refresh)
            return Reply::json(Json{{"error", "invalid_refresh_token"}, {"message", "Сесията е изтекла."}}, 401);
        if (m_locked)
            return Reply::json(Json{{"error", "device_locked"}, {"message", "Устройството е заключено."}}, 401);
        return issueTokens();
    });
    m_server.on("POST", QStringLiteral("/v1/auth/driver/unlock"), [this](const RecordedRequest &r) {
        const Json body = r.json().value_or(Json::object());
        if (m_refresh.isEmpty() || json::stringOr(body, "refresh_token") != m_refresh)
            return Reply::json(Json{{"error", "invalid_refresh_token"}, {"message", "Сесията е изтекла."}}, 401);
        // Comes before the PIN check, so that the right PIN does not open a device that is already
        // locked.
        if (m_locked)
            return Reply::json(Json{{"error", "device_locked"}, {"message", "Устройството е заключено."}}, 401);
        if (json::stringOr(body, "pin") != m_accounts[m_account].pin) {
            // The try that uses up the count answers "device_locked" at once; a client never sees
            // "attempts_left" at 0.
            --m_attemptsLeft;
            if (m_attemptsLeft <= 0) {
                m_locked = true;
                return Reply::json(Json{{"error", "device_locked"}, {"message", "Устройството е заключено."}}, 401);
            }
            return Reply::json(Json{{"message", "Грешен ПИН."}, {"attempts_left", m_attemptsLeft}}, 422);
        }
        // Success refills the tries, so wrong PINs do not add up from one unlock to the next. The
        // answer carries a new token pair as well.
        m_attemptsLeft = kPinAttempts;
        return issueTokens();
    });
    authed("POST", QStringLiteral("/v1/auth/logout"), [this](const RecordedRequest &) {
        // With m_access empty authorised() refuses the protected routes until the next
        // issueTokens(). The account, its tasks and its messages stay in memory.
        m_access.clear();
        m_refresh.clear();
        m_realtime->acceptToken(freshToken()); // nobody holds it
        return Reply::empty(204);
    });

    // --- the user ---
    authed("GET", QStringLiteral("/v1/me"), [this](const RecordedRequest &) { return Reply::json(Json{{"user", user()}}); });
    // Accepted but not stored: user() goes on answering "bg".
    authed("*", QStringLiteral("/v1/me/locale"), [](const RecordedRequest &) { return Reply::empty(204); });
    authed("*", QStringLiteral("/v1/me/pin"), [this](const RecordedRequest &r) {
        const Json body = r.json().value_or(Json::object());
        Account &account = m_accounts[m_account];
        if (json::stringOr(body, "current_pin") != account.pin)
            return Reply::json(Json{{"message", "Грешен ПИН."}}, 422);
        // Later sign-ins and unlocks compare with this new PIN. The flag is cleared with it, so
        // the next user() no longer asks for a change. The tokens stay as they are.
        account.pin = json::stringOr(body, "pin");
        account.pinChangeRequired = false;
        return Reply::json(Json{{"message", "ПИН-ът е сменен."}});
    });

    routeVehicles();

    // --- the driver card's activity report ---
    authed("GET", QStringLiteral("/v1/my/tacho/activity/months"), [this](const RecordedRequest &r) {
        // One switch for the activity, travel, infringement and compensation reports, so that the
        // page can be shown failing. The analysis route does not look at it and keeps answering.
        if (m_cardReportsDown)
            return Reply::json(Json{{"message", "Service unavailable"}}, 503);
        return Reply::json(demoActivityMonths(QUrlQuery(QString::fromUtf8(r.query)).queryItemValue(QStringLiteral("card"))));
    });
    authed("GET", QStringLiteral("/v1/my/tacho/activity"), [this](const RecordedRequest &r) {
        if (m_cardReportsDown)
            return Reply::json(Json{{"message", "Service unavailable"}}, 503);
        const QUrlQuery q(QString::fromUtf8(r.query));
        // Full decoding turns percent sequences back into characters: a zone sent as
        // Europe%2FSofia arrives as Europe/Sofia.
        auto value = [&](const char *key) { return q.queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };
        return Reply::json(demoActivityMonth(value("month"), value("card"), value("tz"), value("lang")));
    });

    // --- tasks ---
    authed("GET", QStringLiteral("/v1/my/tasks"), [this](const RecordedRequest &) {
        // Finished and cancelled tasks stay in m_tasks and are merely left out here.
        Json open = Json::array();
        for (const Json &t : m_tasks)
            if (t["status"] != "completed" && t["status"] != "cancelled")
                open.push_back(t);
        return Reply::json(open);
    });
    authed("POST", QStringLiteral("/v1/tasks/*"), [this](const RecordedRequest &r) {
        // "/v1/tasks/102/accept" splits into four parts, with the id in parts[2]. A part that is
        // no number becomes 0, so the lookup fails and the answer is 404, as for an unknown
        // action.
        const QStringList parts = r.path.split(QLatin1Char('/'), Qt::SkipEmptyParts); // v1 tasks <id> accept
        Json *task = parts.size() == 4 && parts[3] == u"accept" ? findTask(parts[2].toLongLong()) : nullptr;
        if (!task)
            return Reply::json(Json{{"message", "Not Found"}}, 404);
        // Only an assigned task changes. Accepting one that is already further on returns it
        // unchanged, so a repeated request does no harm.
        if ((*task)["status"] == "assigned")
            (*task)["status"] = "accepted";
        return Reply::json(*task);
    });
    authed("POST", QStringLiteral("/v1/stops/*"), [this](const RecordedRequest &r) {
        const QStringList parts = r.path.split(QLatin1Char('/'), Qt::SkipEmptyParts); // v1 stops <id> status|attachments
        Json *task = nullptr;
        // When a stop is found, findStop() has set the task too, so it needs no check of its own
        // below.
        Json *s = parts.size() == 4 ? findStop(parts[2].toLongLong(), &task) : nullptr;
        if (!s)
            return Reply::json(Json{{"message", "Not Found"}}, 404);
        if (parts[3] == u"status") {
            const QString status = json::stringOr(r.json().value_or(Json::object()), "status");
            static const QStringList known{QStringLiteral("pending"), QStringLiteral("en_route"),
                                           QStringLiteral("arrived"), QStringLiteral("working"),
                                           QStringLiteral("done"),
                                           QStringLiteral("skipped")};
            if (!known.contains(status))
                return Reply::json(Json{{"message", "Непознато състояние."}}, 422);
            (*s)["status"] = json::str(status);
            // The server's own time is taken, whatever the request says. Sending the same status
            // again moves the time forward.
            if (status == u"arrived")
                (*s)["arrived_at"] = json::str(now());
            if (status == u"done")
                (*s)["done_at"] = json::str(now());
            // A status for one of its stops starts the task, even if it was never accepted.
            if ((*task)["status"] == "assigned" || (*task)["status"] == "accepted")
                (*task)["status"] = "in_progress";
            // Skipped stops count as closed. Task 103 has a single stop, so reporting it done
            // takes the task from accepted through in progress to completed in one request, and it
            // disappears from the open list.
            bool allClosed = true;
            for (const Json &other : (*task)["stops"])
                allClosed = allClosed && (other["status"] == "done" || other["status"] == "skipped");
            if (allClosed)
                (*task)["status"] = "completed";
            return Reply::json(*s);
        }
        if (parts[3] == u"attachments") {
            // No value when the body cannot be read as form parts; answered like a form without a
            // file.
            const auto form = r.parts();
            if (!form)
                return Reply::json(Json{{"message", "Липсва файл."}}, 422);
            QString type, name;
            // The field "document_type" gives the kind and a part with a file name is the file;
            // the last one wins if there are several. Just the name is kept, not the contents.
            for (const auto &part : *form) {
                if (part.name == u"document_type")
                    type = QString::fromUtf8(part.data);
                else if (part.fileName && !part.fileName->isEmpty())
                    name = *part.fileName;
            }
            if (name.isEmpty())
                return Reply::json(Json{{"message", "Липсва файл."}}, 422);
            Json a{{"id", m_nextAttachment++}, {"document_type", json::str(type)}, {"original_name", json::str(name)}};
            (*s)["attachments"].push_back(a);
            // One count for the attachments of whichever stop, under a key without its id.
            ++m_uploads[QStringLiteral("/stops/attachments")];
            return Reply::json(a, 201);
        }
        return Reply::json(Json{{"message", "Not Found"}}, 404);
    });

    // --- chat ---
    authed("GET", QStringLiteral("/v1/messages"), [this](const RecordedRequest &) { return Reply::json(m_messages); });
    authed("POST", QStringLiteral("/v1/messages"), [this](const RecordedRequest &r) {
        const QString body = json::stringOr(r.json().value_or(Json::object()), "body").trimmed();
        if (body.isEmpty())
            return Reply::json(Json{{"message", "Съобщението е празно."}}, 422);
        // Put in front, as the list runs from newest to oldest. The same message is answered and
        // pushed, so a listening client gets it twice and can tell by the id that it is one.
        Json m = message(body, true);
        m_messages.insert(m_messages.begin(), m);
        m_realtime->push(userChannel(), QStringLiteral("message.created"), Json{{"message", m}});
        return Reply::json(m, 201);
    });
    authed("POST", QStringLiteral("/v1/messages/read"), [this](const RecordedRequest &) {
        // The driver's own messages were marked read when created, and those read earlier keep
        // their time.
        for (Json &m : m_messages)
            if (!m["from_driver"].get<bool>() && m["read_at"].is_null())
                m["read_at"] = json::str(now());
        return Reply::empty(204);
    });

    // --- maps: tile templates only at the demo server itself, so nothing leaves the loopback ---
    authed("GET", QStringLiteral("/v1/maps/config"), [this](const RecordedRequest &) {
        // Built from the server's address at the time of the request; {z}, {x} and {y} stay in the
        // text for the client to fill in.
        const std::string tiles = json::str(m_server.url() + QStringLiteral("/tiles/{z}/{x}/{y}.png"));
        // The night address differs in its query only. The tile route looks at the path alone, so
        // both draw the same picture.
        const std::string night = json::str(m_server.url() + QStringLiteral("/tiles/{z}/{x}/{y}.png?night=1"));
        return Reply::json(Json{{"routing", true},
                                {"tiles_provider", "demo"},
                                {"tiles_url", tiles},
                                {"tiles_url_night", tiles},
                                {"traffic_url", nullptr},
                                {"styles", Json::array({Json{{"key", "demo-raster"},
                                                            {"name", "Демо растер"},
                                                            {"day_url", tiles},
                                                            {"night_url", tiles}},
                                                       Json{{"key", "demo-day-night"},
                                                            {"name", "Демо ден и нощ"},
                                                            {"day_url", tiles},
                                                            {"night_url", night}}})}});
    });
    // Raster tiles that show their own level and number.
    m_server.on("GET", QStringLiteral("/tiles/*"), [](const RecordedRequest &r) {
        // Cuts off the prefix and the four characters of ".png": "/tiles/12/2345/1500.png" leaves
        // "12/2345/1500". That the ending really was ".png" is checked below, together with the
        // numbers.
        const QStringList parts = r.path.mid(QStringLiteral("/tiles/").size()).chopped(4).split(QLatin1Char('/'));
        bool ok[3] = {false, false, false};
        const int z = parts.size() == 3 ? parts[0].toInt(&ok[0]) : 0;
        const int x = parts.size() == 3 ? parts[1].toInt(&ok[1]) : 0;
        const int y = parts.size() == 3 ? parts[2].toInt(&ok[2]) : 0;
        // Keeps negative levels away from demoTile(), whose cell count needs a level of zero or
        // more. The values of x and y are not limited, as they only choose the shade.
        if (!r.path.endsWith(QLatin1String(".png")) || !ok[0] || !ok[1] || !ok[2] || z < 0 || z > 22)
            return Reply::json(Json{{"message", "Not Found"}}, 404);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        demoTile(z, x, y).save(&buffer, "PNG");
        return Reply::raw(png, "image/png");
    });

    // --- driving bans: Europe's outlines, the ban map and bans along any route ---
    authed("GET", QStringLiteral("/v1/maps/bans/borders"), [](const RecordedRequest &) { return Reply::json(banBorders()); });
    authed("GET", QStringLiteral("/v1/maps/bans/map"), [this](const RecordedRequest &r) {
        if (m_banMapDown)
            return Reply::json(Json{{"message", "Картата на забраните е временно недостъпна."}}, 503);
        // A missing date is invalid as well and gets the same 422 as a malformed one.
        QDate first = QDate::fromString(r.queryItems().queryItemValue(QStringLiteral("date")), Qt::ISODate);
        if (!first.isValid())
            return Reply::json(Json{{"message", "The date field is required."}}, 422);
        return Reply::json(banMap(first, QDateTime::currentDateTimeUtc()));
    });
    authed("POST", QStringLiteral("/v1/maps/bans-along"), [](const RecordedRequest &r) {
        // The bans are worked out against the present moment, and a body that is no JSON is
        // treated as an empty object.
        return Reply::json(bansAlong(r.json().value_or(Json::object()), QDateTime::currentDateTimeUtc()));
    });

    // --- daily distances: today's from the tachograph (up to the simulated tachograph's odometer),
    // the earlier ones from the card; Sundays off ---
    authed("GET", QStringLiteral("/v1/my/distance"), [](const RecordedRequest &r) {
        const QUrlQuery query = r.queryItems();
        const QDate from = QDate::fromString(query.queryItemValue(QStringLiteral("from")), Qt::ISODate);
        const QDate to = QDate::fromString(query.queryItemValue(QStringLiteral("to")), Qt::ISODate);
        if (!from.isValid() || !to.isValid() || from > to)
            return Reply::json(Json{{"message", "Невалиден период."}}, 422);
        Json days = Json::array();
        for (QDate d = from; d <= to; d = d.addDays(1)) {
            if (d.dayOfWeek() == Qt::Sunday)
                continue;
            // The last day asked for is taken as today, whatever the calendar says; it is the one
            // marked as coming from the tachograph and not final.
            const bool today = d == to;
            // Varies with the day of the month but is the same on every call: the 10th gives 280 +
            // 370 % 260 = 390 km. The result stays between 280 and 539.
            const double km = today ? 86.4 : 280 + (d.day() * 37) % 260;
            // For earlier days from_km works out at 100000 plus 600 per day since the start of the
            // period. As no day reaches 600 km, their odometer ranges do not overlap.
            const double toKm = today ? 123456.0 : 100000 + from.daysTo(d) * 600 + km;
            Json vehicle{{"vehicle_id", kTruckId},        {"plate", crew::kTruckPlate}, {"registration", nullptr},
                         {"tachograph", crew::kTachographName}, {"from_km", toKm - km},  {"to_km", toKm},
                         {"km", km}};
            days.push_back(Json{{"date", json::str(d.toString(Qt::ISODate))},
                                {"km", km},
                                {"source", today ? "tacho" : "card"},
                                {"final", !today},
                                {"vehicles", Json::array({vehicle})}});
        }
        return Reply::json(Json{{"days", days}});
    });

    // --- routes over the demo road graph (the motorway from Ayton to Beeford, tools/demo --drive) ---
    // A jam beside the slip road (a detour is offered), the direction sign at its fork, and the motorway's roadside: cameras, an
    // average-speed section, no-overtaking bans, road stops and the lanes before the slip road.
    // Road works: a closed lane just past the jam (told with it) and a repair further on.
    m_router.jamDelayS = 600;
    // Six in the evening, local time, that many days after the start of the demo, so the road
    // works never lie in the past at startup.
    const auto inDays = [](int days) {
        return QDateTime(QDate::currentDate().addDays(days), QTime(18, 0)).toString(Qt::ISODate).toStdString();
    };
    m_router.roadWorks = {{6'800, 7'400, "laneRestriction", "Ремонт на мантинелата", inDays(24)},
                          {13'500, 14'300, "construction", "", inDays(60)}};
    // Changes the route in place; addForkSign() leaves it alone when it does not pass the point
    // where the slip road begins.
    m_router.reshape = [this](const Json &, Json &route) { addForkSign(route, m_router.onMotorway(fakes::FakeRouter::kSlipFromM)); };
    authed("POST", QStringLiteral("/v1/maps/route"), [this](const RecordedRequest &r) { return m_router.reply(r); });
    // Place names for the tachograph's position: the kilometre of the demo motorway nearest to it.
    authed("GET", QStringLiteral("/v1/maps/reverse"), [](const RecordedRequest &r) {
        const QUrlQuery q = r.queryItems();
        const nav::Point p{q.queryItemValue(QStringLiteral("lat")).toDouble(),
                           q.queryItemValue(QStringLiteral("lng")).toDouble()};
        const auto &line = mapgen::demoRoads().motorway;
        const nav::FlatFrame flat(p.lat);
        const auto metres = [&](const nav::Point &v) {
            return std::hypot(flat.x(v.lng) - flat.x(p.lng), nav::FlatFrame::y(v.lat) - nav::FlatFrame::y(p.lat));
        };
        // Picks the nearest point of the line. The points stand kStepM metres apart, so the index
        // times the step is the distance from the start: point 7400 m along gives km 7. A position
        // far from the motorway still gets its nearest kilometre.
        const auto nearest =
            std::min_element(line.begin(), line.end(), [&](const auto &a, const auto &b) { return metres(a) < metres(b); });
        const int km = int(std::lround(double(nearest - line.begin()) * mapgen::DemoRoads::kStepM / 1000));
        const QString label = QStringLiteral("A1 Ейтън – Бийфорд, км %1").arg(km);
        return Reply::json(Json{{"place", {{"label", label.toStdString()}}}});
    });
    authed("POST", QStringLiteral("/v1/maps/stops-along"),
           [this](const RecordedRequest &) { return Reply::json(demoStopsAlong(m_router)); });
    authed("GET", QStringLiteral("/v1/maps/parkings/occupancy"), [](const RecordedRequest &r) {
        // The ids come separated by commas. Unknown ones are left out of the answer, so a request
        // without a match gets an empty object, whose keys would otherwise be the ids as text.
        const QStringList ids = r.queryItems().queryItemValue(QStringLiteral("ids")).split(QLatin1Char(','));
        Json occupancy = Json::object();
        for (const DemoParking &p : demoParkings())
            if (ids.contains(QString::number(p.parkingId)))
                occupancy[std::to_string(p.parkingId)] = demoOccupancy(p);
        return Reply::json(Json{{"occupancy", occupancy}});
    });
    authed("POST", QStringLiteral("/v1/maps/overtaking-along"), [this](const RecordedRequest &r) {
        return Reply::json(m_router.overtakingAlong(r.json().value_or(Json())));
    });
    authed("POST", QStringLiteral("/v1/maps/cameras-along"), [this](const RecordedRequest &r) {
        return Reply::json(m_router.camerasAlong(r.json().value_or(Json())));
    });
    // Place search: "нищо" finds nothing, "склад" several places (one of them without a position),
    // anything else one place at Beeford.
    authed("GET", QStringLiteral("/v1/maps/geocode"), [this](const RecordedRequest &r) {
        // Lower case first, so the two special words are found however they are typed and anywhere
        // in the text. "нищо" is tested before "склад" and wins when both occur.
        const QString q = r.queryItems().queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded).toLower();
        const auto place = [](const QString &label, nav::Point p) {
            return Json{{"label", json::str(label)}, {"lat", p.lat}, {"lng", p.lng}};
        };
        if (q.contains(QStringLiteral("нищо")))
            return Reply::json(Json{{"items", Json::array()}});
        if (q.contains(QStringLiteral("склад")))
            return Reply::json(Json{{"items", Json::array({place(QStringLiteral("Склад Бийфорд"), m_router.beeford()),
                                                           place(QStringLiteral("Склад Ейтън"), m_router.ayton()),
                                                           Json{{"label", "Склад без адрес"}},
                                                           place(QStringLiteral("Склад на магистралата"),
                                                                 m_router.onMotorway(20'000))})}});
        return Reply::json(Json{{"items", Json::array({place(QStringLiteral("Бийфорд"), m_router.beeford())})}});
    });
    authed("GET", QStringLiteral("/v1/maps/lanes"), [this](const RecordedRequest &r) {
        const QUrlQuery q = r.queryItems();
        return Reply::json(m_router.lanesAt({q.queryItemValue(QStringLiteral("lat")).toDouble(),
                                             q.queryItemValue(QStringLiteral("lng")).toDouble()}));
    });

    // --- uploads, counted ---
    for (const char *path : {"/positions", "/tacho/snapshots", "/tacho/link-events", "/me/map-usage"}) {
        const QString p = QString::fromLatin1(path);
        // The path is captured by value, since the loop variable is gone when a request arrives.
        // The counts are kept without the "/v1" prefix, and the content is not read.
        authed("POST", QStringLiteral("/v1") + p, [this, p](const RecordedRequest &) {
            ++m_uploads[p];
            return Reply::empty(204);
        });
    }

    // --- tachograph reports: small answers of a card downloaded yesterday ---
    authed("POST", QStringLiteral("/v1/tacho/files"), [this](const RecordedRequest &) {
        // The file itself is not examined: each upload is counted and gets the same id, holder and
        // analysis.
        ++m_uploads[QStringLiteral("/tacho/files")];
        return Reply::json(Json{{"file", {{"id", 7001}, {"holder_name", json::str(crew::driverName())}}}, {"analysis", analysis()}}, 201);
    });
    authed("GET", QStringLiteral("/v1/my/tacho/analysis"), [this](const RecordedRequest &) {
        return Reply::json(Json{{"analysis", analysis()}});
    });
    authed("GET", QStringLiteral("/v1/my/travel"), [this](const RecordedRequest &r) {
        if (m_cardReportsDown)
            return Reply::json(Json{{"message", "Service unavailable"}}, 503);
        const QUrlQuery q(QString::fromUtf8(r.query));
        auto value = [&](const char *key) { return q.queryItemValue(QLatin1String(key), QUrl::FullyDecoded); };
        // The current UTC date is passed in, so the report can be laid out relative to today.
        return Reply::json(demoTravel(value("card"), value("from"), value("to"), QDateTime::currentDateTimeUtc().date()));
    });
    authed("GET", QStringLiteral("/v1/my/tacho/infringements"), [this](const RecordedRequest &r) {
        if (m_cardReportsDown)
            return Reply::json(Json{{"message", "Service unavailable"}}, 503);
        const QUrlQuery q(QString::fromUtf8(r.query));
        return Reply::json(demoInfringements(q.queryItemValue(QStringLiteral("tz"), QUrl::FullyDecoded),
                                             q.queryItemValue(QStringLiteral("lang"))));
    });
    authed("GET", QStringLiteral("/v1/my/tacho/compensations"), [this](const RecordedRequest &r) {
        if (m_cardReportsDown)
            return Reply::json(Json{{"message", "Service unavailable"}}, 503);
        const QUrlQuery q(QString::fromUtf8(r.query));
        return Reply::json(demoCompensations(q.queryItemValue(QStringLiteral("card"), QUrl::FullyDecoded),
                                             q.queryItemValue(QStringLiteral("tz"), QUrl::FullyDecoded)));
    });

    // --- the release feed ---
    m_server.on("GET", QStringLiteral("/v1/app/latest"), [this](const RecordedRequest &) {
        // Registered without authed(), so it answers before sign-in too. A feed that is down wins
        // over an offered update, and 204 means that there is nothing new.
        if (m_options.releaseFeedDown)
            return Reply::json(Json{{"message", "Service unavailable."}}, 503);
        if (!m_options.offerUpdate)
            return Reply::empty(204);
        return Reply::json(Json{{"version", "9.9.9"},
                                {"build", 999999},
                                {"notes", "Демо версия с нови екрани."},
                                {"url", json::str(m_server.url() + QStringLiteral("/downloads/corvane-demo.msix"))},
                                {"mandatory", false}});
    });
}

DemoCompany::~DemoCompany() = default;

// Wraps a handler so that it runs only for a request with the current access token; otherwise the
// answer is 401 and the handler is not called. Handlers behind it can rely on a sign-in having set
// m_account.
void DemoCompany::authed(QByteArray method, QString path, Handler handler)
{
    m_server.on(std::move(method), std::move(path), [this, handler = std::move(handler)](const RecordedRequest &r) {
        if (!authorised(r))
            return Reply::json(Json{{"message", "Unauthenticated."}}, 401);
        return handler(r);
    });
}

// Compares with the newest token alone, so one from before a refresh is refused. The empty check
// matters after logout, when a header with nothing behind "Bearer " would match.
bool DemoCompany::authorised(const RecordedRequest &request) const
{
    return !m_access.isEmpty() && request.header("Authorization") == "Bearer " + m_access.toUtf8();
}

// Needs m_account set first, because user() describes that account. The realtime service learns
// the new token before the answer leaves, so a client can connect with it at once. The signal also
// goes out before the client has its tokens. "expires_in" is only told to the client; authorised()
// does not measure time.
Reply DemoCompany::issueTokens()
{
    m_access = freshToken();
    m_refresh = freshToken();
    m_realtime->acceptToken(m_access);
    emit signedIn();
    return Reply::json(Json{{"access_token", json::str(m_access)},
                            {"refresh_token", json::str(m_refresh)},
                            {"token_type", "Bearer"},
                            {"expires_in", 3600},
                            {"user", user()}});
}

Json DemoCompany::analysis() const
{
    // A week that fills every row of the card page, with each warning on: two 10 h days, three
    // reduced daily rests, a reduced weekly rest, a download overdue and a card expiring soon.
    const QDate today = QDate::currentDate();
    // Qt numbers Monday as 1, so a Wednesday goes back 1 - 3 = -2 days and a Sunday 6.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    auto day = [](const QDate &d) { return json::str(d.toString(Qt::ISODate)); };
    auto at = [](const QDate &d, const char *time) { return json::str(d.toString(Qt::ISODate) + QLatin1Char('T') + QLatin1String(time)); };
    return Json{{"as_of", at(today.addDays(-1), "18:00:00Z")},
                {"two_week_driving_min", 3960},
                {"week", {{"start", day(monday)},
                          {"driving_min", 1260},
                          {"extended_days", Json::array({day(monday), day(monday.addDays(1))})}}},
                {"reduced_daily_rests", Json::array({{{"end", at(today.addDays(-3), "05:00:00Z")}, {"minutes", 540}},
                                                     {{"end", at(today.addDays(-2), "05:00:00Z")}, {"minutes", 560}},
                                                     {{"end", at(today.addDays(-1), "05:00:00Z")}, {"minutes", 600}}})},
                {"last_weekly_rest", {{"end", at(monday.addDays(-1), "22:00:00Z")}, {"minutes", 2160}, {"reduced", true}}},
                {"card", {{"expiry", day(today.addDays(40))}, {"next_download_due", day(today.addDays(-2))}}}};
}

Json DemoCompany::user() const
{
    const quint16 port = m_server.port();
    const Account &account = m_accounts[m_account];
    Json user{{"id", account.id},
              {"is_driver", true},
              {"pin_known", true},
              {"pin_change_required", account.pinChangeRequired},
              {"is_individual", account.individual},
              {"name", json::str(account.name)},
              {"email", json::str(account.email)},
              {"locale", "bg"}};
    if (account.individual) {
        // Both keys are present and null for an individual, not left out.
        user["company"] = nullptr;
        user["company_id"] = nullptr;
    } else {
        user["company"] = {{"id", kCompanyId}, {"name", "Демо Транс ООД"}};
        user["company_id"] = kCompanyId;
    }
    // The realtime service shares the port of the demo server, and the key has to match the one
    // given to it in the constructor.
    user["realtime"] = {{"driver", "reverb"}, {"host", "127.0.0.1"}, {"port", port}, {"tls", false}, {"key", "demo-key"}};
    return user;
}

// Follows the account that is signed in now, "private-user.7" for the first one, so after a change
// of account pushes go to the new one.
QString DemoCompany::userChannel() const
{
    return QStringLiteral("private-user.%1").arg(m_accounts[m_account].id);
}

// Points into m_tasks, or is null when no task has the id. Adding a task may move the elements, so
// the pointer is for use within one request.
Json *DemoCompany::findTask(std::int64_t id)
{
    for (Json &t : m_tasks)
        if (t["id"] == id)
            return &t;
    return nullptr;
}

// Looks through the stops of the tasks in turn, which relies on stop ids being unique across
// tasks. The optional out parameter is written only when a stop is found. The returned pointer has
// the same short life as that of findTask().
Json *DemoCompany::findStop(std::int64_t id, Json **task)
{
    for (Json &t : m_tasks)
        for (Json &s : t["stops"])
            if (s["id"] == id) {
                if (task)
                    *task = &t;
                return &s;
            }
    return nullptr;
}

// Creates a message and uses up an id but does not store it; callers put it into the list and push
// it themselves. What the driver writes counts as read at once, while the dispatcher's gets a null
// "read_at" until the read route fills it.
Json DemoCompany::message(const QString &body, bool fromDriver)
{
    Json m{{"id", m_nextMessage++}, {"body", json::str(body)}, {"from_driver", fromDriver}, {"audience", "driver"}};
    m["sender_id"] = fromDriver ? kUserId : 2;
    m["sender"] = Json{{"name", json::str(fromDriver ? crew::driverName() : QStringLiteral("Диспечер Мария"))}};
    m["read_at"] = fromDriver ? Json(json::str(now())) : Json();
    m["created_at"] = json::str(now());
    return m;
}

QString DemoCompany::now() const
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// Stored as well as pushed, so a client that is not connected finds it in the message list later,
// in front and unread.
void DemoCompany::dispatcherSays(const QString &body)
{
    Json m = message(body, false);
    m_messages.insert(m_messages.begin(), m);
    m_realtime->push(userChannel(), QStringLiteral("message.created"), Json{{"message", m}});
}

std::int64_t DemoCompany::assignNewTask()
{
    const std::int64_t id = m_nextTask++;
    Json t{{"id", id},
           {"number", json::str(QStringLiteral("Д-%1").arg(id))},
           {"title", "Бургас → Варна, хладилен товар"},
           {"customer", "Примерна Храна ООД"},
           {"status", "assigned"},
           {"notes", nullptr},
           {"planned_start_at", json::str(isoIn(2 * 3600))},
           {"vehicle", {{"plate", crew::kTruckPlate}}},
           {"trailer", nullptr}};
    // Uses two stop ids, so the counter below moves on by two. With a further stop it has to move
    // further as well, or the next task would repeat an id and findStop() would return the wrong
    // stop.
    t["stops"] = Json::array({stop(m_nextStop, 1, "load", "Хладилна база", "Бургас", 42.5100, 27.4600, "pending"),
                              stop(m_nextStop + 1, 2, "unload", "Търговски център", "Варна", 43.2141, 27.9147,
                                   "pending", Json::array({requirement("delivery_note", "Стокова разписка")}))});
    m_nextStop += 2;
    // Stored before the push, so a client that reacts by fetching its tasks already finds the new
    // one.
    m_tasks.push_back(t);
    m_realtime->push(userChannel(), QStringLiteral("task.updated"), Json{{"task", t}});
    return id;
}

// True when at least one open connection has subscribed to the signed-in user's channel; an open
// connection alone is not enough.
bool DemoCompany::driverListens() const
{
    const QString channel = userChannel();
    const auto &connections = m_realtime->connections();
    return std::any_of(connections.begin(), connections.end(),
                       [&](const auto &c) { return c.open && c.subscribed.contains(channel); });
}

// Asks for live positions for the next 15 minutes. "vehicle_id" is sent in either case, as null
// when no vehicle is boarded.
void DemoCompany::askLiveTracking()
{
    Json data{{"until", json::str(isoIn(15 * 60))}};
    data["vehicle_id"] = m_boardedVehicle ? Json(*m_boardedVehicle) : Json();
    m_realtime->push(userChannel(), QStringLiteral("tracking.live"), data);
}

} // namespace corvane::demo
