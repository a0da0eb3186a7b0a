/*
 * Plays a tachograph behind a fake Bluetooth central, with live reads on one pair of
 * characteristics and card downloads on another. Writes enter at onWrite, which hands them to the
 * live or download side; replies to requests wait on the central's clock, are cut into packets and
 * queue in that side's outbox. Packets leave as the app grants credits, so both a new answer and a
 * new grant try to flush. Public members hold the vehicle's state and the faults to inject, many
 * of which are used up by the first message they hit. Connecting and disconnecting reset the
 * credits, outboxes and running transfer, but not those settings.
 */
#include "simulated_tachograph.h"

#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace corvane::fakes {

namespace {

// The tachograph's GATT layout, written out on its own so that the fake does not lean on the
// code under test.
const QUuid liveService{QStringLiteral("fa213def-aef4-475c-bcea-0a8d69073efc")};
const QUuid liveData{QStringLiteral("e413960c-75ba-4ca9-8a67-99bc052a1b13")};
// Grants go both ways here: the app's arrive as writes, the tachograph's answer leaves as an
// indication.
const QUuid liveCreditsId{QStringLiteral("e168d1a6-304f-42b4-ab96-4cd1d4efebd9")};
const QUuid downloadService{QStringLiteral("eef90782-55dd-4388-b80b-695aba7a69b5")};
const QUuid downloadData{QStringLiteral("29d3a479-1592-47df-80a4-afa742d369bb")};
const QUuid downloadCreditsId{QStringLiteral("db9c4128-bff3-41fe-a306-fb6f9a8aeb2d")};

// High byte first, and only the low 16 bits are kept: 270 becomes 01 0E.
QByteArray word(int v)
{
    QByteArray b;
    b.append(char((v >> 8) & 0xFF));
    b.append(char(v & 0xFF));
    return b;
}

QByteArray words(const QList<int> &values)
{
    QByteArray b;
    for (int v : values)
        b.append(word(v));
    return b;
}

// A fixed-width card text field: code page byte, then the text padded with blanks.
QByteArray field(const QString &text, int width)
{
    QByteArray b(1, '\x01');
    // Cutting before padding keeps the field at width + 1 bytes for text of any length, so a field
    // that follows starts at a fixed offset.
    b.append(text.toLatin1().left(width).leftJustified(width, ' '));
    return b;
}

// A message in packets of `chunk` payload bytes: [count in the first else 0, sequence from 1, payload].
QList<QByteArray> packetsOf(const QByteArray &message, int chunk)
{
    // Rounds up: 75 bytes at 18 a packet give (75 + 17) / 18 = 5 packets, the last with 3 bytes.
    // An empty message gives none.
    const int count = int((message.size() + chunk - 1) / chunk);
    QList<QByteArray> packets;
    for (int i = 0; i < count; ++i) {
        QByteArray p;
        p.append(char(i == 0 ? count : 0));
        p.append(char(i + 1));
        p.append(message.mid(qsizetype(i) * chunk, chunk));
        packets.append(p);
    }
    return packets;
}

// Degrees and decimal minutes run together, as NMEA writes them: 42.6977 with 2 digits gives
// 4241.8620. The sign is dropped, so the caller must add the hemisphere letter.
QString degrees(double value, int degreeDigits)
{
    const double a = std::abs(value);
    const int d = int(a);
    const double minutes = (a - d) * 60.0;
    return QStringLiteral("%1%2")
        .arg(d, degreeDigits, 10, QLatin1Char('0'))
        .arg(minutes, 7, 'f', 4, QLatin1Char('0'));
}

} // namespace

SimulatedTachograph::SimulatedTachograph(FakeBleCentral &central, QString deviceId, QString name)
    : m_central(central), m_deviceId(std::move(deviceId))
{
    m_central.addDevice(m_deviceId, name, -58, this);
    // A valid position from the start, so that a read of 0xFE28 has an answer before a test sets
    // its own.
    gnss = gnssRecord(true, 42.6977, 23.3219, 72.0, 84.4, QDateTime(QDate(2025, 1, 1), QTime(0, 0), QTimeZone::utc()));
}

