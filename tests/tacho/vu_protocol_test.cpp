/*
 * Pins down how vu requests are framed, how received frames are checked, how numbered sub-messages
 * are joined into one card image, and how CardImage reads the holder and card number from it. The
 * stages are tested apart: vuFrame and vuRequest build, parseVuFrame unpacks, VuSubMessages joins,
 * and CardImage walks blocks. Failures are caught rather than just expected where the reason and
 * text matter, since both are compared. The last test feeds repeatable pseudo-random bytes to all
 * three readers.
 */
#include "card_image_builder.h"
#include "tacho/card_image.h"
#include "tacho/link_error.h"
#include "tacho/vu_protocol.h"
#include "tacho_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace corvane;
using namespace corvane::tacho;
using corvane::fakes::CardImageBuilder;
using corvane::test::bytes;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the space in "3500000000
// 00FFFFFFFF" is harmless and the string still gives ten bytes.
QByteArray fromHex(const char *text) { return QByteArray::fromHex(QByteArray(text)); }

// "data <hex>" for a frame that passes, else the reason of the first check that fails.
QString check(const QByteArray &frame)
{
    try {
        return QStringLiteral("data ") + hex(parseVuFrame(frame));
    } catch (const VuFrameError &e) {
        // Every rejected frame also passes through these two checks. The base class reason has to
        // be named explicitly because VuFrameError has a reason() of its own, a text, which hides
        // the enum.
        EXPECT_EQ(e.message(), QStringLiteral("vu frame: ") + e.reason());
        EXPECT_EQ(e.VuError::reason(), VuError::Reason::badFrame);
        return e.reason();
    }
}

// A sub-message: 76 06, counter, then `dataBytes` bytes.
QByteArray subMessage(int counter, int dataBytes, char fill = 'x')
{
    // The counter goes high byte first: 258 becomes 01 02. With these four leading bytes, 251 data
    // bytes make 255, the largest LEN a frame can carry, so 251 is a full sub-message.
    return bytes({0x76, 0x06, counter >> 8, counter & 0xFF}) + QByteArray(dataBytes, fill);
}

} // namespace

TEST(VuFrames, RequestFramesHaveTheirGoldenBytes)
{
    // The last byte is the sum of all bytes before it, modulo 256: 80+EE+F0+02+10+81 is 2F1 in
    // hex, leaving F1.
    EXPECT_EQ(hex(vuFrame(bytes({0x10, 0x81}))), "80 EE F0 02 10 81 F1");
    EXPECT_EQ(hex(vuStartCommunication()), "81 EE F0 81 E0");
    // An acknowledgement comes back as bare data, without header or checksum; the same four bytes
    // are accepted by vuRequest below, which frames them.
    EXPECT_EQ(hex(vuAck(2)), "83 76 00 02");
    EXPECT_EQ(hex(vuAck(0xFFFF)), "83 76 FF FF");
    EXPECT_EQ(vuChecksum(bytes({0xFF, 0xFF, 0x03})), 0x01);
    EXPECT_EQ(vuChecksum(bytes({0xFF, 0xFF, 0x03}), 2), 0xFE);

    const QByteArray longest(255, '\x01');
    const QByteArray frame = vuFrame(longest);
    // Four header bytes, 255 data bytes and one checksum byte make 260.
    EXPECT_EQ(frame.size(), 260);
    EXPECT_EQ(quint8(frame[3]), 255);
    EXPECT_EQ(quint8(frame[259]), (0x80 + 0xEE + 0xF0 + 0xFF + 255) & 0xFF);
}

TEST(VuFrames, DataOutside1To255BytesCannotBeFramed)
{
    // These are the nearest lengths on either side of the range. LEN is a single byte, so 256
    // would wrap to 0.
    for (int length : {0, 256}) {
        try {
            vuFrame(QByteArray(length, '\x01'));
            ADD_FAILURE() << length << " bytes framed";
        } catch (const LinkError &e) {
            EXPECT_EQ(e.reason(), LinkError::Reason::badArgument);
            EXPECT_EQ(e.message(), QStringLiteral("LEN %1 outside 1..255").arg(length));
        }
    }
}

