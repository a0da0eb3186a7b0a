#pragma once

#include "fake_ble_central.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>

#include <cstdint>
#include <optional>

namespace corvane::fakes {

// A tachograph behind the fake central. It speaks the packet framing, the credits of both
// channels and the live read protocol byte for byte, answering from the state below, and can be
// told to misbehave. On the download channel it answers a card download from the card images
// below, in sub-messages of 255 data bytes, granting the app one send credit per packet received
// and never sending more packets than the app granted it.
class SimulatedTachograph final : public QObject, public FakePeripheral {
    Q_OBJECT
public:
    static constexpr int noValue = 0xFFFF;

    explicit SimulatedTachograph(FakeBleCentral &central, QString deviceId = QStringLiteral("00:1A:7D:DA:71:13"),
                                 QString name = QStringLiteral("DTCO 4.1 0012345"));

    const QString &deviceId() const { return m_deviceId; }
    FakeBleCentral::Device &device();

    // --- State (what the live identifiers answer) ---
    QList<int> remaining = QList<int>(16, noValue);   // raw 16-bit minute values
    QList<int> accumulated = QList<int>(16, noValue);
    bool timeLists = true; // without them the two time lists are refused as out of range
    double volts = 24.6;
    bool ignition = true;
    double odometerKm = 123456.785;
    bool card1 = true;
    bool card2 = false;
    QString driver1Surname = QStringLiteral("IVANOV");
    QString driver1FirstNames = QStringLiteral("PETAR");
    QString driver2Surname;
    QString driver2FirstNames;
    int driver2TwoWeekMin = noValue;
    QString vin = QStringLiteral("WDB9634031L123456");
    QString plate = QStringLiteral("CB 1234 AB");
    int tenHourDaysUsed = 1;   // 255 = none
    int reducedRestsUsed = 2;  // 255 = none
    int workingState = 0;      // driver 1: 0 rest, 1 available, 2 work, 3 driving
    QHash<std::uint16_t, int> singleMinutes; // the F9xx fallback minute values
    QByteArray gnss;           // the GNSS text record as sent

    // A GNSS record from values: position sentence and satellite sentence.
    static QByteArray gnssRecord(bool valid, double lat, double lng, double speedKmh, double courseDeg,
                                 const QDateTime &utc, int satellites = 8, double hdop = 0.9);

    // One minute of driver 1 in `workingState`, counted as a tachograph counts it. Driving adds
    // to the driving and work times and takes from the driving left to the break, for the day and
    // for the week; other work adds to the work times; both bring the daily and weekly rests
    // nearer and end a rest in progress. A rest adds to the rest taken and takes from the rest
    // left; once that reaches 0 the break is taken: the driving and work since the break start
    // again at 0 and 4 h 30 of driving lie ahead. Values that are absent (noValue) stay absent.
    void passMinute();

    // Raw answers that win over the state: data of an identifier, or a refusal with a code.
    void setData(std::uint16_t did, const QByteArray &data);
    void refuse(std::uint16_t did, int nrc);
    void clearOverride(std::uint16_t did);

    // --- Faults ---
    int pendingBeforeAnswer = 0;      // "response pending" answers sent before each answer
    int silentRequests = 0;           // the next n live requests get no answer at all
    int loseAnswerPacket = -1;        // the next answer loses its packet with this index (from 0)
    bool badHeaderOnNextAnswer = false; // the next answer's second packet carries a wrong sequence
    bool answerWrongIdentifier = false; // the next answer echoes another identifier
    bool withholdLiveCredit = false;     // no answer to a grant on the live credit characteristic
    bool withholdDownloadCredit = false; // nor on the download credit characteristic
    QByteArray liveGrantAnswer = QByteArray(1, '\x01');
    QByteArray downloadGrantAnswer = QByteArray(1, '\x10');
    bool ignoreCredits = false;       // send live packets even without credits
    int disconnectAfterRequests = -1; // drop the link when this many live requests have come in
    int answerDelayMs = 5;            // between a request and the first packet of its answer
    // On both channels: an answer that the credits left cannot carry whole is held back until the
    // app grants more, and the credits left go on "response pending" answers meanwhile. The last
    // credit thus always completes a pending answer.
    bool holdAnswersThatDoNotFit = false;