// The central must still know this id, as the pointer is dereferenced unchecked.
FakeBleCentral::Device &SimulatedTachograph::device() { return *m_central.device(m_deviceId); }

// Builds two NMEA sentences, each ended by CR LF. An invalid record differs only in its status
// letter V; the position is still written. Speed goes from km/h to knots: 72 / 1.852 gives 38.9.
QByteArray SimulatedTachograph::gnssRecord(bool valid, double lat, double lng, double speedKmh, double courseDeg,
                                           const QDateTime &utc, int satellites, double hdop)
{
    const QDateTime t = utc.toUTC();
    QString position = QStringLiteral("$GNAMC,%1.00,%2,%3,%4,%5,%6,%7,%8,%9,,,A*00")
                           .arg(t.toString(QStringLiteral("HHmmss")), valid ? QStringLiteral("A") : QStringLiteral("V"),
                                degrees(lat, 2), lat < 0 ? QStringLiteral("S") : QStringLiteral("N"),
                                degrees(lng, 3), lng < 0 ? QStringLiteral("W") : QStringLiteral("E"),
                                QString::number(speedKmh / 1.852, 'f', 1), QString::number(courseDeg, 'f', 1),
                                t.toString(QStringLiteral("ddMMyy")));
    // The twelve satellite slots are always written, empty ones too, so the dilution values after
    // them keep their places. With 8 satellites the ids run from 03 to 10.
    QStringList sats;
    for (int i = 0; i < 12; ++i)
        sats.append(i < satellites ? QStringLiteral("%1").arg(i + 3, 2, 10, QLatin1Char('0')) : QString());
    const QString status = QStringLiteral("$GNASA,A,3,%1,%2,%3,%4*00")
                               .arg(sats.join(QLatin1Char(',')), QString::number(hdop + 0.4, 'f', 1),
                                    QString::number(hdop, 'f', 1), QString::number(hdop + 0.2, 'f', 1));
    return (position + QStringLiteral("\r\n") + status + QStringLiteral("\r\n")).toLatin1();
}

void SimulatedTachograph::setData(std::uint16_t did, const QByteArray &data)
{
    // An identifier has either data or a refusal, never both, so the later of setData and refuse
    // wins.
    m_refusals.remove(did);
    m_dataOverride.insert(did, data);
}

void SimulatedTachograph::refuse(std::uint16_t did, int nrc)
{
    m_dataOverride.remove(did);
    m_refusals.insert(did, nrc);
}

// The identifier goes back to what dataFor makes of the current state, or to a refusal if it knows
// none.
void SimulatedTachograph::clearOverride(std::uint16_t did)
{
    m_dataOverride.remove(did);
    m_refusals.remove(did);
}

// Moves both lists on by one minute according to workingState: 3 counts as driving and work, 2 as
// work alone, 0 as rest, and other states change nothing. Slot 10 is indexed directly, so each
// list needs at least 11 entries.
void SimulatedTachograph::passMinute()
{
    // Slots of the remaining times: 0 driving to the break, 3 rest left, 6 driving left today,
    // 7 daily rest in, 9 driving left this week, 10 weekly rest in. Accumulated: 0 driving since
    // the break, 1 today, 2 two weeks, 3 this week, 5 the current rest, 8 the work day, 9 the
    // week's work, 10 work without a break.
    const auto add = [](QList<int> &list, std::initializer_list<int> which, int minutes) {
        // Slots without a value stay that way, and the rest stop at 0 instead of going negative.
        for (int slot : which)
            if (list[slot] != noValue)
                list[slot] = std::max(0, list[slot] + minutes);
    };
    if (workingState == 2 || workingState == 3) {
        if (workingState == 3) {
            add(accumulated, {0, 1, 2, 3}, 1);
            add(remaining, {0, 6, 9}, -1);
        }
        add(accumulated, {8, 9, 10}, 1);
        add(remaining, {7, 10}, -1);
        // Any work breaks the rest, so the current rest starts again from 0.
        if (accumulated[5] != noValue)
            accumulated[5] = 0;
        return;
    }
    if (workingState != 0)
        return;
    add(accumulated, {5}, 1);
    // The rest itself goes on counting, but with rest left unknown or already used up there is no
    // countdown to finish. This also keeps the reset below from happening again in each further
    // minute of rest.
    if (remaining[3] == noValue || remaining[3] == 0)
        return;
    add(remaining, {3}, -1);
    // Reached only in the minute that takes rest left from 1 to 0: driving since the break and
    // work without a break return to 0, and the driver again has 270 minutes, 4.5 hours, to the
    // next break.
    if (remaining[3] == 0) {
        for (int slot : {0, 10})
            if (accumulated[slot] != noValue)
                accumulated[slot] = 0;
        if (remaining[0] != noValue)
            remaining[0] = 270;
    }
}

