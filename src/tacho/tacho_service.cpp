/*
 * Drives the tachograph link: start() checks Bluetooth, then opens the chooser scan or starts the
 * loop for the saved device. runLoop() opens a client through openLink(), stays in poll() while
 * connected, and after a failure rests in sleepFor() before the next attempt. A retry, the app
 * coming back or Bluetooth returning ends that rest through wakeUp() rather than starting a second
 * loop. A coroutine here can resume after the service is gone or its work was replaced, so it
 * checks a QPointer first and then the loop generation or chooser run before it touches members.
 */
#include "tacho/tacho_service.h"

#include "core/error_text.h"
#include "i18n/lang.h"
#include "i18n/tr.h"
#include "platform/preferences.h"
#include "tacho/log.h"
#include "tacho/vdo_client.h"

#include <QRegularExpression>

#include <algorithm>

namespace corvane::tacho {

namespace {

// An unknown adapter state counts as usable, so the loop tries to connect instead of resting in
// the Bluetooth branch until the adapter reports itself.
std::optional<BleIssue> issueOf(BleAdapterState state)
{
    switch (state) {
    case BleAdapterState::poweredOff:
        return BleIssue::off;
    case BleAdapterState::unauthorized:
        return BleIssue::noPermission;
    case BleAdapterState::unsupported:
        return BleIssue::unsupported;
    case BleAdapterState::unknown:
    case BleAdapterState::poweredOn:
        return std::nullopt;
    }
    return std::nullopt;
}


} // namespace

QString toString(TachoLink link)
{
    switch (link) {
    case TachoLink::choose:
        return QStringLiteral("choose");
    case TachoLink::searching:
        return QStringLiteral("searching");
    case TachoLink::connecting:
        return QStringLiteral("connecting");
    case TachoLink::connected:
        return QStringLiteral("connected");
    case TachoLink::error:
        return QStringLiteral("error");
    }
    return {};
}

QString toString(BleIssue issue)
{
    switch (issue) {
    case BleIssue::off:
        return QStringLiteral("off");
    case BleIssue::noPermission:
        return QStringLiteral("noPermission");
    case BleIssue::unsupported:
        return QStringLiteral("unsupported");
    }
    return {};
}

QString toString(LinkTrouble trouble)
{
    switch (trouble) {
    case LinkTrouble::notSeen:
        return QStringLiteral("not_seen");
    case LinkTrouble::lost:
        return QStringLiteral("lost");
    case LinkTrouble::bluetooth:
        return QStringLiteral("bluetooth");
    }
    return {};
}

// Passes itself off as a timeout with a user text, the pair friendly() looks for, so the driver
// sees this text unchanged.
NotSeenError::NotSeenError(const i18n::Text &userText)
    : LinkError(LinkError::Reason::timeout, userText.shown(), userText)
{
}

namespace {
// The latest service made; the screens read the linked tachograph from it.
TachoService *g_service = nullptr;
} // namespace

TachoService::TachoService(BleCentral &central, Clock &clock, Preferences &prefs, AppLifecycle &lifecycle,
                           TachoFiles &files, QObject *parent)
    : TachoGpsSource(parent), m_central(central), m_clock(clock), m_prefs(prefs), m_lifecycle(lifecycle),
      m_files(files)
{
    g_service = this;
    // The trouble is stored as a translatable text and rendered in troubleText(), so after a
    // change of language a notification is enough; nothing has to be rebuilt.
    connect(&Lang::instance(), &Lang::changed, this, [this] {
        if (m_troubleText)
            notifyChanged();
    });
}

std::optional<QString> TachoService::troubleText() const
{
    if (!m_troubleText)
        return std::nullopt;
    return m_troubleText->shown();
}

TachoService *TachoService::instance() { return g_service; }

TachoService::~TachoService()
{
    m_going = true;
    if (g_service == this)
        g_service = nullptr;
    // Loops still waiting find their generation gone when their wait ends.
    m_running = false;
    // A QPointer to this object is cleared in ~QObject, later than this body. A coroutine resumed
    // from here still finds `self` set, and it is the ended generation and chooser run that stop
    // it.
    ++m_generation;
    ++m_chooserRun;
    disconnect(m_scanSubscription);
    // The clients (the current one and any still closing) go while the service is whole: their
    // log callbacks lead here.
    m_client = nullptr;
    qDeleteAll(findChildren<VdoClient *>(Qt::FindDirectChildrenOnly));
    // A loop resting between attempts goes now, not when its sleep would have ended.
    wakeUp();
}

// True when the form of the id agrees with the platform: with uuidPlatform false,
// "AA:BB:CC:DD:EE:FF" fits (no match, false == false) and a UUID does not.
bool TachoService::idFits(const QString &id, bool uuidPlatform)
{
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"),
        QRegularExpression::CaseInsensitiveOption);
    return uuid.match(id).hasMatch() == uuidPlatform;
}

