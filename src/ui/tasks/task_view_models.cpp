/*
 * Connects the task list, the task page and the chat to the Session. The session owns the data:
 * the view models read it on demand, follow its changed() signal and send the driver's actions to
 * it as coroutines. The list and the chat keep finished rows by id and rebuild only those dropped
 * from the cache, with several changes in one turn of the event loop joined into one sync. A page
 * can close while a request runs, so code after a co_await checks a QPointer before it touches the
 * page.
 */
#include "ui/tasks/task_view_models.h"

#include "api/api_error.h"
#include "api/session.h"
#include "core/log.h"
#include "i18n/lang.h"
#include "i18n/tr.h"
#include "location/position_service.h"
#include "platform/image_picker.h"
#include "ui/labels.h"
#include "ui/navigation_hooks.h"
#include "ui/root_view.h"
#include "ui/tasks/qml_image_picker.h"
#include "ui/tasks/task_cards.h"

#include <QFile>
#include <QLoggingCategory>

#include <stdexcept>

Q_LOGGING_CATEGORY(lcTasks, "corvane.ui.tasks")

namespace corvane::ui::tasks {

namespace {
// Not owned. When null, tasksSession() falls back to the application's session.
Session *g_session = nullptr;
TaskViewModel::Navigate g_navigate;
ImagePicker *g_picker = nullptr;

QString errorText(const std::exception &e)
{
    // The server's own message is preferred; an error of another kind, or one with an empty
    // message, gives what() instead.
    if (const auto *api = dynamic_cast<const ApiError *>(&e); api && !api->message().isEmpty())
        return api->message();
    return QString::fromUtf8(e.what());
}

// The snack of a failure that is not the server's refusal.
QString errorSnack(const std::exception &e)
{
    return i18n::tr(QStringLiteral("Грешка: {error}"), {{QStringLiteral("error"), errorText(e)}});
}

// Runs a reload with the page's pull indicator spinning; a failed reload only leaves the list as it was.
QCoro::Task<void> reload(QPointer<QObject> page, std::function<void(bool)> spin, std::function<QCoro::Task<void>()> load)
{
    spin(true);
    try {
        auto call = load();
        co_await std::move(call);
    } catch (const std::exception &e) {
        qCWarning(lcTasks) << "reload failed:" << e.what();
    }
    // spin captures the page, so it must not be called once the page was destroyed during the
    // reload.
    if (page)
        spin(false);
}

// Runs `work` on the next turn of the event loop, once however often it is asked for meanwhile.
// What `work` itself changes (the chat's read mark) is seen by it and asks for no further run.
void onNextTurn(QObject *owner, bool &due, std::function<void()> work)
{
    if (due)
        return;
    due = true;
    // due is a member of owner. Qt drops the queued call when owner is destroyed, so the reference
    // cannot outlive the flag.
    QMetaObject::invokeMethod(
        owner,
        [&due, work = std::move(work)] {
            work();
            due = false;
        },
        Qt::QueuedConnection);
}
} // namespace

void useSession(Session *session) { g_session = session; }

Session &tasksSession()
{
    // A session set by useSession() goes before the application's.
    Session *session = g_session ? g_session : RootView::appSession();
    if (!session)
        throw std::logic_error("the task pages need a session");
    return *session;
}

// --- the list ---

TasksViewModel::TasksViewModel(Session &session, QObject *parent)
    : QObject(parent)
    , m_session(session)
{
    // These three only drop outdated cards. The rows are rebuilt on a later turn, after the drops
    // signalled in the same turn, whichever signal came first.
    connect(&m_session, &Session::taskPlaced, this, [this](qint64 id) { m_cards.remove(id); });
    connect(&m_session, &Session::taskRemoved, this, [this](qint64 id) { m_cards.remove(id); });
    connect(&m_session, &Session::tasksReplaced, this, [this] { m_cards.clear(); });
    connect(&m_session, &Session::changed, this, [this] {
        // The plain properties are read again at once; only the rows wait for the next turn.
        emit updated();
        onNextTurn(this, m_syncDue, [this] { syncRows(); });
    });
    connect(&Lang::instance(), &Observable::changed, this, [this] {
        // The cards hold translated texts, so none of them survives a change of language.
        m_cards.clear();
        onNextTurn(this, m_syncDue, [this] { syncRows(); });
    });
    // The first fill is made directly, so the page has its rows as soon as it is built.
    syncRows();
}

TasksViewModel::TasksViewModel(QObject *parent)
    : TasksViewModel(tasksSession(), parent)
{
}

void TasksViewModel::setRefreshing(bool on)
{
    m_refreshing = on;
    emit refreshingChanged();
}

QString TasksViewModel::title() const
{
    return m_session.assignment() ? m_session.assignment()->label() : i18n::tr(QStringLiteral("Задачи"));
}

void TasksViewModel::syncRows()
{
    const QList<TaskRow> order = taskRowOrder(m_session.tasks(), m_session.tasksLoading());
    std::vector<ui::KeptRowsModel::Row> rows;
    rows.reserve(std::size_t(order.size()));
    for (const TaskRow &row : order) {
        if (!row.task) {
            // The kind serves as the row's key, which works because progress, empty and heading
            // each occur at most once.
            rows.push_back({row.kind, taskRowValues(row)});
            continue;
        }
        // A card is built only when the cache has none for this id. Task 7 gets the key "task_7",
        // which stays the same when its values are rebuilt.
        auto card = m_cards.find(row.task->id);
        if (card == m_cards.end())
            card = m_cards.insert(row.task->id, {QStringLiteral("task_%1").arg(row.task->id), taskRowValues(row)});
        rows.push_back(*card);
    }
    m_rows.setRows(std::move(rows));
}

QVariantMap TasksViewModel::leaveQuestion() const
{
    // The namespace is needed: inside the class the plain name means this method, not the free
    // function.
    return tasks::leaveQuestion(m_session.isIndividual(),
                                m_session.assignment() ? m_session.assignment()->label() : QString());
}

void TasksViewModel::refresh() { refreshAsync(); }

QCoro::Task<void> TasksViewModel::refreshAsync()
{
    auto call = reload(this, [this](bool on) { setRefreshing(on); }, [&session = m_session] { return session.refreshTasks(); });
    co_await std::move(call);
}

void TasksViewModel::answerLeave(bool yes)
{
    if (yes)
        leave();
}

QCoro::Task<void> TasksViewModel::leave()
{
    // The vehicle and its tasks stay when the server does not take the leave.
    try {
        auto call = m_session.leaveVehicle();
        co_await std::move(call);
    } catch (const std::exception &e) {
        qCWarning(lcTasks) << "leaving the vehicle failed:" << e.what();
    }
}

// --- one task ---

void TaskViewModel::setNavigate(Navigate navigate) { g_navigate = std::move(navigate); }
void TaskViewModel::setImagePicker(ImagePicker *picker) { g_picker = picker; }
// Falls back to the QML dialog's picker when none was set.
ImagePicker *TaskViewModel::imagePicker() { return g_picker ? g_picker : &QmlImagePicker::instance(); }

TaskViewModel::TaskViewModel(Session &session, QObject *parent)
    : QObject(parent)
    , m_session(session)
{
    connect(&m_session, &Session::changed, this, &TaskViewModel::updated);
}

TaskViewModel::TaskViewModel(QObject *parent)
    : TaskViewModel(tasksSession(), parent)
{
}

void TaskViewModel::setRefreshing(bool on)
{
    m_refreshing = on;
    emit refreshingChanged();
}

void TaskViewModel::setTaskId(qint64 id)
{
    if (id == m_taskId)
        return;
    m_taskId = id;
    emit updated();
}

// Looked up by id on each call and returned as a copy, so nothing here points into the session's
// list when that is replaced. Empty when the session has no such task.
std::optional<TaskModel> TaskViewModel::task() const { return m_session.task(m_taskId); }

std::optional<StopModel> TaskViewModel::stop(qint64 stopId) const
{
    if (const auto t = task())
        for (const auto &s : t->stops)
            if (s.id == stopId)
                return s;
    return std::nullopt;
}

bool TaskViewModel::found() const { return task().has_value(); }

QVariantMap TaskViewModel::header() const
{
    const auto t = task();
    return t ? taskHeader(*t) : QVariantMap();
}

QVariantList TaskViewModel::stops() const
{
    QVariantList out;
    const auto t = task();
    if (!t)
        return out;
    const auto current = t->currentStop();
    // An assigned task must be accepted first, and a completed or cancelled one is over; their
    // stops get no buttons.
    const bool active = t->status != u"completed" && t->status != u"cancelled" && t->status != u"assigned";
    for (const auto &s : t->stops)
        out << stopCard(*t, s, current && current->id == s.id, active);
    return out;
}

void TaskViewModel::refresh()
{
    reload(this, [this](bool on) { setRefreshing(on); }, [&session = m_session] { return session.refreshTasks(); });
}

QCoro::Task<bool> TaskViewModel::run(std::function<QCoro::Task<void>()> action)
{
    // Shared frame of the page's actions: true on success, else one snack and false. action is
    // held by value in this coroutine, so what a lambda captured lives until the call has
    // finished. An ApiException shows its bare message, other errors the "Грешка" prefix.
    QPointer<TaskViewModel> self(this);
    QString failure;
    try {
        auto call = action();
        co_await std::move(call);
        co_return true;
    } catch (const ApiException &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = errorSnack(e);
    }
    if (self)
        emit self->snack(failure);
    co_return false;
}

void TaskViewModel::accept() { acceptAsync(); }

QCoro::Task<void> TaskViewModel::acceptAsync()
{
    const auto t = task();
    if (!t)
        co_return;
    // The action captures the session and a copy of the task instead of the page, so it can finish
    // after the page has closed.
    Session &session = m_session;
    auto call = run([&session, t = *t]() -> QCoro::Task<void> {
        auto accept = session.accept(t);
        co_await std::move(accept);
    });
    co_await std::move(call);
}

void TaskViewModel::setStatus(qint64 stopId, const QString &status) { setStatusAsync(stopId, status); }

QCoro::Task<void> TaskViewModel::setStatusAsync(qint64 stopId, QString status)
{
    const auto s = stop(stopId);
    if (!s)
        co_return;
    Session &session = m_session;
    auto call = run([&session, s = *s, status]() -> QCoro::Task<void> {
        // Nothing is sent while a required document is missing.
        if (const auto message = missingDocsMessage(s, status))
            throw ApiException(422, Json{{"message", message->toStdString()}});
        auto post = session.setStopStatus(s, status);
        co_await std::move(post);
    });
    co_await std::move(call);
}

QVariantList TaskViewModel::documentChoices(qint64 stopId) const
{
    const auto s = stop(stopId);
    return s ? tasks::documentChoices(*s) : QVariantList();
}

void TaskViewModel::addDocument(qint64 stopId, const QString &type) { addDocumentAsync(stopId, type); }

QCoro::Task<void> TaskViewModel::addDocumentAsync(qint64 stopId, QString type)
{
    QPointer<TaskViewModel> self(this);
    std::optional<QString> path;
    QString failure;
    try {
        auto pick = imagePicker()->pickImage();
        path = co_await std::move(pick);
    } catch (const std::exception &e) {
        qCWarning(lcTasks) << "image picker failed:" << e.what();
        failure = errorSnack(e);
    }
    // The page may have closed while the dialog was open; the members must not be used then.
    if (!self)
        co_return;
    if (!failure.isEmpty())
        emit snack(failure);
    // No path means a failed pick, already reported above, or a cancelled one, which ends without
    // a message.
    if (!path)
        co_return;
    auto upload = uploadAsync(stopId, *path, type);
    co_await std::move(upload);
}

QCoro::Task<void> TaskViewModel::uploadAsync(qint64 stopId, QString path, QString type)
{
    QPointer<TaskViewModel> self(this);
    const auto s = stop(stopId);
    if (!s)
        co_return;
    Session &session = m_session;
    auto call = run([&session, s = *s, path, type]() -> QCoro::Task<void> {
        // The returned file is deleted after the upload, whether it succeeds or fails, so it must
        // be a copy and never the driver's own picture.
        const QString copy = prepareUploadImage(path);
        try {
            auto upload = session.uploadDocument(s, copy, type);
            co_await std::move(upload);
        } catch (...) {
            QFile::remove(copy);
            // Passed on so that run() reports the failure and returns false.
            throw;
        }
        QFile::remove(copy);
    });
    const bool ok = co_await std::move(call);
    // Only success is announced here; run() has already shown a failure.
    if (ok && self)
        emit self->snack(i18n::tr(QStringLiteral("{doc} е качен"), {{QStringLiteral("doc"), labelOr(docType(), type)}}));
}

void TaskViewModel::navigate(qint64 stopId)
{
    const auto t = task();
    const auto s = stop(stopId);
    if (!t || !s)
        return;
    // A hook set by setNavigate() replaces the built-in screen. Without a hook and without a
    // position service nothing opens.
    if (g_navigate)
        g_navigate(*t, *s);
    else if (PositionService *positions = PositionService::instance())
        NavigationScreen::open(this, *positions, m_session, *s, *t);
}

// --- chat ---

ChatViewModel::ChatViewModel(Session &session, QObject *parent)
    : QObject(parent)
    , m_session(session)
{
    // A cached bubble does not follow later changes of its message; clearing m_made is what gets
    // it rebuilt.
    connect(&m_session, &Session::messagesReplaced, this, [this] { m_made.clear(); });
    connect(&m_session, &Session::changed, this, &ChatViewModel::onChange);
    connect(&Lang::instance(), &Observable::changed, this, [this] {
        m_made.clear();
        onChange();
    });
    // "днес" in a bubble's time turns into the date as the day ends, with or without a message.
    Clock::instance().everyMidnight(this, [this] { syncBubbles(); });
    syncBubbles();
    // Read once the page is built: marking changes the session, and with it what built the page.
    QMetaObject::invokeMethod(this, [this] { m_session.markRead(); }, Qt::QueuedConnection);
}

ChatViewModel::ChatViewModel(QObject *parent)
    : ChatViewModel(tasksSession(), parent)
{
}

void ChatViewModel::setRefreshing(bool on)
{
    m_refreshing = on;
    emit refreshingChanged();
}

void ChatViewModel::onChange()
{
    onNextTurn(this, m_syncDue, [this] {
        // An open chat counts as read, so messages that arrive meanwhile are marked too. The jump
        // comes last because the new rows must be in the model before the view can scroll to them.
        if (m_session.unread() > 0)
            m_session.markRead();
        syncBubbles();
        emit jumpToEnd();
    });
}

void ChatViewModel::syncBubbles()
{
    // "Today" in a bubble's time is the day it was made on.
    if (const QDate today = Clock::instance().nowLocal().date(); today != m_madeOn) {
        m_made.clear();
        m_madeOn = today;
    }
    const QList<MessageModel> &messages = m_session.messages();
    std::vector<ui::KeptRowsModel::Row> rows;
    rows.reserve(std::size_t(messages.size()));
    for (const MessageModel &m : messages) {
        // With 50 bubbles cached and a 51st message arriving, bubble() runs once.
        auto made = m_made.find(m.id);
        if (made == m_made.end())
            made = m_made.insert(m.id, {QString::number(m.id), bubble(m)});
        rows.push_back(*made);
    }
    m_bubbles.setRows(std::move(rows));
}

void ChatViewModel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
}

void ChatViewModel::refresh()
{
    reload(this, [this](bool on) { setRefreshing(on); }, [&session = m_session] { return session.refreshMessages(); });
}

void ChatViewModel::send() { sendAsync(); }

QCoro::Task<void> ChatViewModel::sendAsync()
{
    QPointer<ChatViewModel> self(this);
    const QString body = m_text.trimmed();
    // A text of blanks is not sent, and a second tap during a running send does nothing.
    if (body.isEmpty() || m_sending)
        co_return;
    m_sending = true;
    emit sendingChanged();
    QString failure;
    try {
        auto call = m_session.sendMessage(body);
        co_await std::move(call);
    } catch (const ApiException &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = errorSnack(e);
    }
    if (!self)
        co_return;
    // A failed send keeps the text so that the driver can try again.
    if (failure.isEmpty())
        setText(QString());
    else
        emit failed(failure);
    // Released after the text was emptied, so a handler of textChanged() cannot send the same
    // message twice.
    m_sending = false;
    emit sendingChanged();
}

} // namespace corvane::ui::tasks
