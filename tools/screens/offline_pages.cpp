// The offline maps page (empty; a current map and one with an update, with a download at 40 % as
// the page opens and with a search typed, or with a failed one; the Wi-Fi card; each of its three
// questions) and the map style page with a loaded preview, a failed one and the own style chosen.
#include "stage.h"

#include "api/session.h"
#include "demo_company.h"
#include "fake_server.h"
#include "i18n/lang.h"
#include "offline/network.h"
#include "offline/offline_maps.h"
#include "startup/startup.h"

#include <QDir>
#include <QQuickItem>

namespace corvane::screens {

namespace {

using demo::DemoMaps;
using fakes::RecordedRequest;
using fakes::Reply;
using offline::NetKind;
using offline::Network;
using offline::OfflineMaps;

const QUrl kOfflineMaps(QStringLiteral("qrc:/qt/qml/Corvane/Offline/OfflineMapsScreen.qml"));
const QUrl kMapStyle(QStringLiteral("qrc:/qt/qml/Corvane/Offline/MapStyleScreen.qml"));

// What the tool changes in the demo's answers for the pictures.
struct World {
    bool routed = false;
    bool romaniaOlder = false; // the manifest offers Romania at an older build, installed then updated
};
World g_world;

void setNetwork(NetKind kind)
{
    Network::setCheck([kind]() -> QCoro::Task<NetKind> { co_return kind; });
}

// Signed in, the store on the demo server with the tool's routes, nothing installed or queued.
bool cleanStore(Stage &s)
{
    if (!s.signedIn())
        return false;
    setNetwork(NetKind::free);
    OfflineMaps &maps = *s.app().offlineMaps();
    if (!g_world.routed) {
        g_world.routed = true;
        demo::DemoCompany &company = s.company();
        s.server().on("GET", QStringLiteral("/offline-maps/manifest.json"), [&company](const RecordedRequest &) {
            Json manifest = company.maps().manifest();
            if (g_world.romaniaOlder)
                for (Json &c : manifest["countries"])
                    if (c["code"] == "ro")
                        c["build"] = "20250215";
            return Reply::json(manifest);
        });
        // One country stops at 40 % for a while, one fails.
        s.server().on("GET", QStringLiteral("/offline-maps/de.pmtiles"), [&company](const RecordedRequest &) {
            const QByteArray file = company.maps().file(QStringLiteral("de"));
            return Reply::file(file).paced(file.size() * 2 / 5, std::chrono::seconds(3));
        });
        s.server().on("GET", QStringLiteral("/offline-maps/ba.pmtiles"),
                      Reply::json(Json{{"message", "Server Error"}}, 500));
    }
    for (const QString &code : maps.downloads().keys())
        maps.cancel(code);
    for (const QString &code : maps.queue())
        maps.cancel(code);
    if (!s.waitFor([&] { return !maps.busy(); }, std::chrono::seconds(10)))
        return false;
    const auto installed = maps.installed();
    for (const auto &m : installed)
        if (!s.await(maps.remove(m.code)))
            return false;
    // A stopped download keeps its part for later; every picture starts from the beginning.
    QDir folder(maps.mapsDir());
    for (const QString &part : folder.entryList({QStringLiteral("*.part")}, QDir::Files))
        folder.remove(part);
    return s.await(maps.refresh()) && !maps.countries().empty();
}

bool install(Stage &s, const QString &code)
{
    OfflineMaps &maps = *s.app().offlineMaps();
    maps.download(code);
    return s.waitFor([&] { return maps.installedMap(code) && !maps.busy(); }, std::chrono::seconds(30));
}

bool openPage(Stage &s)
{
    return s.push(kOfflineMaps, QStringLiteral("storageTitle"));
}

bool empty(Stage &s)
{
    return cleanStore(s) && openPage(s) && s.shows(QStringLiteral("emptyHint"));
}

enum class Extra { none, downloading, failed };

// Bulgaria current, Romania with an update; then Germany at 40 % or Bosnia failed. (A failed
// country stays first in the queue until it comes through, so the two do not show together.)
bool fullStore(Stage &s, Extra extra = Extra::none)
{
    if (!cleanStore(s))
        return false;
    OfflineMaps &maps = *s.app().offlineMaps();
    g_world.romaniaOlder = true;
    const bool older = s.await(maps.refresh()) && install(s, QStringLiteral("ro"));
    g_world.romaniaOlder = false;
    if (!older || !s.await(maps.refresh()) || !install(s, QStringLiteral("bg")))
        return false;
    switch (extra) {
    case Extra::none: return maps.hasUpdate(QStringLiteral("ro"));
    case Extra::downloading:
        maps.download(QStringLiteral("de"));
        return s.waitFor([&] { return maps.downloads().value(QStringLiteral("de")).received > 0; });
    case Extra::failed:
        maps.download(QStringLiteral("ba"));
        return s.waitFor([&] { return maps.downloads().value(QStringLiteral("ba")).status.has_value(); });
    }
    return false;
}

// The page as it opens, at its top.
bool full(Stage &s)
{
    if (!fullStore(s, Extra::downloading) || !openPage(s))
        return false;
    // The first 40 % comes at once.
    OfflineMaps &maps = *s.app().offlineMaps();
    s.waitFor([&] {
        const auto state = maps.downloads().value(QStringLiteral("de"));
        return state.received * 5 >= state.total * 2;
    });
    return s.shows(QStringLiteral("bar_de"));
}

// The same with a search typed: tapping the field scrolls the page to it, as the driver does, and
// the rows are made again as the search is typed.
bool search(Stage &s)
{
    const QString query = Lang::instance().isEnglish() ? QStringLiteral("hun") : QStringLiteral("ун");
    return full(s) && s.type(QStringLiteral("search"), query) && s.shows(QStringLiteral("bar_de")) &&
           s.shows(QStringLiteral("get_hu"));
}

bool failed(Stage &s)
{
    return fullStore(s, Extra::failed) && openPage(s) && s.shows(QStringLiteral("retry_ba"));
}

// Two countries queued on mobile data without leave to use it.
bool waitingForWifi(Stage &s)
{
    if (!fullStore(s))
        return false;
    setNetwork(NetKind::metered);
    OfflineMaps &maps = *s.app().offlineMaps();
    maps.download(QStringLiteral("hu"));
    maps.download(QStringLiteral("at"));
    return openPage(s) && s.shows(QStringLiteral("mobileNow"));
}

bool askMobile(Stage &s)
{
    if (!cleanStore(s))
        return false;
    setNetwork(NetKind::metered);
    return openPage(s) && s.click(QStringLiteral("get_gr")) && s.shows(QStringLiteral("questionYes"));
}

bool askAll(Stage &s)
{
    return cleanStore(s) && openPage(s) && s.click(QStringLiteral("downloadAll")) &&
           s.shows(QStringLiteral("questionYes"));
}

bool askDelete(Stage &s)
{
    return fullStore(s) && openPage(s) && s.click(QStringLiteral("delete_bg")) &&
           s.shows(QStringLiteral("questionYes"));
}

// The same question answered from the keyboard: Tab twice puts the focus on "Изтрий", which is ringed.
bool askDeleteByKeys(Stage &s)
{
    if (!askDelete(s))
        return false;
    s.key(Qt::Key_Tab);
    s.key(Qt::Key_Tab);
    return s.waitFor([&] { return s.find(QStringLiteral("questionYes"))->hasActiveFocus(); });
}

// The demo's two styles with previews of its own tiles, and one whose tiles never come.
bool mapStyles(Stage &s)
{
    if (!s.signedIn())
        return false;
    const QString tiles = s.server().url() + QStringLiteral("/tiles/{z}/{x}/{y}.png");
    s.server().on("GET", QStringLiteral("/v1/maps/config"), [tiles](const RecordedRequest &) {
        const Json day = json::str(tiles);
        return Reply::json(Json{
            {"routing", true},
            {"tiles_provider", "demo"},
            {"tiles_url", day},
            {"styles", Json::array({Json{{"key", "demo-raster"}, {"name", "Демо растер"}, {"day_url", day}, {"night_url", day}},
                                    Json{{"key", "demo-day-night"},
                                         {"name", "Демо ден и нощ с много дълго име на стила"},
                                         {"day_url", day},
                                         {"night_url", json::str(tiles + QStringLiteral("?night=1"))}},
                                    Json{{"key", "offline"},
                                         {"name", "Сателит"},
                                         {"day_url", "http://127.0.0.1:9/{z}/{x}/{y}.png"},
                                         {"night_url", nullptr}}})}});
    });
    s.session().setMapStyle(QStringLiteral("corvane"));
    if (!s.push(kMapStyle, QStringLiteral("check_corvane")))
        return false;
    // Each preview has come to its end: the demo's pictures loaded, the unreachable one failed.
    constexpr int ready = 1, error = 3; // Image.Ready, Image.Error
    const auto status = [&s](const char *key) {
        const QQuickItem *picture = s.find(QStringLiteral("preview_") + QLatin1String(key));
        return picture ? picture->property("status").toInt() : -1;
    };
    return s.waitFor([&] {
        return status("demo-raster") == ready && status("demo-day-night") == ready && status("offline") == error;
    }) && s.shows(QStringLiteral("failed_offline")) && !s.find(QStringLiteral("failed_demo-raster")) &&
           !s.find(QStringLiteral("failed_demo-day-night"));
}

} // namespace

void addOfflinePages(PageTable &pages)
{
    pages.push_back({QStringLiteral("offline-empty"), empty});
    pages.push_back({QStringLiteral("offline-full"), full});
    pages.push_back({QStringLiteral("offline-search"), search});
    pages.push_back({QStringLiteral("offline-failed"), failed});
    pages.push_back({QStringLiteral("offline-wifi-wait"), waitingForWifi});
    pages.push_back({QStringLiteral("offline-ask-mobile"), askMobile});
    pages.push_back({QStringLiteral("offline-ask-all"), askAll});
    pages.push_back({QStringLiteral("offline-ask-delete"), askDelete});
    pages.push_back({QStringLiteral("offline-ask-delete-keys"), askDeleteByKeys});
    pages.push_back({QStringLiteral("map-style"), mapStyles});
}

} // namespace corvane::screens
