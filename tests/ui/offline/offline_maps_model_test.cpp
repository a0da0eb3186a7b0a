/*
 * Checks the model of the offline maps page over a store that talks to a fake server. The server
 * offers a list of countries, the store holds what is installed, queued or downloading, and the
 * model turns that into rows, texts and questions. Actions go the other way: start and askDelete
 * can raise a question, and answer or dismiss decides whether the store is changed. Lists,
 * downloads and deletions finish asynchronously, so the tests wait for the store's state before
 * they read the model.
 */
#include "store_fixture.h"
#include "ui/offline/offline_maps_model.h"

using namespace corvane;
using namespace corvane::offline;
using namespace corvane::test;
using corvane::ui::offline::OfflineMapsModel;
using fakes::Reply;

namespace {

QStringList column(const QVariantList &rows, const char *key)
{
    QStringList out;
    for (const QVariant &row : rows)
        out.append(row.toMap().value(QString::fromLatin1(key)).toString());
    return out;
}

class OfflineMapsPage : public StoreFixture {
protected:
    // The default build is later than the 20250101 that some tests install, which makes an update
    // available. Tests that install 20250301 have the current map and get none.
    static Json named(const QString &code, const QString &bg, const QString &en, qint64 size,
                      const QString &build = QStringLiteral("20250301"))
    {
        return Json{{"code", json::str(code)},         {"name_bg", json::str(bg)}, {"name_en", json::str(en)},
                    {"file", json::str(code + ".pmtiles")}, {"size", size},        {"build", json::str(build)}};
    }
    // Germany, Austria and Bulgaria on offer.
    void offerThree()
    {
        // Listed out of alphabetical order on purpose of the row checks: the model must show
        // Австрия, България, Германия whatever order the server uses.
        serveManifest(Json::array({named("de", "Германия", "Germany", 3'000'000),
                                   named("at", "Австрия", "Austria", 1'000'000),
                                   named("bg", "България", "Bulgaria", 2'000'000)}));
        store->useServer(server.url());
        // Waiting for loading to end is not enough, as that also holds before it begins; the list
        // must have something in it too.
        ASSERT_TRUE(waitUntil([&] { return !store->listLoading() && !store->countries().empty(); }));
    }
    void useNetwork(NetKind kind)
    {
        // kind is captured by value because the check is kept and called after this method has
        // returned.
        Network::setCheck([kind]() -> QCoro::Task<NetKind> { co_return kind; });
    }
    // Built from *store while the fixture is being constructed, so the base class must create the
    // store in its constructor; SetUp would be too late.
    OfflineMapsModel model{*store, &lang};
};

} // namespace

