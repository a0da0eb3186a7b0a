#include "api_fixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

class KeptConnections : public ApiFixture {
protected:
    KeptConnections()
    {
        signIn("a1", "r1");
        server.on("GET", "/v1/me", fakes::Reply::json(Json{{"id", 1}}));
    }

    // The connection that answered a read of "/me".
    int readOn()
    {
        server.clearRequests();
        const auto me = finish(start(client->get("/me")));
        EXPECT_TRUE(me.value && *me.value) << "the read failed";
        const auto requests = server.requestsTo("GET", "/v1/me");
        return requests.size() == 1 ? requests.front().connection : -1;
    }
};

} // namespace

// After a sleep of the machine a kept connection may be dead without knowing it, and a call on it
// would wait out its whole bound: dropping the kept connections closes them, and the next call
// opens a new one, which is kept in turn.
TEST_F(KeptConnections, DroppedOnesAreClosedAndTheNextCallOpensANewOne)
{
    const int first = readOn();
    ASSERT_EQ(readOn(), first) << "an idle connection is reused";
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return server.openConnections() == 1; }));

    client->transport().dropConnections();
    EXPECT_TRUE(fakes::FakeServer::waitUntil([&] { return server.openConnections() == 0; }))
        << "the kept connection is still open";
    const int fresh = readOn();
    EXPECT_GT(fresh, first);
    EXPECT_EQ(readOn(), fresh);
}
