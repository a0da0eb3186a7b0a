#pragma once

#include <QCoroTask>

#include <functional>

namespace corvane::offline {

// The kind of network the machine is on.
enum class NetKind { free, metered, none };

// The map downloads' question "what network are we on?". The desktop has no facility that tells
// metered and missing networks apart, so the default answers `free`; a real source (or a test)
// installs its own answer. Event-loop thread only.
class Network {
public:
    using Check = std::function<QCoro::Task<NetKind>()>;

    // Asks the installed check.
    static QCoro::Task<NetKind> check();
    // Installs `check`; an empty function restores the default.
    static void setCheck(Check check);
    // The default: always an unmetered connection.
    static QCoro::Task<NetKind> defaultCheck();
};

} // namespace corvane::offline