// Looks in order at the test's override, the single minute values and the simulated state. No
// value means the identifier is unsupported, which onLiveRequest turns into a refusal; an empty
// array is still a positive answer.
std::optional<QByteArray> SimulatedTachograph::dataFor(std::uint16_t did) const
{
    if (m_dataOverride.contains(did))
        return m_dataOverride.value(did);
    if (singleMinutes.contains(did))
        return word(singleMinutes.value(did));
    switch (did) {
    case 0xFD8D:
        return timeLists ? std::optional(words(remaining)) : std::nullopt;
    case 0xFD8F:
        return timeLists ? std::optional(words(accumulated)) : std::nullopt;
    case 0xFD01:
        // Seven words, with the voltage in tenths of a volt first and the ignition last: 24.6 V is
        // sent as 246.
        return words({int(std::lround(volts * 10)), 0, 0, 0, 0, 0, ignition ? 0x0100 : 0});
    case 0xF912: {
        // Counted in steps of 5 metres, high byte first: 1000 km is 200000 units, sent as 00 03 0D
        // 40.
        const quint32 units = quint32(std::llround(odometerKm * 1000.0 / 5.0));
        QByteArray b;
        for (int shift : {24, 16, 8, 0})
            b.append(char((units >> shift) & 0xFF));
        return b;
    }
    case 0xFE28:
        return gnss;
    case 0xF930:
        return QByteArray(1, card1 ? '\x01' : '\x00');
    case 0xF933:
        return QByteArray(1, card2 ? '\x01' : '\x00');
    case 0xF931:
        // Without a card the answer is positive but carries no names, unlike an unsupported
        // identifier.
        return card1 ? field(driver1Surname, 35) + field(driver1FirstNames, 35) : QByteArray();
    case 0xF932:
        return card2 ? field(driver2Surname, 35) + field(driver2FirstNames, 35) : QByteArray();
    case 0xF939:
        return word(card2 ? driver2TwoWeekMin : noValue);
    case 0xF190:
        return vin.toLatin1();
    case 0xF97E:
        return field(plate, 13);
    case 0xF9A0:
        return QByteArray(1, char(tenHourDaysUsed));
    case 0xF9AB:
        return QByteArray(1, char(reducedRestsUsed));
    case 0xF903:
        return QByteArray(1, char(workingState));
    default:
        return std::nullopt;
    }
}

QList<QPair<QUuid, QUuid>> SimulatedTachograph::gatt() const
{
    return {{liveService, liveData},
            {liveService, liveCreditsId},
            {downloadService, downloadData},
            {downloadService, downloadCreditsId}};
}

void SimulatedTachograph::onConnected()
{
    // The app must grant credits anew on each connection. An answer that was waiting on the clock
    // can still queue packets after the link has gone, so the outboxes are emptied here as well as
    // on disconnecting.
    liveCredits = 0;
    m_liveOutbox.clear();
    downloadCredits = 0;
    appSendCredits = 0;
    m_downloadOutbox.clear();
    m_downloadInTotal = 0;
    m_card.clear();
}

void SimulatedTachograph::onDisconnected()
{
    liveCredits = 0;
    m_liveOutbox.clear();
    downloadCredits = 0;
    appSendCredits = 0;
    m_downloadOutbox.clear();
    m_downloadInTotal = 0;
    // Also ends the transfer: a sub-message still waiting on the clock finds no card and is not
    // sent.
    m_card.clear();
}

