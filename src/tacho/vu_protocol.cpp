/*
 * Turns card download data into packets and frames and back, and checks each step. Going out,
 * vuRequest lets only listed request data through to vuFrame, and packetize cuts a message into
 * numbered packets. Coming in, PacketAssembler joins packets, parseVuFrame verifies a frame and
 * strips it to its data, and VuSubMessages appends the card parts in counter order. Those two
 * classes are the only ones that keep state between calls; the rest works on its arguments alone.
 * Unusable arguments throw LinkError, while failures of the exchange throw VuError or one of its
 * subclasses.
 */
#include "tacho/vu_protocol.h"

#include "tacho/link_error.h"

#include <algorithm>

namespace corvane::tacho {

QString hex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QList<QByteArray> packetize(const QByteArray &message, int chunk)
{
    if (chunk < 1)
        throw LinkError(LinkError::Reason::badArgument, QStringLiteral("packet payload %1").arg(chunk));
    const qsizetype length = message.size();
    // Rounds up: 45 bytes in chunks of 20 give (45 + 19) / 20 = 3 packets, headed [3, 1], [0, 2]
    // and [0, 3], the last with 5 bytes. An empty message gives 0 and is refused below.
    const qsizetype count = (length + chunk - 1) / chunk;
    // Count and sequence number each travel in one byte, hence the limit of 255.
    if (count < 1 || count > 255)
        throw LinkError(LinkError::Reason::badArgument,
                        QStringLiteral("%1 B in %2 packets").arg(length).arg(count));
    QList<QByteArray> packets;
    packets.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        QByteArray packet;
        packet.append(char(i == 0 ? count : 0));
        packet.append(char(i + 1));
        packet.append(message.mid(i * chunk, chunk));
        packets.append(packet);
    }
    return packets;
}

std::optional<QByteArray> PacketAssembler::add(const QByteArray &packet)
{
    // Too short for the two header bytes; ignored without disturbing a message being collected.
    if (packet.size() < 2)
        return std::nullopt;
    const int count = quint8(packet[0]);
    const int seq = quint8(packet[1]);
    // Sequence 1 with a non-zero count starts a message, even in the middle of another one, whose
    // bytes are dropped.
    if (seq == 1 && count != 0) {
        m_buffer.clear();
        m_total = count;
        // The increment after the append turns this into 2, the number the second packet must
        // carry.
        m_next = 1;
    } else if (m_total == 0 || seq != m_next) {
        m_buffer.clear();
        m_total = 0;
        return std::nullopt;
    }
    m_buffer.append(packet.mid(2));
    ++m_next;
    // A single-packet message is complete at once. A longer one ends with a packet whose count
    // byte is 0 and whose number has reached the total: after [3, 1] and [0, 2], the packet [0, 3]
    // completes it.
    const bool complete = (seq == 1 && m_total == 1) || (seq != 1 && count == 0 && seq >= m_total);
    if (!complete)
        return std::nullopt;
    // With the total at 0 collecting() turns false, and only a new first packet is accepted.
    m_total = 0;
    QByteArray message = std::move(m_buffer);
    m_buffer = QByteArray();
    return message;
}

void PacketAssembler::reset()
{
    m_buffer.clear();
    m_total = 0;
    m_next = 0;
}


namespace {

QString hexByte(int b) { return QString::number(b & 0xFF, 16); }

// Data of the requests the card download may send, matched in full or by prefix.
bool isDownloadRequest(const QByteArray &data)
{
    // The lengths are spelled out because the upload request contains zero bytes, at which a plain
    // C string would end.
    static const QByteArray diagnosticSession("\x10\x81", 2);
    static const QByteArray requestUpload("\x35\x00\x00\x00\x00\x00\xFF\xFF\xFF\xFF", 10);
    static const QByteArray transferExit("\x37", 1);
    static const QByteArray stopCommunication("\x82", 1);
    if (data == diagnosticSession || data == requestUpload || data == transferExit || data == stopCommunication)
        return true;
    // 36 06 passes only with 01 or 02 as its third byte.
    if (data.size() == 3 && quint8(data[0]) == 0x36 && quint8(data[1]) == 0x06)
        return data[2] == '\x01' || data[2] == '\x02';
    // An acknowledgement passes with any number in its last two bytes, including vu::stopTransfer.
    return data.size() == 4 && quint8(data[0]) == 0x83 && quint8(data[1]) == 0x76;
}

} // namespace

