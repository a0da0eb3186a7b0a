/*
 * Drives the offline maps page by clicks and keys in a real window, while the store behind it
 * downloads from a fake server. The fixture gives the store to the page's model, loads a manifest
 * with two countries and opens the page. Tests then set the server's replies, click items by
 * object name and wait on the state of the store before they check the page, the requests made and
 * the files on disk. Replies and network checks are put in place before the click that depends on
 * them, and paced replies move on only as the sandbox clock is advanced.
 */
#include "store_fixture.h"
#include "window_test_kit.h"
#include "ui/navigator.h"
#include "ui/offline/offline_maps_model.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// The plugins are linked statically: without these references the linker could drop them and the
// QML imports would fail.
Q_IMPORT_QML_PLUGIN(CorvanePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_OfflinePlugin)

using namespace corvane;
using namespace corvane::offline;
using namespace corvane::test;
using corvane::ui::offline::OfflineMapsModel;
using fakes::Reply;
using namespace std::chrono_literals;

namespace {

// The offline maps page in a real window over a store on the fake server, driven by clicks.
class OfflineMapsScreen : public StoreFixture, protected WindowTestKit {
protected:
    OfflineMapsScreen()
    {
        // The fixture is built anew for each test, but the style must be chosen before any Qt
        // Quick Controls are loaded, so the static initialiser sets it once per process.
        static const bool styled = (QQuickStyle::setStyle("Material"), true);
        Q_UNUSED(styled);
        // The page's model takes its store through a static call, so this comes before open()
        // creates the page; the destructor undoes it.
        OfflineMapsModel::useStore(store.get(), &lang);
        // The manifest takes its sizes from these two arrays and the tests serve the same bytes,
        // so the announced and the delivered sizes agree.
        file = mapFile(11, 40);
        atFile = mapFile(12, 4);
        serveManifest(Json::array({Json{{"code", "de"}, {"name_bg", "Германия"}, {"name_en", "Germany"},
                                        {"file", "de.pmtiles"}, {"size", file.size()}, {"build", "20250301"}},
                                   Json{{"code", "at"}, {"name_bg", "Австрия"}, {"name_en", "Austria"},
                                        {"file", "at.pmtiles"}, {"size", atFile.size()}, {"build", "20250301"}}}));
        store->useServer(server.url());
        // ASSERT macros cannot be used in a constructor, so a failed load is recorded and the
        // set-up goes on.
        EXPECT_TRUE(waitUntil([&] { return !store->listLoading() && !store->countries().empty(); }));
        engine.addImportPath("qrc:/qt/qml");
        open(QSize(480, 1400));
    }
    // Opens the page afresh in a window of this size, with `extra` made beside it.
    void open(QSize size, const QByteArray &extra = {})
    {
        // The previous page is destroyed before the next one is made, so two pages never work on
        // the store at once.
        root.reset();
        QQmlComponent component(&engine);
        // open(QSize(480, 420), "FocusInView {}") ends the text with "width: 480; height: 420" and
        // then FocusInView {}, as a sibling of the page inside the window.
        component.setData(QByteArray(R"(
import QtQuick
import QtQuick.Controls
import Corvane
import Corvane.Offline
ApplicationWindow {
    visible: true
    OfflineMapsScreen { anchors.fill: parent }
    width: )") + QByteArray::number(size.width()) + "; height: " + QByteArray::number(size.height()) + "\n"
                              + extra + "\n}\n",
                          QUrl("qrc:/offline_test/Test.qml"));
        // If the QML has errors, create() returns null and the cast below passes null on. Each
        // error becomes a test failure, and tests assert the window before they click in it.
        root.reset(component.create());
        for (const auto &e : component.errors())
            ADD_FAILURE() << e.toString().toStdString();
        showWindow(qobject_cast<QQuickWindow *>(root.get()));
    }
    ~OfflineMapsScreen() override
    {
        // Whatever was pushed on the navigator, a process-wide instance, is popped here so that it
        // does not reach the next test.
        ui::Navigator::instance().popToFirst();
        settle();
        // The page goes while the model still has its store. The inherited store is destroyed only
        // after this body, so the static pointer is cleared in between.
        root.reset();
        OfflineMapsModel::useStore(nullptr);
    }
    // Advances the clock a second at a time, each time until the download of `code` has taken its
    // next piece, until the condition holds (at most a minute of the clock).
    bool secondsUntil(const QString &code, const std::function<bool()> &condition)
    {
        for (int i = 0; i < 60 && !condition(); ++i) {
            const qint64 received = store->downloads().value(code).received;
            sandbox.clock.advance(1s);
            // Once a transfer has ended, the received count no longer grows, so the condition must
            // be able to end this wait too.
            settledUntil([&] { return store->downloads().value(code).received > received || condition(); });
        }
        // Evaluated again because the condition may have come true in the last of the 60 steps,
        // when the loop ends by its count.
        return condition();
    }

    QByteArray file;
    QByteArray atFile;
    // Declared before root, so that it is destroyed after it: the objects in the window must not
    // outlive their engine.
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
};

} // namespace

TEST_F(OfflineMapsScreen, DownloadGrowsUntilTheMapIsOnTheDeviceThenDeleteAsks)
{
    ASSERT_NE(window, nullptr);
    EXPECT_NE(find("emptyHint"), nullptr);
    // The file comes in pieces of 16384 bytes, a second of the clock apart, which leaves time to
    // look at the bar between them.
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file).paced(16384, 1s));
    click("get_de");
    // Progress is announced at most every 400 ms on the clock; each second brings another piece.
    auto bar = [&] { return find("bar_de") ? find("bar_de")->property("value").toDouble() : -1.0; };
    // The installed map ends the wait as well, since the last step may finish the download without
    // a further rise in the count.
    auto nextSecond = [&] {
        const qint64 received = store->downloads().value("de").received;
        sandbox.clock.advance(1s);
        settledUntil([&] { return store->downloads().value("de").received > received || store->installedMap("de"); });
    };
    ASSERT_TRUE(settledUntil([&] { return store->downloads().value("de").received > 0; }));
    EXPECT_EQ(find("get_de"), nullptr); // a download row, no longer on offer
    nextSecond();
    // A missing bar reads as -1, so it fails the next check instead of dereferencing null.
    const double first = bar();
    EXPECT_GT(first, 0.0);
    nextSecond();
    EXPECT_GT(bar(), first);
    for (int i = 0; i < 10 && !store->installedMap("de"); ++i)
        nextSecond();
    ASSERT_TRUE(settledUntil([&] { return find("delete_de") != nullptr; }));
    EXPECT_TRUE(text("line_de").contains(QStringLiteral("актуална"))) << text("line_de").toStdString();
    EXPECT_EQ(find("emptyHint"), nullptr);

    // Copied now, because once the map is deleted there is no record left to take the path from.
    const QString path = store->installedMap("de")->path;
    click("delete_de");
    // The click only raises the question; the map stays installed until "yes" is clicked.
    EXPECT_EQ(store->installedMap("de")->path, path);
    click("questionNo");
    EXPECT_TRUE(QFile::exists(path));
    click("delete_de");
    click("questionYes");
    ASSERT_TRUE(settledUntil([&] { return !store->installedMap("de"); }));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(find("row_de"), nullptr);
    EXPECT_NE(find("get_de"), nullptr);
}

