/*
 * Pins down both ends of the packet framing: packetize cuts a message into chunks behind a
 * two-byte header, and PacketAssembler joins such packets again. The header's first byte holds the
 * packet count in the first packet and 0 in later ones; the second byte is the sequence number,
 * counted from 1. The assembler keeps state between calls, so packets must be added in order.
 * Tables check each end alone, and a last test feeds the output of one into the other.
 */
#include "tacho/link_error.h"
#include "tacho/vu_protocol.h"
#include "tacho_test_support.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane::tacho;

using corvane::test::bytes;

namespace {

// Consecutive byte values, so that a byte lost or moved by the split shows in the comparison.
QByteArray run(int from, int count)
{
    QByteArray b;
    for (int i = 0; i < count; ++i)
        b.append(char(from + i));
    return b;
}

} // namespace

TEST(Hex, UpperCasePairsSeparatedByBlanks)
{
    EXPECT_EQ(hex(bytes({0x01, 0xfe, 0xa0})), QStringLiteral("01 FE A0"));
    EXPECT_EQ(hex(QByteArray()), QString());
}

TEST(Packetize, SplitsIntoHeadedPackets)
{
    struct Case {
        const char *name;
        QByteArray message;
        int chunk;
        QList<QByteArray> packets;
    };
    // The chunk size counts payload only, without the two header bytes. Five bytes at chunk 4 need
    // two packets: the first says 2, 1 and carries 0x10 to 0x13, the second says 0, 2 and carries
    // 0x14.
    const Case cases[] = {
        {"one byte", bytes({0x22}), 18, {bytes({1, 1, 0x22})}},
        {"read request", bytes({0x22, 0xfd, 0x8d}), 18, {bytes({1, 1, 0x22, 0xfd, 0x8d})}},
        {"exactly one chunk", run(0x10, 4), 4, {bytes({1, 1, 0x10, 0x11, 0x12, 0x13})}},
        {"one byte more", run(0x10, 5), 4, {bytes({2, 1, 0x10, 0x11, 0x12, 0x13}), bytes({0, 2, 0x14})}},
        {"three packets", run(0x40, 7), 3,
         {bytes({3, 1, 0x40, 0x41, 0x42}), bytes({0, 2, 0x43, 0x44, 0x45}), bytes({0, 3, 0x46})}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(packetize(c.message, c.chunk), c.packets);
    }
}

TEST(Packetize, RefusesEmptyAndOversizedMessages)
{
    struct Case {
        qsizetype length;
        int chunk;
        QString message;
    };
    // The count has to fit in one header byte, so 255 packets is the limit: 18 * 255 + 1 = 4591
    // bytes would need a 256th packet for its last byte.
    const Case cases[] = {
        {0, 18, QStringLiteral("0 B in 0 packets")},
        {256, 1, QStringLiteral("256 B in 256 packets")},
        {18 * 255 + 1, 18, QStringLiteral("4591 B in 256 packets")},
    };
    for (const auto &c : cases) {
        try {
            packetize(QByteArray(c.length, 'x'), c.chunk);
            ADD_FAILURE() << "accepted " << c.length;
        } catch (const LinkError &e) {
            EXPECT_EQ(e.reason(), LinkError::Reason::badArgument);
            EXPECT_EQ(e.message(), c.message);
        }
    }
    EXPECT_EQ(packetize(QByteArray(255, 'x'), 1).size(), 255);
}

TEST(PacketAssembler, JoinsPacketsAndDropsWhatIsOutOfSequence)
{
    struct Step {
        QByteArray packet;
        std::optional<QByteArray> message;
    };
    struct Case {
        const char *name;
        QList<Step> steps;
    };
    const QByteArray none;
    // After a gap the partial message is gone: when packets 1, 3, 2 of three arrive, the late 2
    // completes nothing, and the next message needs a packet numbered 1 that carries a count.
    const Case cases[] = {
        {"one packet", {{bytes({1, 1, 0x62, 0xfd}), bytes({0x62, 0xfd})}}},
        {"three packets",
         {{bytes({3, 1, 0xa}), std::nullopt}, {bytes({0, 2, 0xb}), std::nullopt}, {bytes({0, 3, 0xc}), bytes({0xa, 0xb, 0xc})}}},
        {"too short packets change nothing",
         {{bytes({2, 1, 0xa}), std::nullopt}, {bytes({0}), std::nullopt}, {QByteArray(), std::nullopt},
          {bytes({0, 2, 0xb}), bytes({0xa, 0xb})}}},
        {"header only packet adds nothing", {{bytes({2, 1}), std::nullopt}, {bytes({0, 2, 0x7}), bytes({0x7})}}},
        {"a first packet restarts the message",
         {{bytes({3, 1, 0xa}), std::nullopt}, {bytes({0, 2, 0xb}), std::nullopt}, {bytes({2, 1, 0xc}), std::nullopt},
          {bytes({0, 2, 0xd}), bytes({0xc, 0xd})}}},
        {"a skipped sequence number drops the rest",
         {{bytes({3, 1, 0xa}), std::nullopt}, {bytes({0, 3, 0xc}), std::nullopt}, {bytes({0, 2, 0xb}), std::nullopt},
          {bytes({1, 1, 0xe}), bytes({0xe})}}},
        {"a later packet without a first one", {{bytes({0, 2, 0xb}), std::nullopt}, {bytes({0, 1, 0xb}), std::nullopt}}},
        {"a stray packet after a complete message is dropped",
         {{bytes({2, 1, 0xa}), std::nullopt}, {bytes({0, 2, 0xb}), bytes({0xa, 0xb})}, {bytes({0, 3, 0xc}), std::nullopt}}},
        {"back to back messages",
         {{bytes({1, 1, 0xa}), bytes({0xa})}, {bytes({2, 1, 0xb}), std::nullopt}, {bytes({0, 2, 0xc}), bytes({0xb, 0xc})}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PacketAssembler a;
        int i = 0;
        for (const auto &s : c.steps) {
            SCOPED_TRACE(i++);
            EXPECT_EQ(a.add(s.packet), s.message);
        }
    }
}

TEST(PacketAssembler, ResetDropsAPartialMessage)
{
    PacketAssembler a;
    EXPECT_FALSE(a.add(bytes({2, 1, 0xa})));
    EXPECT_TRUE(a.collecting());
    a.reset();
    EXPECT_FALSE(a.collecting());
    // Packet 2 would have completed the message before the reset; now it has no first packet to
    // follow.
    EXPECT_FALSE(a.add(bytes({0, 2, 0xb})));
}

TEST(PacketAssembler, RoundTripsWhatPacketizeSplits)
{
    // 17, 18 and 19 lie around one full chunk; 18 * 255 = 4590 is the longest message packetize
    // takes at this chunk size.
    for (int length : {1, 17, 18, 19, 240, 241, 1000, 18 * 255}) {
        QByteArray message;
        for (int i = 0; i < length; ++i)
            message.append(char(i * 7));
        PacketAssembler a;
        std::optional<QByteArray> out;
        const auto packets = packetize(message, 18);
        for (int i = 0; i < packets.size(); ++i) {
            out = a.add(packets[i]);
            // Only the last packet may yield the message.
            EXPECT_EQ(out.has_value(), i == packets.size() - 1) << length;
        }
        EXPECT_EQ(out, message) << length;
    }
}
