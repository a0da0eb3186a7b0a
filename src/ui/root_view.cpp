#include "ui/root_view.h"

namespace corvane {

RootView::RootView(QObject *parent) : QObject(parent) {}

void RootView::setPage(const QString &page)
{
    if (page == m_page)
        return;
    m_page = page;
    emit pageChanged();
}

} // namespace corvane
