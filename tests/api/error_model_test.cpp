/*
 * Pins down what a server's answer becomes for the caller: a value, or an exception with a reason
 * and a message. The first test builds ApiException straight from a status and a body, without a
 * call. The fixture tests sign in, register a reply on the fake server and send a call through the
 * client, then look at the value or error it ended with. The last one looks the other way, at the
 * requests the server recorded.
 */
#include "api_fixture.h"

using namespace corvane;
using namespace corvane::test;
using fakes::Reply;

namespace {
// A null pointer means no body, which is not the same as a body holding the JSON text null.
std::optional<Json> body(const char *text)
{
    if (!text)
        return std::nullopt;
    return json::parseOrThrow(QByteArray(text));
}
} // namespace

TEST(ApiException, MessageAndCode)
{
    struct Case {
        int status;
        const char *body;
        const char *message;
        const char *code;
    };
    // The message is the first entry of a list in "errors", else "message", else the status. In
    // the first row "pin" wins over "email" because it stands first in the text, though not in the
    // alphabet. A number is taken as text, so 5 gives "5", while null is passed over. The code is
    // "error" when that is a string, else "http_" and the status.
    const Case cases[] = {
        {422, R"({"errors": {"pin": ["PIN трябва да е 6 цифри", "second"], "email": ["x"]}, "message": "The given data was invalid."})",
         "PIN трябва да е 6 цифри", "http_422"},
        {422, R"({"message": 5})", "5", "http_422"},
        {401, R"({"error": "device_locked", "message": "Устройството е заключено"})", "Устройството е заключено", "device_locked"},
        {503, nullptr, "HTTP 503", "http_503"},
        {500, nullptr, "HTTP 500", "http_500"},
        // Shapes the rules pass over fall through to the next rule.
        {422, R"({"errors": {}, "message": "m"})", "m", "http_422"},
        {422, R"({"errors": {"pin": "not a list"}, "message": "m"})", "m", "http_422"},
        {422, R"({"errors": {"pin": []}})", "HTTP 422", "http_422"},
        {422, R"({"errors": {"pin": [6, "x"]}, "message": "m"})", "6", "http_422"},
        {422, R"({"errors": {"pin": [null]}, "message": "m"})", "m", "http_422"},
        {400, R"({"error": 7, "message": null})", "HTTP 400", "http_400"},
        {400, R"({"message": {"a": 1}})", R"({"a":1})", "http_400"},
        // A body that is not an object is not kept.
        {409, R"(["taken"])", "HTTP 409", "http_409"},
        {0, nullptr, "Няма връзка със сървъра", "http_0"},
    };
    for (const auto &c : cases) {
        const ApiException e(c.status, body(c.body));
        EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.status << " " << (c.body ? c.body : "-");
        EXPECT_EQ(e.code(), QString::fromUtf8(c.code)) << c.status << " " << (c.body ? c.body : "-");
        EXPECT_EQ(QString::fromStdString(e.what()), e.message());
        // Without a body text the && stops before the empty optional is dereferenced, and the
        // exception must then hold no body either.
        EXPECT_EQ(e.body().has_value(), c.body && body(c.body)->is_object());
    }
    EXPECT_EQ(ApiException::noAnswer().status(), 0);
    EXPECT_EQ(ApiException::noAnswer().message(), "Няма връзка със сървъра");
}

using AnswerDecoding = ApiFixture;

