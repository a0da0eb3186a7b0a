#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

namespace corvane {

class Session;

// Picks the root page from the session state: a progress page while starting, then the login,
// PIN or home page. Without a session (a window loaded on its own) it stays on the progress page.
class RootView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "starting", "needLogin", "needPin" or "ready".
    Q_PROPERTY(QString page READ page NOTIFY pageChanged)
    // The QML file of that page.
    Q_PROPERTY(QUrl pageSource READ pageSource NOTIFY pageChanged)
public:
    explicit RootView(QObject *parent = nullptr);

    // The session every new root view follows; set by start-up before the window loads.
    static void setAppSession(Session *session);
    static Session *appSession();

    QString page() const { return m_page; }
    QUrl pageSource() const { return sourceOf(m_page); }
    static QUrl sourceOf(const QString &page);
    void setPage(const QString &page);

signals:
    void pageChanged();

private:
    void follow();

    QPointer<Session> m_session;
    QString m_page = QStringLiteral("starting");
};

} // namespace corvane
