/*
 * Checks the reader that turns the raw bytes of an HTTP/1.1 answer into a status and a body,
 * without a socket. The helper feeds a byte string to a fresh reader in pieces, then closes it if
 * asked, and hands back the answer or the failure with the number of bytes fed until then. The
 * tables run the same bytes in several piece sizes, so a result may depend on the bytes and the
 * close, but not on how they were cut up.
 */
#include "api/api_error.h"
#include "api/single_use_exchange.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

struct Read {
    std::optional<HttpAnswer> answer;
    std::optional<ApiFailure> failure;
    qsizetype bytesTaken = 0; // before the answer or the failure came
};

// Feeds `received` in pieces of `piece` bytes (all at once for 0), then the close when `closed`.
Read readIn(const QByteArray &received, bool closed, qsizetype piece, qint64 maxBody = kMaxJsonAnswerBytes)
{
    HttpAnswerReader reader(maxBody);
    Read out;
    try {
        // For 0 the step is the whole length; the lower limit of 1 keeps the step above zero when
        // nothing was received, and then the loop does not run at all.
        const qsizetype step = piece > 0 ? piece : std::max<qsizetype>(1, received.size());
        for (qsizetype at = 0; at < received.size() && !out.answer; at += step) {
            // Set before the call to feed, so a piece that makes the reader throw is counted too.
            // The last piece may be short: 10 bytes in pieces of 3 end at 3, 6, 9 and 10.
            out.bytesTaken = std::min(received.size(), at + step);
            out.answer = reader.feed(QByteArrayView(received).sliced(at, out.bytesTaken - at));
        }
        // For a body without a length the close is what completes the answer.
        if (!out.answer && closed)
            out.answer = reader.close();
    } catch (const ApiError &e) {
        out.failure = e.reason();
    }
    return out;
}

} // namespace

TEST(SingleUseExchange, ReadsAnAnswerOnlyOnceItIsCompleteHoweverItArrives)
{
    struct Case {
        const char *name;
        QByteArray received;
        bool closed;
        std::optional<int> status; // nullopt: not complete yet
        QByteArray body;
    };
    // Rows without a status must give neither an answer nor a failure, even after a close. Chunk
    // sizes are hexadecimal, so A announces the ten bytes 1234567890, and the body joins to 12
    // bytes without the extension or the trailer. A 204 is complete at its head, while a 200
    // without a length waits for the close.
    const Case cases[] = {
        {"head only", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n", false, {}, ""},
        {"half the body", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n{}", false, {}, ""},
        {"whole body", "HTTP/1.1 200 OK\r\ncontent-length: 4\r\n\r\n{\"a\"", false, 200, "{\"a\""},
        {"more than the length", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}{}", false, 200, "{}"},
        {"cut mid body", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n{}", true, {}, ""},
        {"chunked", "HTTP/1.1 401 No\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", false, 401, "{}"},
        {"chunked with extensions and trailer",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;x=y\r\n[\r\nA\r\n1234567890\r\n1\r\n]\r\n0\r\nX-T: 1\r\n\r\n",
         false, 200, "[1234567890]"},
        {"chunked, last chunk missing", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n", true, {},
         ""},
        {"chunked, trailer unfinished", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n", false,
         {}, ""},
        {"no length, open", "HTTP/1.1 200 OK\r\n\r\n{}", false, {}, ""},
        {"no length, closed", "HTTP/1.1 200 OK\r\n\r\n{}", true, 200, "{}"},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, 204, ""},
        {"interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n",
         false, 201, ""},
        {"closed before anything", "", true, {}, ""},
    };
    for (const auto &c : cases) {
        // Pieces of 1 and 3 split line ends, header names and chunk sizes across calls.
        for (const qsizetype piece : {0, 1, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Read read = readIn(c.received, c.closed, piece);
            ASSERT_FALSE(read.failure);
            ASSERT_EQ(read.answer.has_value(), c.status.has_value());
            if (read.answer) {
                EXPECT_EQ(read.answer->status, *c.status);
                EXPECT_EQ(read.answer->body, c.body);
            }
        }
    }
    // None of these is closed, so the failure has to come out of feed itself.
    const QByteArray garbage[] = {"SSH-2.0-OpenSSH\r\n\r\n", "HTTP/1.1 OK\r\n\r\n",
                                  "HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n",
                                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
                                  // A head or a chunk line that never ends is not waited for.
                                  "HTTP/1.1 200 OK\r\nX-Pad: " + QByteArray(70 * 1024, 'x'),
                                  "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1" + QByteArray(8 * 1024, '0')};
    for (const QByteArray &bytes : garbage) {
        for (const qsizetype piece : {0, 1}) {
            SCOPED_TRACE(bytes.left(40).toStdString());
            EXPECT_EQ(readIn(bytes, false, piece).failure, ApiFailure::NoConnection);
        }
    }
}

// The reader refuses a body over its bound the moment it is declared or has arrived, so that it
// never holds more than the bound.
TEST(SingleUseExchange, ABodyOverTheBoundIsRefusedAsSoonAsItShows)
{
    const qint64 bound = 16;
    struct Case {
        const char *name;
        QByteArray received;
        bool closed;
        std::optional<qsizetype> refusedAfter; // bytes taken when it is refused; nullopt: read whole
    };
    const QByteArray head = "HTTP/1.1 200 OK\r\n";
    const QByteArray declared = head + "Content-Length: 4294967296\r\n\r\n";
    const QByteArray undeclared = head + "\r\n";
    const QByteArray chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
    // The counts point at the first byte that proves the excess. Without a length that is body
    // byte 17. The line ffffffff with its line end takes 10 bytes and is refused before its data.
    // Of the one-byte chunks, 6 bytes each on the wire, 16 fit and take 96 bytes, and the 3 bytes
    // of the next size line announce the 17th.
    const Case cases[] = {
        {"declared over the bound", declared + QByteArray(64, 'x'), false, declared.size()},
        {"declared at the bound", head + "Content-Length: 16\r\n\r\n" + QByteArray(16, 'x'), false, std::nullopt},
        {"undeclared, until closed", undeclared + QByteArray(64, 'x'), true, undeclared.size() + 17},
        {"undeclared at the bound", undeclared + QByteArray(16, 'x'), true, std::nullopt},
        {"one chunk declared over the bound", chunked + "ffffffff\r\n" + QByteArray(64, 'x'), false,
         chunked.size() + 10},
        {"many chunks over the bound", chunked + QByteArray("1\r\nx\r\n").repeated(40), false, chunked.size() + 6 * 16 + 3},
        {"chunks at the bound", chunked + QByteArray("1\r\nx\r\n").repeated(16) + "0\r\n\r\n", false, std::nullopt},
    };
    for (const auto &c : cases) {
        for (const qsizetype piece : {0, 1}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Read read = readIn(c.received, c.closed, piece, bound);
            if (!c.refusedAfter) {
                ASSERT_TRUE(read.answer);
                EXPECT_EQ(read.answer->body.size(), bound);
                continue;
            }
            EXPECT_EQ(read.failure, ApiFailure::BadAnswer);
            // Fed all at once, the count is the whole input, so only single bytes show the exact
            // point.
            if (piece == 1) {
                EXPECT_EQ(read.bytesTaken, *c.refusedAfter);
            }
        }
    }
}