TEST_F(AnswerDecoding, StatusAndBodyDecideTheOutcome)
{
    struct Case {
        const char *name;
        Reply reply;
        std::optional<Json> value;           // for a success
        std::optional<ApiFailure> failure;   // else
        int status;                          // of an ApiException
    };
    const Case cases[] = {
        {"object", Reply::json(Json{{"id", 4}}), Json{{"id", 4}}, {}, 0},
        {"list", Reply::json(Json::array({1, 2})), Json::array({1, 2}), {}, 0},
        {"204", Reply::empty(204), std::nullopt, {}, 0},
        {"200 empty", Reply::raw("", "application/json"), std::nullopt, {}, 0},
        {"JSON null", Reply::raw("null", "application/json"), std::nullopt, {}, 0},
        {"200 not JSON", Reply::raw("<html>ok</html>", "text/html"), std::nullopt, ApiFailure::BadAnswer, 0},
        // A redirect is not followed and is no result: never "no answer".
        {"302 empty", Reply::empty(302), std::nullopt, ApiFailure::BadAnswer, 0},
        {"307 JSON", Reply::json(Json{{"id", 4}}, 307), std::nullopt, ApiFailure::BadAnswer, 0},
        {"500 empty", Reply::empty(500), std::nullopt, ApiFailure::Refused, 500},
        {"503 JSON", Reply::json(Json{{"message", "Поддръжка"}}, 503), std::nullopt, ApiFailure::Refused, 503},
        {"502 HTML", Reply::raw("<html>Bad gateway</html>", "text/html", 502), std::nullopt, ApiFailure::Refused, 502},
        {"404", Reply::json(Json{{"message", "Not Found"}}, 404), std::nullopt, ApiFailure::Refused, 404},
    };
    signIn("a1", "r1");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", "/v1/x", c.reply);
        const auto call = finish(start(client->get("/x")));
        if (!c.failure) {
            EXPECT_FALSE(call.error);
            // The optionals are nested: the outer one says that the call succeeded, the inner one
            // whether it brought JSON. A 204, an empty 200 and a JSON null all end with the inner
            // one empty.
            ASSERT_TRUE(call.value);
            EXPECT_EQ(*call.value, c.value);
            continue;
        }
        const auto e = call.errorAs();
        ASSERT_TRUE(e);
        EXPECT_EQ(e->reason(), *c.failure);
        // Status 0 marks rows that expect no ApiException, such as a 200 whose body is not JSON.
        if (c.status) {
            ASSERT_TRUE(call.errorAs<ApiException>());
            EXPECT_EQ(call.errorAs<ApiException>()->status(), c.status);
        }
    }
}

TEST_F(AnswerDecoding, CutConnectionsAreNetworkFailures)
{
    signIn("a1", "r1");
    for (const auto fault : {Reply::Fault::CutBeforeAnswer, Reply::Fault::CutMidBody}) {
        // Over 4000 bytes leave a middle to cut in; the half that came must not be judged as a bad
        // answer.
        Reply r = Reply::json(Json{{"long", std::string(4000, 'x')}});
        r.fault = fault;
        server.on("GET", "/v1/cut", r);
        const auto call = finish(start(client->get("/cut")));
        ASSERT_TRUE(call.errorAs());
        EXPECT_EQ(call.errorAs()->reason(), ApiFailure::NoConnection);
    }
}

TEST_F(AnswerDecoding, RequestsCarryMethodPathQueryAndJsonBody)
{
    signIn("a1", "r1");
    server.on("*", "/v1/*", Reply::empty(204));
    finish(start(client->get("/my/distance?from=2025-03-01&to=2025-03-07")));
    finish(start(client->post("/positions")));
    ApiClient::RequestOptions options;
    options.body = Json{{"b", 1}, {"a", 2}};
    finish(start(client->request("PUT", "/me/locale", options)));

    const auto &r = server.requests();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].method, "GET");
    EXPECT_EQ(r[0].path, "/v1/my/distance");
    EXPECT_EQ(r[0].query, "from=2025-03-01&to=2025-03-07");
    EXPECT_TRUE(r[0].body.isEmpty());
    EXPECT_EQ(r[1].method, "POST");
    // A post without a body still sends an empty object, while the get above sends nothing.
    EXPECT_EQ(r[1].body, "{}");
    EXPECT_EQ(r[2].method, "PUT");
    // Members go out in the order they were given, "b" before "a", not sorted.
    EXPECT_EQ(r[2].body, R"({"b":1,"a":2})");
    for (const auto &req : r) {
        EXPECT_EQ(req.header("Accept"), "application/json");
        EXPECT_EQ(req.header("Content-Type"), "application/json");
        EXPECT_EQ(req.header("Authorization"), "Bearer a1");
    }
}
