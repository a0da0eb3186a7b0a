/*
 * Pins down the bytes of a read request and the meaning of its answers. A request is built from an
 * identifier, a guard refuses services other than reading, and an answer becomes either data or a
 * negative code. Pending answers are recognised by a separate check on the raw bytes. The
 * functions under test are called directly with literal bytes, without a link or a clock.
 */
#include "tacho/link_error.h"
#include "tacho/vdo_protocol.h"
#include "tacho_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane::tacho;

using corvane::test::bytes;

namespace {

// Gives failed comparisons a readable form: data as spaced hex, a negative code in decimal, so
// 0x31 appears as 49.
std::string describe(const ReadResult &r)
{
    if (const auto *ok = std::get_if<ReadOk>(&r))
        return "ok " + ok->data.toHex(' ').toStdString();
    return "negative " + std::to_string(std::get<ReadNegative>(r).nrc);
}

} // namespace

TEST(ReadRequest, IsOnePacketOfReadDataByIdentifier)
{
    // The identifier goes out high byte first, and zero still takes both bytes.
    EXPECT_EQ(buildReadRequest(0x1234), bytes({0x01, 0x01, 0x22, 0x12, 0x34}));
    EXPECT_EQ(buildReadRequest(0xFD8D), bytes({0x01, 0x01, 0x22, 0xFD, 0x8D}));
    EXPECT_EQ(buildReadRequest(0x0000), bytes({0x01, 0x01, 0x22, 0x00, 0x00}));
}

// Only the first byte, the service, decides. The message gives it in decimal, so 0x2E becomes 46,
// and an empty request has no service and shows a dash.
TEST(ReadRequest, AnythingButAReadIsRefusedBeforeSending)
{
    struct Case {
        QByteArray request;
        QString message;
    };
    const Case cases[] = {
        {bytes({0x2E, 0xF1, 0x90, 0x00}), QStringLiteral("Read-only app: refusing UDS service 46")},
        {bytes({0x31, 0x01}), QStringLiteral("Read-only app: refusing UDS service 49")},
        {bytes({0x11, 0x01}), QStringLiteral("Read-only app: refusing UDS service 17")},
        {QByteArray(), QStringLiteral("Read-only app: refusing UDS service -")},
    };
    for (const auto &c : cases) {
        try {
            assertReadOnly(c.request);
            // Reached only when the guard did not throw; without it an accepted request would pass
            // unnoticed.
            ADD_FAILURE() << "accepted " << c.request.toHex().toStdString();
        } catch (const LinkError &e) {
            EXPECT_EQ(e.reason(), LinkError::Reason::notReadOnly);
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // A lone service byte passes, so the guard does not check that the request is complete.
    EXPECT_NO_THROW(assertReadOnly(bytes({0x22})));
}

// A positive answer starts with 0x62, which is 0x22 plus 0x40, and must repeat both identifier
// bytes; what follows is the data and may be empty. A negative one needs three bytes, of which the
// third is the code. Whatever fits neither form is turned into code 0x10, so callers get a result
// instead of an exception.
TEST(ReadResponse, PositiveNegativeAndMalformedAnswers)
{
    struct Case {
        const char *name;
        std::uint16_t did;
        QByteArray answer;
        ReadResult result;
    };
    const Case cases[] = {
        {"positive", 0xFD8D, bytes({0x62, 0xFD, 0x8D, 0x00, 0x2D}), ReadOk{bytes({0x00, 0x2D})}},
        {"positive without data", 0xF933, bytes({0x62, 0xF9, 0x33}), ReadOk{QByteArray()}},
        {"out of range", 0xFD8D, bytes({0x7F, 0x22, 0x31}), ReadNegative{0x31}},
        {"not supported", 0xFD8D, bytes({0x7F, 0x22, 0x11}), ReadNegative{0x11}},
        {"pending is a negative answer too", 0xFD8D, bytes({0x7F, 0x22, 0x78}), ReadNegative{0x78}},
        {"negative with extra bytes", 0xFD8D, bytes({0x7F, 0x22, 0x22, 0x00}), ReadNegative{0x22}},
        {"another identifier", 0xFD8D, bytes({0x62, 0xFD, 0x8E, 0x00, 0x01}), ReadNegative{0x10}},
        {"high byte differs", 0xFD8D, bytes({0x62, 0xFE, 0x8D}), ReadNegative{0x10}},
        {"too short", 0xFD8D, bytes({0x62, 0xFD}), ReadNegative{0x10}},
        {"short negative", 0xFD8D, bytes({0x7F, 0x22}), ReadNegative{0x10}},
        {"empty", 0xFD8D, QByteArray(), ReadNegative{0x10}},
        {"another service", 0xFD8D, bytes({0x50, 0x01, 0x02}), ReadNegative{0x10}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult r = parseReadResponse(c.did, c.answer);
        EXPECT_EQ(r, c.result) << describe(r);
    }
}

// The first byte must be 0x7F and the third 0x78. The second may name another service and extra
// bytes are ignored, but two bytes are too few even when the last is 0x78.
TEST(ReadResponse, PendingAnswersAreRecognised)
{
    EXPECT_TRUE(isPending(bytes({0x7F, 0x22, 0x78})));
    EXPECT_TRUE(isPending(bytes({0x7F, 0x36, 0x78, 0x00})));
    EXPECT_FALSE(isPending(bytes({0x7F, 0x22, 0x31})));
    EXPECT_FALSE(isPending(bytes({0x7F, 0x78})));
    EXPECT_FALSE(isPending(bytes({0x62, 0x22, 0x78})));
}

// The text has no fixed width: 0x0031 gives two digits and 0x7 gives one.
TEST(CodeText, LowerCaseHexWithoutLeadingZeros)
{
    EXPECT_EQ(codeText(0xFD8D), QStringLiteral("fd8d"));
    EXPECT_EQ(codeText(0x0031), QStringLiteral("31"));
    EXPECT_EQ(codeText(0x7), QStringLiteral("7"));
}
