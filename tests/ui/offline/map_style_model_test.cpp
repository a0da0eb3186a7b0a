/*
 * Checks the cards of the map style screen against a session fed by a fake server. The app's own
 * style comes first, the server's styles follow, and the key stored in the session decides which
 * card is selected; choosing a card writes that key. Most tests read the model directly after
 * loading the config. The last one loads the QML screen, fetches previews from a local tile server
 * and clicks a card, so the way from card to session and back to the check mark is covered.
 */
#include "session_test_kit.h"

#include "fake_tile_server.h"
#include "ui/local_only_access.h"
#include "ui/map/map_tiles_model.h"
#include "ui/offline/map_style_model.h"
#include "ui/tile_pictures.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>

using namespace corvane;
using corvane::ui::offline::MapStyleModel;
using fakes::Reply;

namespace {

// Turns one field of each row into text, in row order, so a whole column can be compared at once.
// Booleans come out as "true" or "false", and a missing key as an empty string.
QStringList styleColumn(const QVariantList &rows, const char *key)
{
    QStringList out;
    for (const QVariant &row : rows)
        out.append(row.toMap().value(QString::fromLatin1(key)).toString());
    return out;
}

class MapStyles : public test::SessionFixture {
protected:
    // The reply is registered before the session starts, so a config request made during start-up
    // already gets it.
    void serveConfig(const Json &config)
    {
        server.on("GET", "/v1/maps/config", Reply::json(config));
        startReady();
    }
    static Json twoStyles()
    {
        // One style for each case the cards tell apart: the same address by day and night, two
        // different addresses, and a relative day address with no night address.
        return Json::parse(R"({"styles": [
            {"key": "plain", "name": "Обикновена", "day_url": "https://t.example/{z}/{x}/{y}.png",
             "night_url": "https://t.example/{z}/{x}/{y}.png"},
            {"key": "dusk", "name": "Здрач", "day_url": "https://d.example/{z}/{x}/{y}.png",
             "night_url": "https://n.example/{z}/{x}/{y}.png"},
            {"key": "local", "name": "Местна", "day_url": "tiles/{z}/{x}/{y}.png", "night_url": null}]})");
    }
};

} // namespace

