#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace corvane {

// Secure storage for the one secret the app keeps. A store that cannot write reports false:
// the caller then keeps the secret in memory only; there is no file fallback.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    // Nullopt when the key is absent or the store cannot be read.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    virtual QCoro::Task<bool> remove(QString key) = 0;

    static SecureStore &instance(); // the keychain store unless one was set
    static void setInstance(SecureStore *store);
};

// The platform keychain (Secret Service on Linux, Credential Manager on Windows).
class KeychainStore final : public SecureStore {
public:
    explicit KeychainStore(QString service = QStringLiteral("Corvane"));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

private:
    QString m_service;
};

} // namespace corvane