TEST(OfflineMapsFormat, SizesAndDates)
{
    struct Case {
        qint64 bytes;
        bool english;
        const char *text;
    };
    // Units are decimal, and the unit is picked before rounding: 999'999'999 bytes are below a
    // gigabyte and so read 1000 MB, one byte more gives 1,0 GB. Megabytes are rounded to whole
    // numbers, so 1'500'000 becomes 2, and gigabytes keep one decimal, with a comma in Bulgarian
    // and a point in English.
    const Case sizes[] = {
        {0, false, "0 MB"},
        {1'500'000, false, "2 MB"},
        {999'999'999, false, "1000 MB"},
        {1'000'000'000, false, "1,0 GB"},
        {1'000'000'000, true, "1.0 GB"},
        {12'345'678'901, false, "12,3 GB"},
    };
    for (const Case &c : sizes)
        EXPECT_EQ(OfflineMapsModel::fmtSize(c.bytes, c.english), QString::fromUtf8(c.text)) << c.bytes;

    // Only a build of eight digits is rewritten as a date. Anything else, such as the seven digits
    // of "2024011", is shown as it came.
    const std::pair<const char *, const char *> builds[] = {
        {"20240115", "15.01.2024"}, {"2024-01-15", "2024-01-15"}, {"", ""}, {"2024011", "2024011"}};
    for (const auto &[in, out] : builds)
        EXPECT_EQ(OfflineMapsModel::fmtBuild(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST_F(OfflineMapsPage, DownloadAllNeedsTwoAvailableCountriesAndAnEmptySearch)
{
    serveManifest(Json::array({named("de", "Германия", "Germany", 3'000'000)}));
    store->useServer(server.url());
    ASSERT_TRUE(waitUntil([&] { return !store->countries().empty(); }));
    // With a single country on offer its own row does the same job, so the text is empty, which
    // stands for no button.
    EXPECT_EQ(model.downloadAllText(), QString());

    offerThree();
    // The store already had one country, so the wait in offerThree can end on that old list. The
    // refresh makes sure the three-country list is in before the checks.
    run(store->refresh());
    // The size is the sum of the three files: 3 + 1 + 2 = 6 MB.
    EXPECT_EQ(model.downloadAllText(), QStringLiteral("Изтегли цяла Европа (6 MB)"));
    EXPECT_EQ(model.downloadAllCandidates(), (QStringList{"at", "bg", "de"}));
    EXPECT_EQ(column(model.availableRows(), "title"), (QStringList{"Австрия", "България", "Германия"}));

    // The query is trimmed and lower-cased and matches the shown or the English name.
    const std::pair<const char *, QStringList> queries[] = {
        {"  гер ", {"de"}}, {"GERM", {"de"}}, {"ия", {"at", "bg", "de"}}, {"zz", {}}};
    for (const auto &[query, codes] : queries) {
        model.setQuery(QString::fromUtf8(query));
        EXPECT_EQ(column(model.availableRows(), "code"), codes) << query;
        // The query "ия" still lists all three countries, yet the text is gone: it depends on the
        // search being empty, not on how many rows are left.
        EXPECT_EQ(model.downloadAllText(), QString()) << query;
    }
}

TEST_F(OfflineMapsPage, QueuedUpdateIsCountedButNotStartedAgain)
{
    useNetwork(NetKind::none); // the queue waits, so what is queued stays queued
    offerThree();
    installAndLoad({installedRecord(QStringLiteral("de"), QStringLiteral("20250101")),
                    installedRecord(QStringLiteral("at"), QStringLiteral("20250101"))});
    ASSERT_TRUE(store->hasUpdate(QStringLiteral("de")));
    store->download(QStringLiteral("de"));
    ASSERT_TRUE(waitIdle());
    // The count covers both outdated maps, but the codes leave out Germany, which is already
    // queued, so pressing the button would start Austria alone.
    EXPECT_EQ(model.updateAllText(), QStringLiteral("Обнови всички (2)"));
    EXPECT_EQ(model.updateAllCodes(), QStringList{"at"});
    const QVariantList rows = model.deviceRows();
    ASSERT_EQ(rows.size(), 2);
    // Austria is current-able; Germany shows as its waiting download.
    EXPECT_EQ(rows[0].toMap().value("kind"), "installed");
    // The first size is the installed file, which rounds to 0 MB when under half a megabyte. The
    // last is what the update would fetch, here Austria's 1'000'000 bytes.
    EXPECT_EQ(rows[0].toMap().value("line").toString(),
              QStringLiteral("0 MB · към 01.01.2025 · има по-нова · 1 MB"));
    EXPECT_TRUE(rows[0].toMap().value("updateEnabled").toBool());
    // Germany waits in the queue: its button is off.
    EXPECT_EQ(rows[1].toMap().value("line").toString(),
              QStringLiteral("0 MB · към 01.01.2025 · има по-нова · 3 MB"));
    EXPECT_FALSE(rows[1].toMap().value("updateEnabled").toBool());
    // Only what is queued is added up, so this is Germany's 3 MB without Austria's pending update.
    EXPECT_EQ(model.waitCard().value("line").toString(), QStringLiteral("Остават 3 MB"));
    // There is no network at all here, so going ahead over mobile data is not offered.
    EXPECT_EQ(model.waitCard().value("mobileButton").toString(), QString());
    EXPECT_EQ(column(model.availableRows(), "code"), QStringList{"bg"});
}

TEST_F(OfflineMapsPage, MobileQuestionOnlyOnAMeteredNetwork)
{
    offerThree();
    installAndLoad({installedRecord(QStringLiteral("de"), QStringLiteral("20250101"))});
    struct Case {
        const char *name;
        bool wifiOnly;
        NetKind net;
        int answer; // -1 dismissed, 0 no, 1 yes
        bool asked;
        bool queued;
        bool mobile;
    };
    // A question comes up only when wifiOnly meets a metered network. A yes queues the maps and
    // allows mobile data, a no queues them to wait, and dismissing queues nothing. Where nothing
    // is asked, the answer column is not used.
    const Case cases[] = {
        {"free network", true, NetKind::free, 0, false, true, false},
        {"wifi only off", false, NetKind::metered, 0, false, true, false},
        {"wait for wifi", true, NetKind::metered, 0, true, true, false},
        {"download now", true, NetKind::metered, 1, true, true, true},
        {"dismissed", true, NetKind::metered, -1, true, false, false},
    };
    // Map files never answer, so what was queued stays in the queue.
    server.on("GET", "/offline-maps/*", Reply::stall());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must begin with an empty queue, or the dismissed case would find the maps
        // queued by the one before. The mobile permission given under "download now" has to go
        // with it, since the next case expects none.
        store->cancel(QStringLiteral("at"));
        store->cancel(QStringLiteral("de"));
        run(store->setWifiOnly(c.wifiOnly));
        useNetwork(c.net);
        run(model.start({QStringLiteral("at"), QStringLiteral("de")}));
        // start has finished while its question is still open: it does not wait for the reply,
        // which comes in separately through answer or dismiss.
        EXPECT_EQ(!model.question().isEmpty(), c.asked);
        if (c.asked) {
            // Austria's whole file and Germany's update (its full file, as no patches are offered).
            EXPECT_EQ(model.question().value("text").toString(),
                      QStringLiteral("Връзката е през мобилни данни. Да тегля ли 4 MB сега, или да изчакам Wi-Fi?"));
            if (c.answer < 0)
                model.dismiss();
            else
                model.answer(c.answer == 1);
            EXPECT_TRUE(model.question().isEmpty());
        }
        EXPECT_EQ(store->queue(), c.queued ? (QStringList{"at", "de"}) : QStringList());
        // The permission is recorded only after a yes. With wifiOnly off the maps are queued on a
        // metered network without it.
        EXPECT_EQ(store->mobileAllowed(QStringLiteral("at")), c.mobile);
    }
}

TEST_F(OfflineMapsPage, ClosedPageAsksNothing)
{
    offerThree();
    Network::setCheck([]() -> QCoro::Task<NetKind> { co_return NetKind::metered; });
    // A model of its own instead of the fixture's, so that it can be destroyed in the middle of
    // the test.
    auto page = std::make_unique<OfflineMapsModel>(*store, &lang);
    auto started = page->start({QStringLiteral("at")});
    // The task is held apart from the page and outlives it. Whether start is still waiting or has
    // already raised its question, nobody is left to answer, so nothing may be queued.
    page.reset();
    run(std::move(started));
    EXPECT_FALSE(store->queued(QStringLiteral("at")));
}

TEST_F(OfflineMapsPage, DeleteAsksAndOnlyYesRemoves)
{
    offerThree();
    installAndLoad({installedRecord(QStringLiteral("de"), QStringLiteral("20250301"))});
    // The path is read now because the store no longer has the record once the map is deleted.
    const QString file = store->installedMap(QStringLiteral("de"))->path;
    model.askDelete(QStringLiteral("de"));
    EXPECT_EQ(model.question().value("title").toString(), QStringLiteral("Да изтрия ли картата на Германия?"));
    EXPECT_EQ(model.question().value("text").toString(),
              QStringLiteral("Освобождава 0 MB. Може да я изтеглиш пак по всяко време."));
    model.answer(false);
    EXPECT_TRUE(QFile::exists(file));
    model.askDelete(QStringLiteral("de"));
    model.dismiss();
    EXPECT_TRUE(QFile::exists(file));
    model.askDelete(QStringLiteral("de"));
    model.answer(true);
    // The deletion runs in the background after the yes, so the file is checked only when the
    // store has dropped the map.
    ASSERT_TRUE(waitUntil([&] { return !store->installedMap(QStringLiteral("de")); }));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(model.deviceRows().isEmpty());
    // Three countries are still on offer; the hint depends on there being nothing on the device.
    EXPECT_TRUE(model.showEmptyHint());
}

TEST_F(OfflineMapsPage, FailureShowsItsTextAndCancelledDoesNot)
{
    offerThree();
    server.on("GET", "/offline-maps/de.pmtiles", Reply::json(Json{{"message", "busy"}}, 500));
    model.download(QStringLiteral("de"));
    // Waits for the status text first: the store could also look idle before the download has
    // begun.
    ASSERT_TRUE(waitUntil([&] { return store->downloads().value(QStringLiteral("de")).status.has_value(); }));
    ASSERT_TRUE(waitIdle());
    // value(0) on an empty list gives an empty map instead of crashing, so a missing row shows up
    // as a failed check.
    QVariantMap row = model.deviceRows().value(0).toMap();
    EXPECT_TRUE(row.value("failed").toBool());
    // The row shows the store's own text for the failure unchanged.
    EXPECT_EQ(row.value("line").toString(), *store->downloads().value(QStringLiteral("de")).status);

    EXPECT_EQ(column(model.availableRows(), "code"), (QStringList{"at", "bg"})); // a download row, not on offer
}

TEST_F(OfflineMapsPage, CancellingTheRunningDownloadIsNoFailure)
{
    offerThree();
    const QByteArray file = mapFile(7, 40);
    // Offers Germany again with the true size of the file served below, so that the progress is
    // measured against the right total.
    serveManifest(Json::array({named("de", "Германия", "Germany", file.size()), named("at", "Австрия", "Austria", 1)}));
    run(store->refresh());
    // The file is sent in slow pieces, so the download is still under way when the test reads the
    // progress and cancels it.
    server.on("GET", "/offline-maps/de.pmtiles", Reply::file(file).paced(8192, std::chrono::seconds(1)));
    model.download(QStringLiteral("de"));
    ASSERT_TRUE(waitUntil([&] { return store->downloads().value(QStringLiteral("de")).received > 0; }));
    QVariantMap row = model.deviceRows().value(0).toMap();
    EXPECT_TRUE(row.value("current").toBool());
    EXPECT_GT(row.value("fraction").toDouble(), 0.0);
    store->cancel(QStringLiteral("de"));
    // Holds right after cancel, with no wait between. The entry stays in the store's downloads,
    // marked as cancelled, which is why the row can be read again below.
    ASSERT_TRUE(store->downloads().value(QStringLiteral("de")).cancelled());
    row = model.deviceRows().value(0).toMap();
    EXPECT_FALSE(row.value("failed").toBool());
    // The Bulgarian "от" means "of": the line still gives the progress as a part of the total, not
    // an error text.
    EXPECT_TRUE(row.value("line").toString().contains(QStringLiteral(" от "))) << row.value("line").toString().toStdString();
}
