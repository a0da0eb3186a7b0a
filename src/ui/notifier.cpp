/*
 * Delivers notices either as pop-ups inside the app or through the system's notification port.
 * init() must succeed before the port is used; until then, and while the app is in the foreground,
 * notify() queues a pop-up. A notice the port refuses also ends up as a pop-up. Open pop-ups sit
 * in m_popups, and closePopup() both removes one and wakes the coroutine waiting on it.
 */
#include "ui/notifier.h"
#include "core/json.h"

#include "ui/dbus_notification_port.h"
#include "ui/log.h"
#include "i18n/lang.h"
#include "i18n/tr.h"

#include <coroutine>

namespace corvane {

namespace {

// Read once, when instance() builds the notifier, so a port set after that has no effect on it.
NotificationPort *g_defaultPort = nullptr;

// Resumes the awaiting coroutine straight from the pop-up's closed() signal.
struct ClosedAwaiter {
    PopupRequest *request;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        // The coroutine resumes inside the emit in closePopup(), while the request still exists.
        // The single-shot connection keeps the handle from being resumed twice.
        QObject::connect(request, &PopupRequest::closed, request, [h] { h.resume(); }, Qt::SingleShotConnection);
    }
    void await_resume() const noexcept {}
};

} // namespace

Notifier::Notifier(NotificationPort &port, QObject *parent) : Observable(parent), m_port(port)
{
    connect(&Lang::instance(), &Lang::changed, this, &Notifier::closeLabelChanged);
}

void Notifier::setDefaultPort(NotificationPort *port) { g_defaultPort = port; }

Notifier &Notifier::instance()
{
    static Notifier *notifier = [] {
        NotificationPort *port = g_defaultPort;
        if (!port)
            port = new DBusNotificationPort(); // lives until the process ends
        return new Notifier(*port);
    }();
    return *notifier;
}

void Notifier::setForeground(bool on)
{
    if (on == m_foreground)
        return;
    m_foreground = on;
    notifyChanged();
}

QCoro::Task<void> Notifier::init()
{
    if (m_ready)
        co_return;
    // Callers arriving during a running attempt share its result instead of initializing the port
    // twice. A failed attempt leaves m_ready false, so a later call can start a new one.
    if (!m_init.isPending())
        m_init = SharedResult<void>::start(initService());
    const SharedResult<void> running = m_init; // outlives this notifier
    co_await running;
}

QCoro::Task<void> Notifier::initService()
{
    NotificationSettings settings;
    settings.channelName = i18n::tr(QStringLiteral("Задачи и съобщения"));
    settings.channelDescription = i18n::tr(QStringLiteral("Нови задачи и съобщения от диспечера"));
    // The notifier may be destroyed while the port is working, so both the tap handler and the
    // code after the await check this pointer before touching members.
    QPointer<Notifier> self(this);
    std::optional<NotificationError> error;
    try {
        // Built before the await: temporaries inside a co_await expression are fragile with GCC 12.
        NotificationPort::TapHandler handler = [self](const QString &payload) {
            if (self)
                self->onTap(payload);
        };
        auto initializing = m_port.initialize(settings, std::move(handler));
        error = co_await std::move(initializing);
    } catch (const std::exception &e) {
        // An exception is turned into the same error value as a refusal, so both take one path: a
        // log line, with m_ready left false.
        error = NotificationError{NotificationError::Reason::callFailed, QString::fromUtf8(e.what())};
    }
    if (!self)
        co_return;
    if (error) {
        qCWarning(lcUi).noquote() << QStringLiteral("notifications: %1: %2").arg(toString(error->reason), json::quoted(error->message));
        co_return;
    }
    m_ready = true;
    notifyChanged();
}

void Notifier::onTap(const QString &payload)
{
    if (m_onTap)
        m_onTap(payload);
    emit tapped(payload);
}

