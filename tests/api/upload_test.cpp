/*
 * Runs the client's multipart upload against a fake HTTP server and checks the form that arrives
 * there. Files are written into the fixture's sandbox folder, a session is set with signIn, and
 * the server's canned replies are registered before the upload starts. The tests then read the
 * recorded requests back as parsed parts. They cover the form's layout, a resend after the token
 * was refused, and a file that cannot be read.
 */
#include "api_fixture.h"

#include <QFile>

using namespace corvane;
using namespace corvane::test;
using fakes::Reply;

namespace {
QString writeFile(const QString &dir, const QString &name, const QByteArray &content)
{
    // The QFile closes as it leaves scope, so the bytes are on disk before an upload opens the
    // returned path.
    QFile file(dir + u'/' + name);
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return file.fileName();
}

QByteArray cardBytes()
{
    // Values step by 7 modulo 256 (0, 7, ... 252, 3, ...). As 7 and 256 share no factor, each run
    // of 256 bytes holds every value once, and 30000 bytes repeat that run over 117 times.
    QByteArray bytes;
    for (int i = 0; i < 30000; ++i)
        bytes.append(char(i * 7 % 256)); // every byte value, CR/LF and "--" included
    return bytes;
}
} // namespace

using Upload = ApiFixture;

TEST_F(Upload, SendsTheFieldsInOrderAndTheFilePart)
{
    const QByteArray content = cardBytes();
    const QString path = writeFile(sandbox.dir.path(), QString::fromUtf8("C_20250312_0830_Иван \"Ваньо\".DDD"), content);
    signIn("a1", "r1");
    server.on("POST", "/v1/tacho/files", Reply::json(Json{{"analysis", {{"ok", true}}}}, 201));

    const auto call = finish(start(client->upload("/tacho/files", path,
                                                  {{"kind", "card"},
                                                   {"source", "bluetooth"},
                                                   {"downloaded_at", "2025-03-12T08:30:00.000Z"},
                                                   {"vehicle_id", "42"}})));

    ASSERT_FALSE(call.error);
    EXPECT_EQ(call.value, Json({{"analysis", {{"ok", true}}}}));
    const auto &request = server.requests().at(0);
    EXPECT_TRUE(request.header("Content-Type").startsWith("multipart/form-data; boundary="));
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer a1");
    const auto parts = request.parts();
    ASSERT_TRUE(parts);
    // Four fields and the file. The assertion ends the test here on any other count, so the
    // indexes below stay in range.
    ASSERT_EQ(parts->size(), 5u);
    const char *names[] = {"kind", "source", "downloaded_at", "vehicle_id"};
    const char *values[] = {"card", "bluetooth", "2025-03-12T08:30:00.000Z", "42"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(parts->at(i).name, names[i]);
        EXPECT_EQ(parts->at(i).data, values[i]);
        EXPECT_FALSE(parts->at(i).fileName);
    }
    const auto &file = parts->at(4);
    EXPECT_EQ(file.name, "file");
    // Double quotes arrive as %22, since a bare one would end the quoted file name in the part's
    // header; the Cyrillic letters are kept as they are.
    EXPECT_EQ(file.fileName, QString::fromUtf8("C_20250312_0830_Иван %22Ваньо%22.DDD"));
    EXPECT_EQ(file.contentType, "application/octet-stream");
    EXPECT_EQ(file.data, content);
}

TEST_F(Upload, ResendsTheWholeFormAfterA401)
{
    const QByteArray content = cardBytes();
    const QString path = writeFile(sandbox.dir.path(), "doc.jpg", content);
    signIn("stale", "r1");
    server.on("POST", "/v1/auth/refresh", Reply::json(Json{{"access_token", "fresh"}, {"refresh_token", "r2"}}));
    // Only the refreshed token is accepted, so the first send with "stale" must draw a 401 and the
    // second can succeed only after the refresh.
    server.on("POST", "/v1/stops/9/documents", [](const fakes::RecordedRequest &r) {
        return r.header("Authorization") == "Bearer fresh" ? Reply::json(Json{{"id", 5}})
                                                          : Reply::json(Json{{"message", "Unauthenticated."}}, 401);
    });

    const auto call = finish(start(client->upload("/stops/9/documents", path, {{"document_type", "cmr"}})));

    EXPECT_EQ(call.value, Json({{"id", 5}}));
    const auto sends = server.requestsTo("POST", "/v1/stops/9/documents");
    ASSERT_EQ(sends.size(), 2u);
    for (const auto &s : sends) {
        const auto parts = s.parts();
        ASSERT_TRUE(parts);
        ASSERT_EQ(parts->size(), 2u);
        // Checked for both sends: a resend that went on from where the first had read the file to
        // would carry an empty or partial part.
        EXPECT_EQ(parts->at(1).data, content);
    }
}

TEST_F(Upload, AFileThatCannotBeReadFailsBeforeSending)
{
    signIn("a1", "r1");
    const auto call = finish(start(client->upload("/tacho/files", sandbox.dir.filePath("missing.ddd"), {})));
    ASSERT_TRUE(call.errorAs());
    EXPECT_EQ(call.errorAs()->reason(), ApiFailure::UnreadableFile);
    // The failure comes from the local file alone: not even a request without a body may reach the
    // server.
    EXPECT_TRUE(server.requests().empty());
}
