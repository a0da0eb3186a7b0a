#pragma once

#include "platform/system_channel.h"

#include <QHash>
#include <QStringList>

namespace corvane::fakes {

// Records every method called; answers from `answers` (no entry = no answer) or fails for the
// methods in `failing`.
class FakeSystemChannel final : public SystemChannel {
public:
    QCoro::Task<QVariant> invoke(QString method) override
    {
        calls << method;
        if (failing.contains(method))
            throw SystemChannelError("platform error");
        co_return answers.value(method);
    }

    QStringList calls;
    QHash<QString, QVariant> answers;
    QStringList failing;
};

} // namespace corvane::fakes
