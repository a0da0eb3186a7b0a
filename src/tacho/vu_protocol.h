#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace corvane::tacho {

// Upper-case hexadecimal pairs separated by single blanks ("01 FE A0").
QString hex(const QByteArray &bytes);

// Splits a message into packets of at most `chunk` payload bytes, each headed by
// [packet count in the first packet else 0, sequence number from 1]. Throws LinkError(badArgument)
// when the message needs no packet or more than 255.
QList<QByteArray> packetize(const QByteArray &message, int chunk);

// Joins the packets of one channel back into messages. A packet out of sequence drops the
// message being collected; a first packet restarts collection.
class PacketAssembler {
public:
    // The complete message once its last packet arrived.
    std::optional<QByteArray> add(const QByteArray &packet);
    // Drops a partial message.
    void reset();
    // A message has started and is not complete yet.
    bool collecting() const { return m_total != 0; }

private:
    QByteArray m_buffer;
    int m_total = 0; // packets of the message being collected, 0 = none
    int m_next = 0;  // sequence number expected next
};

// --- Card download frames ---
//
// A frame: format (0x80: LEN in byte 3; 0x81..0xBF: LEN in the low 6 bits), target, source, [LEN],
// LEN data bytes (service id first), checksum (sum of all bytes before it, modulo 256). The app is
// the tester 0xF0, the tachograph unit 0xEE.

namespace vu {
inline constexpr int testerAddress = 0xF0;
inline constexpr int unitAddress = 0xEE;
inline constexpr int pendingNrc = 0x78;
inline constexpr int stopTransfer = 0xFFFF; // acknowledgement number that ends a transfer
} // namespace vu

// A failure of the card download exchange.
class VuError : public std::runtime_error {
public:
    enum class Reason {
        timeout,    // no answer within the time-out (VuTimeout)
        refused,    // a negative answer (VuRefused)
        badFrame,   // a frame that fails its checks (VuFrameError)
        notAllowed, // a request that is not one of the card download's, refused before sending
        unexpected, // an answer that does not fit the transfer
    };

    VuError(Reason reason, const QString &message);
    Reason reason() const { return m_reason; }
    QString message() const { return QString::fromStdString(what()); }

private:
    Reason m_reason;
};

QString toString(VuError::Reason reason);

// No answer: the download phase and the card bytes received so far.
class VuTimeout : public VuError {
public:
    VuTimeout(QString phase, int bytes);
    const QString &phase() const { return m_phase; }
    int bytes() const { return m_bytes; }

private:
    QString m_phase;
    int m_bytes;
};

// A negative answer of the tachograph to the service `sid`.
class VuRefused : public VuError {
public:
    VuRefused(int sid, int nrc);
    int sid() const { return m_sid; }
    int nrc() const { return m_nrc; }

private:
    int m_sid;
    int m_nrc;
};

class VuFrameError : public VuError {
public:
    explicit VuFrameError(QString reason);
    const QString &reason() const { return m_reasonText; }

private:
    QString m_reasonText;
};

// Sum of the first `count` bytes (all when negative) modulo 256.
int vuChecksum(const QByteArray &bytes, qsizetype count = -1);
// A frame from the tester to the unit in format 0x80. Throws LinkError(badArgument) unless the
// data has 1..255 bytes.
QByteArray vuFrame(const QByteArray &data);
// The frame of one of the card download's requests; anything else throws VuError(notAllowed).
QByteArray vuRequest(const QByteArray &data);
// The data acknowledging a sub-message: 83 76 and `n`, the sub-message wanted next.
QByteArray vuAck(int n);
// The fixed start-communication frame.
QByteArray vuStartCommunication();
// The data of a frame from the unit to the tester, or VuFrameError.
QByteArray parseVuFrame(const QByteArray &frame);
// Name of a negative response code; "nrc " and the code in hexadecimal for unknown ones.
QString vuNrcName(int nrc);
// Packet payload of the download channel at a given MTU.
int vuPacketPayload(int mtu);

// Collects the sub-messages of a long transfer answer into the card image. Each sub-message is
// 76 06, a 16-bit counter from 1, then the next part of the card data; the last is shorter than
// 255 bytes. A sub-message too short for its counter counts as a wrong counter.
class VuSubMessages {
public:
    static constexpr int fullSize = 255;
    static constexpr int maxWrongInARow = 3;

    enum class Step {
        accepted, // appended; more follow
        last,     // appended; the card is complete
        repeated, // the previous one again, ignored
        wrong,    // another counter, ignored
    };

    // Throws VuError(unexpected) at the fourth wrong counter in a row.
    Step add(const QByteArray &subMessage);
    // The number of the sub-message wanted next.
    int expected() const { return m_expected; }
    const QByteArray &image() const { return m_image; }

private:
    QByteArray m_image;
    int m_expected = 1;
    int m_wrong = 0;
};

} // namespace corvane::tacho