// The ATT header takes 3 bytes of the MTU and the packet's count and sequence 2 more. The default
// MTU of 23, also used when the exchange is set to fail, leaves 18; an MTU of 247 would leave 242
// and is held to 240.
int SimulatedTachograph::packetPayload() const
{
    const auto *d = m_central.device(m_deviceId);
    const int mtu = d && !d->mtuFails ? d->mtu : 23;
    return std::clamp(mtu - 5, 18, 240);
}

void SimulatedTachograph::onWrite(const QUuid &service, const QUuid &characteristic, const QByteArray &value)
{
    if (characteristic == liveData) {
        onLiveRequest(value);
    } else if (characteristic == liveCreditsId) {
        ++liveCreditGrants;
        // Only a one-byte grant adds credits. One of another size is still counted as a grant and
        // answered.
        if (value.size() == 1)
            liveCredits += quint8(value[0]);
        // The answer to the grant goes out before any packets the grant releases.
        if (!withholdLiveCredit)
            m_central.indicate(m_deviceId, liveCreditsId, liveGrantAnswer);
        flushLive();
    } else if (characteristic == downloadCreditsId) {
        ++downloadCreditGrants;
        if (value.size() == 1)
            downloadCredits += quint8(value[0]);
        // Goes through grantApp, so that what the app is told it may send is also counted here.
        if (!withholdDownloadCredit)
            grantApp(downloadGrantAnswer);
        flushDownload();
    } else if (characteristic == downloadData) {
        downloadPackets.append(value);
        onDownloadPacket(value);
    }
}

void SimulatedTachograph::onLiveRequest(const QByteArray &value)
{
    liveRequestValues.append(value);
    // Requests always fit one packet: [1, 1, service, ...].
    if (value.size() < 3 || quint8(value[0]) != 1 || quint8(value[1]) != 1)
        return;
    // The size check above leaves at least one byte here, so the service byte can be read.
    const QByteArray request = value.mid(2);
    QByteArray message;
    std::optional<std::uint16_t> did;
    // Reading by identifier is the only service known; another gets a negative response with code
    // 0x11, and a read without a full identifier gets 0x13.
    if (quint8(request[0]) != 0x22) {
        message = QByteArray("\x7F", 1) + request.left(1) + QByteArray("\x11", 1);
    } else if (request.size() < 3) {
        message = QByteArray("\x7F\x22\x13", 3);
    } else {
        did = std::uint16_t(quint8(request[1]) << 8 | quint8(request[2]));
        requests.append(*did);
        // The current request is already counted, so a setting of 3 drops the link on the third
        // request and leaves it unanswered. Setting -1 first makes this happen once, although the
        // count stays above the limit.
        if (disconnectAfterRequests >= 0 && requests.size() >= disconnectAfterRequests) {
            disconnectAfterRequests = -1;
            m_central.dropLink(m_deviceId);
            return;
        }
        if (m_refusals.contains(*did)) {
            message = QByteArray("\x7F\x22", 2) + QByteArray(1, char(m_refusals.value(*did)));
        } else if (const auto data = dataFor(*did)) {
            // Only the echoed identifier is wrong, and only once: a read of FD8D returns its own
            // data labelled FD8E.
            const std::uint16_t echoed = std::exchange(answerWrongIdentifier, false) ? *did + 1 : *did;
            message = QByteArray("\x62", 1) + word(echoed) + *data;
        } else {
            message = QByteArray("\x7F\x22\x31", 3);
        }
    }
    // Comes after the request was recorded, so a test can see a request that got no answer.
    if (silentRequests > 0) {
        --silentRequests;
        return;
    }
    // Copied now, so a change made while the answer waits on the clock applies to later requests
    // only.
    const int pending = pendingBeforeAnswer;
    m_central.clock().singleShot(Millis(answerDelayMs), this, [this, message, pending] {
        // These "response pending" messages skip the faults, which are used up once and must hit
        // the real answer.
        for (int i = 0; i < pending; ++i)
            answer(QByteArray("\x7F\x22\x78", 3), false);
        answer(message, true);
    });
}