TEST(VuFrames, OnlyTheCardDownloadRequestsLeaveTheApp)
{
    // A request that is let through must come out exactly as vuFrame would build it, so the filter
    // adds and changes nothing.
    const char *allowed[] = {"1081", "3500000000 00FFFFFFFF", "360601", "360602", "83760002", "8376FFFF", "37", "82"};
    for (const char *data : allowed)
        EXPECT_EQ(vuRequest(fromHex(data)), vuFrame(fromHex(data))) << data;

    // Several of these are near misses of allowed requests: 3606 lacks its third byte, 837600 half
    // its counter, and 350000 most of its parameters. Matching on the first byte alone would let
    // them pass.
    const char *refused[] = {"1082", "31", "360603", "360501", "3606", "837600", "7601", "2EF190", "81", "350000"};
    for (const char *data : refused) {
        try {
            vuRequest(fromHex(data));
            ADD_FAILURE() << data << " was let through";
        } catch (const VuError &e) {
            EXPECT_EQ(e.reason(), VuError::Reason::notAllowed);
            EXPECT_EQ(e.message(), "Not a card-download request: " + hex(fromHex(data)));
        }
    }
}

TEST(VuFrames, EachCheckOfAReceivedFrameHasItsReason)
{
    // Some rows break more than one rule and so fix the order of the checks. C0F0EE0176D5 also has
    // a wrong checksum, yet FMT is reported; 80F0EE0076D4 is also a byte too long for LEN 0, yet
    // LEN is reported; 80F0EE0276D5 reports its size before its checksum. The two address rows
    // carry correct checksums, so nothing but the address can fail them.
    const struct {
        const char *frame;
        const char *outcome;
    } cases[] = {
        {"80F0EE03C1EA8F9B", "data C1 EA 8F"},         // length in byte 3
        {"83F0EEC1EA8F9B", "data C1 EA 8F"},           // length in the format byte
        {"80F0EE037F36788E", "data 7F 36 78"},
        {"", "0 B"},
        {"80F0EE01", "4 B"},
        {"7FF0EE0176D4", "FMT 7f"},
        {"C0F0EE0176D5", "FMT c0"},
        {"80F0EE0076D4", "LEN 0"},
        {"80F0EE0276D5", "6 B for LEN 2"},
        {"82F0EE7601", "5 B for LEN 2"},
        {"80F0EE0176D5AA", "7 B for LEN 1"},
        {"80F0EE0176D6", "checksum"},
        {"80EEF002C181A2", "TGT ee SRC f0"},
        {"80F0EF0176D6", "TGT f0 SRC ef"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(check(fromHex(c.frame)), QString::fromLatin1(c.outcome)) << c.frame;
}

TEST(VuFrames, ErrorTextsAndNrcNames)
{
    EXPECT_EQ(vuNrcName(0x99), "nrc 99");
    EXPECT_EQ(vuNrcName(0x05), "nrc 5");
    EXPECT_EQ(vuNrcName(0x22), "conditions not correct");
    EXPECT_EQ(vuNrcName(0x78), "pending");
    EXPECT_EQ(vuNrcName(0xFA), "not available");
    EXPECT_EQ(VuRefused(0x36, 0x78).message(), "vu 36: pending");
    EXPECT_EQ(VuRefused(0x0A, 0x99).message(), "vu a: nrc 99");
    EXPECT_EQ(VuTimeout("transfer", 502).message(), "vu: no answer (transfer, 502 B)");
    EXPECT_EQ(VuFrameError("checksum").message(), "vu frame: checksum");
}

TEST(VuFrames, PacketPayloadFollowsTheMtuWithinBounds)
{
    // The payload is the MTU less 5, held within 18..240: 24 gives 19 and 185 gives 180, while 0
    // is raised to 18 and 517 is cut to 240.
    const std::pair<int, int> cases[] = {{0, 18}, {23, 18}, {24, 19}, {185, 180}, {245, 240}, {517, 240}};
    for (const auto &[mtu, payload] : cases)
        EXPECT_EQ(vuPacketPayload(mtu), payload) << mtu;
}

TEST(VuSubMessageSteps, CountersDecideWhatIsAppended)
{
    VuSubMessages parts;
    EXPECT_EQ(parts.add(subMessage(1, 251, 'a')), VuSubMessages::Step::accepted);
    EXPECT_EQ(parts.expected(), 2);
    // The counter just before the expected one is a resend. It is reported but not appended, which
    // is why the image below holds the 'a' run once.
    EXPECT_EQ(parts.add(subMessage(1, 251, 'a')), VuSubMessages::Step::repeated);
    EXPECT_EQ(parts.add(subMessage(3, 251, 'c')), VuSubMessages::Step::wrong);
    EXPECT_EQ(parts.add(bytes({0x76, 0x06, 0x00})), VuSubMessages::Step::wrong); // too short for a counter
    EXPECT_EQ(parts.add(subMessage(2, 251, 'b')), VuSubMessages::Step::accepted);
    // Fewer than 251 data bytes marks the end, so 49 bytes finish the card and still move
    // expected() on to 4.
    EXPECT_EQ(parts.add(subMessage(3, 49, 'c')), VuSubMessages::Step::last);
    EXPECT_EQ(parts.image(), QByteArray(251, 'a') + QByteArray(251, 'b') + QByteArray(49, 'c'));
    EXPECT_EQ(parts.expected(), 4);
}

TEST(VuSubMessageSteps, AnEmptyLastOneEndsACardOnABoundary)
{
    VuSubMessages parts;
    EXPECT_EQ(parts.add(subMessage(1, 251)), VuSubMessages::Step::accepted);
    // The 251 bytes before it filled their sub-message, so they could not signal the end
    // themselves; the empty one does so and adds nothing.
    EXPECT_EQ(parts.add(subMessage(2, 0)), VuSubMessages::Step::last);
    EXPECT_EQ(parts.image().size(), 251);
}

TEST(VuSubMessageSteps, TheFourthWrongCounterInARowFails)
{
    // Messages too short to hold a counter count as wrong, just like a bad number. Counter 0 comes
    // last to show that it is no repeat of a sub-message before the first, although it is one less
    // than the expected 1.
    const QByteArray wrongOnes[] = {subMessage(9, 251), bytes({}), bytes({0x76}), subMessage(0, 251)};
    VuSubMessages parts;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(parts.add(wrongOnes[i]), VuSubMessages::Step::wrong);
    try {
        parts.add(wrongOnes[3]);
        ADD_FAILURE() << "a fourth wrong counter was taken";
    } catch (const VuError &e) {
        EXPECT_EQ(e.reason(), VuError::Reason::unexpected);
        EXPECT_EQ(e.message(), "vu: sub-message 0 where 1 was expected");
    }

    // An accepted one in between starts the count anew; a repeated one does not.
    VuSubMessages again;
    for (int i = 0; i < 3; ++i)
        again.add(subMessage(7, 251));
    EXPECT_EQ(again.add(subMessage(1, 251)), VuSubMessages::Step::accepted);
    // Two wrong ones here, the repeat, then a third wrong one that is still tolerated; the
    // counterless message after it is the fourth and throws.
    for (int i = 0; i < 2; ++i)
        again.add(subMessage(7, 251));
    EXPECT_EQ(again.add(subMessage(1, 251)), VuSubMessages::Step::repeated);
    EXPECT_EQ(again.add(subMessage(7, 251)), VuSubMessages::Step::wrong);
    EXPECT_THROW(again.add(bytes({0x76, 0x06})), VuError);
}

TEST(CardImages, IdentificationGivesHolderAndCardNumber)
{
    // The leading space of the number is trimmed, and the tab inside the first names is dropped
    // rather than turned into a space, hence MARIAPETROVA.
    const QByteArray second = CardImageBuilder()
                                  .cardNumber(" BG0000012345678")
                                  .holder("IVANOVA", "MARIA\tPETROVA")
                                  .size(26 * 1024)
                                  .build();
    const CardImage image(second);
    EXPECT_EQ(second.size(), 26 * 1024);
    EXPECT_EQ(image.cardNumber(), "BG0000012345678");
    EXPECT_EQ(image.holderName(), "IVANOVA MARIAPETROVA");
    EXPECT_TRUE(image.looksValid());

    // The second-generation block wins wherever it is; without one the last first-generation one does.
    const QByteArray id1 = CardImageBuilder::identification("FIRST", "ONE", "A");
    const QByteArray id2 = CardImageBuilder::identification("SECOND", "TWO", "B");
    const QByteArray id3 = CardImageBuilder::identification("THIRD", "THREE", "C");
    const auto b = CardImageBuilder::block;
    // Of two blocks marked 2, the first one counts.
    EXPECT_EQ(CardImage(b(0x0520, 0, id1) + b(0x0520, 2, id2) + b(0x0520, 2, id3)).cardNumber(), "SECOND");
    // A block marked 1 does not take precedence the way one marked 2 does, so the later block
    // marked 0 supplies both number and name.
    EXPECT_EQ(CardImage(b(0x0520, 0, id1) + b(0x0520, 1, id2) + b(0x0520, 0, id3)).cardNumber(), "THIRD");
    EXPECT_EQ(CardImage(b(0x0520, 0, id1) + b(0x0520, 1, id2) + b(0x0520, 0, id3)).holderName(), "THREE C");
}

TEST(CardImages, NamesNeedTheirBytesAndPrintableCharacters)
{
    const auto b = CardImageBuilder::block;
    const QByteArray full = CardImageBuilder::identification("N1", "SUR", "FIRST");
    // The fields and looksValid are judged separately. An identification block too short for its
    // fields still leaves the image valid, while a broken tail makes it invalid without losing
    // what an intact earlier block gave. A field with nothing printable is nullopt, not an empty
    // string. In the row that runs past the end, the header announces 9 data bytes and one
    // follows.
    const struct {
        QByteArray image;
        std::optional<QString> number;
        std::optional<QString> holder;
        bool valid;
    } cases[] = {
        {b(0x0520, 2, full), "N1", "SUR FIRST", true},
        {b(0x0520, 2, full.left(136)), "N1", std::nullopt, true},     // names need 137 bytes
        {b(0x0520, 2, full.left(16)), std::nullopt, std::nullopt, true}, // the number needs 17
        {b(0x0520, 2, CardImageBuilder::identification("", "", "  ")), std::nullopt, std::nullopt, true},
        {b(0x0520, 2, CardImageBuilder::identification("", "", "ONLY")), std::nullopt, "ONLY", true},
        {b(0x0520, 2, CardImageBuilder::identification("", QString::fromUtf8("ИВАНОВ"), "")), std::nullopt,
         std::nullopt, true},
        {b(0x0502, 0, full), std::nullopt, std::nullopt, false},               // no identification
        {b(0x0520, 2, full) + bytes({1, 2}), "N1", "SUR FIRST", false},        // 2 bytes left over
        {b(0x0520, 2, full) + bytes({5, 4, 0, 0, 9, 1}), "N1", "SUR FIRST", false}, // runs past the end
        {b(0x0520, 0, full).left(100), std::nullopt, std::nullopt, false},
        {QByteArray(), std::nullopt, std::nullopt, false},
        {bytes({0x05, 0x20, 0x02, 0x00}), std::nullopt, std::nullopt, false},
    };
    int row = 0;
    for (const auto &c : cases) {
        const CardImage image(c.image);
        EXPECT_EQ(image.cardNumber(), c.number) << row;
        EXPECT_EQ(image.holderName(), c.holder) << row;
        EXPECT_EQ(image.looksValid(), c.valid) << row;
        ++row;
    }
}

TEST(CardImages, ABuiltImageEndingTwoBytesShortDoesNotLookValid)
{
    // The trailing bytes come on top of the requested size, and they are too few to form a block
    // header.
    const QByteArray image = CardImageBuilder().size(4000).trailing(bytes({0x05, 0x04})).build();
    EXPECT_EQ(image.size(), 4002);
    EXPECT_FALSE(CardImage(image).looksValid());
    EXPECT_EQ(CardImage(image).cardNumber(), "BG00000123456789");
}

TEST(VuFrames, AnyBytesGiveAValueOrAClearError)
{
    // Random and truncated inputs into every reader of outside bytes: a value or a VuError, and
    // nothing read from outside the input (the sanitized run catches that).
    std::uint32_t seed = 12345;
    // Returns 0..255 from the top byte of a linear congruential generator, whose low bits repeat
    // after short periods. The fixed seed makes a failing round reproducible.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return int(seed >> 24);
    };
    const QByteArray card = CardImageBuilder().size(3000).build();
    for (int round = 0; round < 2000; ++round) {
        QByteArray input;
        const int length = next() % 300;
        for (int i = 0; i < length; ++i)
            input.append(char(next()));
        if (round % 3 == 0 && length > 4) { // mostly well-formed frames with one byte changed
            // LEN is length - 4, here 1..251, so the frame is valid until one byte is overwritten
            // below.
            input = QByteArray("\x80\xF0\xEE", 3) + QByteArray(1, char(length - 4)) + input.left(length - 4);
            input.append(char(vuChecksum(input)));
            input[next() % input.size()] = char(next());
        }
        try {
            const QByteArray data = parseVuFrame(input);
            EXPECT_FALSE(data.isEmpty());
            // The shortest overhead is a three-byte header plus the checksum, as when the length
            // sits in the format byte.
            EXPECT_LE(data.size(), input.size() - 4);
        } catch (const VuFrameError &) {
        }
        VuSubMessages parts;
        try {
            for (qsizetype at = 0; at < input.size(); at += 7)
                parts.add(input.mid(at, next() % 260));
        } catch (const VuError &e) {
            EXPECT_EQ(e.reason(), VuError::Reason::unexpected);
        }
        // The cut ranges from 0 to 3060 bytes, so the 3000-byte card is sometimes used whole.
        QByteArray image = card.left(next() * 12);
        if (!image.isEmpty())
            image[next() % image.size()] = char(next());
        const CardImage read(image + input.left(next() % 8));
        // The results do not matter here; an exception from any of these calls would fail the
        // test.
        read.cardNumber();
        read.holderName();
        read.looksValid();
    }
}
