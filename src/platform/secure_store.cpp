/*
 * Reads, writes and removes secrets in the platform keychain, one QtKeychain job per call. Each
 * operation gives its job the service name and key, starts it and suspends until it finishes, so
 * an event loop has to run meanwhile. Callers reach the store through instance(), which prefers
 * the one handed to setInstance().
 */
#include "platform/secure_store.h"

#include "core/log.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

namespace corvane {

namespace {
SecureStore *g_store = nullptr;

QCoro::Task<bool> runJob(QKeychain::Job *job)
{
    // With auto-delete off, `owner` alone frees the job, which has to outlive its finished signal
    // so that error() can still be read.
    job->setAutoDelete(false);
    std::unique_ptr<QKeychain::Job> owner(job);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return job->error() == QKeychain::NoError;
}
} // namespace

SecureStore &SecureStore::instance()
{
    // The pointer is only borrowed; setting null leads back to the keychain store.
    if (!g_store) {
        static KeychainStore keychain;
        return keychain;
    }
    return *g_store;
}

void SecureStore::setInstance(SecureStore *store) { g_store = store; }

KeychainStore::KeychainStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainStore::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    job->setAutoDelete(false);
    std::unique_ptr<QKeychain::ReadPasswordJob> owner(job);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    // An absent key is an ordinary answer and goes unlogged; other errors give the same nullopt,
    // but with a warning.
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError) {
        qCWarning(lcCore) << "secure storage could not be read:" << job->errorString();
        co_return std::nullopt;
    }
    co_return job->textData();
}

QCoro::Task<bool> KeychainStore::write(QString key, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    const bool ok = co_await runJob(job);
    if (!ok)
        qCWarning(lcCore) << "secure storage is not available; the secret stays in memory only";
    co_return ok;
}

QCoro::Task<bool> KeychainStore::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    co_return co_await runJob(job);
}

} // namespace corvane