void SimulatedTachograph::answer(const QByteArray &message, bool applyFaults)
{
    QList<QByteArray> packets = packetsOf(message, packetPayload());
    if (applyFaults) {
        // Both ways break the header, not the payload: a longer answer jumps from sequence 1 to 3,
        // a single packet announces a count of 0.
        if (std::exchange(badHeaderOnNextAnswer, false)) {
            if (packets.size() > 1)
                packets[1][1] = char(packets[1][1] + 1); // skips a sequence number
            else
                packets[0][0] = 0; // a first packet that announces no message
        }
        // The index counts from 0. The other packets keep their headers, so the receiver sees a
        // gap in the sequence. An index past the end loses nothing but is still used up.
        if (const int lost = std::exchange(loseAnswerPacket, -1); lost >= 0 && lost < packets.size())
            packets.removeAt(lost);
    }
    if (holdAnswersThatDoNotFit) {
        // Room is what the credits leave once the queued packets have gone. If the answer needs
        // more, each spare credit goes on a one-packet "response pending": with 2 credits and 5
        // packets, two of those leave and the whole answer waits for the next grant.
        const qsizetype room = liveCredits - m_liveOutbox.size();
        for (qsizetype i = 0; i < room && room < packets.size(); ++i)
            m_liveOutbox.append(packetsOf(QByteArray("\x7F\x22\x78", 3), packetPayload()));
    }
    m_liveOutbox.append(packets);
    flushLive();
}

void SimulatedTachograph::flushLive()
{
    // With ignoreCredits the count runs below zero, and later grants must make up for that before
    // they release anything once it is switched off.
    while (!m_liveOutbox.isEmpty() && (liveCredits > 0 || ignoreCredits)) {
        --liveCredits;
        ++livePacketsSent;
        m_central.indicate(m_deviceId, liveData, m_liveOutbox.takeFirst());
    }
}

void SimulatedTachograph::grantApp(const QByteArray &value)
{
    // Only a one-byte value counts as credit given; a two-byte one is indicated to the app but
    // adds nothing here.
    if (value.size() == 1)
        appSendCredits += quint8(value[0]);
    m_central.indicate(m_deviceId, downloadCreditsId, value);
}

void SimulatedTachograph::onDownloadPacket(const QByteArray &packet)
{
    // Each packet costs the app one credit. Going back to 0 after an overrun counts each packet
    // sent without credit once; the packet itself is still handled.
    if (--appSendCredits < 0) {
        ++creditOverruns;
        appSendCredits = 0;
    }
    if (!withholdSendCredits)
        grantApp(twoByteSendCredits ? QByteArray("\x00\x01", 2) : QByteArray(1, '\x01'));
    if (packet.size() < 2)
        return;
    const int count = quint8(packet[0]);
    const int seq = quint8(packet[1]);
    // A first packet starts a new message at any time and drops an unfinished one.
    if (seq == 1 && count > 0) {
        m_downloadIn = packet.mid(2);
        m_downloadInTotal = count;
        m_downloadInNext = 2;
    } else if (m_downloadInTotal > 0 && seq == m_downloadInNext) {
        m_downloadIn.append(packet.mid(2));
        ++m_downloadInNext;
    } else {
        // A packet out of order gives up the message, and the rest of it is ignored until the next
        // first packet.
        m_downloadInTotal = 0;
        return;
    }
    // The next expected number passes the total once the last packet is in: a one-packet message
    // has 2 > 1 at once.
    if (m_downloadInNext <= m_downloadInTotal)
        return;
    m_downloadInTotal = 0;
    const QByteArray frame = m_downloadIn;
    // Requests come as 80 EE F0 LEN data checksum, or start communication as 81 EE F0 81 E0.
    if (frame.size() < 5 || quint8(frame[1]) != 0xEE || quint8(frame[2]) != 0xF0)
        return;
    // The last byte is the sum of those before it, modulo 256: 81 + EE + F0 + 81 is 2E0, so E0.
    int sum = 0;
    for (qsizetype i = 0; i + 1 < frame.size(); ++i)
        sum += quint8(frame[i]);
    if ((sum & 0xFF) != quint8(frame[frame.size() - 1]))
        return;
    const int format = quint8(frame[0]);
    // Format 0x80 has a length byte of its own. Otherwise the low six bits of the format are the
    // length: 0x81 means one data byte, 3 + 1 + 1 = 5 bytes in all.
    const int header = format == 0x80 ? 4 : 3;
    const int length = format == 0x80 ? quint8(frame[3]) : format & 0x3F;
    if (frame.size() != header + length + 1)
        return;
    onDownloadRequest(frame.mid(header, length));
}

