/*
 * Checks how the offline map list is read and kept: first the functions that turn JSON into
 * countries and records, then a store that fetches the list from a test server. The plain tests
 * call the readers directly and compare what comes back. The ManifestStore tests share the
 * fixture's store, server, sandbox clock and preferences: they script an answer, hand the store an
 * address, wait for the request to settle and look at the countries, the error text and the stored
 * copy. The answer has to be scripted before useServer, because that call starts a request by
 * itself.
 */
#include "store_fixture.h"
#include "streaming_server.h"

#include "offline/offline_records.h"

using namespace corvane;
using namespace corvane::offline;
using namespace corvane::test;
using namespace std::chrono_literals;
using fakes::Reply;

namespace {

// Gives a country that the reader accepts as it stands, so that a test has to name just the member
// it wants to spoil or add.
Json entry(const char *code, Json extra = Json::object())
{
    Json j{{"code", code}, {"file", std::string(code) + ".pmtiles"}, {"size", 1000}, {"build", "20250301"}};
    // Members of extra replace the defaults by key. A null therefore stays in the object as a
    // null: {"build": null} overrides "20250301" but does not remove the key.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        j[it.key()] = it.value();
    return j;
}

// Keeps the order of the list, so a comparison with the result checks the sorting as well as the
// membership.
QStringList codes(const std::vector<OfflineCountry> &countries)
{
    QStringList out;
    for (const auto &c : countries)
        out.append(c.code);
    return out;
}

} // namespace

// An unusable name costs the list one country and nothing more. Each row is read together with a
// good "at", which must survive, so the reader may neither throw nor return an empty list.
TEST(ManifestReading, NamesThatCannotBeFileNamesDropTheirCountryOnly)
{
    struct Case {
        const char *name;
        Json country;
        bool kept;
    };
    // Acceptable in all its members. withLink copies it and changes a single one, so a dropped
    // country can be put down to that member.
    const Json link{{"from", "20250301"}, {"to", "20250302"}, {"file", "de-0302.patch"}, {"size", 10}};
    auto withLink = [&](const char *key, const char *value) {
        Json l = link;
        l[key] = value;
        return entry("de", Json{{"updates", Json::array({l})}});
    };
    const Case cases[] = {
        {"plain", entry("de", Json{{"updates", Json::array({link})}}), true},
        {"slash in code", entry("d/e"), false},
        {"backslash in code", entry("d\\e"), false},
        {"dot-dot code", entry(".."), false},
        {"colon in code", entry("c:"), false},
        {"control character in code", entry("d\ne"), false},
        {"slash in build", entry("de", Json{{"build", "2025/03"}}), false},
        {"dot-dot build", entry("de", Json{{"build", ".."}}), false},
        {"no build", entry("de", Json{{"build", nullptr}}), true},
        {"slash in from", withLink("from", "a/b"), false},
        {"backslash in to", withLink("to", "a\\b"), false},
        {"dot-dot patch file", withLink("file", ".."), false},
        {"drive in patch file", withLink("file", "C:evil.patch"), false},
        {"slash in the country file", entry("de", Json{{"file", "sub/de.pmtiles"}}), true}, // only a URL part
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The document has no build of its own here, so the "no build" row also shows that a
        // country is kept when neither level names one.
        const Manifest m = readManifest(Json{{"countries", Json::array({entry("at"), c.country})}});
        EXPECT_EQ(codes(m.countries), c.kept ? QStringList({"at", json::qstr(c.country["code"].get<std::string>())})
                                             : QStringList({"at"}));
    }
}

