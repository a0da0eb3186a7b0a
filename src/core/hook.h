#pragma once

#include <cstdint>
#include <functional>
#include <utility>

namespace corvane::core {

// What Hook::set hands back; 0 stands for "nothing set".
using HookToken = std::uint64_t;

template<class Signature>
class Hook;

// One callback slot that an owner (a screen, the home shell) fills while it lives. set() hands back
// a token; clear() empties the slot only while it still holds what that token set, so an owner
// ending after another one took the slot over does not cut the newer owner off. A void hook called
// while empty does nothing; a hook with a result is called only after checking that it is set.
// Event-loop thread only.
template<class R, class... Args>
class Hook<R(Args...)> {
public:
    using Token = HookToken;
    using Function = std::function<R(Args...)>;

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

    // A copy of the callback, for a caller that keeps it across an await: the owner may clear
    // the slot meanwhile.
    Function function() const { return m_fn; }

    // Void hooks: calls the callback when one is set; true when it was called.
    // Hooks with a result: calls the callback, which must be set.
    decltype(auto) operator()(Args... args) const
    {
        // A copy: the callback may set or clear the hook while it runs.
        const Function fn = m_fn;
        if constexpr (std::is_void_v<R>) {
            if (!fn)
                return false;
            fn(std::forward<Args>(args)...);
            return true;
        } else {
            return fn(std::forward<Args>(args)...);
        }
    }

private:
    Function m_fn;
    Token m_token = 0;
    Token m_lastToken = 0;
};

} // namespace corvane::core
