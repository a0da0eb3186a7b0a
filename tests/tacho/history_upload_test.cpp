/*
 * Checks what stays in the upload queue, in memory and in its file, when the server takes, refuses
 * or fails a batch. The fixture writes 1200 stored rows, then builds the history on top of them
 * and gives it an uploader that posts through the session. Tests script the server's replies, call
 * flush, and compare the recorded posts with the queue size, the file text and the log.
 */
#include "fake_app_lifecycle.h"
#include "fake_ble_central.h"
#include "platform/app_paths.h"
#include "session_test_kit.h"
#include "tacho/tacho_server.h"
#include "tacho/tacho_service.h"

#include <QFile>

#include <set>

using namespace corvane;
using namespace corvane::tacho;
using fakes::Reply;

namespace {

// The history sending its queue through a real session to the fake company server.
class HistoryUpload : public test::SessionFixture {
protected:
    // Every hundredth row is a link event and the others are snapshots: 12 events and 1188
    // snapshots. In batches of 500, 500 and 200 rows that makes 5, 5 and 2 events. The file is
    // closed before the history is built, so the rows are on disk by then.
    HistoryUpload()
    {
        Json rows = Json::array();
        QByteArray text;
        for (int n = 0; n < 1200; ++n) {
            const Json row = n % 100 == 99
                                 ? Json{{"event", "lost"}, {"reason", "lost"}, {"at", "2025-01-01T00:00:00.000Z"}, {"tachograph", nullptr}}
                                 : Json{{"recorded_at", "2025-01-01T00:00:00.000Z"}, {"n", n}};
            text += json::dump(row) + '\n';
        }
        QFile f(AppPaths::supportPath(TachoHistory::kFileName));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        f.close();
        stored = text;
        service = std::make_unique<TachoService>(central, sandbox.clock, *sandbox.prefs, lifecycle, files);
        history = std::make_unique<TachoHistory>(*service, sandbox.clock, [this](const QString &l) { logLines << l; });
        history->uploader.set(historyUploader(*session));
    }
    // The history refers to the service, so it goes first. Its log callback writes to logLines,
    // which is declared later and would otherwise be destroyed before it.
    ~HistoryUpload() override
    {
        history.reset();
        service.reset();
    }

