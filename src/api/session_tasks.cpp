#include "api/session.h"

#include "api/client.h"

namespace corvane {

QCoro::Task<void> Session::refreshTasks()
{
    const auto generation = m_accountGeneration;
    m_tasksLoading = true;
    notifyChanged();
    std::exception_ptr failure;
    try {
        auto call = guarded(QStringLiteral("GET"), QStringLiteral("/my/tasks"));
        const auto answer = co_await std::move(call);
        if (answer && generation == m_accountGeneration) {
            if (!answer->is_array())
                throw json::JsonError("a task list must be a list");
            QList<TaskModel> tasks;
            for (const Json &t : *answer)
                tasks << TaskModel::fromJson(t);
            m_tasks = std::move(tasks);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The flag falls back whatever the outcome, so no screen keeps waiting on a failed fetch.
    m_tasksLoading = false;
    notifyChanged();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> Session::refreshMessages()
{
    const auto generation = m_accountGeneration;
    auto call = guarded(QStringLiteral("GET"), QStringLiteral("/messages?limit=100"));
    const auto answer = co_await std::move(call);
    if (!answer || generation != m_accountGeneration)
        co_return;
    if (!answer->is_array())
        throw json::JsonError("a message list must be a list");
    QList<MessageModel> messages;
    for (auto it = answer->rbegin(); it != answer->rend(); ++it)
        messages << MessageModel::fromJson(*it);
    int unread = 0;
    for (const auto &m : messages)
        if (!m.fromDriver && !m.readAt)
            ++unread;
    m_messages = std::move(messages);
    m_unread = unread;
    notifyChanged();
}

QStringList Session::realtimeChannels() const
{
    const auto user = userId();
    if (!user)
        return {};
    QStringList channels{QStringLiteral("private-user.%1").arg(*user)};
    if (const auto company = companyId())
        channels << QStringLiteral("private-company-drivers.%1").arg(*company);
    if (const auto vehicle = vehicleId())
        channels << QStringLiteral("private-vehicle.%1").arg(*vehicle);
    return channels;
}

void Session::connectRealtime()
{
    closeRealtime();
    // Only a ready session listens: a locked or signed-out one must not receive the account's events.
    if (m_state != SessionState::ready || !m_realtimeConnector)
        return;
    const QStringList channels = realtimeChannels();
    if (channels.isEmpty())
        return;
    m_realtime = m_realtimeConnector(channels);
}

void Session::closeRealtime()
{
    if (auto connection = std::move(m_realtime))
        connection->close();
}

} // namespace corvane