TEST_F(OfflineMapsScreen, FailureOffersTryNow)
{
    ASSERT_NE(window, nullptr);
    server.on("GET", "/offline-maps/de.pmtiles", Reply::json(Json{{"message", "busy"}}, 500));
    click("get_de");
    // Waiting for the store to be idle as well means the failed run is over before its requests
    // are counted below.
    ASSERT_TRUE(settledUntil([&] { return find("retry_de") != nullptr && !store->busy(); }));
    EXPECT_EQ(text("line_de"), *store->downloads().value("de").status);
    const int before = mapRequests();
    // The same route now answers with the whole file, so the retry can succeed.
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file));
    click("retry_de");
    ASSERT_TRUE(settledUntil([&] { return store->installedMap("de") && !store->busy(); }));
    EXPECT_GT(mapRequests(), before);
}

// On a metered network the question has three ends: "yes" downloads now, "no" queues the map to
// wait for Wi-Fi, and Escape leaves the queue as it was.
TEST_F(OfflineMapsScreen, MeteredNetworkAsksAndTheAnswerDecides)
{
    ASSERT_NE(window, nullptr);
    Network::setCheck([]() -> QCoro::Task<NetKind> { co_return NetKind::metered; });
    click("get_at");
    ASSERT_NE(find("questionNo"), nullptr);
    EXPECT_EQ(text("questionNo"), QStringLiteral("Изчакай Wi-Fi"));
    click("questionNo");
    // "No" is not a cancel here: the country is queued, but without permission for mobile data, so
    // the store goes idle with it still waiting.
    EXPECT_EQ(store->queue(), QStringList{"at"});
    EXPECT_FALSE(store->mobileAllowed("at"));
    ASSERT_TRUE(settledUntil([&] { return !store->busy(); }));
    EXPECT_EQ(text("mobileNow"), QStringLiteral("Тегли сега през мобилни данни"));

    click("get_de");
    EXPECT_EQ(text("questionYes"), QStringLiteral("Тегли сега"));
    key(Qt::Key_Escape); // dismissed: nothing queued
    EXPECT_EQ(find("questionYes"), nullptr);
    EXPECT_EQ(store->queue(), QStringList{"at"});
}