    static QByteArray fileText()
    {
        QFile f(AppPaths::supportPath(TachoHistory::kFileName));
        // The marker keeps a file that is gone apart from one that is merely empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    }
    // The "n" of the first snapshot of each post to "/tacho/snapshots".
    std::vector<int> firstOfEachPost() const
    {
        std::vector<int> out;
        for (const auto &r : server.requestsTo("POST", "/v1/tacho/snapshots"))
            out.push_back(r.json().value_or(Json())["snapshots"][0]["n"].get<int>());
        return out;
    }

    fakes::FakeBleCentral central{sandbox.clock};
    fakes::FakeAppLifecycle lifecycle;
    TachoFiles files{sandbox.clock};
    std::unique_ptr<TachoService> service;
    std::unique_ptr<TachoHistory> history;
    QByteArray stored;
    QStringList logLines;
};

// A 422 gives up the batch for good, since the same rows would be refused again, while the later
// batches are still sent.
TEST_F(HistoryUpload, ABatchRefusedWith422IsDroppedAndThePassGoesOn)
{
    startReady();
    // The single reply is used up by the first post; the standing one below answers the other two.
    server.once("POST", "/v1/tacho/snapshots", Reply::json(Json{{"message", "The rows are invalid."}}, 422));
    server.on("POST", "/v1/tacho/snapshots", Reply::empty());
    server.on("POST", "/v1/tacho/link-events", Reply::empty());
    test::run(history->flush());

    EXPECT_EQ(firstOfEachPost(), (std::vector<int>{0, 500, 1000}));
    EXPECT_EQ(server.count("POST", "/v1/tacho/link-events"), 2) << "the refused batch stops before its events";
    // The 500 counts queue rows, so it covers the 495 posted snapshots and also the 5 events that
    // were never posted.
    EXPECT_EQ(logLines, QStringList({"tacho history: 500 refused (The rows are invalid.) – dropped"}));
    EXPECT_EQ(history->size(), 0);
    EXPECT_EQ(fileText(), QByteArray());
}

TEST_F(HistoryUpload, AnyOtherFailureKeepsEverything)
{
    // A 500 ends the pass after one post instead of trying all three batches. In the locked case
    // the 204 is never used: a post that slipped through would succeed and shrink the queue, which
    // the checks would notice.
    const struct {
        const char *what;
        bool ready;
        int status;
        int posts;
        const char *log;
    } cases[] = {
        {"server error", true, 500, 1, "tacho history upload: "},
        {"locked session", false, 204, 0, "tacho history upload: locked"},
    };
    for (const auto &c : cases) {
        // The cases share one session and run in order: the first makes it ready and the second
        // locks it again.
        if (c.ready && session->state() != SessionState::ready)
            startReady();
        if (!c.ready)
            session->lock();
        // Earlier requests and log lines are cleared so that the counts below belong to this case
        // alone.
        server.clearRequests();
        logLines.clear();
        server.on("POST", "/v1/tacho/snapshots", Reply::json(Json{{"message", "down"}}, c.status));
        test::run(history->flush());
        EXPECT_EQ(server.count("POST", "/v1/tacho/snapshots"), c.posts) << c.what;
        EXPECT_EQ(history->size(), 1200) << c.what;
        // The file must still match, byte for byte, what the constructor wrote.
        EXPECT_EQ(fileText(), stored) << c.what;
        ASSERT_EQ(logLines.size(), 1) << c.what;
        EXPECT_TRUE(logLines[0].startsWith(QString::fromUtf8(c.log))) << logLines[0].toStdString();
    }
}

// Snapshots and link events of one batch go out in two posts, and progress is kept after the
// first. Otherwise a failure of the second would send the same snapshots twice.
TEST_F(HistoryUpload, SnapshotsTheServerTookAreNotSentAgainWhenTheirLinkEventsFail)
{
    startReady();
    server.on("POST", "/v1/tacho/snapshots", Reply::empty());
    server.once("POST", "/v1/tacho/link-events", Reply::json(Json{{"message", "Service Unavailable"}}, 503));
    server.on("POST", "/v1/tacho/link-events", Reply::empty());
    test::run(history->flush());

    // The first batch's 495 snapshots are off the queue and out of the file; its 5 events wait.
    ASSERT_EQ(logLines.size(), 1);
    EXPECT_TRUE(logLines[0].startsWith("tacho history upload: ")) << logLines[0].toStdString();
    // 1200 rows less the 495 accepted snapshots; the file holds one line for each row left.
    EXPECT_EQ(history->size(), 705);
    EXPECT_EQ(fileText().count('\n'), 705);
    EXPECT_TRUE(fileText().startsWith(R"({"event":"lost")"));

    test::run(history->flush());
    EXPECT_EQ(history->size(), 0);
    std::vector<int> sent;
    for (const auto &r : server.requestsTo("POST", "/v1/tacho/snapshots")) {
        const Json body = r.json().value_or(Json());
        for (const Json &row : body["snapshots"])
            sent.push_back(row["n"].get<int>());
    }
    // 1188 is 1200 less 12 events. The list and the set having the same size proves that no
    // snapshot was repeated across the two passes.
    EXPECT_EQ(sent.size(), 1188u) << "snapshots sent more than once";
    EXPECT_EQ(std::set<int>(sent.begin(), sent.end()).size(), 1188u);
    int events = 0;
    for (const auto &r : server.requestsTo("POST", "/v1/tacho/link-events")) {
        const Json body = r.json().value_or(Json());
        events += int(body["events"].size());
    }
    // Refused posts are recorded too, so the first five events are counted twice.
    EXPECT_EQ(events, 12 + 5) << "the refused post of 5 and then every event once";
}

} // namespace
