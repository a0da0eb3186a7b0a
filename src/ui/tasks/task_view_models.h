#pragma once

#include "api/records.h"
#include "ui/navigation/kept_rows_model.h"

#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace corvane {
class ImagePicker;
class Session;
} // namespace corvane

namespace corvane::ui::tasks {

// The session the pages work on: the one set with useSession (tests, tools), else the app's.
void useSession(Session *session);
Session &tasksSession();

// The tab "tasks" while a vehicle is boarded: the rows of the list and the leave dialog.
// The rows follow the session once per turn of the event loop, however many changes the turn
// brought; only the cards of tasks that changed are made again, and only changed rows reach the view.
class TasksViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY updated)
    // Each row's modelData: {kind, text, card} (see taskRows).
    Q_PROPERTY(QObject *rows READ rows CONSTANT)
    Q_PROPERTY(QVariantMap leaveQuestion READ leaveQuestion NOTIFY updated)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
public:
    explicit TasksViewModel(Session &session, QObject *parent = nullptr);
    explicit TasksViewModel(QObject *parent = nullptr);

    QString title() const;
    ui::KeptRowsModel *rows() { return &m_rows; }
    QVariantMap leaveQuestion() const;
    bool refreshing() const { return m_refreshing; }

    Q_INVOKABLE void refresh();
    // Answers the leave dialog; only yes asks the server. A failed leave changes nothing.
    Q_INVOKABLE void answerLeave(bool yes);

    QCoro::Task<void> refreshAsync();
    QCoro::Task<void> leave();

signals:
    void updated();
    void refreshingChanged();

private:
    void setRefreshing(bool on);
    void syncRows();

    Session &m_session;
    bool m_refreshing = false;
    ui::KeptRowsModel m_rows;
    // The card rows made so far, by task id; a task's entry goes when the session changes the task.
    QHash<qint64, ui::KeptRowsModel::Row> m_cards;
    bool m_syncDue = false;
};

// One task's page: looks the task up by id on every change of the session.
class TaskViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A number in QML (a JavaScript number holds every id up to 2^53).
    Q_PROPERTY(double taskId READ taskIdNumber WRITE setTaskIdNumber NOTIFY updated)
    Q_PROPERTY(bool found READ found NOTIFY updated)
    Q_PROPERTY(QVariantMap header READ header NOTIFY updated)
    Q_PROPERTY(QVariantList stops READ stops NOTIFY updated)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
public:
    // Starts navigation to a stop of a task (the navigation page's open routine, set by the app).
    using Navigate = std::function<void(const TaskModel &task, const StopModel &stop)>;
    static void setNavigate(Navigate navigate);
    // The image picker of the upload; the app's own unless set.
    static void setImagePicker(ImagePicker *picker);
    static ImagePicker *imagePicker();

    explicit TaskViewModel(Session &session, QObject *parent = nullptr);
    explicit TaskViewModel(QObject *parent = nullptr);

    qint64 taskId() const { return m_taskId; }
    void setTaskId(qint64 id);
    double taskIdNumber() const { return double(m_taskId); }
    void setTaskIdNumber(double id) { setTaskId(qint64(id)); }
    bool found() const;
    QVariantMap header() const;
    QVariantList stops() const;
    bool refreshing() const { return m_refreshing; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void accept();
    Q_INVOKABLE void setStatus(qint64 stopId, const QString &status);
    Q_INVOKABLE QVariantList documentChoices(qint64 stopId) const;
    // Asks the picker for an image and uploads it as `type`.
    Q_INVOKABLE void addDocument(qint64 stopId, const QString &type);
    Q_INVOKABLE void navigate(qint64 stopId);

    QCoro::Task<void> acceptAsync();
    QCoro::Task<void> setStatusAsync(qint64 stopId, QString status);
    QCoro::Task<void> addDocumentAsync(qint64 stopId, QString type);
    // Uploads the image at `path` (scaled, as a JPEG copy that is removed afterwards).
    QCoro::Task<void> uploadAsync(qint64 stopId, QString path, QString type);

signals:
    void updated();
    void refreshingChanged();
    // A short message for the snack bar.
    void snack(const QString &text);

private:
    void setRefreshing(bool on);
    std::optional<TaskModel> task() const;
    std::optional<StopModel> stop(qint64 stopId) const;
    // Awaits one server action; shows the server's message or "Грешка: …" when it fails.
    QCoro::Task<bool> run(std::function<QCoro::Task<void>()> action);

    Session &m_session;
    qint64 m_taskId = 0;
    bool m_refreshing = false;
};

// The chat tab: the bubbles, the read marks and sending. Marks everything read when made and
// whenever the session changes with unread messages. Follows the session once per turn of the
// event loop: one read mark and one update of the bubbles for all the messages the turn brought.
// At local midnight the bubbles whose day label changes are updated in place.
class ChatViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Each row's modelData: a bubble (see bubble()).
    Q_PROPERTY(QObject *bubbles READ bubbles CONSTANT)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
public:
    explicit ChatViewModel(Session &session, QObject *parent = nullptr);
    explicit ChatViewModel(QObject *parent = nullptr);

    ui::KeptRowsModel *bubbles() { return &m_bubbles; }
    bool sending() const { return m_sending; }
    QString text() const { return m_text; }
    void setText(const QString &text);
    bool refreshing() const { return m_refreshing; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void send();
    QCoro::Task<void> sendAsync();

signals:
    void sendingChanged();
    void textChanged();
    void refreshingChanged();
    // The list should show its end (after the next layout).
    void jumpToEnd();
    // A send failed: the text stays in the field.
    void failed(const QString &text);

private:
    void onChange();
    void setRefreshing(bool on);
    void syncBubbles();

    Session &m_session;
    QString m_text;
    bool m_sending = false;
    bool m_refreshing = false;
    ui::KeptRowsModel m_bubbles;
    // The bubbles made so far, by message id, on the local day they were made for ("today").
    QHash<qint64, ui::KeptRowsModel::Row> m_made;
    QDate m_madeOn;
    bool m_syncDue = false;
};

} // namespace corvane::ui::tasks