// Compared in upper case, so "dtco 123" passes. DTCO has to start the name, while the other marks
// may stand anywhere in it.
bool TachoService::isTachographName(const QString &name)
{
    const QString upper = name.toUpper();
    return upper.startsWith(QLatin1String("DTCO")) || upper.contains(QLatin1String("SE5000"))
        || upper.contains(QLatin1String("SE 5000")) || upper.contains(QLatin1String("STONERIDGE"));
}

void TachoService::log(const QString &text)
{
    m_logLines.append(m_clock.nowLocal().toString(QStringLiteral("HH:mm:ss")) + QLatin1Char(' ') + text);
    while (m_logLines.size() > maxLogLines)
        m_logLines.removeFirst();
    qCDebug(lcTacho).noquote() << text;
}

// Reaching connected clears the trouble text; other states leave it, so a caller sets the text
// first and a single notification carries both. m_trouble is the caller's to keep in step.
void TachoService::setLink(TachoLink link)
{
    m_link = link;
    if (link == TachoLink::connected)
        m_troubleText.reset();
    notifyChanged();
}

QCoro::Task<void> TachoService::start()
{
    QPointer<TachoService> self(this);
    if (!m_filesListened) {
        // Connected before load(), so a change announced by the load already reaches applyCard().
        connect(&m_files, &Observable::changed, this, [this] { applyCard(); });
        m_filesListened = true;
        m_files.load();
    }
    co_await checkBle(true);
    if (!self)
        co_return;
    if (!m_started) {
        m_started = true;
        m_availabilitySubscription = connect(&m_central, &BleCentral::adapterStateChanged, this,
                                             [this](BleAdapterState state) { onAvailability(state); });
        m_lifecycleListener = connect(&m_lifecycle, &AppLifecycle::stateChanged, this, [this](AppState state) {
            // Back in the foreground the driver should not sit out a rest that may be as long as
            // backgroundWait, so the loop tries again at once.
            if (state == AppState::resumed && m_running && m_link != TachoLink::connected)
                wakeUp();
        });
    }
    m_deviceId = m_prefs.getString(TachoService::kDeviceIdKey);
    m_deviceName = m_prefs.getString(TachoService::kDeviceNameKey);
    // An id in UUID form cannot be used here. Id and name are dropped together, and the empty id
    // then leads to the chooser below.
    if (m_deviceId && !idFits(*m_deviceId, false)) {
        log(QStringLiteral("saved tachograph id ") + *m_deviceId + QStringLiteral(" is not for this device – choose again"));
        m_prefs.remove(TachoService::kDeviceIdKey);
        m_prefs.remove(TachoService::kDeviceNameKey);
        m_deviceId.reset();
        m_deviceName.reset();
    }
    if (!m_deviceId)
        startChooser();
    else
        startLoop();
}

