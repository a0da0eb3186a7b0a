/*
 * Switches between the section's two pages and passes the wish for another tachograph on to the
 * change page.
 */
#include "ui/tacho_section/tacho_section.h"

#include "ui/tacho/tacho_chooser.h"

namespace corvane::ui::tacho_section {

void TachoSectionModel::setService(QObject *service)
{
    if (m_service == service)
        return;
    m_service = service;
    emit changed();
}

void TachoSectionModel::show(int index)
{
    if (index != 0 && index != 1)
        return;
    m_tab = index;
    // Not reset when page 0 is shown again, so the card page stays built.
    if (index == 1)
        m_cardVisited = true;
    emit changed();
}

void TachoSectionModel::changeTachograph()
{
    if (auto *service = qobject_cast<tacho::TachoService *>(m_service.data()))
        tacho::ChangePageModel::change(service);
}

} // namespace corvane::ui::tacho_section
