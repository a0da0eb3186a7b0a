// The parking pictures of the gallery: the dots, amenity icons and details on one page, the report
// form in its states and the where-were-you sheet, with records and answers made up here.

#include "parking_shots.h"

#include "api/api_error.h"
#include "core/completer.h"
#include "core/iso_time.h"
#include "parking/parking_cache.h"
#include "ui/parking/report_form_model.h"
#include "ui/parking/where_were_you_model.h"
#include "ui/theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <functional>
#include <vector>

using namespace corvane;
using namespace corvane::parking;
using namespace corvane::ui::parking;

namespace {

// Depth-first search, starting with `item` itself, along the visual children, which can differ
// from the QObject children. Returns null when no item has the name.
QQuickItem *findItem(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// Finds the first visible popup, or null. A popup is a QObject but not an item, so childItems()
// would miss it; its class is private to Qt, hence the test by class name.
QObject *openPopup(QQuickWindow *window)
{
    for (QObject *o : window->contentItem()->findChildren<QObject *>())
        if (o->inherits("QQuickPopup") && o->property("visible").toBool())
            return o;
    return nullptr;
}

// Asks each popup to close, open or not. Closing may be animated, which is why run() waits before
// it prepares the next scene.
void closePopups(QQuickWindow *window)
{
    for (QObject *o : window->contentItem()->findChildren<QObject *>())
        if (o->inherits("QQuickPopup"))
            QMetaObject::invokeMethod(o, "close");
}

// Fills the parking cache with four records, from one with nearly every field to "bare" with
// little more than a name, so the parts are seen both full and sparse.
void remember()
{
    const QString now = iso::writeUtc(Clock::instance().now());
    Json stops = Json::parse(R"([
      {"id": "free", "parking_id": 1, "name": "Паркинг Запад", "fee": true,
       "price": {"amount": 15, "currency": "EUR", "per": "night"}, "capacity": 40, "opening_hours": "24/7",
       "road": "A1", "direction": "София", "amenities": ["wifi", "toilets", "shower", "fenced", "cctv"],
       "data_by": ["osm", "шофьори"], "reported": true},
      {"id": "almost", "parking_id": 2, "name": "Почивка Вакарел", "fee": false, "pending": true,
       "amenities": ["toilets"], "data_by": ["шофьори"]},
      {"id": "full", "parking_id": 3, "name": "Аутохоф Драгоман", "kind": "truck_stop", "fee": true, "charge": "в брой",
       "capacity": 120, "opening_hours": "Mo-Fr 06:00-22:00", "road": "E80", "amenities": ["restaurant", "fuel", "wifi", "guarded", "lighting", "laundry"],
       "data_by": ["osm"]},
      {"id": "bare", "parking_id": 4, "name": "Отбивка", "kind": "rest_parking"}])");
    const char *status[] = {"free", "almost_full", "full"};
    // Gives the first three stops 12, 7 and 2 free places, reported just now. "bare" gets no
    // occupancy at all.
    for (int i = 0; i < 3; ++i)
        stops[i]["occupancy"] = Json{{"status", status[i]}, {"free", 12 - 5 * i}, {"at", json::str(now)}};
    ParkingInfo::remember(stops);
    ParkingInfo::update(*ParkingInfo::forStop("free")); // let the parts rebuild
}

// A sender whose answer never comes, which keeps a submitted form busy for as long as the picture
// needs.
ReportSender never()
{
    return [](ParkingReport) -> QCoro::Task<ReportAnswer> {
        // Lives in the coroutine's frame and nobody completes it, so the await below stays
        // suspended.
        Completer<ReportAnswer> unanswered;
        co_return co_await unanswered;
    };
}

// A sender that fails like a server's validation error, with a message for the price field,
// whatever the report holds.
ReportSender refused()
{
    return [](ParkingReport) -> QCoro::Task<ReportAnswer> {
        throw ApiException(422, Json{{"errors", {{"price", {"Цената трябва да е по-малка от 500."}}}}});
        // Never reached, but it makes the lambda a coroutine. The exception is thus kept in the
        // task and surfaces where the task is awaited, not at the call.
        co_return ReportAnswer{};
    };
}

ParkingReport paidReport()
{
    ParkingReport r;
    r.lat = 42.5;
    r.lng = 23.25;
    r.name = QStringLiteral("Паркинг при склада");
    r.fee = true;
    r.price = 12.5;
    r.currency = QStringLiteral("RON");
    r.per = QStringLiteral("day");
    r.amenities = {Amenity::toilets, Amenity::wifi, Amenity::lighting};
    return r;
}

LongStop stop()
{
    const QDateTime to = Clock::instance().nowLocal();
    // The stop lasted 9 h 40 min and ends now: at 09:40 it would have begun at midnight.
    return LongStop{42.5, 23.25, to.addSecs(-9 * 3600 - 40 * 60), to, true};
}

std::vector<ParkingInfo> nearParkings()
{
    return {ParkingInfo::fromJson(Json::parse(R"({"id": 1, "parking_id": 9, "name": "Паркинг Юг", "distance_m": 120,
                "amenities": ["shower", "toilets", "wifi"], "reported": true})")),
            ParkingInfo::fromJson(Json::parse(
                R"({"id": 2, "parking_id": 10, "name": "", "kind": "rest_parking", "distance_m": 994, "unconfirmed": true})"))};
}

// The distances are deliberately mixed: 300, 1260 and 640 m are not in order, and one is over a
// kilometre.
std::vector<NearPlace> nearPlaces()
{
    return {NearPlace{QStringLiteral("OMV Вакарел"), QStringLiteral("fuel"), 300},
            NearPlace{QStringLiteral("Склад Метро"), QStringLiteral("company"), 1260},
            NearPlace{QStringLiteral("Механа Странджа"), QStringLiteral("food"), 640}};
}

struct ParkingShot {
    QString file;
    // `home` is the item the sheets are opened on.
    std::function<void(QQuickWindow *, QQuickItem *home)> prepare;
};

// Takes the pictures one after another: close the popups, wait 400 ms, prepare, wait 1500 ms,
// grab, go on. That is about 1.9 s each, some 13 s for the seven. The list moves from timer to
// timer, and `ok` must stay valid until the app quits.
void run(QQuickWindow *window, QQuickItem *home, std::vector<ParkingShot> shots, std::size_t i, QString dir, bool *ok)
{
    if (i == shots.size()) {
        closePopups(window);
        QCoreApplication::exit(*ok ? 0 : 1);
        return;
    }
    closePopups(window);
    QTimer::singleShot(400, window, [=, shots = std::move(shots)]() mutable {
        shots[i].prepare(window, home);
        // Long enough for a scene that submits its form: submit() acts 500 ms after the
        // preparation, which leaves a second for the answer to show.
        QTimer::singleShot(1500, window, [=, shots = std::move(shots)]() mutable {
            const QString path = QDir(dir).filePath(shots[i].file);
            if (!window->grabWindow().save(path)) {
                qWarning("could not save %s", qPrintable(path));
                *ok = false;
            }
            run(window, home, std::move(shots), i + 1, dir, ok);
        });
    });
}

} // namespace

