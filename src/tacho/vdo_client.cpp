/*
 * Talks to a tachograph over Bluetooth LE: sets up the link, keeps count of the credits that let
 * either side send, joins packets into messages and reads values by their identifier. Values
 * reported by the central pass through onValue, first to a waiting grant, then to the handler of
 * their channel. A live message answers the read in progress; download messages queue in m_inbox
 * and wake whoever waits on m_wake. open() comes first, since a refill grants nothing while
 * m_isOpen is false. Coroutines can outlive the client, so those that use members after a
 * suspension first check a QPointer or the result of the pause.
 */
#include "tacho/vdo_client.h"

#include "core/error_text.h"
#include "core/pause.h"

#include "tacho/link_error.h"
#include "tacho/log.h"
#include "tacho/vdo_gatt.h"

namespace corvane::tacho {

using namespace std::chrono_literals;

namespace {

const QByteArray singleCredit(1, '\x01');


} // namespace

VdoClient::VdoClient(BleCentral &central, Clock &clock, QString deviceId, LogFn logFn, QObject *parent)
    : QObject(parent), m_central(central), m_clock(clock), m_deviceId(std::move(deviceId)), m_log(std::move(logFn))
{
    // The tachograph may drop the link by itself (ignition off, out of range): the client is then
    // no longer open, which ends the poll; a read in flight ends by its time limit.
    connect(&m_central, &BleCentral::deviceDisconnected, this, [this](const QString &id) {
        // close() clears m_isOpen before it disconnects, so a link ended from this side is not
        // logged as dropped by the tachograph.
        if (id.compare(m_deviceId, Qt::CaseInsensitive) != 0 || !m_isOpen)
            return;
        m_isOpen = false;
        log(QStringLiteral("disconnected by the tachograph"));
    });
}

VdoClient::~VdoClient()
{
    // Whatever still waits for this client ends, as closed, instead of waiting for good: once the
    // client is gone (its guards read null by then), not from inside its destructor.
    m_isOpen = false;
    QList<Completer<QByteArray>> answers = m_waiters.values();
    if (m_liveAnswer)
        answers.append(*m_liveAnswer);
    // The slot works on copies, because QObject emits destroyed from its own destructor, when the
    // members of this class no longer exist.
    connect(this, &QObject::destroyed, [answers, wake = m_wake]() mutable {
        const auto gone = std::make_exception_ptr(LinkError(LinkError::Reason::closed, QStringLiteral("tachograph client gone")));
        for (Completer<QByteArray> &answer : answers)
            answer.fail(gone);
        wake.fail(gone);
    });
}

void VdoClient::log(const QString &text)
{
    if (m_log)
        m_log(text);
    else
        qCDebug(lcTacho).noquote() << text;
}

void VdoClient::traceLine(const QString &text)
{
    // Lines are kept only while a trace runs and only up to maxTraceLines; later ones are dropped,
    // so the start of the trace survives.
    if (!m_traceStart || m_trace.size() >= maxTraceLines)
        return;
    const double seconds = std::chrono::duration<double>(m_clock.now() - *m_traceStart).count();
    m_trace.append(QString::number(seconds, 'f', 3) + QLatin1Char(' ') + text);
}

QCoro::Task<void> VdoClient::open()
{
    QPointer<VdoClient> self(this);
    auto ensureAlive = [&self] {
        if (!self)
            throw LinkError(LinkError::Reason::closed, QStringLiteral("tachograph client gone"));
    };

    // Credits and half-built messages belong to one connection. Left over from an earlier one,
    // they would allow sends nobody granted or join old bytes to new packets.
    m_sendCredits = 0;
    m_downloadCredits = 0;
    m_liveCredits = 0;
    m_liveAssembler.reset();
    m_downloadAssembler.reset();
    m_inbox.clear();

    const QString id = m_deviceId;
    BleCentral &central = m_central;
    log(QStringLiteral("connect ") + id);
    co_await central.connectDevice(id);
    ensureAlive();
    co_await central.discoverServices(id);
    ensureAlive();

    try {
        const int mtu = co_await central.requestMtu(id, wantedMtu);
        ensureAlive();
        m_mtu = mtu;
        log(QStringLiteral("mtu %1").arg(mtu));
    } catch (const std::exception &e) {
        // Also reached when the check inside the try block throws. Without this second check a
        // vanished client would be taken for a failed MTU request, and log() would run on it. A
        // real failure is only logged, and m_mtu keeps its value.
        ensureAlive();
        log(QStringLiteral("mtu request failed: ") + errorText(e));
    }

    for (const auto &c : gatt::characteristics) {
        const QUuid characteristic = c.characteristic;
        // Connected before subscribing, so that a value sent right after the subscription is not
        // missed. The grants below depend on this too: their answers arrive through onValue.
        m_subscriptions.append(connect(&central, &BleCentral::valueReceived, this,
                                       [this, characteristic](const QString &device, const QUuid &ch,
                                                              const QByteArray &value) {
                                           if (ch == characteristic
                                               && device.compare(m_deviceId, Qt::CaseInsensitive) == 0)
                                               onValue(ch, value);
                                       }));
        co_await central.subscribe(id, c.service, c.characteristic);
        ensureAlive();
    }

    for (const QUuid &characteristic : {gatt::downloadCredits, gatt::liveCredits}) {
        const QByteArray answer = co_await grant(characteristic, true);
        ensureAlive();
        log(QStringLiteral("credits ") + gatt::idText(characteristic).left(8) + QStringLiteral(" -> ") + hex(answer));
        // onValue hands this answer to the waiting grant and not to onDownloadCredits, so the
        // first send credits must be stored here. The byte is read as unsigned: 0xFF gives 255,
        // not -1.
        if (characteristic == gatt::downloadCredits && answer.size() == 1)
            m_sendCredits = quint8(answer[0]);
    }

    m_downloadCredits = creditGrant;
    m_liveCredits = creditGrant;
    // Set last: until both channels have their credits, refills return without granting and a
    // disconnect signal is ignored.
    m_isOpen = true;
}

// Does not end a read that is waiting. With the value handlers disconnected no answer can reach
// it, so it runs to its time limit.
QCoro::Task<void> VdoClient::close()
{
    m_isOpen = false;
    for (const auto &c : std::as_const(m_subscriptions))
        disconnect(c);
    m_subscriptions.clear();
    try {
        co_await m_central.disconnectDevice(m_deviceId);
    } catch (const std::exception &e) {
        // Logged through the category and not log(), which needs the client to be still there
        // after the suspension.
        qCDebug(lcTacho) << "disconnect:" << e.what();
    }
}

// Lets the tachograph send creditGrant more packets. With wait it returns the next value on the
// characteristic, or throws a timeout; without, it returns empty once written. The receive
// counters are left to the caller.
QCoro::Task<QByteArray> VdoClient::grant(QUuid characteristic, bool wait)
{
    QPointer<VdoClient> self(this);
    Clock &clock = m_clock;
    Completer<QByteArray> answer;
    // Registered before the write, since the answer may come before the write returns.
    if (wait)
        m_waiters.insert(characteristic, answer);
    try {
        co_await m_central.writeWithoutResponse(m_deviceId, gatt::serviceOf(characteristic), characteristic,
                                                QByteArray(1, char(creditGrant)));
    } catch (...) {
        if (self && wait)
            m_waiters.remove(characteristic);
        throw;
    }
    if (!wait)
        co_return QByteArray();
    const bool answered = co_await answer.waitFor(clock, grantAnswerLimit);
    if (!answered) {
        // A waiter left behind would take a later, ordinary value on this characteristic for its
        // answer.
        if (self)
            m_waiters.remove(characteristic);
        throw LinkError(LinkError::Reason::timeout, QStringLiteral("no answer to the credit grant on ")
                                                        + gatt::idText(characteristic).left(8));
    }
    co_return answer.value();
}

void VdoClient::onValue(const QUuid &characteristic, const QByteArray &value)
{
    if (const auto it = m_waiters.find(characteristic); it != m_waiters.end()) {
        Completer<QByteArray> waiter = it.value();
        // Removed before completing, so that code resumed by the answer can register a new waiter.
        // A waiter that has already ended does not use up the value, which goes on to its channel.
        m_waiters.erase(it);
        if (waiter.isPending()) {
            waiter.complete(value);
            return;
        }
    }
    if (characteristic == gatt::liveCredits) {
        if (value != singleCredit)
            log(QStringLiteral("credits from tacho: ") + hex(value));
    } else if (characteristic == gatt::downloadCredits) {
        onDownloadCredits(value);
    } else if (characteristic == gatt::downloadData) {
        onDownloadData(value);
    } else if (characteristic == gatt::liveData) {
        onLiveData(value);
    }
}

void VdoClient::onDownloadCredits(const QByteArray &value)
{
    if (!(m_messageCount >= 8 && value == singleCredit))
        traceLine(QStringLiteral("<cr ") + hex(value));
    if (value.size() == 1) {
        // Added, not assigned: the credits are an increment on top of those not yet spent.
        m_sendCredits += quint8(value[0]);
        wakeDownload();
    } else {
        log(QStringLiteral("download credits from tacho: ") + hex(value));
    }
}

void VdoClient::onDownloadData(const QByteArray &packet)
{
    // Each packet costs one credit, whether or not it completes a message.
    --m_downloadCredits;
    ++m_packetCount;
    const auto message = m_downloadAssembler.add(packet);
    // Mid-message with no credits the tachograph cannot send the rest, so a refill is started, but
    // only while a download runs.
    if (m_downloadCredits < 1 && m_traceStart && m_downloadAssembler.collecting())
        refillDownload(refillDelay);
    // Thins out the trace: packets are noted until eight messages are in, then every 50th packet,
    // unless it completes a message.
    if (m_messageCount < 8 || (!message && m_packetCount % 50 == 0)) {
        traceLine(QStringLiteral("<pk %1: ").arg(packet.size()) + hex(packet.left(12))
                  + (packet.size() > 12 ? QStringLiteral("…") : QString()));
    }
    if (!message)
        return;
    if (!m_traceStart) {
        // Nothing asked for it: a tachograph that keeps sending must not fill the memory.
        noteDropped(QStringLiteral("unasked messages dropped, no download runs"));
        return;
    }
    ++m_messageCount;
    if (m_messageCount <= 8 || m_messageCount % 25 == 0)
        traceLine(QStringLiteral("<msg #%1 %2: ").arg(m_messageCount).arg(message->size()) + hex(message->left(10)));
    if (m_inbox.size() >= vuMaxWaiting) {
        m_inbox.removeFirst();
        noteDropped(QStringLiteral("more than %1 messages waiting, the oldest dropped").arg(vuMaxWaiting));
    }
    m_inbox.append(std::move(*message));
    wakeDownload();
}

void VdoClient::noteDropped(const QString &why)
{
    const TimePoint now = m_clock.now();
    // Quiet is measured from the last drop, not the last log line, so drops that keep coming
    // closer together than droppedQuiet give one line in all.
    const bool newBurst = !m_lastDropAt || now - *m_lastDropAt >= droppedQuiet;
    m_lastDropAt = now;
    if (newBurst)
        log(QStringLiteral("download channel: ") + why);
}

void VdoClient::onLiveData(const QByteArray &packet)
{
    --m_liveCredits;
    const auto message = m_liveAssembler.add(packet);
    // A message for which isPending holds leaves the read waiting, still under its first time
    // limit. A message nobody waits for is dropped.
    if (message && !isPending(*message) && m_liveAnswer && m_liveAnswer->isPending())
        m_liveAnswer->complete(*message);
    if (m_liveCredits >= 1)
        return;
    // Run dry: the tachograph cannot send the rest of a message, nor an answer still awaited.
    if (m_liveAssembler.collecting())
        refillLive(refillDelay, RefillReason::midMessage);
    else if (m_liveAnswer && m_liveAnswer->isPending())
        refillLive(refillDelay, RefillReason::answerAwaited);
}

void VdoClient::wakeDownload()
{
    Completer<void> wake = m_wake;
    // The fresh completer is in place before the old one completes, so code that wakes and waits
    // again does not find one already finished.
    m_wake = Completer<void>();
    wake.complete();
}

// At most one refill per channel is under way, so credits are not granted twice. A caller who
// joins a pending one gets that one's delay and reason: asking for no delay while a mid-message
// refill pauses still means waiting out that pause.
SharedResult<void> VdoClient::refillLive(Millis after, RefillReason reason)
{
    if (!m_liveRefill.isPending())
        m_liveRefill = SharedResult<void>::start(runRefill(Channel::live, after, reason));
    return m_liveRefill;
}

SharedResult<void> VdoClient::refillDownload(Millis after, RefillReason reason)
{
    if (!m_downloadRefill.isPending())
        m_downloadRefill = SharedResult<void>::start(runRefill(Channel::download, after, reason));
    return m_downloadRefill;
}

QCoro::Task<void> VdoClient::runRefill(Channel channel, Millis after, RefillReason why)
{
    QPointer<VdoClient> self(this);
    const bool live = channel == Channel::live;
    const bool inTime = co_await pauseFor(m_clock, after, this);
    if (!inTime || !m_isOpen)
        co_return;
    int &credits = live ? m_liveCredits : m_downloadCredits;
    // Looked at again after the pause, because open() may have set new credits meanwhile.
    if (credits > 0)
        co_return;
    QString reason;
    switch (why) {
    case RefillReason::beforeNext:
        reason = QStringLiteral("before our next");
        break;
    case RefillReason::midMessage:
        reason = live ? QStringLiteral("half an answer") : QStringLiteral("half a message");
        break;
    case RefillReason::answerAwaited:
        reason = QStringLiteral("answer awaited");
        break;
    }
    QString failure;
    try {
        // Not waited for: the answer comes through onValue as an ordinary value, and on the
        // download channel a one-byte answer adds to the send credits.
        co_await grant(live ? gatt::liveCredits : gatt::downloadCredits, false);
    } catch (const std::exception &e) {
        failure = errorText(e);
        // An empty text means success below, so a failure without a message needs one. Failures
        // are not thrown; whoever awaits this refill goes on with the credits as they were.
        if (failure.isEmpty())
            failure = QStringLiteral("failed");
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        if (live)
            log(QStringLiteral("credits at 0 (live): ") + failure);
        else
            traceLine(QStringLiteral("credits at 0: ") + failure);
        co_return;
    }
    int &after_ = live ? m_liveCredits : m_downloadCredits;
    // Packets that arrived during the write have already been counted: two of them take 0 to -2,
    // and the sum is then creditGrant - 2. Assigning would lose them.
    after_ += creditGrant;
    if (live)
        log(QStringLiteral("credits +%1 at 0 (live, %2)").arg(creditGrant).arg(reason));
    else
        traceLine(QStringLiteral("credits +%1 at 0 (%2)").arg(creditGrant).arg(reason));
}

QCoro::Task<void> VdoClient::ensureReceiveCredits(Channel channel)
{
    const bool live = channel == Channel::live;
    const int credits = live ? m_liveCredits : m_downloadCredits;
    const bool refilling = live ? m_liveRefill.isPending() : m_downloadRefill.isPending();
    // Credits alone are not enough: while a refill is under way the caller waits for it, and then
    // for the afterRefill pause.
    if (credits >= 1 && !refilling)
        co_return;
    QPointer<VdoClient> self(this);
    const SharedResult<void> refill = live ? refillLive(Millis(0), RefillReason::beforeNext)
                                           : refillDownload(Millis(0), RefillReason::beforeNext);
    co_await refill;
    if (!self)
        throw LinkError(LinkError::Reason::closed, QStringLiteral("tachograph client gone"));
    const bool inTime = co_await pauseFor(m_clock, afterRefill, this);
    if (!inTime)
        throw LinkError(LinkError::Reason::closed, QStringLiteral("tachograph client gone"));
}

QCoro::Task<std::optional<ReadResult>> VdoClient::read(std::uint16_t did)
{
    // There is a single m_liveAnswer and a single live assembler, so reads must not overlap.
    return serial<std::optional<ReadResult>>([this, did] { return runRead(did); });
}

QCoro::Task<std::optional<ReadResult>> VdoClient::runRead(std::uint16_t did)
{
    QPointer<VdoClient> self(this);
    Clock &clock = m_clock;
    const QByteArray request = buildReadRequest(did);
    co_await ensureReceiveCredits(Channel::live);
    if (!self)
        throw LinkError(LinkError::Reason::closed, QStringLiteral("tachograph client gone"));
    // Drops what is left of an earlier, unfinished message, which would otherwise be joined to
    // this answer.
    m_liveAssembler.reset();
    Completer<QByteArray> answer;
    // Set before the request goes out, so that a quick answer finds it. The local copy stays
    // usable if the client is destroyed during the wait.
    m_liveAnswer = answer;
    co_await m_central.writeWithoutResponse(m_deviceId, gatt::liveService, gatt::liveData, request);
    bool answered = false;
    try {
        answered = co_await answer.waitFor(clock, readLimit);
    } catch (const LinkError &) {
        // The client went while the read waited: no answer, as when its time runs out.
    }
    if (!answered)
        co_return std::nullopt;
    co_return parseReadResponse(did, answer.value());
}

} // namespace corvane::tacho
