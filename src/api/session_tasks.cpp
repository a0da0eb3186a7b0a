#include "api/session.h"

#include "api/api_error.h"
#include "api/api_log.h"
#include "api/client.h"

#include <algorithm>
#include <memory>

namespace corvane {

namespace {

// Runs `call`, noting in `ended` when it meets one of the two session conditions, which it passes on.
QCoro::Task<std::optional<Json>> noticingEnd(Session::ServerCall call, std::shared_ptr<bool> ended)
{
    try {
        auto pending = call();
        co_return co_await std::move(pending);
    } catch (const PinRequired &) {
        *ended = true;
        throw;
    } catch (const SignedOut &) {
        *ended = true;
        throw;
    }
}

// A driver's action through the session's guard. When the guard turns the session to the login or
// PIN page, the action fails with ApiException(0) instead of giving nothing, so that the screen keeps
// what was not sent and says so. An empty answer still gives nullopt.
QCoro::Task<std::optional<Json>> guardAction(Session &session, Session::ServerCall call)
{
    auto ended = std::make_shared<bool>(false);
    auto guarded = session.guard([call = std::move(call), ended]() { return noticingEnd(call, ended); });
    auto answer = co_await std::move(guarded);
    if (*ended)
        throw ApiException::noAnswer();
    co_return answer;
}

QCoro::Task<std::optional<Json>> postAction(Session &session, QString path, Json body)
{
    ApiClient &api = session.api();
    return guardAction(session, [&api, path, body]() {
        return api.request(QStringLiteral("POST"), path, ApiClient::RequestOptions{body, std::nullopt});
    });
}

// The task list after an action the server has taken. The action's own answer decides what the
// driver is told: a failed reload leaves the list as it was, for the next reload to bring up to date.
QCoro::Task<void> reloadAfterAction(Session &session)
{
    try {
        auto reload = session.refreshTasks();
        co_await std::move(reload);
    } catch (const std::exception &e) {
        qCInfo(lcApi) << "the tasks were not reloaded after the change:" << e.what();
    }
}

} // namespace

QCoro::Task<void> Session::refreshTasks()
{
    // Refreshes started by events run on their own and may outlive the session.
    const QPointer<Session> self(this);
    const auto generation = m_accountGeneration;
    const auto asked = m_liveChanges;
    ++m_taskReloads;
    m_tasksLoading = true;
    notifyChanged();
    std::exception_ptr failure;
    try {
        auto call = guarded(QStringLiteral("GET"), QStringLiteral("/my/tasks"));
        const auto answer = co_await std::move(call);
        if (answer && self && generation == m_accountGeneration) {
            if (!answer->is_array())
                throw json::JsonError("a task list must be a list");
            QList<TaskModel> tasks;
            for (const Json &t : *answer)
                tasks << TaskModel::fromJson(t);
            m_tasks = std::move(tasks);
            // What the channel or an accept brought while the list loaded is newer than the answer.
            for (const auto &change : m_liveTasks)
                if (change.number > asked)
                    placeTask(change.task, change.id);
            emit tasksReplaced();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (--m_taskReloads == 0)
        m_liveTasks.clear();
    // The flag falls back whatever the outcome, so no screen keeps waiting on a failed fetch.
    m_tasksLoading = false;
    notifyChanged();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> Session::refreshMessages()
{
    const QPointer<Session> self(this);
    const auto generation = m_accountGeneration;
    const auto asked = m_liveChanges;
    ++m_messageReloads;
    std::exception_ptr failure;
    bool changed = false;
    try {
        auto call = guarded(QStringLiteral("GET"), QStringLiteral("/messages?limit=100"));
        const auto answer = co_await std::move(call);
        if (answer && self && generation == m_accountGeneration) {
            if (!answer->is_array())
                throw json::JsonError("a message list must be a list");
            QList<MessageModel> messages;
            for (auto it = answer->rbegin(); it != answer->rend(); ++it)
                messages << MessageModel::fromJson(*it);
            // Messages that came in while the list loaded stay, each once.
            for (const auto &[number, live] : m_liveMessages) {
                const auto id = live.id;
                if (number > asked
                    && std::none_of(messages.begin(), messages.end(), [id](const auto &m) { return m.id == id; }))
                    messages << live;
            }
            std::stable_sort(messages.begin(), messages.end(),
                             [](const MessageModel &a, const MessageModel &b) { return a.createdAt < b.createdAt; });
            int unread = 0;
            for (const auto &m : messages)
                if (!m.fromDriver && !m.readAt)
                    ++unread;
            m_messages = std::move(messages);
            m_unread = unread;
            changed = true;
            emit messagesReplaced();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (--m_messageReloads == 0)
        m_liveMessages.clear();
    if (changed)
        notifyChanged();
    if (failure)
        std::rethrow_exception(failure);
}

std::optional<TaskModel> Session::task(std::int64_t id) const
{
    for (const auto &t : m_tasks)
        if (t.id == id)
            return t;
    return std::nullopt;
}

void Session::upsertTask(const Json &json, bool live)
{
    TaskModel task = TaskModel::fromJson(json);
    const bool known = std::any_of(m_tasks.begin(), m_tasks.end(), [&](const TaskModel &t) { return t.id == task.id; });
    placeTask(task, task.id);
    if (m_taskReloads > 0)
        m_liveTasks << LiveTaskChange{++m_liveChanges, task, task.id};
    if (!known && live && task.open())
        onNewTask(task);
    emit taskPlaced(task.id);
    notifyChanged();
}

void Session::placeTask(std::optional<TaskModel> task, std::int64_t id)
{
    if (!task) {
        m_tasks.removeIf([id](const TaskModel &t) { return t.id == id; });
        return;
    }
    auto listed = std::find_if(m_tasks.begin(), m_tasks.end(), [&](const TaskModel &t) { return t.id == id; });
    if (listed != m_tasks.end())
        *listed = std::move(*task);
    else
        m_tasks.prepend(std::move(*task));
}

bool Session::listMessage(const MessageModel &message)
{
    if (std::any_of(m_messages.begin(), m_messages.end(), [&](const auto &m) { return m.id == message.id; }))
        return false;
    // The chat runs by the messages' times, whatever order they arrive in; equal times keep arrival order.
    const auto after = std::upper_bound(m_messages.begin(), m_messages.end(), message.createdAt,
                                        [](const QDateTime &at, const MessageModel &m) { return at < m.createdAt; });
    m_messages.insert(after, message);
    if (m_messageReloads > 0)
        m_liveMessages.append({++m_liveChanges, message});
    emit messageListed(message.id);
    return true;
}

QCoro::Task<void> Session::accept(TaskModel task)
{
    const auto generation = m_accountGeneration;
    auto call = postAction(*this, QStringLiteral("/tasks/%1/accept").arg(task.id), Json::object());
    const auto answer = co_await std::move(call);
    if (!answer || generation != m_accountGeneration)
        co_return;
    if (!answer->is_object())
        throw json::JsonError("an accepted task must be an object");
    upsertTask(*answer, false);
}

QCoro::Task<void> Session::setStopStatus(StopModel stop, QString status, StopStatusOptions options)
{
    Json body = Json::object();
    body["status"] = json::str(status);
    body["automatic"] = options.automatic;
    if (options.lat)
        body["lat"] = json::number(*options.lat);
    if (options.lng)
        body["lng"] = json::number(*options.lng);
    auto call = postAction(*this, QStringLiteral("/stops/%1/status").arg(stop.id), body);
    co_await std::move(call);
    co_await reloadAfterAction(*this);
}

QCoro::Task<void> Session::uploadDocument(StopModel stop, QString filePath, QString documentType)
{
    const QString path = QStringLiteral("/stops/%1/attachments").arg(stop.id);
    const UploadFields fields{{QStringLiteral("document_type"), documentType}};
    auto call = guardAction(*this, [this, path, filePath, fields]() { return m_api.upload(path, filePath, fields); });
    co_await std::move(call);
    co_await reloadAfterAction(*this);
}

QCoro::Task<void> Session::sendMessage(QString body)
{
    const auto generation = m_accountGeneration;
    Json request = Json::object();
    request["body"] = json::str(body);
    auto call = postAction(*this, QStringLiteral("/messages"), request);
    const auto answer = co_await std::move(call);
    if (!answer || generation != m_accountGeneration)
        co_return;
    // The realtime channel may have brought the same message already.
    if (listMessage(MessageModel::fromJson(*answer)))
        notifyChanged();
}

QCoro::Task<void> Session::markRead()
{
    if (m_unread == 0)
        co_return;
    m_unread = 0;
    notifyChanged();
    auto call = guarded(QStringLiteral("POST"), QStringLiteral("/messages/read"), Json::object());
    co_await std::move(call);
}

} // namespace corvane
