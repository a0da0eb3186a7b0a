#pragma once

#include <gtest/gtest.h>

#include <QQuickWindow>

namespace corvane::test {

// Qt's software scene graph frees a texture whose item (or cached image) went only at the next frame
// of some window; the end of the last window alone keeps it for good. At the end of a test program,
// after every window of its tests has gone, two throwaway windows draw once each: the first frees
// what items let go, the end of the first lets go of the images no item holds any more (Qt drops its
// image cache when a window ends), and the second frees those.
class ClosedItemsRelease : public ::testing::Environment {
public:
    void TearDown() override
    {
        for (int round = 0; round < 2; ++round) {
            // Drawn off screen without turning the event loop: nothing else of the ended tests runs.
            QQuickWindow window;
            window.resize(8, 8);
            (void)window.grabWindow();
        }
    }
};

inline const auto *const closedItemsRelease = ::testing::AddGlobalTestEnvironment(new ClosedItemsRelease);

} // namespace corvane::test
