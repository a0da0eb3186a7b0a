#pragma once

#include "ui/update_dialog_model.h"
#include "update/release_presenter.h"

#include <QObject>
#include <QPointer>

namespace corvane::ui {

// Shows the release dialog over the root page stack: the window's dialog layer binds to `dialog`,
// which is set while one is open. Event-loop thread only.
class UpdateDialogHost : public QObject, public ReleasePresenter {
    Q_OBJECT
    Q_PROPERTY(corvane::ui::UpdateDialogModel *dialog READ dialog NOTIFY dialogChanged)
public:
    using QObject::QObject;
    static UpdateDialogHost &instance();

    UpdateDialogModel *dialog() const { return m_dialog; }

    // The root page stack has its first page.
    bool rootReady() const override;
    QCoro::Task<void> present(AppRelease release, bool forced, std::function<void()> onLater) override;

signals:
    void dialogChanged();

private:
    QPointer<UpdateDialogModel> m_dialog;
};

} // namespace corvane::ui