QCoro::Task<void> Notifier::popup(QString title, QString body, QString icon, QString actionLabel,
                                  std::function<void()> action)
{
    // QCoro tasks start at once, so the request is already in m_popups when popup() returns its
    // task. The task itself finishes only when the pop-up is closed.
    QPointer<PopupRequest> request = new PopupRequest(this);
    request->title = std::move(title);
    request->body = std::move(body);
    request->icon = std::move(icon);
    request->actionLabel = std::move(actionLabel);
    request->action = std::move(action);
    m_popups.append(request);
    emit popupChanged();
    co_await ClosedAwaiter{request.data()};
}

QCoro::Task<void> Notifier::system(int id, QString title, QString body, QString payload)
{
    // Unlike notify(), this has no pop-up to fall back on: before a successful init() the message
    // is dropped, and a refusal is only logged.
    if (!m_ready)
        co_return;
    try {
        auto showing = m_port.show(id, std::move(title), std::move(body), std::move(payload));
        if (const auto error = co_await std::move(showing))
            qCWarning(lcUi).noquote() << QStringLiteral("notifications: %1: %2").arg(toString(error->reason), json::quoted(error->message));
    } catch (const std::exception &e) {
        qCWarning(lcUi) << "notifications:" << e.what();
    }
}

void Notifier::popupOf(Notice notice)
{
    // popupBody replaces body in the app when it is set. Only the chosen branch is evaluated, so
    // just one of the two is moved from.
    popup(std::move(notice.title), notice.popupBody.isEmpty() ? std::move(notice.body) : std::move(notice.popupBody),
          std::move(notice.icon), std::move(notice.actionLabel), std::move(notice.action));
}

Notifier::Delivery Notifier::notify(Notice notice)
{
    if (m_foreground || !m_ready) {
        popupOf(std::move(notice));
        return Delivery::popup;
    }
    // Delivery::system names the route tried first; the port may still refuse later and the notice
    // then appears as a pop-up.
    notifyBehind(std::move(notice));
    return Delivery::system;
}

QCoro::Task<void> Notifier::notifyBehind(Notice notice)
{
    QPointer<Notifier> self(this);
    std::optional<NotificationError> error;
    try {
        // The fields are copied, not moved, because popupOf() needs the whole notice if the port
        // refuses it.
        auto showing = m_port.show(notice.id, notice.title, notice.body, notice.payload);
        error = co_await std::move(showing);
    } catch (const std::exception &e) {
        error = NotificationError{NotificationError::Reason::callFailed, QString::fromUtf8(e.what())};
    }
    if (!self || !error)
        co_return;
    qCWarning(lcUi).noquote() << QStringLiteral("notifications: %1: %2; shown in the app")
                                     .arg(toString(error->reason), json::quoted(error->message));
    popupOf(std::move(notice));
}

void Notifier::closePopup(bool runAction)
{
    if (m_popups.isEmpty())
        return;
    // The newest pop-up closes first. It leaves the list before its action runs, so an action that
    // opens another pop-up appends to a list that no longer holds this one.
    PopupRequest *request = m_popups.takeLast();
    emit popupChanged();
    if (runAction && request->action) {
        // A throwing action must not skip closed() below, or the coroutine waiting in popup()
        // would stay suspended.
        try {
            request->action();
        } catch (const std::exception &e) {
            qCWarning(lcUi) << "pop-up action:" << e.what();
        }
    }
    emit request->closed();
    // Deletion is deferred because the request is still emitting closed() when its listeners run.
    request->deleteLater();
}

void Notifier::dismissAll()
{
    // The list is checked again on each pass, so a pop-up opened by a resumed coroutine meanwhile
    // is closed too. No actions run.
    while (!m_popups.isEmpty())
        closePopup(false);
}

// Translated on each read; the constructor forwards language changes as closeLabelChanged so that
// views read it again.
QString Notifier::closeLabel() const { return i18n::tr(QStringLiteral("Затвори")); }

} // namespace corvane
