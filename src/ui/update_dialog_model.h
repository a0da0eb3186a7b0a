#pragma once

#include "update/app_release.h"

#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <functional>

namespace corvane {

class UrlOpener;

namespace ui {

// The release dialog's display values and its two buttons. "По-късно" is offered unless the
// release is forced, and always once opening a link failed. Links open through the URL opener,
// only as absolute http or https URLs. Event-loop thread only.
class UpdateDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the release dialog host")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString lead READ lead CONSTANT)
    Q_PROPERTY(QString storeLine READ storeLine NOTIFY updated)
    Q_PROPERTY(QString notes READ notes CONSTANT)
    Q_PROPERTY(bool hasNotes READ hasNotes CONSTANT)
    Q_PROPERTY(QString error READ error NOTIFY updated)
    Q_PROPERTY(bool forced READ forced CONSTANT)
    Q_PROPERTY(bool laterVisible READ laterVisible NOTIFY updated)
    Q_PROPERTY(QString laterLabel READ laterLabel CONSTANT)
    Q_PROPERTY(QString updateLabel READ updateLabel CONSTANT)
    Q_PROPERTY(QString updateIcon READ updateIcon CONSTANT)
public:
    UpdateDialogModel(AppRelease release, bool forced, std::function<void()> onLater, UrlOpener &opener,
                      QObject *parent = nullptr);

    QString title() const;
    QString lead() const;
    QString storeLine() const;
    QString notes() const { return m_release.notes.value_or(QString()).trimmed(); }
    bool hasNotes() const { return !notes().isEmpty(); }
    QString error() const { return m_error; }
    bool forced() const { return m_forced; }
    bool laterVisible() const { return !m_forced || !m_error.isEmpty(); }
    QString laterLabel() const;
    QString updateLabel() const;
    QString updateIcon() const { return m_release.inStore() ? QStringLiteral("shop") : QStringLiteral("system_update"); }
    bool storeOpened() const { return m_storeOpened; }
    bool isClosed() const { return m_closed; }

    // "По-körно": puts the release off and closes. Ignored when not offered.
    Q_INVOKABLE void later();
    // "ОБНОВИ": opens the store or the download page; the dialog stays open.
    Q_INVOKABLE void update();
    // Closes without putting off (the barrier or back, allowed only when not forced).
    Q_INVOKABLE void dismiss();

signals:
    void updated();
    void closed();

private:
    void close();

    AppRelease m_release;
    bool m_forced;
    std::function<void()> m_onLater;
    UrlOpener &m_opener;
    bool m_storeOpened = false;
    bool m_closed = false;
    QString m_error;
};

} // namespace ui
} // namespace corvane
