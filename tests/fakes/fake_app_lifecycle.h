#pragma once

#include "platform/app_lifecycle.h"

namespace corvane::fakes {

// The app lifecycle moved by hand, as the window would move it.
class FakeAppLifecycle final : public AppLifecycle {
public:
    using AppLifecycle::AppLifecycle;
    using AppLifecycle::setState;
};

} // namespace corvane::fakes