// Sets m_bleIssue from the permission first and the adapter state second. If a query throws, the
// issue keeps its former value and the failure is just logged. Only start() passes `ask`, so later
// checks do not bring up the permission request.
QCoro::Task<void> TachoService::checkBle(bool ask)
{
    QPointer<TachoService> self(this);
    try {
        bool has = co_await m_central.hasPermission();
        if (!self)
            co_return;
        if (!has) {
            if (ask) {
                std::optional<QString> failed;
                try {
                    co_await m_central.requestPermission();
                } catch (const std::exception &e) {
                    failed = QString::fromUtf8(e.what());
                }
                if (!self)
                    co_return;
                if (failed)
                    log(QStringLiteral("permissions: ") + *failed);
            }
            // The permission is read again rather than taken from the request's answer, which also
            // covers a request that threw.
            has = co_await m_central.hasPermission();
            if (!self)
                co_return;
            if (!has) {
                m_bleIssue = BleIssue::noPermission;
                notifyChanged();
                co_return;
            }
        }
        m_bleIssue = issueOf(m_central.adapterState());
        notifyChanged();
    } catch (const std::exception &e) {
        if (self)
            log(QStringLiteral("bluetooth state: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> TachoService::onAvailability(BleAdapterState state)
{
    QPointer<TachoService> self(this);
    const std::optional<BleIssue> old = m_bleIssue;
    const std::optional<BleIssue> now = issueOf(state);
    // An adapter that reports no issue says nothing about the permission, so a missing permission
    // is cleared only by asking for it again in checkBle().
    if (!now && old == BleIssue::noPermission) {
        co_await checkBle();
        if (!self)
            co_return;
    } else {
        m_bleIssue = now;
        notifyChanged();
    }
    cameOn(old);
}

// Acts on the step from some issue to none: old = off with m_bleIssue now empty goes on, while old
// empty or an issue still standing returns. For a chosen device retry() then cuts short the loop's
// bluetoothRetest rest.
void TachoService::cameOn(std::optional<BleIssue> old)
{
    if (!old || m_bleIssue)
        return;
    m_troubleText.reset();
    if (m_link == TachoLink::choose || !m_deviceId)
        startChooser();
    else
        retry();
}

void TachoService::stopScanQuietly()
{
    // The central is a parameter, not a capture: the lambda object dies at the end of this
    // statement, while parameters live on in the coroutine frame. The same holds in dropClient().
    [](BleCentral &central) -> QCoro::Task<void> {
        try {
            co_await central.stopScan();
        } catch (const std::exception &) {
        }
    }(m_central);
}

QCoro::Task<void> TachoService::startChooser()
{
    QPointer<TachoService> self(this);
    // Takes a new run number. After each wait below, a differing number means that a newer start,
    // a choice or the destructor took over, and this start must leave the scan and the state
    // alone.
    const int run = ++m_chooserRun;
    m_nearby.clear();
    m_troubleText.reset();
    setLink(TachoLink::choose);
    loadPaired();
    disconnect(m_scanSubscription);
    try {
        co_await m_central.stopScan();
    } catch (const std::exception &) {
    }
    if (!self || run != m_chooserRun)
        co_return;
    // With the issue still standing no scan is started; cameOn() starts the chooser afresh once
    // the issue is gone.
    if (m_bleIssue) {
        co_await checkBle();
        if (!self || run != m_chooserRun || m_bleIssue)
            co_return;
    }
    m_scanSubscription = connect(&m_central, &BleCentral::scanResult, this, [this](const BleScanResult &r) {
        if (!isTachographName(r.name))
            return;
        // Keyed by device id, so a repeated sighting replaces the entry with its latest name and
        // signal strength instead of adding a second one.
        m_nearby.insert(r.deviceId, FoundTacho{r.deviceId, r.name.trimmed(), r.rssi});
        notifyChanged();
    });
    std::optional<QString> failed;
    try {
        co_await m_central.startScan();
    } catch (const std::exception &e) {
        failed = QString::fromUtf8(e.what());
    }
    if (!self || run != m_chooserRun || !failed)
        co_return;
    log(QStringLiteral("scan: ") + *failed);
    co_await checkBle();
    if (!self || run != m_chooserRun)
        co_return;
    // When Bluetooth itself is the cause, m_bleIssue already tells it, so the general scan text is
    // set only without an issue.
    if (!m_bleIssue)
        m_troubleText = i18n::Text{QStringLiteral("Търсенето не тръгна – натисни „Търси пак“"), {}};
    else
        m_troubleText.reset();
    notifyChanged();
}

void TachoService::rescan() { startChooser(); }

// Ends the chooser, remembers the device and starts its loop. startLoop() does nothing while a
// loop runs, so moving away from a device in use goes through forgetDevice() first, as
// changeDevice() does.
void TachoService::choose(const FoundTacho &found)
{
    m_previous.reset();
    ++m_chooserRun;
    disconnect(m_scanSubscription);
    stopScanQuietly();
    m_troubleText.reset();
    m_prefs.setString(TachoService::kDeviceIdKey, found.id);
    m_prefs.setString(TachoService::kDeviceNameKey, found.name);
    m_deviceId = found.id;
    m_deviceName = found.name;
    startLoop();
    notifyChanged();
}

// The task is not awaited: the loop runs on by itself until its generation ends. m_running is what
// keeps a second loop from starting beside it.
void TachoService::startLoop()
{
    if (m_running)
        return;
    m_running = true;
    runLoop(++m_generation);
}

// Without a device this opens the chooser; a running loop is woken, a stopped one started. Waking
// ends the present rest but does not reset the back-off, so another failure still rests longer
// than the last.
void TachoService::retry()
{
    m_troubleText.reset();
    if (!m_deviceId)
        startChooser();
    else if (m_running)
        wakeUp();
    else
        startLoop();
    notifyChanged();
}

void TachoService::forgetDevice()
{
    // The generation ends before wakeUp(), so the woken loop finds itself out of date and stops
    // instead of making another attempt.
    m_running = false;
    ++m_generation;
    wakeUp();
    m_trouble.reset();
    // Closed but not released: m_client keeps pointing to it until the next newClient() drops it.
    if (m_client)
        m_client->close();
    m_prefs.remove(TachoService::kDeviceIdKey);
    m_prefs.remove(TachoService::kDeviceNameKey);
    m_deviceId.reset();
    m_deviceName.reset();
    // The driving times belong to the forgotten tachograph and must not be shown for the next one.
    m_remaining.reset();
    m_accumulated.reset();
    m_timesAt.reset();
    m_timesAtMonotonic.reset();
    startChooser();
}

void TachoService::changeDevice()
{
    // Copied before forgetDevice(), which clears the id and name.
    if (m_deviceId)
        m_previous = FoundTacho{*m_deviceId, m_deviceName.value_or(QString()), std::nullopt};
    else
        m_previous.reset();
    forgetDevice();
}

void TachoService::keepPrevious()
{
    // Taken out as it is read, so a second call finds nothing to restore.
    const std::optional<FoundTacho> previous = std::exchange(m_previous, std::nullopt);
    if (previous && !m_deviceId)
        choose(*previous);
}

QCoro::Task<bool> TachoService::askPermission()
{
    return askPlatform(m_central.requestPermission(), QStringLiteral("permissions: "), BleIssue::noPermission);
}

QCoro::Task<bool> TachoService::turnOnBluetooth()
{
    return askPlatform(m_central.turnOn(), QStringLiteral("enable bluetooth: "), BleIssue::off);
}

// The platform's own answer is ignored; the check afterwards decides. True means that `solves` is
// gone, not that Bluetooth is usable: turning it on may uncover a missing permission, and the
// answer is still true.
QCoro::Task<bool> TachoService::askPlatform(QCoro::Task<bool> ask, QString logPrefix, BleIssue solves)
{
    QPointer<TachoService> self(this);
    std::optional<QString> failed;
    try {
        co_await std::move(ask);
    } catch (const std::exception &e) {
        failed = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return false;
    if (failed)
        log(logPrefix + *failed);
    // Read after the request: if onAvailability() has already cleared the issue meanwhile, `old`
    // is empty and cameOn() does not act a second time.
    const std::optional<BleIssue> old = m_bleIssue;
    co_await checkBle();
    if (!self)
        co_return false;
    cameOn(old);
    co_return m_bleIssue != solves;
}

// Returns after `d` or as soon as wakeUp() completes the copy kept in m_sleeper. The caller is not
// told which, so it has to check its state again.
QCoro::Task<void> TachoService::sleepFor(Millis d)
{
    Completer<void> sleeper;
    m_sleeper = sleeper;
    co_await sleeper.waitFor(m_clock, d);
}

void TachoService::wakeUp()
{
    // Emptied before completing, so a coroutine that resumes and goes to sleep again does not have
    // its new sleeper wiped.
    if (m_sleeper)
        std::exchange(m_sleeper, std::nullopt)->complete();
}

bool TachoService::inForeground() const { return m_lifecycle.state() == AppState::resumed; }

VdoClient *TachoService::newClient()
{
    dropClient();
    m_client = new VdoClient(m_central, m_clock, m_deviceId.value_or(QString()),
                             [self = QPointer<TachoService>(this)](const QString &text) {
                                 if (self)
                                     self->log(text);
                             },
                             this);
    // Starts empty with the new client, so nothing found unsupported over an earlier connection
    // carries over.
    m_unsupported.clear();
    return m_client;
}

void TachoService::dropClient()
{
    if (!m_client)
        return;
    // Closed first, released once the close is through; a download still waiting in it ends as closed.
    [](QPointer<VdoClient> client) -> QCoro::Task<void> {
        co_await client->close();
        if (client)
            client->deleteLater();
    }(std::exchange(m_client, nullptr));
}

// Picks the first that applies: the text of a timeout, the Bluetooth issue, a pairing problem,
// then the general text. It reads m_bleIssue, so runLoop() refreshes that with checkBle()
// beforehand. "Authentication failed", for example, contains "auth" and gives the pairing text.
i18n::Text TachoService::friendly(std::exception_ptr failure) const
{
    try {
        std::rethrow_exception(failure);
    } catch (const LinkError &e) {
        if (e.reason() == LinkError::Reason::timeout && e.userText())
            return *e.userText();
    } catch (...) {
    }
    if (m_bleIssue == BleIssue::off)
        return {QStringLiteral("Bluetooth е изключен"), {}};
    if (m_bleIssue == BleIssue::noPermission)
        return {QStringLiteral("Няма разрешение за Bluetooth"), {}};
    const QString text = errorText(failure).toLower();
    if (text.contains(QLatin1String("pair")) || text.contains(QLatin1String("bond"))
        || text.contains(QLatin1String("auth")))
        return {QStringLiteral("Сдвояването не стана – провери кода на тахографа и опитай пак"), {}};
    return {QStringLiteral("Няма връзка с тахографа – опитвам пак"), {}};
}

QCoro::Task<void> TachoService::waitUntilSeen(QString id)
{
    QPointer<TachoService> self(this);
    Completer<void> seen;
    // Connected before the scan starts, so that an early sighting is not missed. The lambda holds
    // a copy of the completer, and completing it ends the wait below.
    const auto subscription = connect(&m_central, &BleCentral::scanResult, this, [id, seen](const BleScanResult &r) mutable {
        if (r.deviceId.compare(id, Qt::CaseInsensitive) == 0)
            seen.complete();
    });
    // Kept for later because C++ does not allow co_await in a catch block, and the scan has to be
    // stopped after a failure too.
    std::exception_ptr failure;
    bool inTime = false;
    try {
        co_await m_central.startScan();
        inTime = co_await seen.waitFor(m_clock, seenLimit);
    } catch (...) {
        failure = std::current_exception();
    }
    disconnect(subscription);
    try {
        co_await m_central.stopScan();
    } catch (const std::exception &) {
    }
    if (failure)
        std::rethrow_exception(failure);
    if (!inTime) {
        const QString name = self ? self->m_deviceName.value_or(QString()) : QString();
        throw NotSeenError(i18n::Text{
            QStringLiteral("Тахографът {name} не се вижда. Може да няма карта в слота, контактът да е изключен или "
                           "да е свързан с друго приложение (VDO, Kestrava)."),
            {{QStringLiteral("name"), name}}});
    }
}

// Tries a direct connect first; its failure is only logged. The device must then show up in a scan
// before a new client makes the second attempt, and an exception from either of those steps goes
// to runLoop(), which counts it as the failure.
QCoro::Task<bool> TachoService::openLink(int g)
{
    QPointer<TachoService> self(this);
    setLink(TachoLink::connecting);
    QPointer<VdoClient> client = newClient();
    std::optional<QString> failed;
    try {
        co_await client->open();
    } catch (const std::exception &e) {
        failed = QString::fromUtf8(e.what());
    }
    if (!self || !isLive(g))
        co_return false;
    if (failed) {
        log(QStringLiteral("direct connect failed (") + *failed + QStringLiteral(") – scanning"));
        dropClient();
        setLink(TachoLink::searching);
        co_await waitUntilSeen(m_deviceId.value_or(QString()));
        if (!self || !isLive(g))
            co_return false;
        setLink(TachoLink::connecting);
        client = newClient(); // a client opens once
        co_await client->open();
        if (!self || !isLive(g))
            co_return false;
    }
    co_return true;
}

// One pass is either a Bluetooth rest or an attempt. Rests after failures in a row are 3, 6, 12,
// 24, 48 and then 60 s, as clamp() cuts 96 to maxBackoff; a successful open starts again at 3.
QCoro::Task<void> TachoService::runLoop(int g)
{
    QPointer<TachoService> self(this);
    Millis backoff = firstBackoff;
    std::optional<TimePoint> failingSince;
    while (self && isLive(g)) {
        if (m_bleIssue) {
            m_troubleText.reset();
            m_trouble = LinkTrouble::bluetooth;
            setLink(TachoLink::error);
            // No attempt is made while an issue stands. cameOn() ends this rest early when the
            // issue goes; otherwise the check below looks again, in case no state change was
            // announced.
            co_await sleepFor(bluetoothRetest);
            if (!self || !isLive(g))
                co_return;
            if (m_bleIssue)
                co_await checkBle();
            continue;
        }
        std::exception_ptr failure;
        try {
            // A generation that ended meanwhile leaves the client to forgetDevice(), which closed it.
            const bool opened = co_await openLink(g);
            if (!self || !isLive(g))
                co_return;
            if (opened) {
                failingSince.reset();
                m_trouble.reset();
                setLink(TachoLink::connected);
                backoff = firstBackoff;
                co_await poll(g);
                if (!self || !isLive(g))
                    co_return;
                // A poll() that returns while the generation is live means the link was lost: the
                // next pass reconnects at once, without a rest. If it throws instead, the failure
                // path below applies.
                m_trouble = LinkTrouble::lost;
                backoff = firstBackoff;
                failingSince.reset();
                notifyChanged();
                continue;
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (!failure) // the generation ended while opening
            co_return;
        log(QStringLiteral("error: ") + errorText(failure));
        if (!isLive(g))
            co_return;
        // Checked before the failure is classed, since Bluetooth going off can be the real cause
        // and then takes precedence over notSeen.
        co_await checkBle();
        if (!self || !isLive(g))
            co_return;
        bool notSeen = false;
        try {
            std::rethrow_exception(failure);
        } catch (const NotSeenError &) {
            notSeen = true;
        } catch (...) {
        }
        m_trouble = m_bleIssue ? LinkTrouble::bluetooth : notSeen ? LinkTrouble::notSeen : LinkTrouble::lost;
        m_troubleText = friendly(failure);
        setLink(TachoLink::error);
        dropClient();
        // Set by the first failure of a series and cleared by a successful open, so it measures
        // how long the link has been failing, not the age of the last error.
        if (!failingSince)
            failingSince = m_clock.now();
        // After more than 15 minutes of failures with the app in the background the rest is 180 s
        // instead of the back-off, which still keeps doubling up to its limit below.
        const bool longInBackground = !inForeground() && m_clock.now() - *failingSince > backgroundAfter;
        co_await sleepFor(longInBackground ? backgroundWait : backoff);
        backoff = std::clamp(backoff * 2, firstBackoff, maxBackoff);
    }
}

} // namespace corvane::tacho
