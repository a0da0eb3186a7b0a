/*
 * Maps the session's state name to a page name, and that to a QML file. A root view takes the
 * session set at the time of its construction and follows its changes; setting another one later
 * does not move existing views.
 */
#include "ui/root_view.h"

#include "api/session.h"

namespace corvane {

namespace {
QPointer<Session> g_session;
} // namespace

RootView::RootView(QObject *parent)
    : QObject(parent)
    , m_session(g_session)
{
    if (m_session) {
        connect(m_session, &Session::changed, this, &RootView::follow);
        // The signal tells only of later changes, so the present state is read here.
        follow();
    }
}

void RootView::setAppSession(Session *session) { g_session = session; }

Session *RootView::appSession() { return g_session.data(); }

QUrl RootView::sourceOf(const QString &page)
{
    if (page == QLatin1String("needLogin"))
        return QUrl(QStringLiteral("qrc:/qt/qml/Corvane/LoginScreen.qml"));
    if (page == QLatin1String("needPin"))
        return QUrl(QStringLiteral("qrc:/qt/qml/Corvane/PinScreen.qml"));
    if (page == QLatin1String("ready"))
        return QUrl(QStringLiteral("qrc:/qt/qml/Corvane/HomeShell.qml"));
    // Any other name, "starting" included, shows the progress page.
    return QUrl(QStringLiteral("qrc:/qt/qml/Corvane/StartingPage.qml"));
}

void RootView::follow()
{
    if (m_session)
        setPage(toString(m_session->state()));
}

void RootView::setPage(const QString &page)
{
    if (page == m_page)
        return;
    m_page = page;
    emit pageChanged();
}

} // namespace corvane
