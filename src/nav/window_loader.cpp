/*
 * Fetches route data window by window: success moves the loaded end forward, failure only delays
 * the next try.
 */
#include "nav/window_loader.h"
#include "nav/log.h"

#include <algorithm>
#include <exception>

namespace corvane::nav {

QCoro::Task<bool> WindowLoader::update(double along, double length, std::weak_ptr<int> alive, Load load)
{
    if (m_busy || m_loadedTo >= length)
        co_return false;
    // Negative until the first success, so the first window is due at once.
    if (m_loadedTo >= 0 && along < m_loadedTo - m_rule.aheadM)
        co_return false;
    if (m_failedAt && m_failedAt->msecsTo(m_clock.nowLocal()) < qint64(m_rule.backOff.count()) * 1000)
        co_return false;

    // Set before suspending, so an update during the load returns false.
    m_busy = true;
    const double start = std::max(along, m_loadedTo - m_rule.overlapM);
    const double end = std::min(start + m_rule.windowM, length);
    try {
        co_await load(start, end);
    } catch (const std::exception &e) {
        // Comes first because even the log line reads a member.
        if (alive.expired())
            co_return false;
        qCWarning(lcNav) << m_rule.what << start << ".." << end << "failed:" << e.what();
        // m_loadedTo stays put, so loading resumes from there after the back-off.
        m_failedAt = m_clock.nowLocal();
        m_busy = false;
        co_return false;
    }
    if (alive.expired())
        co_return false;
    m_loadedTo = end;
    m_failedAt.reset();
    m_busy = false;
    co_return true;
}

} // namespace corvane::nav
