#pragma once

#include "update/app_release.h"

#include <QCoroTask>

#include <functional>

namespace corvane {

// Where the release dialog is shown: the UI implements it over the root page stack, tests record.
class ReleasePresenter {
public:
    virtual ~ReleasePresenter() = default;
    // Whether the root page stack is there to show a dialog over.
    virtual bool rootReady() const = 0;
    // Shows the dialog and completes when it has closed. `onLater` runs when the driver puts the
    // release off.
    virtual QCoro::Task<void> present(AppRelease release, bool forced, std::function<void()> onLater) = 0;
};

} // namespace corvane
