#pragma once

#include "core/clock.h"
#include "core/completer.h"
#include "core/shared_result.h"
#include "platform/ble_central.h"
#include "tacho/link_error.h"
#include "tacho/vdo_protocol.h"
#include "tacho/vu_protocol.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <optional>

namespace corvane::tacho {

// The connection to one tachograph over Bluetooth LE: opens the GATT link, frames messages into
// packets on the live and download channels, runs the credit flow control of both, and runs the
// operations of the layers above one at a time. One client per connection attempt; it is opened
// once and closed once. Event-loop thread only.
//
// Credits: each side may send on a data characteristic only as many packets as the other side
// granted on the matching credit characteristic (one byte: the number of packets). The client
// grants 254 on both channels when it opens and again whenever a channel runs dry while something
// is still to come on it: in the middle of a message, while a request waits for its answer (a
// "response pending" answer can spend the last credit while the tachograph holds the real one),
// and before the next request.
class VdoClient : public QObject {
    Q_OBJECT
public:
    using LogFn = std::function<void(const QString &)>;

    static constexpr int initialMtu = 23;
    static constexpr int wantedMtu = 517;
    static constexpr int creditGrant = 254;
    static constexpr Millis grantAnswerLimit{4000};
    static constexpr Millis readLimit{3000};
    static constexpr Millis refillDelay{30};  // after running dry in the middle of a message
    static constexpr Millis afterRefill{50};  // pause before sending once a refill was needed
    static constexpr int maxTraceLines = 600;
    // Card download.
    static constexpr Millis vuCreditWait{2000};       // for a send credit before sending anyway
    static constexpr Millis vuAnswerLimit{5000};      // per message of an answer
    static constexpr Millis vuCardAnswerLimit{20000}; // per message while the card is read
    static constexpr Millis vuCloseDelay{300};
    static constexpr int vuRetries = 2;
    static constexpr int vuMaxPending = 30;
    // Download messages that may wait for a running download to take them (the oldest goes
    // first); with no download running, none waits.
    static constexpr int vuMaxWaiting = 64;
    // Dropped download messages are logged once a burst; a burst ends after this long without one.
    static constexpr Millis droppedQuiet{10000};

    VdoClient(BleCentral &central, Clock &clock, QString deviceId, LogFn log, QObject *parent = nullptr);
    ~VdoClient() override;

    // Connects and prepares both channels. Failures of the connect, discovery, subscription and
    // credit steps reach the caller (BleError or LinkError); a failed MTU request keeps 23.
    QCoro::Task<void> open();
    // Never fails. A pending read is not failed; it ends by its own time limit.
    QCoro::Task<void> close();

    // One live read, queued behind every earlier operation; none when no answer came within 3 s.
    QCoro::Task<std::optional<ReadResult>> read(std::uint16_t did);

    // Downloads the driver card in slot 1 or 2, queued behind every earlier operation, and returns
    // its image. `onBytes` gets the card bytes received after every accepted sub-message. Failures:
    // VuTimeout, VuRefused, VuFrameError, VuError, or the link's own. Whatever fails, the transfer
    // and the communication are stopped so that the tachograph is ready for the next download.
    QCoro::Task<QByteArray> downloadCard(int slot, std::function<void(int)> onBytes = {});

    // Runs `work` alone on the channels: it starts once every operation queued before it has ended,
    // successfully or not; the caller gets its own result or failure.
    template<class T>
    QCoro::Task<T> serial(std::function<QCoro::Task<T>()> work);

    const QString &deviceId() const { return m_deviceId; }
    bool isOpen() const { return m_isOpen; }
    int mtu() const { return m_mtu; }
    int liveCredits() const { return m_liveCredits; }
    int downloadCredits() const { return m_downloadCredits; }
    int sendCredits() const { return m_sendCredits; }
    // Complete download-channel messages not yet taken by a card download.
    int waitingMessages() const { return int(m_inbox.size()); }
    // Trace lines of the current or last card download.
    const QStringList &trace() const { return m_trace; }

    // Why a channel is refilled; named in the log (live) or the trace (download).
    enum class RefillReason {
        beforeNext,   // a request is about to go out
        midMessage,   // the last credit arrived in the middle of a message
        answerAwaited // the last credit completed a message, and a request still waits for its answer
    };