void SimulatedTachograph::onDownloadRequest(const QByteArray &data)
{
    downloadRequests.append(data);
    const int sid = quint8(data[0]);
    // A setting of 0 silences the download side from the card request on; a positive one takes
    // effect in sendSubMessage. Requests are still recorded when silenced.
    if (silentAfterSubMessages == 0 && sid == 0x36)
        m_silenced = true;
    if (m_silenced)
        return;
    // The app acknowledges a sub-message by naming the next one it wants, so 83 76 00 04 confirms
    // the third and asks for the fourth.
    if (sid == 0x83 && data.size() == 4 && quint8(data[1]) == 0x76) {
        const int wanted = quint8(data[2]) << 8 | quint8(data[3]);
        if (m_card.isEmpty())
            return;
        // FFFF stops the transfer early and gets no answer.
        if (wanted == 0xFFFF) {
            transferStopped = true;
            m_card.clear();
            return;
        }
        if (wanted > m_subMessages) { // the acknowledgement of the last one
            m_card.clear();
            return;
        }
        // Comes after the stop and the last acknowledgement, which expect no answer and so must
        // not use up a silence.
        if (silentDownloadRequests > 0) {
            --silentDownloadRequests;
            return;
        }
        // With repeatSubMessage at 3, the request for 4 brings 3 once more; asking for 4 again
        // then brings 4.
        const bool repeat = repeatSubMessage > 0 && wanted == repeatSubMessage + 1;
        if (repeat)
            repeatSubMessage = 0;
        const int number = repeat ? wanted - 1 : wanted;
        m_central.clock().singleShot(Millis(answerDelayMs), this, [this, number] { sendSubMessage(number); });
        return;
    }
    if (silentDownloadRequests > 0) {
        --silentDownloadRequests;
        return;
    }
    QByteArray answer;
    int pending = 0;
    switch (sid) {
    case 0x81:
        answer = QByteArray("\xC1\xEA\x8F", 3);
        break;
    case 0x10:
        answer = QByteArray("\x50\x81", 2);
        break;
    case 0x35:
        answer = QByteArray("\x75\xFF\x00", 3);
        break;
    case 0x37:
        answer = QByteArray("\x77", 1);
        break;
    case 0x82:
        // Ending communication ends the transfer too, so a sub-message still waiting on the clock
        // is not sent.
        m_card.clear();
        answer = QByteArray("\xC2", 1);
        break;
    case 0x36: {
        const int slot = data.size() >= 3 ? quint8(data[2]) : 0;
        // Used up by this request even when the card is then refused or missing.
        pending = std::exchange(pendingBeforeCard, 0);
        if (refuseCard != 0) {
            answer = QByteArray("\x7F\x36", 2) + QByteArray(1, char(refuseCard));
        } else if (!cards.contains(slot)) {
            // An empty slot is refused with 0x22, conditions not correct.
            answer = QByteArray("\x7F\x36\x22", 3);
        } else if (cards.value(slot).size() + 2 < 255) {
            // A card of up to 252 bytes fits one answer and goes without a sub-message counter.
            answer = QByteArray("\x76\x06", 2) + cards.value(slot);
        } else {
            m_card = cards.value(slot);
            // The last sub-message is always shorter than 251 bytes, even if empty: 500 bytes make
            // 251 + 249, while 502 make two full ones and a third without data.
            m_subMessages = int(m_card.size() / 251) + 1;
            transferStopped = false;
            m_central.clock().singleShot(Millis(answerDelayMs), this, [this, pending] {
                for (int i = 0; i < pending; ++i)
                    answerDownload(QByteArray("\x7F\x36\x78", 3));
                sendSubMessage(1);
            });
            return;
        }
        break;
    }
    default:
        answer = QByteArray(1, '\x7F') + data.left(1) + QByteArray(1, '\x11');
        break;
    }
    m_central.clock().singleShot(Millis(answerDelayMs), this, [this, answer, pending] {
        answerDownload(answer, pending);
    });
}

