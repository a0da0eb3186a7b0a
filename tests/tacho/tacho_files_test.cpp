/*
 * Checks how the store keeps card images, their index, the sent marks and the last analysis on
 * disk, and how it uploads what is unsent. The tests put files into a sandbox folder or add
 * images, then drive the store with a clock moved by hand. The fake uploader holds an upload open
 * until the test answers it, so the state in the middle of a pass can be looked at. An answer
 * resumes the pass within the call, and the checks right after it rely on that. A further store
 * made on the same folder stands for a restart of the app.
 */
#include "card_image_builder.h"
#include "core/completer.h"
#include "tacho/tacho_files.h"
#include "tacho_test_support.h"
#include "test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::tacho;
using namespace std::chrono_literals;
using corvane::fakes::CardImageBuilder;
using corvane::test::finishOn;

namespace {

// Counts the change notices of a store.
struct ChangeCount {
    // The lambda holds this object's address, so a counter has to stay where it was made. Being
    // declared before c, n is already zero when the connection is set up.
    explicit ChangeCount(Observable *o) : c(QObject::connect(o, &Observable::changed, [this] { ++n; })) {}
    // Counters go out of scope before the store they watch, and the connection has no context
    // object that would end it. Left connected, the next notice would write to a dead counter.
    ~ChangeCount() { QObject::disconnect(c); }
    int count() const { return n; }
    int n = 0;
    QMetaObject::Connection c;
};

// An uploader that records each call and lets the test answer it.
struct FakeUploader {
    // One upload as the store asked for it. The answer kept here is a copy of the one the
    // coroutine waits on; completing the copy wakes that coroutine, so the copies have to share
    // their state.
    struct Call {
        TachoFile file;
        FormFields fields;
        Completer<std::optional<Json>> answer;
    };
    QList<Call> calls;

    FakeUploader() = default;
    // function() hands out a lambda bound to this object, and a copy would have its own list that
    // no upload reaches. Deleting the copy constructor also removes the implicit default one,
    // hence the line above.
    FakeUploader(const FakeUploader &) = delete;
    FakeUploader &operator=(const FakeUploader &) = delete;
    // A call the test left unanswered fails when the uploader goes, so that nothing waits for good.
    ~FakeUploader() { failPending(); }
    // Goes over answered calls as well, and runs twice in a fixture: from its destructor and again
    // from the uploader's own. It therefore counts on a Completer ignoring an outcome after its
    // first.
    void failPending()
    {
        for (Call &c : calls)
            c.answer.fail(std::make_exception_ptr(std::runtime_error("the uploader is gone")));
    }

    TachoFiles::Uploader function()
    {
        // The object is used only before the co_await; afterwards the coroutine needs nothing but
        // its own local answer. So the store may drop or replace this function while an upload is
        // still waiting, as the test that installs it twice does.
        return [this](TachoFile file, FormFields fields) -> QCoro::Task<std::optional<Json>> {
            Completer<std::optional<Json>> answer;
            calls.append({std::move(file), std::move(fields), answer});
            co_return co_await answer;
        };
    }
    // Here i counts uploads in the order they started, from 0. When this returns, the pass has
    // stored the result and, if another file is unsent, has already added the next call to the
    // list.
    void answer(int i, const Json &body) { calls[i].answer.complete(std::optional<Json>(body)); }
    void fail(int i, const char *why) { calls[i].answer.fail(std::make_exception_ptr(std::runtime_error(why))); }
};

// The time is passed as plain text, so that tests can also hand in other zones, a bare date or
// something that is no time.
Json analysisAsOf(const char *asOf)
{
    return Json{{"as_of", asOf}, {"two_week_driving_min", 600}};
}

class TachoFilesTest : public ::testing::Test {
protected:
    test::Sandbox sandbox;
    QStringList logLines;
    // The order of these members matters. makeStore() takes the sandbox clock, and the store's log
    // callback appends to logLines, so both come first and outlive the store.
    std::unique_ptr<TachoFiles> store = makeStore();
    FakeUploader uploader;
    int sentCalls = 0;

    // What still waits for the uploader ends while the whole fixture is there.
    ~TachoFilesTest() override { uploader.failPending(); }

    // Each call gives a store with nothing loaded yet, on the same folder and clock, and with its
    // log lines going to the same list.
    std::unique_ptr<TachoFiles> makeStore()
    {
        return std::make_unique<TachoFiles>(sandbox.clock, [this](const QString &line) { logLines.append(line); });
    }

    QString folder() const { return QDir(sandbox.dir.path()).filePath("support/tacho_files"); }
    QString inFolder(const QString &name) const { return QDir(folder()).filePath(name); }

