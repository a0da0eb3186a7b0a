/*
 * Builds the release dialog's texts from one release and carries out its buttons. update() tries
 * the links and records the outcome in m_storeOpened and m_error, which storeLine() and
 * laterVisible() then read. later() and dismiss() both end in close(), the one place that emits
 * closed().
 */
#include "ui/update_dialog_model.h"

#include "i18n/tr.h"
#include "platform/url_opener.h"

namespace corvane::ui {

UpdateDialogModel::UpdateDialogModel(AppRelease release, bool forced, std::function<void()> onLater,
                                     UrlOpener &opener, QObject *parent)
    : QObject(parent)
    , m_release(std::move(release))
    , m_forced(forced)
    , m_onLater(std::move(onLater))
    , m_opener(opener)
{
}

QString UpdateDialogModel::title() const
{
    return i18n::tr(QStringLiteral("Нова версия {version}"), {{QStringLiteral("version"), m_release.version}});
}

QString UpdateDialogModel::lead() const
{
    return m_forced ? i18n::tr(QStringLiteral("Има нова версия – трябва да обновиш приложението."))
                    : i18n::tr(QStringLiteral("Има по-нова версия на приложението."));
}

QString UpdateDialogModel::storeLine() const
{
    if (!m_release.inStore())
        return {};
    const i18n::Args store{{QStringLiteral("store"), m_release.storeName()}};
    return m_storeOpened ? i18n::tr(QStringLiteral("Обнови от {store} и пусни приложението пак."), store)
                         : i18n::tr(QStringLiteral("Новата версия е в {store}."), store);
}

QString UpdateDialogModel::laterLabel() const { return i18n::tr(QStringLiteral("По-късно")); }

QString UpdateDialogModel::updateLabel() const { return i18n::tr(QStringLiteral("ОБНОВИ")); }

void UpdateDialogModel::later()
{
    // For a forced release this passes only after a failed update() has left a text in m_error.
    if (m_closed || !laterVisible())
        return;
    // The callback runs before closed(), so it has finished before anyone waiting for the dialog
    // continues.
    if (m_onLater)
        m_onLater();
    close();
}

void UpdateDialogModel::dismiss()
{
    if (m_forced)
        return;
    close();
}

void UpdateDialogModel::update()
{
    if (m_closed)
        return;
    if (m_release.inStore()) {
        bool opened = false;
        // The optional app link is tried before the web address, and the first that opens ends the
        // loop, so a failed app link alone leaves no error.
        for (const auto &link : {m_release.appUrl, std::optional<QString>(m_release.url)}) {
            if (link && m_opener.openLink(*link)) {
                opened = true;
                break;
            }
        }
        m_storeOpened = opened;
        m_error = opened ? QString()
                         : i18n::tr(QStringLiteral("Не успях да отворя {store}."),
                                    {{QStringLiteral("store"), m_release.storeName()}});
    } else {
        const bool opened = m_opener.openLink(m_release.url);
        m_error = opened ? QString() : i18n::tr(QStringLiteral("Не успях да отворя връзката."));
    }
    emit updated();
}

void UpdateDialogModel::close()
{
    if (m_closed)
        return;
    // Set before emitting, so a handler that calls back into the model cannot emit closed() twice.
    m_closed = true;
    emit closed();
}

} // namespace corvane::ui
