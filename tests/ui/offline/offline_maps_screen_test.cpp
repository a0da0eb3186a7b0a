#include "store_fixture.h"
#include "ui/navigator.h"
#include "ui/offline/offline_maps_model.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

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
class OfflineMapsScreen : public StoreFixture {
protected:
    OfflineMapsScreen()
    {
        static const bool styled = (QQuickStyle::setStyle("Material"), true);
        Q_UNUSED(styled);
        OfflineMapsModel::useStore(store.get(), &lang);
        file = mapFile(11, 40);
        serveManifest(Json::array({Json{{"code", "de"}, {"name_bg", "Германия"}, {"name_en", "Germany"},
                                        {"file", "de.pmtiles"}, {"size", file.size()}, {"build", "20250301"}},
                                   Json{{"code", "at"}, {"name_bg", "Австрия"}, {"name_en", "Austria"},
                                        {"file", "at.pmtiles"}, {"size", 1000}, {"build", "20250301"}}}));
        store->useServer(server.url());
        EXPECT_TRUE(waitUntil([&] { return !store->listLoading() && !store->countries().empty(); }));
        engine.addImportPath("qrc:/qt/qml");
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import QtQuick.Controls
import Corvane.Offline
ApplicationWindow {
    width: 480; height: 1400; visible: true
    OfflineMapsScreen { anchors.fill: parent }
}
)",
                          QUrl("qrc:/offline_test/Test.qml"));
        root.reset(component.create());
        for (const auto &e : component.errors())
            ADD_FAILURE() << e.toString().toStdString();
        window = qobject_cast<QQuickWindow *>(root.get());
        if (window) {
            window->show();
            settle();
        }
    }
    ~OfflineMapsScreen() override
    {
        ui::Navigator::instance().popToFirst();
        settle();
        root.reset();
        OfflineMapsModel::useStore(nullptr);
    }
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            if (window)
                QQuickTest::qWaitForPolish(window);
        }
    }
    static QQuickItem *findIn(QQuickItem *item, const QString &name)
    {
        if (item->objectName() == name && item->isVisible())
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = findIn(child, name))
                return found;
        return nullptr;
    }
    // Searches the pages and the overlay with its dialogs.
    QQuickItem *find(const QString &name) const { return findIn(window->contentItem(), name); }
    void click(const QString &name)
    {
        QQuickItem *item = find(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, at.toPoint());
        settle();
    }
    QString text(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QStringLiteral("<none>");
    }
    bool settledUntil(const std::function<bool()> &condition)
    {
        return waitUntil([&] {
            settle();
            return condition();
        });
    }

    QByteArray file;
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow *window = nullptr;
};

} // namespace

TEST_F(OfflineMapsScreen, DownloadGrowsUntilTheMapIsOnTheDeviceThenDeleteAsks)
{
    ASSERT_NE(window, nullptr);
    EXPECT_NE(find("emptyHint"), nullptr);
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file).paced(16384, 1s));
    click("get_de");
    // Progress is announced at most every 400 ms on the clock; each second brings another piece.
    auto bar = [&] { return find("bar_de") ? find("bar_de")->property("value").toDouble() : -1.0; };
    auto nextSecond = [&] {
        const qint64 received = store->downloads().value("de").received;
        sandbox.clock.advance(1s);
        settledUntil([&] { return store->downloads().value("de").received > received || store->installedMap("de"); });
    };
    ASSERT_TRUE(settledUntil([&] { return store->downloads().value("de").received > 0; }));
    EXPECT_EQ(find("get_de"), nullptr); // a download row, no longer on offer
    nextSecond();
    const double first = bar();
    EXPECT_GT(first, 0.0);
    nextSecond();
    EXPECT_GT(bar(), first);
    for (int i = 0; i < 10 && !store->installedMap("de"); ++i)
        nextSecond();
    ASSERT_TRUE(settledUntil([&] { return find("delete_de") != nullptr; }));
    EXPECT_TRUE(text("line_de").contains(QStringLiteral("актуална"))) << text("line_de").toStdString();
    EXPECT_EQ(find("emptyHint"), nullptr);

    const QString path = store->installedMap("de")->path;
    click("delete_de");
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
    ASSERT_TRUE(settledUntil([&] { return find("retry_de") != nullptr && !store->busy(); }));
    EXPECT_EQ(text("line_de"), *store->downloads().value("de").status);
    const int before = mapRequests();
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file));
    click("retry_de");
    ASSERT_TRUE(settledUntil([&] { return store->installedMap("de") && !store->busy(); }));
    EXPECT_GT(mapRequests(), before);
}

TEST_F(OfflineMapsScreen, MeteredNetworkAsksAndTheAnswerDecides)
{
    ASSERT_NE(window, nullptr);
    Network::setCheck([]() -> QCoro::Task<NetKind> { co_return NetKind::metered; });
    click("get_at");
    ASSERT_NE(find("questionNo"), nullptr);
    EXPECT_EQ(text("questionNo"), QStringLiteral("Изчакай Wi-Fi"));
    click("questionNo");
    EXPECT_EQ(store->queue(), QStringList{"at"});
    EXPECT_FALSE(store->mobileAllowed("at"));
    ASSERT_TRUE(settledUntil([&] { return !store->busy(); }));
    EXPECT_EQ(text("mobileNow"), QStringLiteral("Тегли сега през мобилни данни"));

    click("get_de");
    EXPECT_EQ(text("questionYes"), QStringLiteral("Тегли сега"));
    QTest::keyClick(window, Qt::Key_Escape); // dismissed: nothing queued
    settle();
    EXPECT_EQ(find("questionYes"), nullptr);
    EXPECT_EQ(store->queue(), QStringList{"at"});
}
