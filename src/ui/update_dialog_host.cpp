/*
 * Publishes one release dialog model at a time and suspends present() until that model closes.
 */
#include "ui/update_dialog_host.h"

#include "platform/url_opener.h"
#include "ui/navigator.h"

#include <QCoroSignal>

namespace corvane::ui {

UpdateDialogHost &UpdateDialogHost::instance()
{
    static auto *host = new UpdateDialogHost(); // lives until the process ends
    return *host;
}

bool UpdateDialogHost::rootReady() const { return Navigator::instance().depth() > 0; }

QCoro::Task<void> UpdateDialogHost::present(AppRelease release, bool forced, std::function<void()> onLater)
{
    QPointer<UpdateDialogModel> model =
        new UpdateDialogModel(std::move(release), forced, std::move(onLater), UrlOpener::instance(), this);
    m_dialog = model;
    emit dialogChanged();
    co_await qCoro(model.data(), &UpdateDialogModel::closed);
    // Another present() may have replaced m_dialog during the wait; only this call's own model is
    // cleared.
    if (m_dialog == model) {
        m_dialog = nullptr;
        emit dialogChanged();
    }
    // Resumption can happen inside the model's closed() emission, so deletion waits for the event
    // loop.
    if (model)
        model->deleteLater();
}

} // namespace corvane::ui
