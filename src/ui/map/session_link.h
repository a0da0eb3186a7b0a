#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace corvane {
class Session;
}

namespace corvane::ui {

// The session a map component follows: the one it was given, else the app's. `changed` runs on
// every change of that session. Event-loop thread only.
class SessionLink {
public:
    SessionLink(QObject *owner, std::function<void()> changed);
    ~SessionLink();

    Session *get() const;
    // False when `session` is the one followed already.
    bool set(Session *session);

private:
    void relink();

    QObject *m_owner;
    std::function<void()> m_changed;
    QPointer<Session> m_given;
    bool m_isGiven = false;
    QPointer<Session> m_linked;
    QMetaObject::Connection m_link;
};

} // namespace corvane::ui
