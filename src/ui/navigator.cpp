/*
 * Keeps the page stack as a list model whose last row is the top page. Each change of the list
 * goes between the matching begin and end calls, then topChanged() refreshes the top flag and
 * emits stackChanged(); a reset needs only the signal. Overlays are merely counted here, and
 * closing them is asked for by signal.
 */
#include "ui/navigator.h"

namespace corvane::ui {

Navigator::Navigator(QObject *parent) : QAbstractListModel(parent) {}

Navigator &Navigator::instance()
{
    static auto *navigator = new Navigator(); // lives until the process ends
    return *navigator;
}

int Navigator::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_pages.size()); }

QVariant Navigator::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_pages.size())
        return {};
    const Page &page = m_pages.at(index.row());
    switch (role) {
    case SourceRole:
        return page.source;
    case PropertiesRole:
        return page.properties;
    case PageIdRole:
        return page.id;
    case IsTopRole:
        // Worked out from the row, not stored, so a push or a removal can change it for a page
        // that itself did not move; topChanged() tells the views.
        return index.row() == m_pages.size() - 1;
    }
    return {};
}

QHash<int, QByteArray> Navigator::roleNames() const
{
    return {{SourceRole, "pageSource"}, {PropertiesRole, "pageProperties"}, {PageIdRole, "pageId"}, {IsTopRole, "isTop"}};
}

// Takes the former top row, or -1 when that page is gone. A push onto two pages passes 1: row 1 is
// announced as no longer top, then row 2 as the new top.
void Navigator::topChanged(int oldTopRow)
{
    if (oldTopRow >= 0 && oldTopRow < m_pages.size())
        emit dataChanged(index(oldTopRow), index(oldTopRow), {IsTopRole});
    if (!m_pages.isEmpty())
        emit dataChanged(index(int(m_pages.size()) - 1), index(int(m_pages.size()) - 1), {IsTopRole});
    emit stackChanged();
}

int Navigator::setRoot(const QVariant &source, const QVariantMap &properties)
{
    emit closeOverlaysRequested();
    beginResetModel();
    // Ids keep counting up over a new root, so an id kept from an earlier stack does not match a
    // new page.
    m_pages = {Page{m_nextId++, source, properties}};
    endResetModel();
    emit stackChanged();
    return m_pages.first().id;
}

int Navigator::push(const QVariant &source, const QVariantMap &properties)
{
    // Must be read before the append; it is -1 for an empty stack, which topChanged() skips.
    const int oldTop = int(m_pages.size()) - 1;
    beginInsertRows({}, int(m_pages.size()), int(m_pages.size()));
    m_pages.append(Page{m_nextId++, source, properties});
    endInsertRows();
    topChanged(oldTop);
    return m_pages.last().id;
}

bool Navigator::pop()
{
    if (m_pages.size() <= 1)
        return false;
    return remove(m_pages.last().id);
}

void Navigator::popToFirst()
{
    emit closeOverlaysRequested();
    if (m_pages.size() > 1) {
        // The range includes both ends: with four pages, rows 1 to 3 go.
        beginRemoveRows({}, 1, int(m_pages.size()) - 1);
        m_pages.resize(1);
        endRemoveRows();
        topChanged(-1);
    } else {
        emit stackChanged();
    }
}

bool Navigator::remove(int pageId)
{
    // Starts at row 1, so the first page's id is treated like an unknown one.
    for (int row = 1; row < m_pages.size(); ++row) {
        if (m_pages.at(row).id != pageId)
            continue;
        beginRemoveRows({}, row, row);
        m_pages.removeAt(row);
        endRemoveRows();
        topChanged(-1);
        return true;
    }
    return false;
}

void Navigator::overlayOpened()
{
    ++m_overlays;
    emit stackChanged();
}

void Navigator::overlayClosed()
{
    // Stops at zero, since a negative count would keep firstPageInFront false with nothing open.
    if (m_overlays > 0)
        --m_overlays;
    emit stackChanged();
}

} // namespace corvane::ui
