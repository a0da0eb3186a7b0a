#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace corvane {

// Picks the root page from the session state: a progress indicator while starting, then the
// login, PIN or home page.
class RootView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString page READ page NOTIFY pageChanged)
public:
    explicit RootView(QObject *parent = nullptr);

    QString page() const { return m_page; }
    void setPage(const QString &page);

signals:
    void pageChanged();

private:
    QString m_page = QStringLiteral("starting");
};

} // namespace corvane