    // Grants 254 more packets on a channel that has run dry, after `after`. At most one refill runs
    // per channel; asking again while one runs gives the running one. Never fails.
    SharedResult<void> refillLive(Millis after = Millis(0), RefillReason reason = RefillReason::beforeNext);
    SharedResult<void> refillDownload(Millis after = Millis(0), RefillReason reason = RefillReason::beforeNext);

private:
    enum class Channel { live, download };

    void onValue(const QUuid &characteristic, const QByteArray &value);
    void onLiveData(const QByteArray &packet);
    void onDownloadData(const QByteArray &packet);
    void onDownloadCredits(const QByteArray &value);
    // Writes one credit grant of 254; with `wait`, answers the next value indicated on it (4 s).
    QCoro::Task<QByteArray> grant(QUuid characteristic, bool wait);
    QCoro::Task<std::optional<ReadResult>> runRead(std::uint16_t did);
    QCoro::Task<void> runRefill(Channel channel, Millis after, RefillReason reason);
    // Before sending a request that expects an answer on `channel`: when the tachograph has no
    // credits left to answer with, or a refill is under way, refill now and give it 50 ms.
    QCoro::Task<void> ensureReceiveCredits(Channel channel);
    void wakeDownload();
    void noteDropped(const QString &why);
    // Card download steps (vdo_client_download.cpp).
    QCoro::Task<QByteArray> runDownload(int slot, std::function<void(int)> onBytes);
    // Sends one frame in packets on the download channel, spending send credits.
    QCoro::Task<void> vuSend(QByteArray frame);
    // The oldest download message; LinkError(timeout) when none came within `timeout`.
    QCoro::Task<QByteArray> vuNext(Millis timeout);
    // Sends `frame` and answers the data of the first answer with `expectedSid`, resending after a
    // time-out or a bad frame up to `retries` times. While it keeps waiting after a message that
    // was not the answer, a download channel that has run dry is refilled.
    QCoro::Task<QByteArray> vuExchange(QByteArray frame, int expectedSid, int retries = vuRetries,
                                       Millis timeout = vuAnswerLimit);
    // An exchange goes on waiting for its answer: refills the download channel when it has run dry.
    void keepWaiting();
    void log(const QString &text);
    void traceLine(const QString &text);

    BleCentral &m_central;
    Clock &m_clock;
    QString m_deviceId;
    LogFn m_log;
    QList<QMetaObject::Connection> m_subscriptions;
    QHash<QUuid, Completer<QByteArray>> m_waiters;
    std::optional<Completer<QByteArray>> m_liveAnswer;
    PacketAssembler m_liveAssembler;
    Completer<void> m_queueTail = Completer<void>::completed();
    bool m_isOpen = false;
    int m_mtu = initialMtu;
    int m_liveCredits = 0; // live packets the tachograph may still send us
    // Download channel (the card download runs on it).
    PacketAssembler m_downloadAssembler;
    QList<QByteArray> m_inbox;  // complete download messages not yet taken, oldest first
    Completer<void> m_wake;     // completed by a new download message or new send credits
    int m_downloadCredits = 0;  // download packets the tachograph may still send us
    int m_sendCredits = 0;      // download packets we may still send; granted by the tachograph
    QStringList m_trace;
    std::optional<TimePoint> m_traceStart; // set while a card download runs
    std::optional<TimePoint> m_lastDropAt; // when a download message was last dropped
    int m_packetCount = 0;
    int m_messageCount = 0;
    SharedResult<void> m_downloadRefill;
    SharedResult<void> m_liveRefill;
};

template<class T>
QCoro::Task<T> VdoClient::serial(std::function<QCoro::Task<T>()> work)
{
    QPointer<VdoClient> self(this);
    Completer<void> previous = m_queueTail;
    Completer<void> mine;
    m_queueTail = mine;
    co_await previous;
    try {
        if (!self)
            throw LinkError(LinkError::Reason::closed, QStringLiteral("tachograph client gone"));
        if constexpr (std::is_void_v<T>) {
            co_await work();
            mine.complete();
        } else {
            T result = co_await work();
            mine.complete();
            co_return result;
        }
    } catch (...) {
        mine.complete();
        throw;
    }
}

} // namespace corvane::tacho
