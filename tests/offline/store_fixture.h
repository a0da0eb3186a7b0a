#pragma once

#include "fake_server.h"
#include "net/transport.h"
#include "i18n/lang.h"
#include "offline/network.h"
#include "offline/offline_maps.h"
#include "offline/pmtiles_writer.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <memory>

namespace corvane::test {

// A store over a fake clock, fresh preferences, a temporary maps folder and a fake server.
class StoreFixture : public ::testing::Test {
protected:
    StoreFixture()
        : mapsDir(QDir(sandbox.dir.path()).filePath(QStringLiteral("maps")))
        , store(makeStore())
    {
        offline::Network::setCheck({});
    }
    ~StoreFixture() override
    {
        offline::Network::setCheck({});
        // A store made anew leaves its old transfers running (their coroutines outlive it): they end
        // here, while the clock they are timed on still stands, and not in a later test.
        server.stopListening();
        fakes::FakeServer::waitUntil([] { return net::HttpTransport::instance().running() == 0; }, std::chrono::seconds(10));
    }

    std::unique_ptr<offline::OfflineMaps> makeStore()
    {
        return std::make_unique<offline::OfflineMaps>(sandbox.clock, *sandbox.prefs, mapsDir, &lang);
    }

    // A country file that opens as a vector map; `tiles` random tiles of about 2 KiB each.
    static QByteArray mapFile(quint32 seed, int tiles = 8)
    {
        QRandomGenerator rng(seed);
        std::vector<offline::PmTileInput> input;
        for (int i = 0; i < tiles; ++i) {
            QByteArray data(2048, Qt::Uninitialized);
            for (char &c : data)
                c = char(rng.bounded(256));
            input.push_back({quint64(i), data});
        }
        return offline::writePmTiles(input);
    }

    static Json country(const QString &code, const QByteArray &file, const QString &build)
    {
        return Json{{"code", json::str(code)}, {"name_bg", json::str(code)}, {"file", json::str(code + ".pmtiles")},
                    {"size", file.size()}, {"build", json::str(build)}};
    }

    void serveManifest(Json countries, const QString &build = QStringLiteral("20250301"))
    {
        server.on("GET", "/offline-maps/manifest.json",
                  fakes::Reply::json(Json{{"build", json::str(build)}, {"countries", std::move(countries)}}));
    }

    // A manifest of one country "de" served from `file`, applied to the store.
    void publish(const QByteArray &file, const QString &build = QStringLiteral("20250301"))
    {
        serveManifest(Json::array({country(QStringLiteral("de"), file, build)}), build);
        store->useServer(server.url());
        ASSERT_TRUE(waitUntil([&] { return !store->listLoading() && !store->countries().empty(); }));
    }

    // Stores an installed map record over a file of `content` and loads the store.
    void installAndLoad(const std::vector<offline::InstalledMap> &maps, const QByteArray &content = "not a map")
    {
        QDir().mkpath(mapsDir);
        Json list = Json::array();
        for (const auto &m : maps) {
            QFile f(m.path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(content);
            list.push_back(m.toJson());
        }
        sandbox.prefs->setString(offline::OfflineMaps::kInstalledKey, json::toQString(list));
        run(store->load());
    }

    offline::InstalledMap installedRecord(const QString &code, const QString &build, const QString &state = {}) const
    {
        offline::InstalledMap m(code, build, path(code + QLatin1Char('-') + build + QStringLiteral(".pmtiles")), 1000, {});
        if (!state.isEmpty())
            m.state = state;
        return m;
    }

    QString path(const QString &name) const { return QDir(mapsDir).filePath(name); }

    static QByteArray readAll(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Runs the event loop until `condition` holds; a minute bounds a broken test.
    static bool waitUntil(const std::function<bool()> &condition)
    {
        return fakes::FakeServer::waitUntil(condition, std::chrono::seconds(60));
    }
    bool waitIdle() { return waitUntil([&] { return !store->busy(); }); }
    int mapRequests() const { return server.count("GET", QStringLiteral("/offline-maps/de.pmtiles")); }

    Sandbox sandbox;
    Lang lang{sandbox.prefs.get()};
    fakes::FakeServer server{sandbox.clock};
    QString mapsDir;
    std::unique_ptr<offline::OfflineMaps> store;
};

} // namespace corvane::test