// The build at the top of the manifest matters to countries that have none themselves. "at" brings
// "20250301" and stays in each row, while "de" has a null build and goes when the shared one
// cannot be part of a file name.
TEST(ManifestReading, TheManifestsBuildIsCheckedForTheCountriesThatTakeIt)
{
    struct Case {
        const char *name;
        Json build;
        bool kept; // "de", which names no build of its own
    };
    // Null and the empty string are different cases: with no build at all "de" is kept, with an
    // empty one it is dropped.
    const Case cases[] = {
        {"plain", "20250301", true},
        {"absent", nullptr, true},
        {"a path through a folder", "x/../../escaped", false},
        {"backslash", "x\\..\\escaped", false},
        {"dot-dot", "..", false},
        {"drive", "C:escaped", false},
        {"empty", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Manifest m = readManifest(Json{{"build", c.build}, {"countries", Json::array({entry("at"), entry("de", Json{{"build", nullptr}})})}});
        EXPECT_EQ(codes(m.countries), c.kept ? QStringList({"at", "de"}) : QStringList({"at"}));
    }
}

// Fallbacks differ by level. The manifest's state falls back to the manifest's build, and a
// country's state to the country's own build. A country without a build gets neither from the
// manifest: both stay empty, so code that reads them has to allow for that.
TEST(ManifestReading, DefaultsOfAbsentMembers)
{
    const Manifest bare = readManifest(Json{{"state", "20250305"}});
    EXPECT_TRUE(bare.countries.empty());
    EXPECT_FALSE(bare.build);
    EXPECT_EQ(bare.state, QStringLiteral("20250305"));

    // The names are left out and become the code "at". The size 12.9 is cut to 12, not rounded to
    // 13.
    const Manifest m = readManifest(Json{{"build", "20250301"},
                                         {"countries", Json::array({Json{{"code", "at"}, {"file", "at.pmtiles"}, {"size", 12.9}}})}});
    EXPECT_EQ(m.state, QStringLiteral("20250301"));
    const OfflineCountry &at = m.countries.front();
    EXPECT_EQ(at.nameBg, QStringLiteral("at"));
    EXPECT_EQ(at.nameEn, QStringLiteral("at"));
    EXPECT_EQ(at.size, 12);
    EXPECT_FALSE(at.build);
    EXPECT_FALSE(at.state);
    EXPECT_TRUE(at.updates.empty());
    EXPECT_TRUE(at.bbox.empty());

    const OfflineCountry withBuild = OfflineCountry::fromJson(entry("de"));
    EXPECT_EQ(withBuild.state, QStringLiteral("20250301"));
}

// A wrong type or a missing required member refuses the whole document with a JsonError, unlike an
// unusable name, which drops its one country. The store counts on the exception to keep the list
// it already has.
TEST(ManifestReading, MalformedDocumentsAreRefused)
{
    // The rows go from a wrong top level to faults deep inside one country: a link that has just
    // its "to", a bbox that holds text, and last a document cut off after its first brace.
    const char *bad[] = {"[]", "\"x\"", "{\"countries\": 3}", "{\"countries\": [1]}",
                         "{\"countries\": [{\"code\": \"de\", \"file\": \"de.pmtiles\"}]}", // no size
                         "{\"countries\": [{\"code\": \"de\", \"size\": 1}]}",              // no file
                         "{\"countries\": [{\"code\": \"de\", \"file\": \"f\", \"size\": 1, \"updates\": [{\"to\": \"x\"}]}]}",
                         "{\"countries\": [{\"code\": \"de\", \"file\": \"f\", \"size\": 1, \"bbox\": [\"a\"]}]}", "{"};
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parseManifest(QByteArray(text)), json::JsonError);
    }
}

// The record is compared as text, so the order of the keys is part of what is checked, and so is
// the way numbers are written: 47 comes out as 47, without a fraction.
TEST(MapRecords, InstalledMapWritesItsKeysInOrderAndReadsThemBack)
{
    InstalledMap m(QStringLiteral("de"), QStringLiteral("20250301"), QStringLiteral("/m/de-20250301.pmtiles"), 1234,
                   {5.5, 47, 15, 55.1});
    m.state = QStringLiteral("20250303");
    m.patches = QStringList{QStringLiteral("/m/a.patch")};
    EXPECT_EQ(json::dump(m.toJson()), QByteArray(R"({"code":"de","build":"20250301","path":"/m/de-20250301.pmtiles",)"
                                                 R"("size":1234,"bbox":[5.5,47,15,55.1],"state":"20250303","patches":["/m/a.patch"]})"));
    // Compared through toJson, so a member that is written but not read back would show as a
    // difference.
    const InstalledMap back = InstalledMap::fromJson(m.toJson());
    EXPECT_EQ(back.toJson(), m.toJson());

    // An explicit null state is treated like a missing one and takes the build "b". The size 9.7
    // is cut to 9, and missing patches become an empty list.
    const InstalledMap bare = InstalledMap::fromJson(Json{{"code", "at"}, {"build", "b"}, {"path", "p"}, {"size", 9.7}, {"state", nullptr}});
    EXPECT_EQ(bare.state, QStringLiteral("b"));
    EXPECT_EQ(bare.size, 9);
    EXPECT_TRUE(bare.patches.isEmpty());
}

