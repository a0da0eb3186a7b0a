/*
 * Builds the request for one live value, refusing any service but the read, and sorts the answer
 * into data or a negative code.
 */
#include "tacho/vdo_protocol.h"

#include "tacho/link_error.h"

namespace corvane::tacho {

QString codeText(int code) { return QString::number(code, 16); }

void assertReadOnly(const QByteArray &request)
{
    if (!request.isEmpty() && quint8(request[0]) == uds::readDataByIdentifier)
        return;
    const QString service = request.isEmpty() ? QStringLiteral("-") : QString::number(quint8(request[0]));
    throw LinkError(LinkError::Reason::notReadOnly, QStringLiteral("Read-only app: refusing UDS service ") + service);
}

QByteArray buildReadRequest(std::uint16_t did)
{
    QByteArray request;
    request.append(char(uds::readDataByIdentifier));
    request.append(char(did >> 8));
    request.append(char(did & 0xFF));
    // Checked before the two-byte prefix is added, since the check looks at the first byte.
    assertReadOnly(request);
    return QByteArray("\x01\x01", 2) + request;
}

ReadResult parseReadResponse(std::uint16_t did, const QByteArray &answer)
{
    // The identifier must be echoed: for 0xF190 the second and third bytes are F1 and 90. An
    // answer for another one ends as generalReject.
    if (answer.size() >= 3 && quint8(answer[0]) == uds::positiveRead && quint8(answer[1]) == (did >> 8)
        && quint8(answer[2]) == (did & 0xFF))
        return ReadOk{answer.mid(3)};
    if (answer.size() < 3 || quint8(answer[0]) != uds::negative)
        return ReadNegative{nrc::generalReject};
    return ReadNegative{quint8(answer[2])};
}

bool isPending(const QByteArray &answer)
{
    return answer.size() > 2 && quint8(answer[0]) == uds::negative && quint8(answer[2]) == nrc::responsePending;
}

} // namespace corvane::tacho
