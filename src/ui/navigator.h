#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QQmlEngine>
#include <QVariant>
#include <QVariantMap>

namespace corvane::ui {

// The app's one page stack. The first page (the root or home page) is never popped; pages below
// the top stay alive and keep their state. Dialogs and sheets opened over the pages count as
// overlays: popping to the first page asks every one of them to close.
// Rows are pages, bottom first. Event-loop thread only.
class Navigator : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int depth READ depth NOTIFY stackChanged)
    Q_PROPERTY(int overlayCount READ overlayCount NOTIFY stackChanged)
    Q_PROPERTY(int topPageId READ topPageId NOTIFY stackChanged)
    // True when the first page is on top and nothing is opened over it.
    Q_PROPERTY(bool firstPageInFront READ firstPageInFront NOTIFY stackChanged)
public:
    enum Role { SourceRole = Qt::UserRole + 1, PropertiesRole, PageIdRole, IsTopRole };

    explicit Navigator(QObject *parent = nullptr);
    static Navigator &instance();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int depth() const { return int(m_pages.size()); }
    int overlayCount() const { return m_overlays; }
    int topPageId() const { return m_pages.isEmpty() ? 0 : m_pages.last().id; }
    bool firstPageInFront() const { return m_pages.size() <= 1 && m_overlays == 0; }

    // `source` is a QML file URL or a Component; `properties` are set on the page when made.
    // Returns the page's id.
    Q_INVOKABLE int setRoot(const QVariant &source, const QVariantMap &properties = {});
    Q_INVOKABLE int push(const QVariant &source, const QVariantMap &properties = {});
    // Pops the top page; false when only the first page is left.
    Q_INVOKABLE bool pop();
    // Closes every overlay and every page above the first.
    Q_INVOKABLE void popToFirst();
    // Removes a page that is not the first, on top or not; false for an unknown id.
    Q_INVOKABLE bool remove(int pageId);

    // A short message at the bottom of the window (the window's snack bar shows it).
    Q_INVOKABLE void showMessage(const QString &text) { emit messageRequested(text); }

    // Kept by dialogs and sheets while they are open.
    Q_INVOKABLE void overlayOpened();
    Q_INVOKABLE void overlayClosed();

signals:
    void stackChanged();
    // Every open dialog, sheet and pop-up closes when this is emitted.
    void closeOverlaysRequested();
    void messageRequested(const QString &text);

private:
    struct Page {
        int id;
        QVariant source;
        QVariantMap properties;
    };
    void topChanged(int oldTopRow);

    QList<Page> m_pages;
    int m_nextId = 1;
    int m_overlays = 0;
};

} // namespace corvane::ui