// The fraction has to hold for totals that are not usable: 0 and -1 give 0 instead of a division.
// 25 of 100 gives 0.25, and 150 of 100 is held at 1.
TEST(MapRecords, DownloadFractionStaysWithinZeroAndOne)
{
    struct Case {
        qint64 received, total;
        double fraction;
    };
    for (const Case c : {Case{5, 0, 0}, Case{5, -1, 0}, Case{25, 100, 0.25}, Case{150, 100, 1}, Case{0, 100, 0}}) {
        EXPECT_DOUBLE_EQ((DownloadState{c.received, c.total, std::nullopt}.fraction()), c.fraction);
    }
}

using ManifestStore = StoreFixture;

// The sort key is the name in the current language, and a country without names is sorted by its
// code. That is why "zz" comes first among the Cyrillic names and last among the English ones.
TEST_F(ManifestStore, CountriesAreOrderedByNameInTheCurrentLanguage)
{
    // "Австрия" < "Германия" < "Чехия" by code units; in English Austria < Czechia < Germany.
    serveManifest(Json::array({Json{{"code", "cz"}, {"name_bg", "Чехия"}, {"name_en", "Czechia"}, {"file", "cz"}, {"size", 1}},
                               Json{{"code", "de"}, {"name_bg", "Германия"}, {"name_en", "Germany"}, {"file", "de"}, {"size", 1}},
                               Json{{"code", "at"}, {"name_bg", "Австрия"}, {"name_en", "Austria"}, {"file", "at"}, {"size", 1}},
                               Json{{"code", "zz"}, {"file", "zz"}, {"size", 1}}}));
    store->useServer(server.url());
    ASSERT_TRUE(waitUntil([&] { return !store->countries().empty(); }));
    EXPECT_EQ(codes(store->countries()), QStringList({"zz", "at", "de", "cz"})); // Latin sorts before Cyrillic

    // The new order is looked at after a further refresh in the new language.
    run(lang.set(Lang::kEnglish));
    run(store->refresh());
    EXPECT_EQ(codes(store->countries()), QStringList({"at", "cz", "de", "zz"}));
}

// The request carries "t", the whole minutes since the epoch. Both sides take it from the sandbox
// clock, so the test can work out the same number afterwards.
TEST_F(ManifestStore, ARequestCarriesTheTimeInMinutesAndNoToken)
{
    serveManifest(Json::array({entry("de")}));
    store->useServer(server.url());
    ASSERT_TRUE(server.waitForRequests(1));
    const auto &r = server.requests().front();
    EXPECT_EQ(r.path, QStringLiteral("/offline-maps/manifest.json"));
    const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(sandbox.clock.now().time_since_epoch()).count();
    EXPECT_EQ(r.query, "t=" + QByteArray::number(minutes));
    EXPECT_TRUE(r.header("Authorization").isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !store->listLoading(); }));
    EXPECT_EQ(store->manifestBuild(), QStringLiteral("20250301"));
    // What is stored must match the served document byte for byte, with the build before the
    // countries. A later start reads this text in place of a request.
    const QByteArray sent = json::dump(Json{{"build", "20250301"}, {"countries", Json::array({entry("de")})}});
    EXPECT_EQ(sandbox.prefs->getString(offline::OfflineMaps::kManifestKey), QString::fromUtf8(sent));
}

