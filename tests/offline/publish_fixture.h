#pragma once

#include "fake_map_publisher.h"
#include "offline/map_patch.h"
#include "store_fixture.h"

#include <QRandomGenerator>

#include <set>

namespace corvane::test {

// A store with "bg" installed at its first day from a publisher on the fake server.
class PublishFixture : public StoreFixture {
protected:
    static fakes::FakeMapPublisher::Tiles baseTiles(int count, quint32 seed = 7)
    {
        QRandomGenerator rng(seed);
        fakes::FakeMapPublisher::Tiles tiles;
        for (int i = 0; i < count; ++i) {
            QByteArray data(512, Qt::Uninitialized);
            for (char &c : data)
                c = char(rng.bounded(256));
            tiles[quint64(i)] = data;
        }
        return tiles;
    }

    // Installs the publisher's first day as the store's "bg" and points the store at the server.
    void installFirstDay()
    {
        const QString first = publisher.firstState();
        offline::InstalledMap map(kBg, first, path(QStringLiteral("bg-%1.pmtiles").arg(first)),
                                  publisher.fullFile(first).size(), {});
        installAndLoad({map}, publisher.fullFile(first));
        ASSERT_EQ(store->layers().size(), 1u);
        store->useServer(server.url());
        ASSERT_TRUE(waitUntil([&] { return !store->listLoading() && !store->countries().empty(); }));
    }

    void publishDays(int days, int tilesPerDay = 4)
    {
        for (int i = 0; i < days; ++i)
            publisher.publish(publisher.randomEdit(quint32(1000 + publisher.days()), tilesPerDay, 1));
    }

    // Fetches the manifest again and runs the patch chain to the newest state directly.
    offline::FetchResult runChain()
    {
        run(store->refresh());
        const auto chain = store->updatesFor(kBg);
        EXPECT_TRUE(chain.has_value());
        return run(store->fetchPatches(kBg, chain.value_or(std::vector<offline::MapUpdate>{})));
    }

    // Whether every tile read through the store's layer equals the day's full file, deleted ones
    // included.
    ::testing::AssertionResult readsAsDay(const QString &state)
    {
        if (store->layers().size() != 1)
            return ::testing::AssertionFailure() << store->layers().size() << " layers";
        const auto &layer = *store->layers().front();
        const auto &expected = publisher.tiles(state);
        for (quint64 id : allIds()) {
            const std::optional<QByteArray> got = run(layer.tileById(id));
            const auto want = expected.find(id);
            if (want == expected.end() ? got.has_value() : got != want->second)
                return ::testing::AssertionFailure() << "tile " << id << " differs from the file of " << state.toStdString();
        }
        return ::testing::AssertionSuccess();
    }

    std::set<quint64> allIds() const
    {
        std::set<quint64> ids;
        QDate day = QDate::fromString(publisher.firstState(), QStringLiteral("yyyyMMdd"));
        for (int d = 0; d < publisher.days(); ++d, day = day.addDays(1)) {
            for (const auto &[id, data] : publisher.tiles(day.toString(QStringLiteral("yyyyMMdd"))))
                ids.insert(id);
        }
        return ids;
    }

    // The installed record as a fresh store reads it from the preferences.
    offline::InstalledMap saved()
    {
        const Json list = json::parseOrThrow(sandbox.prefs->getString(offline::OfflineMaps::kInstalledKey).value_or("[]").toUtf8());
        for (const Json &j : list) {
            offline::InstalledMap m = offline::InstalledMap::fromJson(j);
            if (m.code == kBg)
                return m;
        }
        return {};
    }

    // Patch runs of the queue go on as usual, their outcomes noted in `outcomes`.
    void recordOutcomes()
    {
        store->patchRun = [this](QString code, std::vector<offline::MapUpdate> chain) -> QCoro::Task<offline::FetchResult> {
            const offline::FetchResult r = co_await store->fetchPatches(code, chain);
            outcomes.push_back(r);
            co_return r;
        };
    }
    std::vector<offline::FetchResult> outcomes;

    QString patchPath(const QString &to) const { return path(publisher.patchName(to)); }
    QString dayAfter(int n) const
    {
        return QDate::fromString(publisher.firstState(), QStringLiteral("yyyyMMdd")).addDays(n).toString(QStringLiteral("yyyyMMdd"));
    }

    const QString kBg = QStringLiteral("bg");
    fakes::FakeMapPublisher publisher{server, kBg, QDate(2024, 1, 1), baseTiles(300)};
};

} // namespace corvane::test
