#pragma once

#include "core/completer.h"

#include <QCoroTask>
#include <QObject>

#include <optional>
#include <tuple>
#include <type_traits>

namespace corvane {

// The arguments of the next `signal` of `sender`, or nullopt at once (from inside the sender's
// destruction) when the sender goes first. A coroutine waiting for an object's answer (a sheet's
// model, say) is thus resumed when the object ends, never left suspended for good with its frame lost.
template<class Sender, class Owner, class... Args>
QCoro::Task<std::optional<std::tuple<std::decay_t<Args>...>>> nextSignal(Sender *sender, void (Owner::*signal)(Args...))
{
    using Values = std::tuple<std::decay_t<Args>...>;
    Completer<std::optional<Values>> said;
    const auto fired = QObject::connect(sender, signal, [said](Args... args) mutable {
        said.complete(std::optional<Values>(std::in_place, args...));
    });
    const auto gone = QObject::connect(sender, &QObject::destroyed, [said]() mutable { said.complete(std::nullopt); });
    std::optional<Values> values = co_await said;
    QObject::disconnect(fired);
    QObject::disconnect(gone);
    co_return values;
}

} // namespace corvane
