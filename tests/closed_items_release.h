#pragma once

#include "window_driver.h"

#include <gtest/gtest.h>

namespace corvane::test {

// At the end of a test program, after every window of its tests has gone, lets Qt free the textures
// of items and cached images that went after their window's last frame (see fakes::releaseClosedItems).
class ClosedItemsRelease : public ::testing::Environment {
public:
    void TearDown() override { fakes::releaseClosedItems(); }
};

inline const auto *const closedItemsRelease = ::testing::AddGlobalTestEnvironment(new ClosedItemsRelease);

} // namespace corvane::test
