#pragma once

#include <QPointingDevice>
#include <QTest>

namespace corvane::test {

// The simulated touch screen of the test process. Qt keeps a registered input device for the rest of
// the run (its delivery agents remember every device that sent them an event), so the tests share one
// made on first use instead of each fixture making one and dropping it.
inline QPointingDevice *touchScreen()
{
    static QPointingDevice *const device = QTest::createTouchDevice();
    return device;
}

} // namespace corvane::test
