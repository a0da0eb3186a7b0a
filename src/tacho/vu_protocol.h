#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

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

} // namespace corvane::tacho
