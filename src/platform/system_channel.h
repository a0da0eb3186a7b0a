#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>

#include <stdexcept>

namespace corvane {

// The app's own platform channel "corvane/system": a method name in, an answer out. A host that
// registers no handler (the desktop) fails every call with SystemChannelError.
class SystemChannel {
public:
    static inline const QString kName = QStringLiteral("corvane/system");

    virtual ~SystemChannel() = default;
    // The platform's answer; an invalid QVariant is no answer. Raises on any failure of the call.
    virtual QCoro::Task<QVariant> invoke(QString method) = 0;

    static SystemChannel &instance(); // the host's own unless one was set
    static void setInstance(SystemChannel *channel);
};

class SystemChannelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The desktop host: no handler is registered, so every call fails.
class NoSystemChannel final : public SystemChannel {
public:
    QCoro::Task<QVariant> invoke(QString method) override;
};

} // namespace corvane