TEST(MapStylePreview, TileUnderThePosition)
{
    const QString tmpl = QStringLiteral("https://t.example/{z}/{x}/{y}.png");
    struct Case {
        const char *name;
        std::optional<Fix> fix;
        const char *url;
    };
    const auto at = [](double lat, double lng) {
        Fix f;
        f.lat = lat;
        f.lng = lng;
        return std::optional<Fix>(f);
    };
    // Zoom 15 has 2^15 = 32768 tiles a side, numbered 0 to 32767, so latitude and longitude 0 fall
    // on 16384 in both directions. The Mercator projection runs to infinity at the poles, so the
    // row has to be held within that range.
    const Case cases[] = {
        {"no fix: the default place", std::nullopt, "https://t.example/15/18506/12078.png"},
        {"null island", at(0, 0), "https://t.example/15/16384/16384.png"},
        {"north pole: the top row, not NaN", at(90, 0), "https://t.example/15/16384/0.png"},
        {"south pole: the bottom row", at(-90, 0), "https://t.example/15/16384/32767.png"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MapStyleModel::preview(tmpl, c.fix), QString::fromLatin1(c.url)) << c.name;
    // Each occurrence of a placeholder is filled in, not just the first.
    EXPECT_EQ(MapStyleModel::preview(QStringLiteral("{z}/{z}"), std::nullopt), QStringLiteral("15/15"));
}

TEST_F(MapStyles, CardsFollowTheServerAndTheStoredKey)
{
    serveConfig(twoStyles());
    // Built before the config is loaded, so the cards read below must reflect styles that arrived
    // after construction.
    MapStyleModel model(*session, nullptr);
    test::run(session->loadMapConfig());
    EXPECT_EQ(styleColumn(model.cards(), "key"), (QStringList{"corvane", "plain", "dusk", "local"}));
    // "plain" has equal day and night addresses and is called the same by day and night. "dusk"
    // has two different ones, and "local", with no night address, gets the same text as "dusk".
    EXPECT_EQ(styleColumn(model.cards(), "subtitle"),
              (QStringList{"OpenStreetMap · без такси, офлайн където е изтеглена", "еднаква денем и нощем",
                           "нощем тъмна", "нощем тъмна"}));
    // The preview uses the day address at the default place. The own style and the relative one
    // both have none, but only the relative one is marked broken further down.
    EXPECT_EQ(styleColumn(model.cards(), "preview"),
              (QStringList{"", "https://t.example/15/18506/12078.png", "https://d.example/15/18506/12078.png", ""}));
    // The page loads each preview through the app's tile client, by an address of its own.
    auto &pictures = ui::TilePictures::instance();
    const map::TileId sofia{15, 18506, 12078};
    EXPECT_EQ(styleColumn(model.cards(), "picture"),
              (QStringList{"", pictures.address("https://t.example/{z}/{x}/{y}.png", sofia),
                           pictures.address("https://d.example/{z}/{x}/{y}.png", sofia), ""}));
    // Both previews are of the same tile, so the picture address has to depend on the template as
    // well, or two cards would share one image.
    EXPECT_NE(styleColumn(model.cards(), "picture")[1], styleColumn(model.cards(), "picture")[2]);
    EXPECT_EQ(styleColumn(model.cards(), "broken"), (QStringList{"false", "false", "false", "true"}));
    EXPECT_EQ(styleColumn(model.cards(), "selected"), (QStringList{"true", "false", "false", "false"}));

    model.choose(QStringLiteral("dusk"));
    EXPECT_EQ(session->mapStyle(), QStringLiteral("dusk"));
    EXPECT_EQ(styleColumn(model.cards(), "selected"), (QStringList{"false", "false", "true", "false"}));
    EXPECT_EQ(MapStyleModel::currentName(*session), QStringLiteral("Здрач"));

    // A stored key that no style has selects no card, not even the own one, while the name shown
    // for it falls back to the own style.
    session->setMapStyle(QStringLiteral("gone"));
    EXPECT_EQ(styleColumn(model.cards(), "selected"), (QStringList{"false", "false", "false", "false"}));
    EXPECT_EQ(MapStyleModel::currentName(*session), QStringLiteral("Corvane карта"));
}

TEST_F(MapStyles, OnlyTheOwnStyleWithoutServerStylesAndWhy)
{
    struct Case {
        const char *config;
        const char *why;
    };
    // The reason follows from which keys the config has: a provider together with a tile address,
    // a tile address alone, or neither.
    const Case cases[] = {
        {R"({"tiles_provider": "x", "tiles_url": "https://t/{z}"})", "Платформата е избрала един вид карта"},
        {R"({"tiles_url": "https://t/{z}"})", "Сървърът не предлага други стилове"},
        {R"({"routing": true})", "Няма ключ за HERE карти в платформата"},
    };
    startReady();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.config);
        // Replaces the previous reply while the session stays the same, so each load must also
        // clear what the last config left behind.
        server.on("GET", "/v1/maps/config", Reply::json(Json::parse(c.config)));
        test::run(session->loadMapConfig());
        EXPECT_EQ(MapStyleModel::whyNone(*session), QString::fromUtf8(c.why));
        EXPECT_EQ(MapStyleModel::styles(*session).size(), 1u);
    }
    MapStyleModel model(*session, nullptr);
    EXPECT_EQ(styleColumn(model.cards(), "selected"), QStringList{"true"});
    EXPECT_EQ(MapStyleModel::currentName(*session), QStringLiteral("Corvane карта"));
}

TEST_F(MapStyles, ATapOnACardMovesTheCheckMark)
{
    // Previews from the tile server, in an engine that fetches nothing itself, as every engine of
    // the app: "lit" loads, "dim" fails, "local" is never fetched.
    test::FakeTileServer tiles;
    ASSERT_TRUE(tiles.start());
    const std::string lit = json::str(tiles.urlTemplate());
    // Points at the same server but a path it does not serve, so the failed request is still
    // recorded and can be checked below.
    const std::string dim = json::str(QStringLiteral("http://127.0.0.1:%1/missing/{z}/{x}/{y}.png").arg(tiles.port()));
    // The day address of "dusk" is the failing one and its night address works. Its card must
    // therefore fail, as previews are drawn from the day address.
    serveConfig(Json{{"styles", Json::array({Json{{"key", "lit"}, {"name", "Светла"}, {"day_url", lit}, {"night_url", lit}},
                                              Json{{"key", "dusk"}, {"name", "Здрач"}, {"day_url", dim}, {"night_url", lit}},
                                              Json{{"key", "local"}, {"name", "Местна"}, {"day_url", "tiles/{z}/{x}/{y}.png"}}})}});
    // The QML below creates the screen without being handed a model or a session, so the session
    // is passed through this static setting before the component is created.
    ui::offline::MapStyleModel::useSession(session.get());
    QQmlEngine engine;
    ui::keepLocal(engine);
    engine.addImportPath("qrc:/qt/qml");
    QQmlComponent component(&engine);
    component.setData(R"(
import QtQuick
import QtQuick.Controls
import Corvane.Offline
ApplicationWindow {
    width: 500; height: 900; visible: true
    MapStyleScreen { anchors.fill: parent }
}
)",
                      QUrl("qrc:/offline_test/Styles.qml"));
    // Declared after the engine, so the window and its items are destroyed before the engine they
    // belong to.
    std::unique_ptr<QObject> root(component.create());
    for (const auto &e : component.errors())
        ADD_FAILURE() << e.toString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_NE(window, nullptr);
    // Handling events can ask for a new layout, and the layout can post further events, so one
    // round may not be enough.
    auto settle = [&] {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QQuickTest::qWaitForPolish(window);
        }
    };
    // A std::function, because the lambda has to call itself by name. A hidden item counts as
    // absent, so a check mark that is merely invisible is reported as nullptr, just like one that
    // was never created.
    std::function<QQuickItem *(QQuickItem *, const QString &)> findIn = [&](QQuickItem *item, const QString &name) -> QQuickItem * {
        if (item->objectName() == name && item->isVisible())
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = findIn(child, name))
                return found;
        return nullptr;
    };
    auto find = [&](const char *name) { return findIn(window->contentItem(), QString::fromLatin1(name)); };
    window->show();
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] {
        settle();
        return find("card_dusk") != nullptr;
    }));
    EXPECT_NE(find("check_corvane"), nullptr);
    EXPECT_EQ(find("check_dusk"), nullptr);
    EXPECT_NE(find("failed_local"), nullptr); // a relative template is never fetched
    // Waits for both outcomes together, since the two requests can finish in either order. Status
    // 1 is the value of Image.Ready in Qt Quick.
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] {
        settle();
        return find("failed_dusk") && find("preview_lit") && find("preview_lit")->property("status").toInt() == 1;
    }));
    EXPECT_EQ(find("failed_lit"), nullptr);
    // Fetched once each by the app's tile client, which names the app.
    QStringList asked;
    for (const auto &r : tiles.requests()) {
        asked << r.path;
        EXPECT_EQ(r.userAgent, ui::MapTilesModel::userAgent().toUtf8()) << r.path.toStdString();
    }
    // The order in which the requests arrive is not fixed, so the paths are sorted before
    // comparing. A second fetch of the same tile would make the list longer and fail the check.
    asked.sort();
    EXPECT_EQ(asked, (QStringList{"/missing/15/18506/12078.png", "/tiles/15/18506/12078.png"}));
    QQuickItem *card = find("card_dusk");
    // The window is 500 wide, less 24 and split in two gives 238 for a column; with 12 of spacing
    // the card itself is about 226 wide.
    EXPECT_NEAR(card->width() + 12, (500 - 24) / 2, 1); // two columns below 600 px
    // The centre is computed in the card's own coordinates, while the click needs those of the
    // window, hence mapToScene.
    QTest::mouseClick(window, Qt::LeftButton, {}, card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint());
    settle();
    EXPECT_EQ(session->mapStyle(), QStringLiteral("dusk"));
    EXPECT_NE(find("check_dusk"), nullptr);
    EXPECT_EQ(find("check_corvane"), nullptr);
    // The setting is static and outlasts the test, but the session belongs to the fixture, so the
    // pointer is cleared before the session is destroyed.
    ui::offline::MapStyleModel::useSession(nullptr);
}
