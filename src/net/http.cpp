/*
 * Looks up headers, passes a body between two threads through a bounded queue, and gives errors
 * their text. The queue paces its filler: put() refuses once capacity is reached, and the take()
 * that then leaves half or less calls the room callback. One mutex guards this state.
 */
#include "net/http.h"

#include "net/net_log.h"

Q_LOGGING_CATEGORY(lcNet, "corvane.net")

namespace corvane::net {

QByteArray HttpAnswer::header(QByteArrayView name) const
{
    for (const auto &[n, value] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QByteArray BodyQueue::take(qint64 max)
{
    std::function<void()> room;
    QByteArray taken;
    {
        const std::lock_guard lock(m_mutex);
        taken = m_bytes.first(std::min<qint64>(max, m_bytes.size()));
        m_bytes.remove(0, taken.size());
        // With a capacity of 100, after a refused put() 51 bytes left bring no call and 50 bring
        // one.
        if (m_full && m_bytes.size() <= m_capacity / 2) {
            m_full = false;
            room = m_onRoom;
        }
    }
    // Outside the lock: a callback that used the queue would deadlock on its mutex.
    if (room)
        room();
    return taken;
}

qint64 BodyQueue::available() const
{
    const std::lock_guard lock(m_mutex);
    return m_bytes.size();
}

bool BodyQueue::put(QByteArrayView bytes)
{
    const std::lock_guard lock(m_mutex);
    // The check comes before the append, so one put() may overshoot: 99 held of 100 still takes 50
    // and leaves 149.
    if (m_bytes.size() >= m_capacity) {
        m_full = true;
        return false;
    }
    m_bytes.append(bytes);
    return true;
}

void BodyQueue::setOnRoom(std::function<void()> onRoom)
{
    const std::lock_guard lock(m_mutex);
    m_onRoom = std::move(onRoom);
}

HttpError::HttpError(Reason reason, const QString &message, bool connectFailed)
    : std::runtime_error(message.toStdString()), m_reason(reason), m_message(message), m_connectFailed(connectFailed)
{
}

QString toString(HttpError::Reason reason)
{
    switch (reason) {
    case HttpError::Reason::NoConnection:
        return QStringLiteral("no connection");
    case HttpError::Reason::TimedOut:
        return QStringLiteral("timed out");
    case HttpError::Reason::TooLarge:
        return QStringLiteral("answer too large");
    case HttpError::Reason::Unreadable:
        return QStringLiteral("unreadable answer");
    case HttpError::Reason::Refused:
        return QStringLiteral("request refused");
    case HttpError::Reason::Dropped:
        return QStringLiteral("dropped");
    }
    return {};
}

} // namespace corvane::net
