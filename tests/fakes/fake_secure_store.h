#pragma once

#include "platform/secure_store.h"

#include <QHash>

namespace corvane::fakes {

// In-memory secure store. `available = false` makes every write fail, as a machine without a keychain does.
class FakeSecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

    QHash<QString, QString> values;
    bool available = true;
    int writes = 0;
};

} // namespace corvane::fakes