    // A missing file and an empty one both give an empty array, so tests that need a file to be
    // gone ask QFile::exists instead.
    QByteArray readFile(const QString &name) const
    {
        QFile f(inFolder(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Replaces what the file held. The folder is made first because a test may write before the
    // store has created it. A failed ASSERT returns from this helper alone, not from the test that
    // called it.
    void writeFile(const QString &name, const QByteArray &bytes) const
    {
        QDir().mkpath(folder());
        QFile f(inFolder(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Waits until the image is stored, not until it is uploaded: with a pass held open by the fake
    // uploader this still returns.
    TachoFile add(const QByteArray &image, int slot = 1)
    {
        return finishOn(sandbox.clock, store->add(CardImage(image), slot));
    }

    // setUploader() starts a pass at once, so the first unsent file is already in uploader.calls
    // when this returns. The sent callback is set before that pass can begin.
    void install()
    {
        store->onSent.set([this] { ++sentCalls; });
        store->setUploader(uploader.function());
    }
};

} // namespace

TEST(CardFileNames, StampInUtcAndHolderPartOfPlainCharacters)
{
    const QDateTime at(QDate(2024, 5, 1), QTime(12, 3, 59), QTimeZone(3 * 3600)); // 09:03 UTC
    // A run of characters outside the plain set becomes one underscore, while "-" stays. In the
    // last row "O'Neil  Jr." gives "O_Neil_Jr_" and "../x" gives "_x"; joined by "_" they make the
    // three underscores before the x. The Cyrillic name shrinks to a single "_", and "CARD" stands
    // in only when holder and card are both absent.
    const struct {
        std::optional<QString> holder;
        std::optional<QString> card;
        const char *name;
    } cases[] = {
        {"IVANOV PETAR", "BG00000123456789", "C_20240501_0903_IVANOV_PETAR_BG00000123456789.DDD"},
        {QString::fromUtf8("Иван Петров"), std::nullopt, "C_20240501_0903__.DDD"},
        {std::nullopt, std::nullopt, "C_20240501_0903_CARD.DDD"},
        {std::nullopt, "D-1/2", "C_20240501_0903_D-1_2.DDD"},
        {"O'Neil  Jr.", "../x", "C_20240501_0903_O_Neil_Jr___x.DDD"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cardFileName(at, c.holder, c.card), QString::fromLatin1(c.name));
    // A year below 1000 is written without padding, so the date part has seven digits here instead
    // of eight.
    EXPECT_EQ(cardFileName(QDateTime(QDate(987, 1, 2), QTime(3, 4), QTimeZone::utc()), std::nullopt, std::nullopt),
              "C_9870102_0304_CARD.DDD");
}

TEST_F(TachoFilesTest, ADownloadIsStoredWithItsIndexEntryByteForByte)
{
    sandbox.clock.setNow(fromDateTime(QDateTime(QDate(2024, 5, 1), QTime(9, 3, 27, 500), QTimeZone::utc())));
    // New York is four hours behind UTC on this date. A name or index entry made from local time
    // would show 05:03 instead of 09:03.
    sandbox.clock.setLocalZone(QTimeZone("America/New_York"));
    const QByteArray image = CardImageBuilder().holder("IVANOV", "PETAR").size(26 * 1024).build();
    ChangeCount changed(store.get());

    const TachoFile file = add(image, 2);

    const QString name = "C_20240501_0903_IVANOV_PETAR_BG00000123456789.DDD";
    EXPECT_EQ(file.name(), name);
    EXPECT_EQ(file.path, inFolder(name));
    EXPECT_EQ(readFile(name), image);
    EXPECT_EQ(store->files(), QList<TachoFile>({file}));
    // Compared as exact text, so key order, compact form and milliseconds are part of the format.
    // "p" is the bare name without the folder, and "h", "c" and "s" are holder, card and slot. The
    // name stops at the minute, but "at" keeps the 27.500 seconds.
    EXPECT_EQ(readFile("index.json"),
              R"([{"p":"C_20240501_0903_IVANOV_PETAR_BG00000123456789.DDD","at":"2024-05-01T09:03:27.500Z",)"
              R"("sent":false,"h":"IVANOV PETAR","c":"BG00000123456789","s":2}])");
    EXPECT_GE(changed.count(), 2); // loaded, added

    // The same card again in the same minute keeps the first file; newest first in the list.
    sandbox.clock.advance(20s);
    // The clock now stands at 09:03:47.5, still in the minute the first name was made from, so the
    // plain name is taken and "_2" is added.
    const QByteArray other = CardImageBuilder().holder("IVANOV", "PETAR").size(4000).build();
    const TachoFile second = add(other);
    EXPECT_EQ(second.name(), "C_20240501_0903_IVANOV_PETAR_BG00000123456789_2.DDD");
    EXPECT_EQ(readFile(name), image);
    EXPECT_EQ(readFile(second.name()), other);
    ASSERT_EQ(store->files().size(), 2);
    EXPECT_EQ(store->files().first(), second);

    // Another store of the same folder reads both back as they were.
    auto again = makeStore();
    // The comparison covers the whole entries, so the times have to come back from the index with
    // their milliseconds.
    finishOn(sandbox.clock, again->load());
    EXPECT_EQ(again->files(), store->files());
}

TEST_F(TachoFilesTest, AnImageWithoutIdentificationIsStillStoredAsCard)
{
    const QByteArray image = CardImageBuilder().generation(-1).size(600).trailing("xy").build();
    const TachoFile file = add(image);
    EXPECT_EQ(file.name(), "C_20250101_0000_CARD.DDD");
    EXPECT_EQ(file.holder, std::nullopt);
    EXPECT_EQ(readFile(file.name()), image);
    // Unknown holder and card are left out of the entry rather than written as null.
    EXPECT_EQ(readFile("index.json"), R"([{"p":"C_20250101_0000_CARD.DDD","at":"2025-01-01T00:00:00.000Z","sent":false,"s":1}])");
}

TEST_F(TachoFilesTest, UnreadableIndexEntriesAreSkippedAndTheRestLoad)
{
    for (const char *name : {"a.DDD", "b.DDD", "c.DDD", "d.DDD"})
        writeFile(name, "card");
    // Entries differ in how much damage they survive. In b.DDD a "sent" that is not a boolean
    // counts as unsent, a numeric holder as none and a missing slot as 1. A bad time, a name with
    // a path in it or a slot that is text costs the whole entry. The skipped c.DDD entries do not
    // block the valid one at the end.
    writeFile("index.json", R"([
        {"p": "a.DDD", "at": "2024-05-01T09:03:00.000Z", "sent": true, "h": "A B", "c": "N1", "s": 2},
        {"p": "b.DDD", "at": "2024-05-01T08:00:00Z", "sent": "yes", "h": 5},
        {"p": "c.DDD", "at": "yesterday", "sent": false, "s": 1},
        {"p": "../c.DDD", "at": "2024-05-01T08:00:00Z", "sent": false, "s": 1},
        {"p": "d.DDD", "at": "2024-05-01T08:00:00Z", "sent": false, "s": "two"},
        {"p": "gone.DDD", "at": "2024-05-01T07:00:00Z", "sent": false},
        "e.DDD",
        {"p": "c.DDD", "at": "2024-04-30T23:00:00+02:00"}
    ])");
    finishOn(sandbox.clock, store->load());

    // d.DDD, whose entry cannot be read, is taken in from the folder as unsent.
    QList<TachoFile> files = store->files();
    // This name holds no time stamp, so its place in the list is not something to rely on. It is
    // looked up by name and taken out of the copied list before the order of the others is
    // checked.
    const auto d = std::find_if(files.begin(), files.end(), [](const TachoFile &f) { return f.name() == "d.DDD"; });
    ASSERT_NE(d, files.end());
    EXPECT_FALSE(d->sent);
    files.erase(d);
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0].name(), "a.DDD");
    EXPECT_TRUE(files[0].sent);
    EXPECT_EQ(files[0].holder, "A B");
    EXPECT_EQ(files[0].card, "N1");
    EXPECT_EQ(files[0].slot, 2);
    EXPECT_EQ(files[1].name(), "b.DDD");
    EXPECT_FALSE(files[1].sent);
    EXPECT_EQ(files[1].holder, std::nullopt);
    EXPECT_EQ(files[1].slot, 1);
    // 23:00 at +02:00 is 21:00 UTC on the same day, which makes this the oldest of the three.
    EXPECT_EQ(files[2].at, QDateTime(QDate(2024, 4, 30), QTime(21, 0), QTimeZone::utc()));
    // Five of the eight entries give no file of their own, yet exactly four lines carry this
    // prefix. Entries are numbered from 0, so the one with "yesterday" is entry 2.
    EXPECT_EQ(logLines.filter("tacho files: entry ").size(), 4) << logLines.join('\n').toStdString();
    EXPECT_TRUE(logLines.contains("tacho files: entry 2 skipped: \"at\" is not a time"));
}

TEST_F(TachoFilesTest, AnIndexThatIsNotJsonIsKeptAsideBeforeTheNextSave)
{
    writeFile("index.json", "[{\"p\": \"a.DDD\", trunc");
    writeFile("analysis.json", R"({"holder": "PETAR IVANOV", "analysis": {"as_of": "2024-05-01T00:00:00Z"}})");
    finishOn(sandbox.clock, store->load());
    // The folder holds no a.DDD, so there is nothing to rebuild the list from. The analysis has
    // its own file and loads regardless of the index.
    EXPECT_TRUE(store->files().isEmpty());
    ASSERT_TRUE(store->analysis());
    EXPECT_EQ(store->holder(), "PETAR IVANOV");

    const TachoFile file = add(CardImageBuilder().build());
    // The save caused by add() moves the damaged text aside first; writing the new index straight
    // over it would lose that text.
    EXPECT_EQ(readFile("index.json.bad"), "[{\"p\": \"a.DDD\", trunc");
    EXPECT_TRUE(readFile("index.json").startsWith("[{\"p\":\"" + file.name().toUtf8()));
}

TEST_F(TachoFilesTest, AnUnreadableAnalysisStillLetsTheIndexLoad)
{
    writeFile("a.DDD", "card");
    writeFile("index.json", R"([{"p": "a.DDD", "at": "2024-05-01T09:03:00.000Z", "sent": false}])");
    writeFile("analysis.json", "{");
    finishOn(sandbox.clock, store->load());
    EXPECT_FALSE(store->analysis());
    EXPECT_EQ(store->files().size(), 1);
    EXPECT_EQ(logLines.filter("tacho analysis: ").size(), 1);
}

// An analysis nested far deeper than any real one is unreadable like a damaged one: start-up goes
// on with the card files, and the next analysis replaces it.
TEST_F(TachoFilesTest, AnAnalysisNestedTooDeepIsPassedOverAndTheIndexLoads)
{
    const int depth = 100'000;
    QByteArray deep = R"({"holder": "PETAR IVANOV", "analysis": {"as_of": "2024-05-01T00:00:00Z", "week": )";
    // The repeated braces close the nested objects, and the last two close "analysis" and the
    // outer object. The text is valid JSON, so its depth is the one thing that can make it
    // unreadable.
    deep += QByteArray("{\"a\":").repeated(depth) + "1" + QByteArray(depth, '}') + "}}";
    writeFile("a.DDD", "card");
    writeFile("index.json", R"([{"p": "a.DDD", "at": "2024-05-01T09:03:00.000Z", "sent": false}])");
    writeFile("analysis.json", deep);
    finishOn(sandbox.clock, store->load());
    EXPECT_FALSE(store->analysis());
    EXPECT_EQ(store->files().size(), 1);
    EXPECT_EQ(logLines.filter("tacho analysis: ").size(), 1);
}

TEST_F(TachoFilesTest, LoadRunsOnceForAllCallers)
{
    writeFile("a.DDD", "card");
    writeFile("index.json", R"([{"p": "a.DDD", "at": "2024-05-01T09:03:00.000Z", "sent": false}])");
    ChangeCount changed(store.get());
    // Both loads are started before either is waited for, so the second one meets a load that may
    // still be running.
    auto first = store->load();
    auto second = store->load();
    finishOn(sandbox.clock, std::move(first));
    finishOn(sandbox.clock, std::move(second));
    QFile::remove(inFolder("index.json"));
    finishOn(sandbox.clock, store->load());
    EXPECT_EQ(store->files().size(), 1);
    // The file count could come out the same after a second read, as a.DDD is still in the folder.
    // The single change notice shows that neither later call loaded again.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(TachoFilesTest, AnUploadPassSendsEachUnsentFileNewestFirstAndKeepsTheAnalysis)
{
    // With no analysis coming from the fetcher, whatever is kept below must come from the upload
    // answers.
    store->analysisFetcher.set([] () -> QCoro::Task<std::optional<Json>> { co_return std::nullopt; });
    const TachoFile older = add(CardImageBuilder().cardNumber("OLD").build());
    sandbox.clock.advance(1h);
    const TachoFile newer = add(CardImageBuilder().cardNumber("NEW").build());
    install();

    ASSERT_EQ(uploader.calls.size(), 1);
    EXPECT_EQ(uploader.calls[0].file, newer);
    EXPECT_EQ(uploader.calls[0].fields, FormFields({{"kind", "card"}, {"source", "bluetooth"},
                                                    {"downloaded_at", "2025-01-01T01:00:00.000Z"}}));
    EXPECT_TRUE(store->isFlushing());
    // The holder's name is inside "file" here and at the top level in the second answer; the store
    // reads it from either place.
    uploader.answer(0, Json{{"file", {{"holder_name", "IVANOV PETAR"}}}, {"analysis", analysisAsOf("2025-01-01T00:30:00Z")}});
    EXPECT_TRUE(store->files()[0].sent);
    EXPECT_EQ(sentCalls, 1);
    EXPECT_EQ(store->holder(), "IVANOV PETAR");
    EXPECT_EQ(readFile("analysis.json"),
              R"({"holder":"IVANOV PETAR","analysis":{"as_of":"2025-01-01T00:30:00Z","two_week_driving_min":600}})");

    ASSERT_EQ(uploader.calls.size(), 2);
    EXPECT_EQ(uploader.calls[1].file, older);
    uploader.answer(1, Json{{"holder_name", "OTHER"}, {"analysis", analysisAsOf("2025-01-01T00:30:00Z")}});
    EXPECT_FALSE(store->isFlushing());
    EXPECT_EQ(sentCalls, 2);
    EXPECT_EQ(store->holder(), "OTHER"); // an equal "as_of" replaces the kept analysis
    // The closing bracket right after OLD shows that the older card is last: the index is written
    // newest first, like the list.
    EXPECT_TRUE(readFile("index.json").contains("\"c\":\"OLD\",\"s\":1}]"));
    EXPECT_FALSE(readFile("index.json").contains("\"sent\":false"));
}

TEST_F(TachoFilesTest, OnlyANewerOrEqualAsOfReplacesTheKeptAnalysis)
{
    // The kept analysis is from 10:00:00Z. Times are compared as instants, not as text: 12:00 at
    // +03:00 is 09:00Z and thus older. A missing or unreadable "as_of" does not keep an analysis
    // out, but an "analysis" that is not an object does, as does an answer without one.
    const struct {
        Json answer;
        bool taken;
    } cases[] = {
        {Json{{"analysis", analysisAsOf("2025-01-01T09:59:59Z")}}, false}, // a second older
        {Json{{"analysis", analysisAsOf("2025-01-01T10:00:00Z")}}, true},
        {Json{{"analysis", analysisAsOf("2025-01-01T12:00:00+03:00")}}, false},
        {Json{{"analysis", analysisAsOf("2025-01-02")}}, true},
        {Json{{"analysis", Json{{"week", nullptr}}}}, true}, // no "as_of"
        {Json{{"analysis", analysisAsOf("not a time")}}, true},
        {Json{{"analysis", "text"}}, false},
        {Json{{"file", {{"holder_name", "X"}}}}, false},
        {Json::array({1}), false},
    };
    int row = 0;
    for (const auto &c : cases) {
        // This seed is subject to the same rule. After the 2025-01-02 row it is the older one and
        // does not get in, so the row after that starts from NEW. That row is a taken one and
        // passes either way; a row expecting KEPT would fail in its place. Keep this in mind when
        // adding or moving rows.
        store->takeAnalysis(Json{{"holder_name", "KEPT"}, {"analysis", analysisAsOf("2025-01-01T10:00:00Z")}});
        const QByteArray before = readFile("analysis.json");
        ChangeCount changed(store.get());
        Json answer = c.answer;
        // The last row is an array, and indexing a JSON array with a string key throws.
        if (answer.is_object())
            answer["holder_name"] = "NEW";
        store->takeAnalysis(answer);
        EXPECT_EQ(store->holder(), c.taken ? "NEW" : "KEPT") << row;
        EXPECT_EQ(changed.count(), c.taken ? 1 : 0) << row;
        if (c.taken)
            EXPECT_EQ(store->analysis()->raw(), answer["analysis"]) << row;
        else
            EXPECT_EQ(readFile("analysis.json"), before) << row;
        ++row;
    }
}

TEST_F(TachoFilesTest, AFailedUploadIsTriedAgainAfter300Seconds)
{
    add(CardImageBuilder().build());
    install();
    ASSERT_EQ(uploader.calls.size(), 1);
    uploader.fail(0, "HTTP 500");
    EXPECT_FALSE(store->files()[0].sent);
    EXPECT_FALSE(store->isFlushing());
    EXPECT_TRUE(store->retryPlanned());
    EXPECT_TRUE(logLines.contains("tacho file upload: HTTP 500"));

    // Together the two steps make exactly 300 seconds, so a retry that came a second early or late
    // would be noticed.
    sandbox.clock.advance(299s);
    EXPECT_EQ(uploader.calls.size(), 1);
    sandbox.clock.advance(1s);
    ASSERT_EQ(uploader.calls.size(), 2);
    uploader.answer(1, Json::object());
    EXPECT_TRUE(store->files()[0].sent); // an answer without an analysis still counts
    EXPECT_EQ(sentCalls, 1);
    EXPECT_TRUE(readFile("index.json").contains("\"sent\":true"));
    EXPECT_FALSE(store->analysis());
}

TEST_F(TachoFilesTest, OnePassAtATimeAndFilesAddedMeanwhileGoWithIt)
{
    // Shared with the fetcher: the pass still waiting at the end runs on after this body.
    const auto fetched = std::make_shared<int>(0);
    store->analysisFetcher.set([fetched]() -> QCoro::Task<std::optional<Json>> {
        ++*fetched;
        co_return Json{{"analysis", analysisAsOf("2025-01-01T00:00:00Z")}};
    });
    add(CardImageBuilder().cardNumber("ONE").build());
    install();
    ASSERT_EQ(uploader.calls.size(), 1);
    // The analysis is fetched when a pass returns, not when it starts. The first pass is still
    // waiting for its upload, so nothing has been fetched. The two fetches counted by the end are
    // one for the pass that found another running and one for the long pass that sent three cards.
    EXPECT_EQ(*fetched, 0);

    store->setUploader(uploader.function()); // installed again while the pass runs
    EXPECT_EQ(*fetched, 1);                   // that pass returned at once
    add(CardImageBuilder().cardNumber("TWO").build());
    EXPECT_EQ(uploader.calls.size(), 1);

    // The second card goes out in the same pass, with nothing planned and no other event.
    uploader.answer(0, Json::object());
    ASSERT_EQ(uploader.calls.size(), 2);
    EXPECT_EQ(uploader.calls[1].file.card, "TWO");
    EXPECT_TRUE(store->isFlushing());
    EXPECT_EQ(*fetched, 1);
    add(CardImageBuilder().cardNumber("THREE").build());
    uploader.answer(1, Json::object());
    ASSERT_EQ(uploader.calls.size(), 3);
    EXPECT_EQ(uploader.calls[2].file.card, "THREE");
    uploader.answer(2, Json::object());
    EXPECT_FALSE(store->isFlushing());
    EXPECT_FALSE(store->retryPlanned());
    EXPECT_EQ(*fetched, 2); // after the first pass
    EXPECT_EQ(sentCalls, 3);
    for (const TachoFile &f : store->files())
        EXPECT_TRUE(f.sent) << f.name().toStdString();
    EXPECT_TRUE(store->analysis());

    // Without an uploader a pass does nothing; the next installation sends what came meanwhile.
    store->setUploader({});
    add(CardImageBuilder().cardNumber("FOUR").build());
    // An hour is well beyond the 300 seconds of a retry, so one left over would have fired by now.
    sandbox.clock.advance(1h);
    finishOn(sandbox.clock, store->flush());
    EXPECT_EQ(uploader.calls.size(), 3);
    install();
    ASSERT_EQ(uploader.calls.size(), 4);
    EXPECT_EQ(uploader.calls[3].file.card, "FOUR");
}

TEST_F(TachoFilesTest, ACardFileTheIndexDoesNotListIsTakenInAndSent)
{
    // The app was ended between writing a card file and committing the index that lists it.
    const QByteArray listed = CardImageBuilder().cardNumber("OLD").build();
    const QByteArray unlisted = CardImageBuilder().holder("IVANOV", "PETAR").build();
    writeFile("C_20240501_0903_OLD.DDD", listed);
    // The listed file is marked as sent, so the single upload expected below has to be the
    // unlisted one.
    writeFile("index.json", R"([{"p":"C_20240501_0903_OLD.DDD","at":"2024-05-01T09:03:10.000Z","sent":true,"s":1}])");
    writeFile("C_20240502_1145_IVANOV_PETAR_BG00000123456789_2.DDD", unlisted);
    writeFile("notes.txt", "not a card");
    finishOn(sandbox.clock, store->load());

    const auto &files = store->files();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].name(), "C_20240502_1145_IVANOV_PETAR_BG00000123456789_2.DDD");
    EXPECT_FALSE(files[0].sent);
    // The time is read back from the name as UTC, 20240502_1145 giving 11:45:00; the seconds are
    // not in the name and come out as zero.
    EXPECT_EQ(files[0].at, QDateTime(QDate(2024, 5, 2), QTime(11, 45), QTimeZone::utc()));
    // The name cannot tell where the holder ends and the card number begins. Everything between
    // the time and the "_2" suffix becomes the holder, with underscores turned into spaces.
    EXPECT_EQ(files[0].holder, "IVANOV PETAR BG00000123456789");
    EXPECT_EQ(files[0].slot, 1);
    EXPECT_TRUE(files[1].sent);
    EXPECT_TRUE(logLines.contains("tacho files: C_20240502_1145_IVANOV_PETAR_BG00000123456789_2.DDD was not listed, "
                                  "taken in as unsent"))
        << logLines.join('\n').toStdString();

    install();
    ASSERT_EQ(uploader.calls.size(), 1);
    EXPECT_EQ(uploader.calls[0].file.path, inFolder("C_20240502_1145_IVANOV_PETAR_BG00000123456789_2.DDD"));
    // The last field is the download time. It follows the time in the file name, not the sandbox
    // clock, which stands in 2025.
    EXPECT_EQ(uploader.calls[0].fields.last().second, "2024-05-02T11:45:00.000Z");
    uploader.answer(0, Json::object());
    EXPECT_EQ(sentCalls, 1);
    EXPECT_TRUE(readFile("index.json").contains("\"p\":\"C_20240502_1145_IVANOV_PETAR_BG00000123456789_2.DDD\""));
}

TEST_F(TachoFilesTest, ADamagedIndexIsRebuiltFromTheFolderAndEveryDamagedCopyIsKept)
{
    // Three kinds of damage: text cut off in the middle, bytes that are no JSON, and valid JSON
    // that is an object where a list is expected.
    const QByteArray cutShort[] = {"[{\"p\": \"C_20240501_0903_A.DDD\", \"at\": \"2024-05-01T09:0",
                                   "\x01\x02garbage", "{\"p\": \"C_20240501_0903_A.DDD\"}"};
    writeFile("C_20240501_0903_A.DDD", "card a");
    writeFile("C_20240430_2200_CARD.DDD", "card b");
    int round = 0;
    for (const QByteArray &damaged : cutShort) {
        SCOPED_TRACE(round);
        writeFile("index.json", damaged);
        store = makeStore();
        finishOn(sandbox.clock, store->load());
        // Earlier rounds each added one card, stamped 2025 by the sandbox clock and so ahead of
        // the two files from 2024. In round 2 there are four files, and the one ending in A is at
        // position 2.
        ASSERT_EQ(store->files().size(), 2 + round);
        EXPECT_EQ(store->files()[round].name(), "C_20240501_0903_A.DDD");
        EXPECT_EQ(store->files().last().name(), "C_20240430_2200_CARD.DDD");
        EXPECT_EQ(store->files().last().holder, std::nullopt);
        for (const TachoFile &f : store->files())
            EXPECT_FALSE(f.sent);

        // Each damaged index stays aside, none over another; the new one lists every card file.
        add(CardImageBuilder().cardNumber(QString::number(round)).build());
        ++round;
        const QStringList aside = QDir(folder()).entryList({"index.json.bad*"}, QDir::Files, QDir::Name);
        ASSERT_EQ(aside.size(), round);
        // Just the contents are compared, whatever number or ending the copies have in their
        // names.
        QList<QByteArray> kept;
        for (const QString &name : aside)
            kept.append(readFile(name));
        for (int i = 0; i < round; ++i)
            EXPECT_TRUE(kept.contains(cutShort[i])) << i;
        const QByteArray index = readFile("index.json");
        EXPECT_TRUE(index.contains("C_20240501_0903_A.DDD") && index.contains("C_20240430_2200_CARD.DDD")) << index.constData();
    }
}

TEST_F(TachoFilesTest, ARefreshFailureIsLoggedAndKeepsTheAnalysis)
{
    store->takeAnalysis(Json{{"analysis", analysisAsOf("2025-01-01T00:00:00Z")}});
    // The co_return is not reached, but it makes the lambda a coroutine. The exception then comes
    // out of the awaited task instead of the call itself.
    store->analysisFetcher.set([]() -> QCoro::Task<std::optional<Json>> {
        throw std::runtime_error("offline");
        co_return std::nullopt;
    });
    finishOn(sandbox.clock, store->refreshAnalysis());
    EXPECT_TRUE(store->analysis());
    EXPECT_TRUE(logLines.contains("tacho analysis: offline"));
}

TEST_F(TachoFilesTest, TheLastTraceIsKeptInMemoryAndInItsFile)
{
    ChangeCount changed(store.get());
    store->keepTrace({"0.000 start: mtu 247", "0.350 end: 8 packets, 7 messages"});
    EXPECT_EQ(store->lastTrace(), QStringList({"0.000 start: mtu 247", "0.350 end: 8 packets, 7 messages"}));
    EXPECT_EQ(readFile("last-download.txt"), "0.000 start: mtu 247\n0.350 end: 8 packets, 7 messages\n");
    // Keeping a trace does not count as a change of the store, so its observers are not told.
    EXPECT_EQ(changed.count(), 0);
}

namespace {
// Holds one JSON object per line, such as {"p":"a.DDD"}, for a file the server has taken.
const char *const kMarks = "sent-marks.jsonl";
}

// The app killed after any file of a pass (a new store reads the folder): every file the server
// took is there as sent, every other one unsent, none missing. A pass does not write the whole
// index for each file: the marks of a pass, the user's alone, go into the index when it ends.
TEST_F(TachoFilesTest, EachFileTheServerTookIsOnDiskAsSentBeforeTheNextUpload)
{
    // Under this mask a file created with default rights would be 0644, so finding 0600 shows that
    // the store narrows the rights itself.
    const test::UmaskGuard umask(022);
    for (const char *card : {"A", "B", "C"}) {
        add(CardImageBuilder().cardNumber(card).build());
        sandbox.clock.advance(1h);
    }
    install();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(uploader.calls.size(), i + 1);
        // Read anew in each round, because the restarted store at the end of the last round folded
        // the marks into the index and removed their file. The running store then has to start a
        // new mark file for its next upload.
        const QByteArray index = readFile("index.json");
        uploader.answer(i, Json::object());
        // The last answer ends the pass, which writes the index and removes the marks, so these
        // checks hold for the first two uploads only.
        if (i < 2) {
            ASSERT_EQ(uploader.calls.size(), i + 2); // the next upload has started
            EXPECT_EQ(readFile("index.json"), index) << "the whole index written for one file";
            EXPECT_EQ(test::modeOf(inFolder(kMarks)), 0600);
        }
        auto restarted = makeStore();
        finishOn(sandbox.clock, restarted->load());
        ASSERT_EQ(restarted->files().size(), 3);
        // The list is newest first and so is the upload order: after answer i, positions 0 to i
        // are sent and the rest are not.
        for (int f = 0; f < 3; ++f)
            EXPECT_EQ(restarted->files()[f].sent, f <= i) << f;
    }
    EXPECT_FALSE(store->isFlushing());
    EXPECT_EQ(sentCalls, 3);
    EXPECT_FALSE(QFile::exists(inFolder(kMarks)));
    const QByteArray index = readFile("index.json");
    EXPECT_EQ(index.count("\"sent\":true"), 3) << index.constData();
    EXPECT_EQ(test::modeOf(inFolder("index.json")), 0600);
}

// Marks that a crash left behind go into the index at the next start; a line that is not a whole
// mark is passed over with a log line, and no more than the bound is read.
TEST_F(TachoFilesTest, SentMarksLeftByACrashAreFoldedIntoTheIndexAtTheNextStart)
{
    // Blank lines as long as the whole bound push the d.DDD mark entirely past what is read. They
    // bring no log lines of their own: that case expects a single line.
    const QByteArray padding(int(TachoFiles::maxMarksBytes), '\n');
    const struct {
        const char *name;
        QByteArray marks;
        QList<bool> sent; // a.DDD, b.DDD, c.DDD, d.DDD
        int logged;
    } cases[] = {
        {"whole marks", "{\"p\":\"a.DDD\"}\n{\"p\":\"c.DDD\"}\n", {true, false, true, false}, 0},
        {"damaged and cut lines",
         "{\"p\":\"a.DDD\"}\nnot json\n{\"p\":\"../b.DDD\"}\n[\"b.DDD\"]\n{\"p\":\"gone.DDD\"}\n\n{\"p\":\"c.DDD\"}\n{\"p\":\"d.DD",
         {true, false, true, false}, 4},
        {"past the bound", "{\"p\":\"b.DDD\"}\n" + padding + "{\"p\":\"d.DDD\"}\n", {false, true, false, false}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *name : {"a.DDD", "b.DDD", "c.DDD", "d.DDD"})
            writeFile(name, "card");
        // The times fall from a.DDD to d.DDD, so the list order matches the order of the expected
        // flags in the table.
        writeFile("index.json", R"([{"p":"a.DDD","at":"2024-05-01T09:04:00.000Z","sent":false,"s":1},)"
                                R"({"p":"b.DDD","at":"2024-05-01T09:03:00.000Z","sent":false,"s":1},)"
                                R"({"p":"c.DDD","at":"2024-05-01T09:02:00.000Z","sent":false,"s":1},)"
                                R"({"p":"d.DDD","at":"2024-05-01T09:01:00.000Z","sent":false,"s":1}])");
        writeFile(kMarks, c.marks);
        logLines.clear();
        store = makeStore();
        finishOn(sandbox.clock, store->load());

        QList<bool> sent;
        for (const TachoFile &f : store->files())
            sent << f.sent;
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(logLines.filter("tacho files: sent mark").size(), c.logged) << logLines.join('\n').toStdString();
        EXPECT_FALSE(QFile::exists(inFolder(kMarks)));
        // The mark file is gone by now, so this store can know the sent flags from the index
        // alone.
        auto again = makeStore();
        finishOn(sandbox.clock, again->load());
        EXPECT_EQ(again->files(), store->files());
    }
}
