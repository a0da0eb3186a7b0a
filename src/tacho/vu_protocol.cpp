#include "tacho/vu_protocol.h"

#include "tacho/link_error.h"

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
    const qsizetype count = (length + chunk - 1) / chunk;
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
    if (packet.size() < 2)
        return std::nullopt;
    const int count = quint8(packet[0]);
    const int seq = quint8(packet[1]);
    if (seq == 1 && count != 0) {
        m_buffer.clear();
        m_total = count;
        m_next = 1;
    } else if (m_total == 0 || seq != m_next) {
        m_buffer.clear();
        m_total = 0;
        return std::nullopt;
    }
    m_buffer.append(packet.mid(2));
    ++m_next;
    const bool complete = (seq == 1 && m_total == 1) || (seq != 1 && count == 0 && seq >= m_total);
    if (!complete)
        return std::nullopt;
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

} // namespace corvane::tacho