VuError::VuError(Reason reason, const QString &message) : std::runtime_error(message.toStdString()), m_reason(reason) {}

QString toString(VuError::Reason reason)
{
    switch (reason) {
    case VuError::Reason::timeout:
        return QStringLiteral("timeout");
    case VuError::Reason::refused:
        return QStringLiteral("refused");
    case VuError::Reason::badFrame:
        return QStringLiteral("bad frame");
    case VuError::Reason::notAllowed:
        return QStringLiteral("not allowed");
    case VuError::Reason::unexpected:
        return QStringLiteral("unexpected");
    }
    return {};
}

// The base class is initialised before the members, so the text is built from phase before phase
// is moved away. VuFrameError relies on the same order.
VuTimeout::VuTimeout(QString phase, int bytes)
    : VuError(Reason::timeout, QStringLiteral("vu: no answer (%1, %2 B)").arg(phase).arg(bytes)),
      m_phase(std::move(phase)), m_bytes(bytes)
{
}

VuRefused::VuRefused(int sid, int nrc)
    : VuError(Reason::refused, QStringLiteral("vu ") + hexByte(sid) + QStringLiteral(": ") + vuNrcName(nrc)),
      m_sid(sid), m_nrc(nrc)
{
}

VuFrameError::VuFrameError(QString reason)
    : VuError(Reason::badFrame, QStringLiteral("vu frame: ") + reason), m_reasonText(std::move(reason))
{
}

// A count that is negative or beyond the end means all bytes. For 81 EE F0 81 the sum is 0x2E0, so
// the result is E0, the last byte of vuStartCommunication().
int vuChecksum(const QByteArray &bytes, qsizetype count)
{
    if (count < 0 || count > bytes.size())
        count = bytes.size();
    unsigned sum = 0;
    for (qsizetype i = 0; i < count; ++i)
        sum += quint8(bytes[i]);
    return int(sum & 0xFF);
}

QByteArray vuFrame(const QByteArray &data)
{
    if (data.isEmpty() || data.size() > 255)
        throw LinkError(LinkError::Reason::badArgument, QStringLiteral("LEN %1 outside 1..255").arg(data.size()));
    QByteArray frame;
    frame.reserve(data.size() + 5);
    frame.append(char(0x80));
    frame.append(char(vu::unitAddress));
    frame.append(char(vu::testerAddress));
    frame.append(char(data.size()));
    frame.append(data);
    // The checksum is worked out before it is appended, so it covers header and data: data 37
    // becomes 80 EE F0 01 37 96.
    frame.append(char(vuChecksum(frame)));
    return frame;
}

// The list of allowed requests is enforced here and not in vuFrame, so data framed directly with
// vuFrame skips it.
QByteArray vuRequest(const QByteArray &data)
{
    if (!isDownloadRequest(data))
        throw VuError(VuError::Reason::notAllowed, QStringLiteral("Not a card-download request: ") + hex(data));
    return vuFrame(data);
}

QByteArray vuAck(int n)
{
    // High byte first, low 16 bits only: n = 258 gives 83 76 01 02. This is bare data that still
    // needs a frame.
    QByteArray data("\x83\x76", 2);
    data.append(char((n >> 8) & 0xFF));
    data.append(char(n & 0xFF));
    return data;
}

QByteArray vuStartCommunication() { return QByteArray("\x81\xEE\xF0\x81\xE0", 5); }

