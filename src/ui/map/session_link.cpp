/*
 * Resolves which session to follow and keeps one change connection to it. Linking does not run the
 * callback, so owners do their first update themselves.
 */
#include "ui/map/session_link.h"

#include "api/session.h"
#include "ui/root_view.h"

namespace corvane::ui {

SessionLink::SessionLink(QObject *owner, std::function<void()> changed)
    : m_owner(owner)
    , m_changed(std::move(changed))
{
    relink();
}

SessionLink::~SessionLink() { QObject::disconnect(m_link); }

Session *SessionLink::get() const { return m_isGiven ? m_given.get() : RootView::appSession(); }

bool SessionLink::set(Session *session)
{
    if (m_isGiven && session == m_given)
        return false;
    m_given = session;
    // Null returns to the app's session; a given session that is later destroyed does not.
    m_isGiven = session != nullptr;
    relink();
    return true;
}

void SessionLink::relink()
{
    Session *s = get();
    if (s == m_linked)
        return;
    QObject::disconnect(m_link);
    m_linked = s;
    if (s)
        m_link = QObject::connect(s, &Observable::changed, m_owner, [this] { m_changed(); });
}

} // namespace corvane::ui
