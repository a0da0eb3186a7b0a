#include "session_test_kit.h"

#include "ui/offline/map_style_model.h"

using namespace corvane;
using corvane::ui::offline::MapStyleModel;
using fakes::Reply;

namespace {

QStringList column(const QVariantList &rows, const char *key)
{
    QStringList out;
    for (const QVariant &row : rows)
        out.append(row.toMap().value(QString::fromLatin1(key)).toString());
    return out;
}

class MapStyles : public test::SessionFixture {
protected:
    void serveConfig(const Json &config)
    {
        server.on("GET", "/v1/maps/config", Reply::json(config));
        startReady();
    }
    static Json twoStyles()
    {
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
    const Case cases[] = {
        {"no fix: the default place", std::nullopt, "https://t.example/15/18506/12078.png"},
        {"null island", at(0, 0), "https://t.example/15/16384/16384.png"},
        {"north pole: the top row, not NaN", at(90, 0), "https://t.example/15/16384/0.png"},
        {"south pole: the bottom row", at(-90, 0), "https://t.example/15/16384/32767.png"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MapStyleModel::preview(tmpl, c.fix), QString::fromLatin1(c.url)) << c.name;
    EXPECT_EQ(MapStyleModel::preview(QStringLiteral("{z}/{z}"), std::nullopt), QStringLiteral("15/15"));
}

TEST_F(MapStyles, CardsFollowTheServerAndTheStoredKey)
{
    serveConfig(twoStyles());
    MapStyleModel model(*session, nullptr);
    test::run(session->loadMapConfig());
    EXPECT_EQ(column(model.cards(), "key"), (QStringList{"corvane", "plain", "dusk", "local"}));
    EXPECT_EQ(column(model.cards(), "subtitle"),
              (QStringList{"OpenStreetMap · без такси, офлайн където е изтеглена", "еднаква денем и нощем",
                           "нощем тъмна", "нощем тъмна"}));
    EXPECT_EQ(column(model.cards(), "preview"),
              (QStringList{"", "https://t.example/15/18506/12078.png", "https://d.example/15/18506/12078.png", ""}));
    EXPECT_EQ(column(model.cards(), "broken"), (QStringList{"false", "false", "false", "true"}));
    EXPECT_EQ(column(model.cards(), "selected"), (QStringList{"true", "false", "false", "false"}));

    model.choose(QStringLiteral("dusk"));
    EXPECT_EQ(session->mapStyle(), QStringLiteral("dusk"));
    EXPECT_EQ(column(model.cards(), "selected"), (QStringList{"false", "false", "true", "false"}));
    EXPECT_EQ(MapStyleModel::currentName(*session), QStringLiteral("Здрач"));

    session->setMapStyle(QStringLiteral("gone"));
    EXPECT_EQ(column(model.cards(), "selected"), (QStringList{"false", "false", "false", "false"}));
    EXPECT_EQ(MapStyleModel::currentName(*session), QStringLiteral("Corvane карта"));
}

TEST_F(MapStyles, OnlyTheOwnStyleWithoutServerStylesAndWhy)
{
    struct Case {
        const char *config;
        const char *why;
    };
    const Case cases[] = {
        {R"({"tiles_provider": "x", "tiles_url": "https://t/{z}"})", "Платформата е избрала един вид карта"},
        {R"({"tiles_url": "https://t/{z}"})", "Сървърът не предлага други стилове"},
        {R"({"routing": true})", "Няма ключ за HERE карти в платформата"},
    };
    startReady();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.config);
        server.on("GET", "/v1/maps/config", Reply::json(Json::parse(c.config)));
        test::run(session->loadMapConfig());
        EXPECT_EQ(MapStyleModel::whyNone(*session), QString::fromUtf8(c.why));
        EXPECT_EQ(MapStyleModel::styles(*session).size(), 1u);
    }
    MapStyleModel model(*session, nullptr);
    EXPECT_EQ(column(model.cards(), "selected"), QStringList{"true"});
    EXPECT_EQ(MapStyleModel::currentName(*session), QStringLiteral("Corvane карта"));
}