QByteArray parseVuFrame(const QByteArray &frame)
{
    const qsizetype size = frame.size();
    // Three header bytes, one data byte and the checksum are the least possible; this also makes
    // frame[3] readable below.
    if (size < 5)
        throw VuFrameError(QStringLiteral("%1 B").arg(size));
    const int format = quint8(frame[0]);
    if (format < 0x80 || format > 0xBF)
        throw VuFrameError(QStringLiteral("FMT ") + hexByte(format));
    // Format 0x83 means 3 data bytes after a 3-byte header, 7 bytes in all; format 0x80 moves the
    // length to a fourth header byte.
    const int header = (format & 0x3F) != 0 ? 3 : 4;
    const int length = header == 3 ? (format & 0x3F) : quint8(frame[3]);
    if (length == 0)
        throw VuFrameError(QStringLiteral("LEN 0"));
    // The size must match exactly, so trailing bytes are refused as well as missing ones.
    if (size != header + length + 1)
        throw VuFrameError(QStringLiteral("%1 B for LEN %2").arg(size).arg(length));
    if (vuChecksum(frame, size - 1) != quint8(frame[size - 1]))
        throw VuFrameError(QStringLiteral("checksum"));
    // The addresses are the reverse of those vuFrame writes, so an echo of the app's own frame is
    // refused.
    const int target = quint8(frame[1]);
    const int source = quint8(frame[2]);
    if (target != vu::testerAddress || source != vu::unitAddress)
        throw VuFrameError(QStringLiteral("TGT ") + hexByte(target) + QStringLiteral(" SRC ") + hexByte(source));
    return frame.mid(header, length);
}

QString vuNrcName(int nrc)
{
    switch (nrc) {
    case 0x10:
        return QStringLiteral("general reject");
    case 0x11:
        return QStringLiteral("service not supported");
    case 0x12:
        return QStringLiteral("sub-function not supported");
    case 0x13:
        return QStringLiteral("wrong length");
    case 0x22:
        return QStringLiteral("conditions not correct");
    case 0x31:
        return QStringLiteral("out of range");
    case 0x33:
        return QStringLiteral("security access denied");
    case 0x50:
        return QStringLiteral("upload not accepted");
    case 0x78:
        return QStringLiteral("pending");
    case 0xFA:
        return QStringLiteral("not available");
    default:
        return QStringLiteral("nrc ") + QString::number(nrc, 16);
    }
}

// An MTU of 23 or less gives 18, 185 gives 180, and 245 or more gives 240. The result is never
// below 1, as packetize requires.
int vuPacketPayload(int mtu) { return std::clamp(mtu - 5, 18, 240); }

VuSubMessages::Step VuSubMessages::add(const QByteArray &subMessage)
{
    // -1 marks a sub-message too short for a counter; it can match neither the expected number nor
    // the one before it. The first two bytes are not checked here.
    const int counter = subMessage.size() >= 4 ? (quint8(subMessage[2]) << 8 | quint8(subMessage[3])) : -1;
    if (counter == m_expected) {
        m_image.append(subMessage.mid(4));
        ++m_expected;
        // A full sub-message holds 251 card bytes after its 4-byte head. Any shorter one ends the
        // card, even one with nothing after its counter.
        if (subMessage.size() < fullSize)
            return Step::last;
        m_wrong = 0;
        return Step::accepted;
    }
    // Before the first part there is nothing to repeat, so counter 0 at that point counts as
    // wrong.
    if (m_expected > 1 && counter == m_expected - 1)
        return Step::repeated;
    // Three wrong counters in a row are tolerated and the fourth throws. Only an accepted part
    // clears the run; a repeated one leaves it unchanged.
    if (++m_wrong > maxWrongInARow) {
        const QString got = counter >= 0 ? QString::number(counter) : QStringLiteral("of %1 B").arg(subMessage.size());
        throw VuError(VuError::Reason::unexpected,
                      QStringLiteral("vu: sub-message %1 where %2 was expected").arg(got).arg(m_expected));
    }
    return Step::wrong;
}

} // namespace corvane::tacho