// Returns at once; the work happens in timers, so the caller has to run the event loop and keep
// `*ok` alive until it ends.
void runParkingShots(QQuickWindow *window, const QString &dir, bool *ok)
{
    ui::Theme::instance().setDark(true);
    remember();
    QQuickItem *home = findItem(window->contentItem(), QStringLiteral("home"));
    // Makes a prepare step that opens the report form. The report and the sender are copied into
    // it, as it runs after this function has returned. Nothing here waits for the form's outcome,
    // so its result goes to detachReport().
    auto form = [](bool askKind, ParkingReport report, ReportSender send) {
        return [=](QQuickWindow *, QQuickItem *home) {
            detachReport(showParkingReport(home, askKind, report, send, QStringLiteral("Ново място")));
        };
    };
    // Submits the open form without a tap. The delay gives the sheet time to become visible, which
    // openPopup() requires; the model's method is then called by name. With no open sheet, or one
    // without a model, nothing happens.
    auto submit = [](QQuickWindow *window) {
        QTimer::singleShot(500, window, [window] {
            if (QObject *sheet = openPopup(window))
                if (auto *model = sheet->property("model").value<QObject *>())
                    QMetaObject::invokeMethod(model, "submit");
        });
    };
    // Only the kind is set, so the form shows a company yard with all else at its defaults.
    ParkingReport yard;
    yard.kind = PlaceKind::companyYard;
    std::vector<ParkingShot> shots = {
        {QStringLiteral("parking-parts.png"), [](QQuickWindow *, QQuickItem *) {}},
        {QStringLiteral("parking-form-prices.png"), form(true, paidReport(), never())},
        {QStringLiteral("parking-form-company-yard.png"), form(true, yard, never())},
        {QStringLiteral("parking-form-error.png"),
         [=](QQuickWindow *w, QQuickItem *h) {
             // After the submit the sender throws, and the picture shows the form with the
             // refusal.
             form(false, paidReport(), refused())(w, h);
             submit(w);
         }},
        {QStringLiteral("parking-form-busy.png"),
         [=](QQuickWindow *w, QQuickItem *h) {
             // Same form and submit, but the answer never arrives, so the form is caught while
             // sending.
             form(false, paidReport(), never())(w, h);
             submit(w);
         }},
        {QStringLiteral("where-sheet-loading.png"),
         [](QQuickWindow *, QQuickItem *h) {
             // Neither list is ever answered, which holds the sheet in its loading state.
             askWhereWereYou(
                 h, stop(),
                 []() -> QCoro::Task<std::vector<ParkingInfo>> {
                     Completer<std::vector<ParkingInfo>> unanswered;
                     co_return co_await unanswered;
                 },
                 []() -> QCoro::Task<std::vector<NearPlace>> {
                     Completer<std::vector<NearPlace>> unanswered;
                     co_return co_await unanswered;
                 },
                 never());
         }},
        {QStringLiteral("where-sheet-loaded.png"),
         [](QQuickWindow *, QQuickItem *h) {
             // Both lists are answered without suspending, so the sheet is filled well before the
             // grab.
             askWhereWereYou(
                 h, stop(), []() -> QCoro::Task<std::vector<ParkingInfo>> { co_return nearParkings(); },
                 []() -> QCoro::Task<std::vector<NearPlace>> { co_return nearPlaces(); }, never());
         }},
    };
    QDir().mkpath(dir);
    QTimer::singleShot(300, window, [=, shots = std::move(shots)]() mutable {
        run(window, home, std::move(shots), 0, dir, ok);
    });
}
