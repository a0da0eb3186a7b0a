// The rounds of a connected link, the driver's allowance tracker and the card download command.
#include "tacho/tacho_service.h"

#include "core/pause.h"

#include "core/iso_time.h"
#include "i18n/tr.h"
#include "platform/preferences.h"
#include "tacho/card_image.h"
#include "tacho/log.h"
#include "tacho/vdo_client.h"
#include "tacho/vdo_protocol.h"

#include <functional>
#include <variant>

namespace corvane::tacho {

namespace {

// Builds the error and leaves the throw to the caller, so the exits of ok() for a lost link report
// the same reason and text.
LinkError linkGone()
{
    return LinkError(LinkError::Reason::closed, QStringLiteral("tachograph link closed"));
}

} // namespace

// Asks for one value and has three outcomes: the answer's bytes, nullopt when the tachograph
// refuses, or a LinkError when the link is gone or no answer came. Callers can therefore treat
// nullopt as "not offered" and let the exception end the round. `count` changes nothing but the
// log line below.
QCoro::Task<std::optional<QByteArray>> TachoService::ok(std::uint16_t did, bool count)
{
    // A number already refused for good is answered here without any traffic.
    if (m_unsupported.contains(did))
        co_return std::nullopt;
    // Both objects may be destroyed while the read is awaited. A QPointer then turns null, whereas
    // `this` would dangle, so `self` is tested before any member is touched again.
    QPointer<TachoService> self(this);
    QPointer<VdoClient> client = m_client;
    if (!client || !client->isOpen())
        throw linkGone();
    const std::optional<ReadResult> result = co_await client->read(did);
    if (!self)
        throw linkGone();
    if (!result) {
        // Silence on a link that went down is the link's failure, not the tachograph's.
        if (!client || !client->isOpen())
            throw linkGone();
        const QString id = codeText(did);
        throw LinkError(LinkError::Reason::timeout, QStringLiteral("no answer for ") + id,
                        i18n::Text{QStringLiteral("няма отговор за {id}"), {{QStringLiteral("id"), id}}});
    }
    if (const auto *refusal = std::get_if<ReadNegative>(&*result)) {
        // These two refusals are taken as lasting and remembered. Any other refusal code also
        // gives nullopt, but the number is asked again next time.
        if (refusal->nrc == nrc::requestOutOfRange || refusal->nrc == nrc::serviceNotSupported) {
            m_unsupported.insert(did);
            if (did == did::timesRemaining && !count)
                log(QStringLiteral("no FD8D: the standard times (F9xx) are read instead"));
        }
        co_return std::nullopt;
    }
    co_return std::get<ReadOk>(*result).data;
}

// A refusal and bytes that countValue() cannot read both end as nullopt; a lost link or a timeout
// still throws through to the caller.
QCoro::Task<std::optional<int>> TachoService::countOf(std::uint16_t did)
{
    const std::optional<QByteArray> data = co_await ok(did, true);
    co_return data ? countValue(*data) : std::nullopt;
}

// Runs rounds until the service, the run `g` or the open link is gone. Nothing is caught here, so
// an error from a round ends the loop and reaches whoever awaits poll().
QCoro::Task<void> TachoService::poll(int g)
{
    QPointer<TachoService> self(this);
    // `self` comes first in the condition because the pause may end with the service destroyed;
    // the tests after it read members.
    for (int round = 0; self && isLive(g) && m_client && m_client->isOpen(); ++round) {
        co_await pollRound(round);
        if (!self)
            co_return;
        // Reached after a complete round, so one that throws leaves the time of the last good
        // round in place.
        m_lastPollAt = m_clock.nowUtc();
        notifyChanged();
        // The pause ends early when the service goes, and the loop with it.
        co_await pauseFor(m_clock, pollPause, this);
    }
}

// One round: the times first, then on rounds 0, 3, 6 and so on the cards, the counts, the power
// and the odometer, on round 0 also the static values, and the position last. A timeout in any
// request throws and skips the rest of the round.
QCoro::Task<void> TachoService::pollRound(int round)
{
    QPointer<TachoService> self(this);
    // Evaluated at each use, not once: the first request of this round may itself add the number
    // to m_unsupported.
    const auto noFd8d = [this] { return m_unsupported.contains(did::timesRemaining); };

    const std::optional<QByteArray> remaining = co_await ok(did::timesRemaining);
    // A refusal keeps the previous snapshot. A new one replaces the shared object instead of
    // changing it, so a holder of the old pointer keeps consistent values.
    if (remaining)
        m_remaining = std::make_shared<const TimesRemaining>(TimesRemaining::fromData(*remaining));
    notifyChanged();
    std::optional<QByteArray> accumulated;
    if (!noFd8d()) {
        accumulated = co_await ok(did::timesAccumulated);
        if (accumulated)
            m_accumulated = std::make_shared<const TimesAccumulated>(TimesAccumulated::fromData(*accumulated));
    }
    // m_card1 has three states. Unknown (nullopt) also compares unequal to false, so just a slot
    // known to be empty skips the reading.
    if (noFd8d() && m_card1 != false)
        co_await readStandardTimes();
    // timesStale() measures age from the monotonic reading, which a change of the wall clock does
    // not disturb.
    if (remaining || accumulated || noFd8d()) {
        m_timesAt = m_clock.nowUtc();
        m_timesAtMonotonic = m_clock.monotonic();
        notifyChanged();
    }

    // readCards() has to come first, because the counts and the tracking below depend on the
    // m_card1 it sets.
    if (round % 3 == 0) {
        co_await readCards();
        // Both start empty, so a slot found without a card clears the counts instead of leaving
        // those of the previous driver.
        std::optional<int> tens, reduced;
        if (m_card1 != false) {
            tens = co_await countOf(did::tenHourDaysUsed);
            reduced = co_await countOf(did::reducedRestsUsed);
        }
        m_tenHourDaysUsed = tens;
        m_reducedRestsUsed = reduced;
        // trackUsage() observes m_accumulated. Where FD8D is offered, a round whose accumulated
        // times were refused must not feed it the old snapshot again.
        if ((accumulated || noFd8d()) && m_card1 != false) {
            trackUsage();
            notifyChanged();
        }
        if (const auto power = co_await ok(did::power))
            m_power = PowerInfo::fromData(*power);
        co_await readOdometer();
    }
    if (round == 0)
        co_await readStatic();
    // Rounds divisible by three have read the odometer above; the test keeps them from asking
    // twice.
    if (m_odometerEveryPoll && round % 3 != 0)
        co_await readOdometer();

    if (const auto gnss = co_await ok(did::gnss)) {
        GpsFix fix = GpsFix::parse(*gnss);
        // Logged for the first fix and when validity flips, not for each position.
        if (!m_gps || m_gps->valid != fix.valid)
            qCDebug(lcTacho).noquote() << "tacho gps " + QString(fix.valid ? QStringLiteral("A") : QStringLiteral("V"))
                    + QStringLiteral(": ") + fix.text;
        m_gps = std::move(fix);
    }
}

QCoro::Task<void> TachoService::readOdometer()
{
    // A refusal leaves the last reading together with its time, so the two always belong to each
    // other.
    if (const auto data = co_await ok(did::odometer)) {
        m_odometerKm = tacho::odometerKm(*data);
        m_odometerAt = m_clock.nowUtc();
    }
    notifyChanged();
}

// Reads both slots, then brings the names into line with them. A refused slot becomes unknown; its
// former state is not kept.
QCoro::Task<void> TachoService::readCards()
{
    const std::optional<QByteArray> slot1 = co_await ok(did::card1);
    const std::optional<QByteArray> slot2 = co_await ok(did::card2);
    // Saved before the overwrite, since the name in slot 1 is asked on the step from empty to
    // inserted. A card that simply stays in keeps its name, and a slot unknown before, as at the
    // start, leaves the name to readStatic().
    const std::optional<bool> oldCard1 = m_card1;
    m_card1 = slot1 ? cardInSlot(*slot1) : std::nullopt;
    m_card2 = slot2 ? cardInSlot(*slot2) : std::nullopt;
    if (m_card1 == false)
        m_driver1.reset();
    else if (oldCard1 == false && m_card1 == true) {
        if (const auto name = co_await ok(did::driver1Name))
            m_driver1 = decodeDriverName(*name);
    }
    // Slot 2 is simpler: name and two-week time are asked each time a card is in, and both are
    // cleared when the slot is empty or unknown.
    if (m_card2 == true) {
        if (const auto name = co_await ok(did::driver2Name))
            m_driver2 = decodeDriverName(*name);
        const auto twoWeek = co_await ok(did::driver2TwoWeek);
        m_driver2TwoWeekMin = twoWeek ? driver2TwoWeekMinutes(*twoWeek) : std::nullopt;
    } else {
        m_driver2.reset();
        m_driver2TwoWeekMin.reset();
    }
}

QCoro::Task<void> TachoService::readStatic()
{
    co_await ok(did::vin); // asked so that a tachograph that cannot answer it fails early; not kept
    if (const auto plate = co_await ok(did::registration))
        m_plate = plateText(*plate);
    if (const auto name = co_await ok(did::driver1Name))
        m_driver1 = decodeDriverName(*name);
    notifyChanged();
}

// Builds the same two snapshots as FD8D would give from ten single values. They are replaced
// together after the last answer, so a timeout midway leaves the old pair whole.
QCoro::Task<void> TachoService::readStandardTimes()
{
    const auto state = co_await ok(did::driver1State);
    const std::optional<int> working = state ? workingState(*state) : std::nullopt;
    StandardTimeValues values;
    // A coroutine lambda reads its captures from the closure object, not from its own frame, so it
    // must stay a named local that outlives the awaited calls.
    const auto minute = [this](std::uint16_t id) -> QCoro::Task<std::optional<int>> {
        const auto data = co_await ok(id);
        co_return data ? minuteValue(*data) : std::nullopt;
    };
    values.f927 = co_await minute(did::f927);
    values.f923 = co_await minute(did::f923);
    values.f925 = co_await minute(did::f925);
    values.f938 = co_await minute(did::f938);
    values.f99a = co_await minute(did::f99a);
    values.f99b = co_await minute(did::f99b);
    values.f9ad = co_await minute(did::f9ad);
    values.f9c7 = co_await minute(did::f9c7);
    values.f9c9 = co_await minute(did::f9c9);
    values.f9cb = co_await minute(did::f9cb);
    const auto [accumulated, remaining] = standardTimes(working, values);
    m_remaining = std::make_shared<const TimesRemaining>(remaining);
    m_accumulated = std::make_shared<const TimesAccumulated>(accumulated);
}

// Leaves a tracker in m_usage on both paths and records its driver, so trackUsage() does not load
// again until the name changes.
void TachoService::loadUsage(const QString &driver)
{
    try {
        m_usage = UsageTracker::load(m_prefs, driver);
    } catch (const std::exception &e) {
        // One unreadable tracker must not fail every round: keep its text aside and count afresh.
        const QString key = UsageTracker::key(driver);
        log(QStringLiteral("usage of ") + driver + QStringLiteral(" unreadable (") + QString::fromUtf8(e.what())
            + QStringLiteral(") – kept as ") + key + QStringLiteral(".bad, counting afresh"));
        // The text is copied before the key is removed, or it would be lost. An earlier copy under
        // the same name is overwritten.
        if (const auto text = m_prefs.getString(key))
            m_prefs.setString(key + QStringLiteral(".bad"), *text);
        m_prefs.remove(key);
        m_usage = UsageTracker();
    }
    m_usageDriver = driver;
}

// Saves without notifying; callers that change what is shown call notifyChanged() themselves.
void TachoService::saveUsageQuietly(const QString &driver)
{
    if (m_usage)
        m_usage->save(m_prefs, driver);
}

void TachoService::trackUsage()
{
    // In round 0 the name may still be missing, because readStatic() runs after this; the
    // observation then waits for a later round.
    if (!m_driver1 || m_driver1->isEmpty() || !m_accumulated)
        return;
    // For a new driver the stored tracker is loaded and corrected from the card file before the
    // first observation is added.
    if (m_usageDriver != m_driver1) {
        loadUsage(*m_driver1);
        applyCard();
    }
    m_usage->observe(*m_accumulated, m_clock.nowUtc(), m_clock.monotonic());
    saveUsageQuietly(*m_driver1);
}

void TachoService::applyCard()
{
    if (!m_usage || !m_usageDriver || !m_files.analysis())
        return;
    // The card file may belong to another driver, whose figures must not correct this tracker.
    if (!sameHolder(m_files.holder(), *m_usageDriver))
        return;
    try {
        const CardAnalysis &analysis = *m_files.analysis();
        if (!m_usage->applyCard(analysis))
            return;
        const std::optional<QDateTime> asOf = analysis.asOf();
        log(QStringLiteral("usage put right from the card file (") + (asOf ? iso::writeUtc(*asOf) : QString())
            + QStringLiteral(")"));
    } catch (const std::exception &e) {
        // Called from the card files' change signal too: nothing may escape it.
        log(QStringLiteral("card analysis not applied: ") + QString::fromUtf8(e.what()));
        return;
    }
    saveUsageQuietly(*m_usageDriver);
    notifyChanged();
}

void TachoService::saveUsage()
{
    if (!m_usage || !m_usageDriver)
        return;
    notifyChanged();
    saveUsageQuietly(*m_usageDriver);
}

bool TachoService::timesStale() const
{
    if (m_link != TachoLink::connected || !m_timesAt || !m_timesAtMonotonic)
        return true;
    // An age of exactly timesFresh still counts as fresh; missing stamps or a link that is not
    // connected count as stale above.
    return m_clock.monotonic() - *m_timesAtMonotonic > timesFresh;
}

// Downloads one card, stores the file and returns it. m_downloadSlot marks a running download and
// turns a second call away. Both state errors are thrown before anything is changed.
QCoro::Task<TachoFile> TachoService::downloadCard(int slot)
{
    if (!m_client || !m_client->isOpen() || m_link != TachoLink::connected)
        throw TachoStateError(i18n::tr(QStringLiteral("Тахографът не е свързан")));
    if (m_downloadSlot)
        throw TachoStateError(i18n::tr(QStringLiteral("Свалянето вече върви")));
    QPointer<TachoService> self(this);
    // The client ends a download it still runs as closed when it goes, also from inside the
    // service's destructor, where `self` still reads alive.
    const auto gone = [&self] { return !self || self->m_going; };
    QPointer<VdoClient> client = m_client;
    // Taken now because `this` may not be usable after an await. The references keep nothing
    // alive, so they are used only after gone() has said no.
    TachoFiles &files = m_files;
    Clock &clock = m_clock;
    m_downloadSlot = slot;
    // Zero means running with nothing received yet; an empty value means no download.
    m_downloadBytes = 0;
    notifyChanged();
    log(QStringLiteral("card download: slot ") + QString::number(slot));

    std::optional<TachoFile> stored;
    std::exception_ptr failure;
    try {
        // Named, not a temporary of the co_await: g++ 12 destroys such temporaries twice, and the
        // second release of `self` would take a reference of the service's weak count that is not
        // its own (the count then runs out while the service lives).
        std::function<void(int)> onBytes = [self](int received) {
            if (!self)
                return;
            self->m_downloadBytes = received;
            self->notifyChanged();
        };
        auto downloading = client->downloadCard(slot, std::move(onBytes));
        const QByteArray bytes = co_await std::move(downloading);
        // The card-file store and the clock may have gone with the service (the app tears the
        // service down first): nothing is stored or kept on behalf of a service that is gone.
        if (gone())
            throw LinkError(LinkError::Reason::closed, QStringLiteral("tachograph service gone"));
        CardImage image(bytes);
        if (!image.looksValid())
            log(QStringLiteral("card download: ") + QString::number(bytes.size())
                + QStringLiteral(" B do not walk as card blocks – kept anyway"));
        // Another suspension, so gone() is asked again before the log line.
        stored = co_await files.add(image, slot);
        if (!gone())
            log(QStringLiteral("card download: ") + stored->name());
    } catch (...) {
        // Held instead of thrown on, so that success and failure share the cleanup below.
        failure = std::current_exception();
    }
    // With the service gone no member may be touched. No failure means that files.add() returned,
    // so `stored` holds a value.
    if (gone()) {
        if (failure)
            std::rethrow_exception(failure);
        co_return *stored;
    }
    QStringList trace{iso::writeLocal(clock.nowLocal())};
    if (client)
        trace += client->trace();
    // Kept for failed downloads as well, before the error is passed on.
    files.keepTrace(trace);
    m_downloadBytes.reset();
    m_downloadSlot.reset();
    notifyChanged();
    if (failure) {
        // This inner rethrow just recovers the message for the log; the one after it hands the
        // original exception to the caller.
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &e) {
            log(QStringLiteral("card download failed: ") + QString::fromUtf8(e.what()));
        } catch (...) {
        }
        std::rethrow_exception(failure);
    }
    co_return *stored;
}

} // namespace corvane::tacho