TEST_F(OfflineMapsScreen, StopKeepsThePartAndGetResumesFromIt)
{
    ASSERT_NE(window, nullptr);
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file).paced(16384, 1s));
    click("get_de");
    ASSERT_TRUE(settledUntil([&] { return store->downloads().value("de").received > 0; }));
    sandbox.clock.advance(1s);
    // More than one piece must have arrived, so that the later resume starts well inside the file.
    ASSERT_TRUE(settledUntil([&] { return store->downloads().value("de").received > 16384; }));
    click("stop_de");
    // The transfer stops at its next piece; then the row goes and the country is on offer again.
    ASSERT_TRUE(secondsUntil("de", [&] { return !store->busy() && find("row_de") == nullptr; }));
    EXPECT_NE(find("get_de"), nullptr);
    // The part file is named after the country code and the build in the manifest.
    const QByteArray part = readAll(path("de-20250301.part"));
    ASSERT_GT(part.size(), 16384);
    EXPECT_EQ(part, file.left(part.size()));

    // waitForRequests() below takes a total, so the requests made so far are the base for one
    // more.
    const int before = int(server.requests().size());
    click("get_de");
    ASSERT_TRUE(server.waitForRequests(before + 1));
    const auto asked = server.requestsTo("GET", "/offline-maps/de.pmtiles");
    ASSERT_EQ(asked.size(), 2u);
    // The range starts at the first byte not yet on disk: a part of 32768 bytes, numbered 0 to
    // 32767, asks for "bytes=32768-".
    EXPECT_EQ(asked.back().header("Range"), "bytes=" + QByteArray::number(part.size()) + "-");
    EXPECT_GE(store->downloads().value("de").received, part.size()); // the bar goes on from there
    ASSERT_TRUE(secondsUntil("de", [&] { return store->installedMap("de") && !store->busy(); }));
    // Equal bytes show that the resumed piece was joined to the part without a gap or an overlap.
    EXPECT_EQ(readAll(store->installedMap("de")->path), file);
    EXPECT_NE(find("delete_de"), nullptr);
}

TEST_F(OfflineMapsScreen, UpdateAllFetchesEveryMapWithAnUpdate)
{
    ASSERT_NE(window, nullptr);
    // Both records carry build 20250101 while the manifest offers 20250301, so each map has an
    // update and the button counts 2.
    installAndLoad({installedRecord(QStringLiteral("de"), QStringLiteral("20250101")),
                    installedRecord(QStringLiteral("at"), QStringLiteral("20250101"))});
    ASSERT_TRUE(settledUntil([&] { return text("updateAll") == QStringLiteral("Обнови всички (2)"); }));
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file));
    server.on("GET", "/offline-maps/at.pmtiles", Reply::file(atFile));
    click("updateAll");
    ASSERT_TRUE(settledUntil([&] { return !store->busy() && !store->hasUpdate("de") && !store->hasUpdate("at"); }));
    EXPECT_EQ(readAll(store->installedMap("de")->path), file);
    EXPECT_EQ(readAll(store->installedMap("at")->path), atFile);
    EXPECT_EQ(find("updateAll"), nullptr);
    EXPECT_EQ(server.count("GET", "/offline-maps/de.pmtiles"), 1);
    EXPECT_EQ(server.count("GET", "/offline-maps/at.pmtiles"), 1);
}