void SimulatedTachograph::sendSubMessage(int number)
{
    // The transfer may have been stopped, or the link lost, while this was waiting on the clock.
    if (m_card.isEmpty())
        return;
    // The faults change only the counter sent; the data is always that of `number`. Skipping 3
    // sends the third piece labelled 4.
    int counter = number;
    if (skipSubMessage > 0 && number == skipSubMessage) {
        skipSubMessage = 0;
        counter = number + 1;
    }
    if (wrongCounters > 0) {
        --wrongCounters;
        counter = 0x7000 + number;
    }
    QByteArray data("\x76\x06", 2);
    data.append(word(counter));
    // With the two bytes before it and the counter this comes to at most 255 bytes, the most the
    // frame's length byte can hold.
    data.append(m_card.mid(qsizetype(number - 1) * 251, 251));
    answerDownload(data);
    ++subMessagesSent;
    // The sub-message that reaches the limit still goes out; requests after it get no answer.
    // Repeats count as sent too.
    if (silentAfterSubMessages > 0 && subMessagesSent >= silentAfterSubMessages)
        m_silenced = true;
    if (dropLinkAfterSubMessages >= 0 && subMessagesSent >= dropLinkAfterSubMessages) {
        dropLinkAfterSubMessages = -1;
        m_central.dropLink(m_deviceId);
    }
}

// Frames the data, adds the checksum and queues the packets. Pending and stray messages take the
// same path first, so the counted faults below hit them before the answer itself.
void SimulatedTachograph::answerDownload(QByteArray data, int pending)
{
    for (int i = 0; i < pending; ++i)
        answerDownload(QByteArray("\x7F\x36\x78", 3));
    if (strayAnswers > 0) {
        // Counted down before the call, which ends the recursion: with 2 strays, both leave ahead
        // of the answer.
        --strayAnswers;
        answerDownload(QByteArray("\x71\x01", 2));
    }
    QByteArray frame;
    // Swaps target and source, so the frame seems to come from the app. The checksum stays right,
    // since the sum does not depend on order.
    const bool swap = wrongAddresses > 0;
    if (swap)
        --wrongAddresses;
    frame.append(char(0x80));
    frame.append(char(swap ? 0xEE : 0xF0));
    frame.append(char(swap ? 0xF0 : 0xEE));
    frame.append(char(data.size()));
    frame.append(data);
    int sum = 0;
    for (const char c : std::as_const(frame))
        sum += quint8(c);
    if (badChecksums > 0) {
        --badChecksums;
        ++sum;
    }
    frame.append(char(sum & 0xFF));

    // A test can set a payload smaller than the MTU allows, to spread an answer over more packets.
    const int chunk = downloadChunk > 0 ? downloadChunk : packetPayload();
    const QList<QByteArray> packets = packetsOf(frame, chunk);
    if (holdAnswersThatDoNotFit) {
        // A complete "response pending" frame with its checksum: the seven bytes before it add up
        // to 38E, so 8E.
        static const QByteArray pendingFrame("\x80\xF0\xEE\x03\x7F\x36\x78\x8E", 8);
        // As on the live side, spare credits too few for the answer go on pending frames, and the
        // answer queues behind them.
        const qsizetype room = downloadCredits - m_downloadOutbox.size();
        for (qsizetype i = 0; i < room && room < packets.size(); ++i)
            m_downloadOutbox.append(packetsOf(pendingFrame, chunk));
    }
    m_downloadOutbox.append(packets);
    flushDownload();
}

void SimulatedTachograph::flushDownload()
{
    // Credits are always obeyed here; what is left stays queued in order until the next grant.
    while (!m_downloadOutbox.isEmpty() && downloadCredits > 0) {
        --downloadCredits;
        ++downloadPacketsSent;
        m_central.indicate(m_deviceId, downloadData, m_downloadOutbox.takeFirst());
    }
}

} // namespace corvane::fakes