// Whatever goes wrong with a refresh, the countries, the build and the stored text stay as the
// last good answer left them, and just the error text changes.
TEST_F(ManifestStore, AFailedRequestKeepsTheListAndSaysSo)
{
    serveManifest(Json::array({entry("de"), entry("at")}));
    store->useServer(server.url());
    ASSERT_TRUE(waitUntil([&] { return store->countries().size() == 2; }));
    // Taken before the failures so that a refresh which overwrites the stored list with a bad
    // answer is noticed.
    const auto stored = sandbox.prefs->getString(offline::OfflineMaps::kManifestKey);

    struct Case {
        const char *name;
        Reply reply;
        Millis advance;
    };
    // The rows fail at different stages: the status, the parsing, the shape of the document, a
    // required member, the transfer itself and the time limit. Only the last one needs the clock
    // to move.
    const Case cases[] = {
        {"status 500", Reply::json(Json{{"message", "x"}}, 500), 0ms},
        {"not JSON", Reply::raw("<html>", "text/html"), 0ms},
        {"not an object", Reply::json(Json::array()), 0ms},
        {"a country without a file", Reply::json(Json{{"countries", Json::array({Json{{"code", "x"}, {"size", 1}}})}}), 0ms},
        {"cut mid-body", Reply::json(Json{{"countries", Json::array()}}).cutAfterBytes(5), 0ms},
        {"no answer in 20 s", Reply::stall(), 20s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.once("GET", "/offline-maps/manifest.json", c.reply);
        // The server's log grows from row to row, so the wait is for one request more than before.
        // The clock may move once that request has arrived, not earlier.
        const int before = int(server.requests().size());
        auto refresh = store->refresh();
        ASSERT_TRUE(server.waitForRequests(before + 1));
        // Pins the limit from both sides: at 19.999 s the list is still loading, and the last
        // millisecond ends it.
        if (c.advance > 0ms) {
            sandbox.clock.advance(c.advance - 1ms);
            EXPECT_TRUE(store->listLoading());
            sandbox.clock.advance(1ms);
        }
        run(std::move(refresh));
        EXPECT_FALSE(store->listLoading());
        EXPECT_EQ(store->listError(), QStringLiteral("Списъкът с карти не се зареди – провери интернета."));
        EXPECT_EQ(codes(store->countries()), QStringList({"at", "de"}));
        EXPECT_EQ(store->manifestBuild(), QStringLiteral("20250301"));
        EXPECT_EQ(sandbox.prefs->getString(offline::OfflineMaps::kManifestKey), stored);
    }
    // The failing answers were given once each, so this refresh meets the good list again, and its
    // success has to clear the error text.
    run(store->refresh());
    EXPECT_FALSE(store->listError());
}

// A list that the server sends without end, with the event loop held as the request starts (a busy
// UI thread), fails as any unreadable list does: the server gets to send little more than the list's
// bound, the connection is closed and the memory held stays within that, not a multiple of what came.
TEST_F(ManifestStore, AListWithoutEndStaysBoundedAndFailsWhileTheLoopIsHeld)
{
    constexpr qint64 kMiB = 1024 * 1024;
    // The server counts a byte as sent once it is handed to the socket, so the bound on the list
    // is widened by what the loopback buffers can hold unread.
    constexpr qint64 kAllowed = OfflineMaps::kMaxListBytes + fakes::kLoopbackBufferBytes;
    // Not truly endless, but the checks below have meaning as long as kAllowed is well under these
    // 96 MiB.
    const qint64 endless = 96 * kMiB;
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json";
    // Opens as a proper list with a string that goes on and on, so the start of the body gives the
    // reader no reason to stop; the size has to.
    const QByteArray prefix = R"({"countries":[],"pad":")";
    const auto cases = fakes::StreamingServer::inEveryFraming(head, prefix, endless);
    for (const auto &[name, answer] : cases) {
        SCOPED_TRACE(name);
        fakes::StreamingServerThread stream(answer);
        ASSERT_FALSE(stream.url().isEmpty());
        // A new store for each framing, so that no error text, list or address is left over from
        // the one before.
        store = makeStore();
        // Starts after the store is built, so the growth measured is that of the request and not
        // of the store.
        const PeakMemory memory;
        store->useServer(stream.url());
        auto refresh = store->refresh();
        // Blocks this thread, and with it the store's event loop, while the server goes on sending
        // from its own. The argument is one byte above the bound checked below.
        stream.holdCaller(kAllowed + 1);
        run(std::move(refresh));
        // Read as soon as the request has ended, before the waits below can add to the peak.
        const qint64 grown = memory.grownBytes();
        EXPECT_FALSE(store->listLoading());
        EXPECT_EQ(store->listError(), QStringLiteral("Списъкът с карти не се зареди – провери интернета."));
        EXPECT_TRUE(waitUntil([&] { return stream.streamsClosedByClient() == 1; })) << "the connection stays open";
        EXPECT_LE(stream.bodyBytesSent(), kAllowed) << "MiB sent: " << stream.bodyBytesSent() / kMiB;
        EXPECT_LE(grown, kAllowed) << "MiB held: " << grown / kMiB;
    }
}

