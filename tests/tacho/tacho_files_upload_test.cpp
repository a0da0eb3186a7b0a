/*
 * Takes a card file from the store through the API client to a fake server that fails the first
 * post, then checks what the second one carries. The test scripts the answers, joins store and
 * client with an uploader callback, adds a card image and waits until the failed attempt is over.
 * The retry comes due by advancing the sandbox clock.
 */
#include "api_fixture.h"
#include "card_image_builder.h"
#include "tacho/tacho_files.h"

#include <QDir>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;
using corvane::fakes::CardImageBuilder;
using corvane::fakes::Reply;
using corvane::tacho::CardImage;
using corvane::tacho::FormFields;
using corvane::tacho::TachoFile;
using corvane::tacho::TachoFiles;

using TachoFilesUpload = ApiFixture;

// The store posts its card files through the API client, the way the app wires it.
TEST_F(TachoFilesUpload, ACardFileReachesTheCompanyServerAfterA500AndItsRetry)
{
    sandbox.clock.setNow(fromDateTime(QDateTime(QDate(2024, 5, 1), QTime(9, 3, 41), QTimeZone::utc())));
    signIn("a1", "r1");
    // The one-time 500 is used up by the first post, and the standing 201 below then answers the
    // retry.
    server.once("POST", "/v1/tacho/files", Reply::json(Json{{"message", "Server Error"}}, 500));
    server.on("POST", "/v1/tacho/files",
              Reply::json(Json{{"file", {{"id", 7}, {"holder_name", "IVANOV PETAR"}}},
                               {"analysis", {{"as_of", "2024-05-01T09:00:00Z"}}}},
                          201));
    QStringList logLines;
    TachoFiles store(sandbox.clock, [&logLines](const QString &line) { logLines.append(line); });
    int sent = 0;
    store.onSent.set([&sent] { ++sent; });
    // The callback holds a plain pointer, so the fixture's client has to outlive the store's
    // uploads.
    ApiClient *api = client.get();
    store.setUploader([api](TachoFile file, FormFields fields) {
        return api->upload(QStringLiteral("/tacho/files"), file.path, fields);
    });

    const QByteArray image = CardImageBuilder().holder("IVANOV", "PETAR").size(26 * 1024).build();
    const TachoFile file = run(store.add(CardImage(image), 1));
    EXPECT_EQ(file.name(), "C_20240501_0903_IVANOV_PETAR_BG00000123456789.DDD");

    // Both conditions matter: with a flush still running, the clock would move before the failed
    // attempt is finished.
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return store.retryPlanned() && !store.isFlushing(); }));
    EXPECT_FALSE(store.files()[0].sent);
    EXPECT_EQ(logLines.filter("tacho file upload: ").size(), 1);
    // 299 s and 1 s make 300 s: the retry is due at five minutes and not a second earlier.
    sandbox.clock.advance(299s);
    EXPECT_EQ(server.count("POST", "/v1/tacho/files"), 1);
    sandbox.clock.advance(1s);
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return sent == 1; }));

    EXPECT_TRUE(store.files()[0].sent);
    EXPECT_EQ(store.holder(), "IVANOV PETAR");
    const auto posts = server.requestsTo("POST", "/v1/tacho/files");
    ASSERT_EQ(posts.size(), 2u);
    const auto parts = posts[1].parts();
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 4u);
    const char *names[] = {"kind", "source", "downloaded_at"};
    const char *values[] = {"card", "bluetooth", "2024-05-01T09:03:41.000Z"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(parts->at(i).name, names[i]);
        EXPECT_EQ(parts->at(i).data, values[i]);
    }
    EXPECT_EQ(parts->at(3).name, "file");
    EXPECT_EQ(parts->at(3).fileName, file.name());
    EXPECT_EQ(parts->at(3).data, image);
}
