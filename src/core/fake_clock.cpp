/*
 * Fires timers by hand from a map sorted by due time. Starting a timer files it under a key, and
 * advance() takes the earliest entry, moves both clocks to its time and fires it. The timer's
 * m_key and m_scheduled must agree with the map, as unschedule() erases by that key.
 */
#include "core/fake_clock.h"

#include <QCoreApplication>
#include <QPointer>

namespace corvane {

class FakeTimer final : public Timer {
public:
    FakeTimer(FakeClock *clock, QObject *parent) : Timer(parent), m_clock(clock) {}
    ~FakeTimer() override
    {
        if (m_scheduled && m_clock)
            m_clock->unschedule(this);
    }
    void start(Millis interval) override
    {
        m_interval = interval;
        m_clock->unschedule(this);
        m_clock->schedule(this, m_clock->monotonic() + Micros(interval));
    }
    void stop() override
    {
        if (m_scheduled && m_clock)
            m_clock->unschedule(this);
    }
    bool isActive() const override { return m_scheduled; }

    FakeClock *m_clock;
    Millis m_interval{0};
    bool m_scheduled = false;
    FakeClock::Key m_key;

    void fire()
    {
        m_scheduled = false;
        // Queued again before the signal, so a slot calling stop() cancels the repeat. Without the
        // 1 ms minimum, an interval of 0 would stay due at the same instant and advance() would
        // never end.
        if (!m_singleShot)
            m_clock->schedule(this, m_clock->monotonic() + Micros(std::max<Millis>(m_interval, Millis(1))));
        emit timeout();
    }
};

FakeClock::FakeClock(TimePoint start, QTimeZone zone) : m_now(start), m_zone(std::move(zone)) {}

FakeClock::~FakeClock()
{
    // Timers may outlive the clock; once detached, their stop() and destructor leave it alone.
    for (auto &[key, timer] : m_queue) {
        timer->m_scheduled = false;
        timer->m_clock = nullptr;
    }
}

Timer *FakeClock::createTimer(QObject *parent) { return new FakeTimer(this, parent); }

void FakeClock::schedule(FakeTimer *t, Micros due)
{
    // The sequence number keeps keys unique and fires timers due together in the order they were
    // started.
    t->m_key = Key{due, m_seq++};
    t->m_scheduled = true;
    m_queue.emplace(t->m_key, t);
}

void FakeClock::unschedule(FakeTimer *t)
{
    if (!t->m_scheduled)
        return;
    m_queue.erase(t->m_key);
    t->m_scheduled = false;
}

static void settle()
{
    if (QCoreApplication::instance())
        QCoreApplication::sendPostedEvents();
}

void FakeClock::advance(Micros d)
{
    const Micros target = m_mono + d;
    // Both clocks move by the same amount; a wall clock set elsewhere keeps its offset.
    const auto moveTo = [this](Micros mono) {
        // Time never runs backwards: an entry already overdue fires at the present time.
        if (mono > m_mono) {
            m_now += mono - m_mono;
            m_mono = mono;
        }
    };
    settle();
    while (!m_queue.empty()) {
        auto it = m_queue.begin();
        if (std::get<0>(it->first) > target)
            break;
        FakeTimer *t = it->second;
        // Erased before firing, since the callback may change the map.
        m_queue.erase(it);
        moveTo(std::get<0>(t->m_key));
        t->fire();
        // Let queued work (deleteLater aside) settle before the next timer, as a real loop would.
        settle();
    }
    moveTo(target);
}

bool FakeClock::advanceToNext()
{
    settle();
    if (m_queue.empty())
        return false;
    const Micros due = std::get<0>(m_queue.begin()->first);
    advance(due > m_mono ? due - m_mono : Micros(0));
    return true;
}

} // namespace corvane
