#include "api/api_error.h"
#include "api/single_use_exchange.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(SingleUseExchange, ReadsAnAnswerOnlyOnceItIsComplete)
{
    struct Case {
        const char *name;
        QByteArray received;
        bool closed;
        std::optional<int> status; // nullopt: not complete yet
        QByteArray body;
    };
    const Case cases[] = {
        {"head only", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n", false, {}, ""},
        {"half the body", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n{}", false, {}, ""},
        {"whole body", "HTTP/1.1 200 OK\r\ncontent-length: 4\r\n\r\n{\"a\"", false, 200, "{\"a\""},
        {"cut mid body", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n{}", true, {}, ""},
        {"chunked", "HTTP/1.1 401 No\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", false, 401, "{}"},
        {"chunked, last chunk missing", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n", true, {},
         ""},
        {"no length, open", "HTTP/1.1 200 OK\r\n\r\n{}", false, {}, ""},
        {"no length, closed", "HTTP/1.1 200 OK\r\n\r\n{}", true, 200, "{}"},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, 204, ""},
        {"interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n",
         false, 201, ""},
        {"closed before anything", "", true, {}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = readHttpAnswer(c.received, c.closed);
        ASSERT_EQ(answer.has_value(), c.status.has_value());
        if (answer) {
            EXPECT_EQ(answer->status, *c.status);
            EXPECT_EQ(answer->body, c.body);
        }
    }
    for (const QByteArray garbage : {QByteArray("SSH-2.0-OpenSSH\r\n\r\n"), QByteArray("HTTP/1.1 OK\r\n\r\n"),
                                     QByteArray("HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n")}) {
        try {
            readHttpAnswer(garbage, false);
            ADD_FAILURE() << garbage.toStdString();
        } catch (const ApiError &e) {
            EXPECT_EQ(e.reason(), ApiFailure::NoConnection);
        }
    }
}