// Opened on a small window with maps to update, the page starts at its top: the switches first and
// "Обнови всички" below the bar, never scrolled under it.
TEST_F(OfflineMapsScreen, OpensAtItsTopOnASmallWindow)
{
    installAndLoad({installedRecord(QStringLiteral("de"), QStringLiteral("20250101")),
                    installedRecord(QStringLiteral("at"), QStringLiteral("20250101"))});
    for (const QSize size : {QSize(800, 480), QSize(400, 800), QSize(1280, 800)}) {
        SCOPED_TRACE(QStringLiteral("%1×%2").arg(size.width()).arg(size.height()).toStdString());
        // The page is built again for each size, so its opening position is tested and not the
        // effect of a resize.
        open(size);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(settledUntil([&] { return text("updateAll") == QStringLiteral("Обнови всички (2)"); }));
        QQuickItem *button = find("updateAll");
        QQuickItem *view = button->parentItem();
        // The walk goes up from the button to the nearest scrolling ancestor. Matching by class
        // name needs no private Qt header and also accepts types derived from Flickable.
        while (view && !view->inherits("QQuickFlickable"))
            view = view->parentItem();
        ASSERT_NE(view, nullptr);
        // A flickable's content need not begin at 0, so the top is where contentY equals originY:
        // with an origin of -20, the top is -20.
        EXPECT_EQ(view->property("contentY").toReal(), view->property("originY").toReal());
        // Both top edges are mapped to the scene, since the button and the view have different
        // parents and their own y values cannot be compared.
        EXPECT_GE(button->mapToScene(QPointF(0, 0)).y(), view->mapToScene(QPointF(0, 0)).y()) << "under the bar";
    }
}

TEST_F(OfflineMapsScreen, OnMobileDataGetNowAndTheWaitCardsButtonBothDownload)
{
    ASSERT_NE(window, nullptr);
    Network::setCheck([]() -> QCoro::Task<NetKind> { co_return NetKind::metered; });
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file));
    server.on("GET", "/offline-maps/at.pmtiles", Reply::file(atFile));

    // "Тегли сега" in the question: queued with mobile permission, and downloaded.
    click("get_at");
    ASSERT_EQ(text("questionYes"), QStringLiteral("Тегли сега"));
    click("questionYes");
    ASSERT_TRUE(settledUntil([&] { return store->installedMap("at") && !store->busy(); }));
    EXPECT_EQ(readAll(store->installedMap("at")->path), atFile);

    // "Изчакай Wi-Fi" waits; the wait card's button lets it go over mobile data after all.
    click("get_de");
    click("questionNo");
    // The card's button shows that the map is waiting, and the idle store that nothing was started
    // over mobile data.
    ASSERT_TRUE(settledUntil([&] { return find("mobileNow") != nullptr && !store->busy(); }));
    EXPECT_FALSE(store->installedMap("de"));
    click("mobileNow");
    ASSERT_TRUE(settledUntil([&] { return store->installedMap("de") && !store->busy(); }));
    EXPECT_EQ(find("waitCard"), nullptr);
}

// Tab through the offline maps in a short window, past the installed maps to the countries' list:
// every control it lands on is scrolled into view first.
TEST_F(OfflineMapsScreen, TabScrollsTheFocusedControlIntoView)
{
    // Only one map is installed, so the other country stays on offer and the walk has a list to
    // reach.
    installAndLoad({installedRecord(QStringLiteral("de"), QStringLiteral("20250101"))});
    open(QSize(480, 420), "FocusInView {}");
    ASSERT_NE(window, nullptr);
    // The page asks for a fresh list when it opens; its rows settle once the answer is in.
    ASSERT_TRUE(settledUntil([&] { return find("updateAll") != nullptr && !store->listLoading(); }));
    settle();
    const TabWalk walk = tabThrough(14);
    EXPECT_TRUE(walk.outOfView.isEmpty()) << walk.outOfView.join('\n').toStdString();
    // Without this check the test would pass for a walk that never needed to scroll.
    EXPECT_GT(walk.furthest, 0) << "the walk never left the first screen";
}
