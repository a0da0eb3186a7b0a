#pragma once

#include "core/clock.h"
#include "core/completer.h"

#include <QCoroTask>
#include <QObject>

namespace corvane {

// A pause on `clock` on behalf of `owner`: true after `delay`, false at once (from inside the
// owner's destruction) when the owner goes first. A coroutine that waits for its owner's timer is
// thus resumed when the owner ends, never left suspended for good with its frame lost.
inline QCoro::Task<bool> pauseFor(Clock &clock, Millis delay, QObject *owner)
{
    Completer<bool> done;
    clock.singleShot(delay, owner, [done]() mutable { done.complete(true); });
    const auto gone = QObject::connect(owner, &QObject::destroyed, [done]() mutable { done.complete(false); });
    const bool inTime = co_await done;
    QObject::disconnect(gone);
    co_return inTime;
}

} // namespace corvane