    // --- Card download ---
    QMap<int, QByteArray> cards;       // card image by slot; a slot without one refuses with NRC 22
    int downloadChunk = 0;             // payload of the download packets it sends; 0 = from the MTU
    // Download faults; each counts down or clears as it applies.
    int silentDownloadRequests = 0;    // the next n download requests get no answer
    int pendingBeforeCard = 0;         // "pending" answers before the answer to the transfer request
    int badChecksums = 0;              // the next n answers carry a wrong checksum
    int wrongAddresses = 0;            // the next n answers have target and source swapped
    int strayAnswers = 0;              // the next n requests first get an answer of another service
    int repeatSubMessage = 0;          // asked for sub-message k + 1, it sends k again (once)
    int skipSubMessage = 0;            // sub-message k goes out with the counter k + 1 (once)
    int wrongCounters = 0;             // the next n sub-messages carry a counter nobody asked for
    int refuseCard = 0;                // NRC refusing the transfer request; 0 = none
    bool withholdSendCredits = false;  // grants no credit back for the packets it receives
    bool twoByteSendCredits = false;   // grants them as two-byte values
    int dropLinkAfterSubMessages = -1; // drops the link once this many sub-messages went out
    int silentAfterSubMessages = -1;   // answers nothing more once a transfer sent this many sub-messages

    // --- What it saw ---
    QList<std::uint16_t> requests;    // identifiers asked for, in order
    QList<QByteArray> liveRequestValues; // raw values written to the live data characteristic
    QList<QByteArray> downloadPackets;   // raw values written to the download data characteristic
    int liveCreditGrants = 0;         // grants received on the live credit characteristic
    int downloadCreditGrants = 0;
    int liveCredits = 0;              // packets it may still send on the live channel
    int livePacketsSent = 0;
    QList<QByteArray> downloadRequests; // data of every well-formed download request, in order
    int downloadCredits = 0;           // packets it may still send on the download channel
    int downloadPacketsSent = 0;
    int appSendCredits = 0;            // packets the app may still send it
    int creditOverruns = 0;            // packets the app sent without a credit
    int subMessagesSent = 0;
    bool transferStopped = false;      // the app stopped a transfer before its end

    // The answer the state gives for an identifier: data, or the NRC of a refusal.
    std::optional<QByteArray> dataFor(std::uint16_t did) const;

    QList<QPair<QUuid, QUuid>> gatt() const override;
    void onConnected() override;
    void onDisconnected() override;
    void onWrite(const QUuid &service, const QUuid &characteristic, const QByteArray &value) override;

private:
    void onLiveRequest(const QByteArray &value);
    void answer(const QByteArray &message, bool applyFaults);
    void flushLive();
    int packetPayload() const;
    void onDownloadPacket(const QByteArray &packet);
    void onDownloadRequest(const QByteArray &data);
    // Sends `data` framed, after `pending` "pending" answers to the transfer request.
    void answerDownload(QByteArray data, int pending = 0);
    void sendSubMessage(int number);
    void grantApp(const QByteArray &value);
    void flushDownload();

    FakeBleCentral &m_central;
    QString m_deviceId;
    QHash<std::uint16_t, QByteArray> m_dataOverride;
    QHash<std::uint16_t, int> m_refusals;
    QList<QByteArray> m_liveOutbox;
    QList<QByteArray> m_downloadOutbox;
    QByteArray m_downloadIn; // request being collected from packets
    int m_downloadInTotal = 0;
    int m_downloadInNext = 0;
    QByteArray m_card;       // card being transferred; empty when none
    int m_subMessages = 0;   // sub-messages of that card
    bool m_silenced = false; // by silentAfterSubMessages
};

} // namespace corvane::fakes
