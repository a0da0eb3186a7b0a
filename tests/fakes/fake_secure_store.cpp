/*
 * Keeps values in a hash, behind a public switch that makes reads and writes fail.
 */
#include "fake_secure_store.h"

namespace corvane::fakes {

QCoro::Task<std::optional<QString>> FakeSecureStore::read(QString key)
{
    if (!available || !values.contains(key))
        co_return std::nullopt;
    co_return values.value(key);
}

QCoro::Task<bool> FakeSecureStore::write(QString key, QString value)
{
    // Counted before the check, so refused writes are included.
    ++writes;
    if (!available)
        co_return false;
    values.insert(key, value);
    co_return true;
}

QCoro::Task<bool> FakeSecureStore::remove(QString key)
{
    values.remove(key);
    co_return available;
}

} // namespace corvane::fakes
