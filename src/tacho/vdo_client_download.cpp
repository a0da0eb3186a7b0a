// The card download on the download channel: start communication, diagnostic session, request
// upload, transfer data (sub-messages acknowledged one by one), transfer exit, stop communication.

#include "core/error_text.h"
#include "tacho/log.h"
#include "tacho/vdo_client.h"
#include "tacho/vdo_gatt.h"

#include <exception>

namespace corvane::tacho {

using namespace std::chrono_literals;

namespace {

// The explicit lengths matter because requestUpload contains zero bytes: without its 10,
// QByteArray would stop at the first one and keep only 0x35.
const QByteArray diagnosticSession("\x10\x81", 2);
const QByteArray requestUpload("\x35\x00\x00\x00\x00\x00\xFF\xFF\xFF\xFF", 10);
const QByteArray transferExit("\x37", 1);
const QByteArray stopCommunication("\x82", 1);

QByteArray transferCard(int slot)
{
    QByteArray data("\x36\x06", 2);
    data.append(char(slot));
    return data;
}

QString hexByte(int b) { return QString::number(b & 0xFF, 16); }


bool isAck(const QByteArray &frame) { return frame.size() > 4 && quint8(frame[4]) == 0x83; }

bool isNoAnswer(const LinkError &e) { return e.reason() == LinkError::Reason::timeout; }

// A coroutine can resume after the client was destroyed, so this has to run after a co_await and
// before the next use of a member. The QPointer passed in lives in the caller's own coroutine
// frame.
void ensureAlive(const QPointer<VdoClient> &self)
{
    if (!self)
        throw LinkError(LinkError::Reason::closed, QStringLiteral("tachograph client gone"));
}

} // namespace

QCoro::Task<QByteArray> VdoClient::downloadCard(int slot, std::function<void(int)> onBytes)
{
    return serial<QByteArray>([this, slot, onBytes = std::move(onBytes)] { return runDownload(slot, onBytes); });
}

QCoro::Task<void> VdoClient::vuSend(QByteArray frame)
{
    QPointer<VdoClient> self(this);
    Clock &clock = m_clock;
    co_await ensureReceiveCredits(Channel::download);
    ensureAlive(self);
    const QList<QByteArray> packets = packetize(frame, vuPacketPayload(m_mtu));
    for (const QByteArray &packet : packets) {
        // When nothing wakes the wait within 2 s, the packet goes out without a credit and the
        // count drops from 0 to -1; the next packet then waits again unless a grant has come in.
        if (m_sendCredits < 1) {
            const Completer<void> wake = m_wake;
            const bool woken = co_await wake.waitFor(clock, vuCreditWait);
            ensureAlive(self);
            if (!woken) {
                log(QStringLiteral("vu: no credit from the tachograph, sending anyway"));
                traceLine(QStringLiteral("no credit from the tachograph, sent anyway"));
            }
        }
        // Counted before the write suspends, so that code running meanwhile already sees the
        // credit as spent.
        --m_sendCredits;
        co_await m_central.writeWithoutResponse(m_deviceId, gatt::downloadService, gatt::downloadData, packet);
        ensureAlive(self);
    }
}

QCoro::Task<QByteArray> VdoClient::vuNext(Millis timeout)
{
    QPointer<VdoClient> self(this);
    Clock &clock = m_clock;
    // The deadline is fixed once because new send credits also complete m_wake: with 5000 ms
    // allowed, a credit arriving after 1200 ms leaves 3800 ms and does not restart the wait.
    const TimePoint deadline = clock.now() + Micros(timeout);
    while (m_inbox.isEmpty()) {
        // Rounded up, so that a remainder of 0.4 ms still waits 1 ms; rounded down it would be 0
        // and count as a time-out too early.
        const auto left = std::chrono::ceil<Millis>(deadline - clock.now());
        if (left <= Millis(0))
            throw LinkError(LinkError::Reason::timeout, QStringLiteral("vu: no answer"));
        const Completer<void> wake = m_wake;
        co_await wake.waitFor(clock, left);
        ensureAlive(self);
    }
    co_return m_inbox.takeFirst();
}

// The refill is started but not awaited, so vuExchange goes straight back to reading the inbox
// while the credits are on their way.
void VdoClient::keepWaiting()
{
    // The message that spent the last credit was not the answer: without new credits the
    // tachograph could not send it.
    if (m_downloadCredits < 1)
        refillDownload(refillDelay, RefillReason::answerAwaited);
}

// The outer loop sends the frame, the inner one reads messages until the answer comes. The timeout
// applies to each message, not to the whole exchange. With 2 retries and 5 s, a silent tachograph
// gets the frame three times and costs about 15 s of waiting before the time-out reaches the
// caller.
QCoro::Task<QByteArray> VdoClient::vuExchange(QByteArray frame, int expectedSid, int retries, Millis timeout)
{
    QPointer<VdoClient> self(this);
    const QString head = hex(frame.left(6));
    for (int attempt = 0;; ++attempt) {
        // Resends are traced without exception, acknowledgements only for the first 8 messages and
        // then at every 25th, so a long transfer does not flood the trace.
        if (attempt > 0)
            traceLine(QStringLiteral("> ") + hex(frame.left(10)) + QStringLiteral(" (again %1)").arg(attempt));
        else if (!isAck(frame) || m_messageCount <= 8 || m_messageCount % 25 == 0)
            traceLine(QStringLiteral("> ") + hex(frame.left(10)));
        QString again; // why the frame goes out again
        try {
            co_await vuSend(frame);
            int pending = 0;
            for (;;) {
                const QByteArray data = parseVuFrame(co_await vuNext(timeout));
                ensureAlive(self);
                const int sid = quint8(data[0]);
                if (sid == 0x7F && data.size() >= 3) {
                    const int nrc = quint8(data[2]);
                    // Up to 30 pending answers are waited out per attempt; the 31st, like any
                    // other negative code, ends the exchange as VuRefused, which neither handler
                    // below catches, so a refusal is not retried.
                    if (nrc == vu::pendingNrc && pending + 1 <= vuMaxPending) {
                        ++pending;
                        traceLine(QStringLiteral("pending %1").arg(pending));
                        keepWaiting();
                        continue;
                    }
                    throw VuRefused(quint8(data[1]), nrc);
                }
                // A message with another service byte is dropped without using up an attempt, and
                // the next one gets the full timeout again.
                if (sid == expectedSid)
                    co_return data;
                log(QStringLiteral("vu: ") + hexByte(sid) + QStringLiteral(" while waiting for ") + hexByte(expectedSid)
                    + QStringLiteral(" – skipped"));
                keepWaiting();
            }
        } catch (const LinkError &e) {
            if (!isNoAnswer(e) || attempt >= retries)
                throw;
            again = QStringLiteral("no answer");
        } catch (const VuFrameError &e) {
            if (attempt >= retries)
                throw;
            again = errorText(e);
        }
        log(QStringLiteral("vu ") + head + QStringLiteral("…: ") + again + QStringLiteral(", again"));
    }
}

// A failure is stored rather than thrown on, because the cleanup has to co_await and C++ does not
// allow that inside a catch handler. The flags started and transferring record what the cleanup
// still has to undo.
QCoro::Task<QByteArray> VdoClient::runDownload(int slot, std::function<void(int)> onBytes)
{
    QPointer<VdoClient> self(this);
    Clock &clock = m_clock;

    m_downloadAssembler.reset();
    // A message left over from before could otherwise be taken as the answer to the first request.
    m_inbox.clear();
    m_trace.clear();
    m_traceStart = clock.now();
    m_messageCount = 0;
    m_packetCount = 0;
    traceLine(QStringLiteral("start: mtu %1, credits ours %2, theirs %3, slot %4")
                  .arg(m_mtu)
                  .arg(m_downloadCredits)
                  .arg(m_sendCredits)
                  .arg(slot));
    bool started = false;
    bool transferring = false;
    QString phase = QStringLiteral("start");
    QByteArray image;
    int received = 0; // card bytes so far
    std::exception_ptr failure;

    try {
        const QByteArray key = co_await vuExchange(vuStartCommunication(), 0xC1);
        if (key.size() < 3 || quint8(key[1]) != 0xEA || quint8(key[2]) != 0x8F)
            log(QStringLiteral("vu start: key bytes ") + hex(key));
        started = true;
        co_await vuExchange(vuRequest(diagnosticSession), 0x50);
        co_await vuExchange(vuRequest(requestUpload), 0x75);
        log(QStringLiteral("vu start ok, card of slot %1").arg(slot));

        // Set before the request goes out, so that a time-out while the card is being read also
        // sends the stop acknowledgement.
        transferring = true;
        phase = QStringLiteral("card");
        QByteArray answer = co_await vuExchange(vuRequest(transferCard(slot)), 0x76, vuRetries, vuCardAnswerLimit);
        phase = QStringLiteral("transfer");
        if (answer.size() < 2 || answer[1] != '\x06') {
            throw VuError(VuError::Reason::unexpected,
                          QStringLiteral("vu: TREP ") + (answer.size() < 2 ? QStringLiteral("-") : hexByte(answer[1]))
                              + QStringLiteral(" for 06"));
        }
        // An answer below full size is the whole card in one message; only its two leading bytes,
        // 76 06, are cut off. A full one means that sub-messages follow.
        if (answer.size() < VuSubMessages::fullSize) {
            image = answer.mid(2);
            received = int(image.size());
        } else {
            VuSubMessages parts;
            // Each round acknowledges with parts.expected(), even when add() did not accept the
            // sub-message; only accepted ones are reported to onBytes.
            for (;;) {
                const auto step = parts.add(answer);
                if (step == VuSubMessages::Step::accepted || step == VuSubMessages::Step::last) {
                    received = int(parts.image().size());
                    if (onBytes)
                        onBytes(received);
                }
                if (step == VuSubMessages::Step::last)
                    break;
                answer = co_await vuExchange(vuFrame(vuAck(parts.expected())), 0x76);
            }
            image = parts.image();
            // Sent with vuSend because no further 0x76 follows the last sub-message; vuExchange
            // would wait for one and time out.
            co_await vuSend(vuFrame(vuAck(parts.expected())));
        }
        transferring = false;
        log(QStringLiteral("vu card: %1 B").arg(image.size()));
        traceLine(QStringLiteral("card: %1 B").arg(image.size()));
        phase = QStringLiteral("close");

        // A pause before ending the transfer; the client going away ends it at once, as closed.
        for (const TimePoint closeAt = clock.now() + Micros(vuCloseDelay); clock.now() < closeAt;) {
            const Completer<void> wake = m_wake;
            co_await wake.waitFor(clock, std::chrono::ceil<Millis>(closeAt - clock.now()));
            ensureAlive(self);
        }
        m_inbox.clear();
        QString closeFailure;
        // The image is complete by now, so a failed exit or stop is only logged. In that case
        // started stays true and the cleanup below tries the stop once more.
        try {
            co_await vuExchange(vuRequest(transferExit), 0x77);
            co_await vuExchange(vuRequest(stopCommunication), 0xC2);
            started = false;
        } catch (const std::exception &e) {
            closeFailure = errorText(e);
        }
        // The handler above also swallows the closed error of a destroyed client, so this has to
        // be checked again before logging.
        if (!self)
            throw LinkError(LinkError::Reason::closed, QStringLiteral("tachograph client gone"));
        if (!closeFailure.isEmpty()) {
            traceLine(QStringLiteral("close: ") + closeFailure);
            log(QStringLiteral("vu close: ") + closeFailure);
        }
    } catch (const LinkError &e) {
        if (self && isNoAnswer(e)) {
            traceLine(QStringLiteral("timeout at %1, %2 B").arg(phase).arg(received));
            failure = std::make_exception_ptr(VuTimeout(phase, received));
        } else {
            if (self)
                traceLine(QStringLiteral("failed at ") + phase + QStringLiteral(": ") + errorText(e));
            failure = std::current_exception();
        }
    } catch (const std::exception &e) {
        if (self)
            traceLine(QStringLiteral("failed at ") + phase + QStringLiteral(": ") + errorText(e));
        failure = std::current_exception();
    }
    // With the client gone, failure is always set: each path that notices it throws inside the try
    // block.
    if (!self)
        std::rethrow_exception(failure);

    // Leave the tachograph ready for the next download.
    QStringList cleanupFailures;
    if (transferring) {
        try {
            co_await vuSend(vuFrame(vuAck(vu::stopTransfer)));
        } catch (const std::exception &e) {
            cleanupFailures.append(errorText(e));
        }
    }
    // The client may have gone during the send above. Without retries, a tachograph that no longer
    // answers delays the caller by one answer limit instead of three.
    if (started && self) {
        try {
            co_await vuExchange(vuRequest(stopCommunication), 0xC2, 0);
        } catch (const std::exception &e) {
            cleanupFailures.append(errorText(e));
        }
    }
    if (self) {
        for (const QString &cleanupFailure : std::as_const(cleanupFailures))
            log(QStringLiteral("vu close: ") + cleanupFailure);
        traceLine(QStringLiteral("end: %1 packets, %2 messages").arg(m_packetCount).arg(m_messageCount));
        m_traceStart.reset();
        for (const QString &line : std::as_const(m_trace))
            qCDebug(lcTacho).noquote() << "dl" << line;
    }
    // Thrown only after the cleanup, whose own failures are just logged and so cannot replace the
    // original one.
    if (failure)
        std::rethrow_exception(failure);
    co_return image;
}

} // namespace corvane::tacho
