/*
 * Answers initialize() and show() as the test has set beforehand, and records the calls. A
 * successful initialize() stores the handler that tap() calls with a shown notification's payload.
 * The failNext fields and holdInit are taken with std::exchange, so each setting affects one call.
 */
#include "fake_notification_port.h"

namespace corvane::test {

namespace {

// Always suspends and leaves the coroutine's handle in the slot, where releaseInit() finds it.
struct Hold {
    std::coroutine_handle<> *slot;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) noexcept { *slot = h; }
    void await_resume() const noexcept {}
};

} // namespace

QCoro::Task<std::optional<NotificationError>> FakeNotificationPort::initialize(NotificationSettings s, TapHandler onTap)
{
    ++initCalls;
    if (std::exchange(holdInit, false))
        co_await Hold{&m_heldInit};
    // Checked after the hold, so a test can still choose a failure while initialize() waits. On
    // failure the settings and the handler stay as they were.
    if (failNextInit) {
        auto error = std::exchange(failNextInit, std::nullopt);
        co_return error;
    }
    settings = std::move(s);
    m_onTap = std::move(onTap);
    co_return std::nullopt;
}

QCoro::Task<std::optional<NotificationError>> FakeNotificationPort::show(int id, QString title, QString body, QString payload)
{
    if (failNextShow) {
        auto error = std::exchange(failNextShow, std::nullopt);
        co_return error;
    }
    const Shown n{id, title, body, payload};
    shown.append(n);
    // A known id is replaced in its place in current, while shown keeps both calls.
    for (int i = 0; i < current.size(); ++i) {
        if (current[i].id == id) {
            current[i] = n;
            co_return std::nullopt;
        }
    }
    current.append(n);
    co_return std::nullopt;
}

void FakeNotificationPort::tap(int id)
{
    for (const auto &n : current) {
        if (n.id == id && m_onTap)
            m_onTap(n.payload);
    }
}

} // namespace corvane::test

namespace corvane::test {

void FakeNotificationPort::releaseInit()
{
    // Emptied before resuming, so a second call does nothing.
    if (auto h = std::exchange(m_heldInit, {}))
        h.resume();
}

} // namespace corvane::test