// A store that goes while its list is asked for ends the request with it: the connection closes at
// once rather than at the list's time-out, and nothing of the request outlives the store.
TEST_F(ManifestStore, AStoreClosedWhileItsListIsAskedForClosesTheConnection)
{
    // The answer never comes and the clock is not moved, so the time limit cannot be what closes
    // the connection.
    server.once("GET", "/offline-maps/manifest.json", Reply::stall());
    store->useServer(server.url()); // asks for the list
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_EQ(server.openConnections(), 1);
    // Destroying the store is the step under test. The connection was counted just before, so a
    // drop to 0 can be put down to this.
    store.reset();
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; })) << "the request outlives its store";
}

// Counts requests to pin the interval: useServer makes the first, the five calls in the loop share
// the second, 29 s later there is none, and at 30 s comes the third.
TEST_F(ManifestStore, EnsureListAsksAtMostEveryThirtySecondsWhileNothingIsKnown)
{
    server.on("GET", "/offline-maps/manifest.json", Reply::json(Json{{"message", "x"}}, 503));
    // A call without a server must not use up the 30 seconds, or the loop below would bring no
    // second request, since the clock stands still until then.
    store->ensureList(); // no server yet
    store->useServer(server.url());
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 1 && !store->listLoading(); }));
    for (int i = 0; i < 5; ++i) {
        store->ensureList();
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return !store->listLoading() && server.requests().size() == 2; }));
    sandbox.clock.advance(29s);
    store->ensureList();
    QCoreApplication::processEvents();
    EXPECT_FALSE(store->listLoading());
    sandbox.clock.advance(1s);
    store->ensureList();
    ASSERT_TRUE(server.waitForRequests(3));

    // Once countries are known it stays quiet.
    serveManifest(Json::array({entry("de")}));
    sandbox.clock.advance(30s);
    store->ensureList();
    ASSERT_TRUE(waitUntil([&] { return !store->countries().empty(); }));
    sandbox.clock.advance(30s);
    store->ensureList();
    QCoreApplication::processEvents();
    // The fourth request brought the list. The call another 30 s later adds none, because
    // countries are known by then.
    EXPECT_EQ(server.requests().size(), 4u);
}

// Giving the same address twice must not cost a second request. Processing events before the count
// gives a wrongly started one the chance to show up.
TEST_F(ManifestStore, UseServerRefreshesOnlyForANewBase)
{
    serveManifest(Json::array({entry("de")}));
    store->useServer(server.url());
    ASSERT_TRUE(waitUntil([&] { return !store->countries().empty(); }));
    store->useServer(server.url());
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(store->onlineReady());
}

TEST_F(ManifestStore, AStoredManifestIsUsedAtTheNextStart)
{
    publish(mapFile(1));
    // Shares the preferences with the first store and is never told of a server, so what load()
    // yields can only come from the stored text.
    auto next = makeStore();
    run(next->load());
    EXPECT_EQ(codes(next->countries()), QStringList({"de"}));
    EXPECT_EQ(next->manifestBuild(), QStringLiteral("20250301"));
}
