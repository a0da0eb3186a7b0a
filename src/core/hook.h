#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace corvane::core {

// What Hook::set hands back; 0 stands for "nothing set".
using HookToken = std::uint64_t;

namespace detail {

// The slot that every Hook is: set() hands back a token; clear() empties the slot only while it
// still holds what that token set.
template<class Function>
class HookSlot {
public:
    using Token = HookToken;

    Token set(Function fn)
    {
        m_fn = std::move(fn);
        m_token = m_fn ? ++m_lastToken : 0;
        return m_token;
    }

    // True when the slot held what `token` set and is now empty.
    bool clear(Token token)
    {
        if (token == 0 || token != m_token)
            return false;
        m_fn = nullptr;
        m_token = 0;
        return true;
    }

    // Empties the slot whoever filled it (a store going back to a fresh start).
    void reset()
    {
        m_fn = nullptr;
        m_token = 0;
    }

    bool isSet() const { return bool(m_fn); }
    explicit operator bool() const { return isSet(); }
    // True while the slot holds what `token` set.
    bool holds(Token token) const { return token != 0 && token == m_token; }

    // The callback (empty when none is set). Callers keep a copy while it runs: the callback may
    // set or clear the hook meanwhile.
    const Function &function() const { return m_fn; }

private:
    Function m_fn;
    Token m_token = 0;
    Token m_lastToken = 0;
};

} // namespace detail

template<class Signature>
class Hook;

// One callback slot that a screen fills while it is shown. set() hands back a token; clear() empties
// the slot only while it still holds what that token set, so a screen closing after another one took
// the slot over does not cut the newer screen off. Calling an empty hook does nothing.
// Event-loop thread only.
template<class... Args>
class Hook<void(Args...)> : public detail::HookSlot<std::function<void(Args...)>> {
public:
    using Function = std::function<void(Args...)>;

    // Calls the callback when one is set; true when it was called.
    bool operator()(Args... args) const
    {
        if (!this->isSet())
            return false;
        // A copy: the callback may set or clear the hook while it runs.
        const Function fn = this->function();
        fn(std::forward<Args>(args)...);
        return true;
    }
};

// A slot whose callback gives a result (an upload, a fetch): the owner takes function() and calls
// it where it can use the result.
template<class R, class... Args>
class Hook<R(Args...)> : public detail::HookSlot<std::function<R(Args...)>> {
public:
    using Function = std::function<R(Args...)>;
};

} // namespace corvane::core
