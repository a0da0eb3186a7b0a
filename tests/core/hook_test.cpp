#include "core/hook.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <QString>

using corvane::core::Hook;

TEST(Hook, AScreenClearsOnlyTheCallbackItSet)
{
    Hook<void(const QString &)> hook;
    QStringList calls;
    EXPECT_FALSE(hook("nobody listens"));

    const auto first = hook.set([&](const QString &s) { calls << "first " + s; });
    EXPECT_TRUE(hook("a"));
    // A second screen takes the slot over; the first one closing afterwards must not empty it.
    const auto second = hook.set([&](const QString &s) { calls << "second " + s; });
    EXPECT_NE(first, second);
    EXPECT_FALSE(hook.clear(first));
    EXPECT_TRUE(hook("b"));
    EXPECT_TRUE(hook.clear(second));
    EXPECT_FALSE(hook.isSet());
    EXPECT_FALSE(hook("c"));
    EXPECT_FALSE(hook.clear(second));
    EXPECT_EQ(calls, QStringList({"first a", "second b"}));
}

TEST(Hook, ACallbackMayClearItselfWhileItRuns)
{
    Hook<void(int)> hook;
    int seen = 0;
    Hook<void(int)>::Token token = 0;
    token = hook.set([&](int v) {
        seen = v;
        hook.clear(token);
    });
    EXPECT_TRUE(hook(4));
    EXPECT_EQ(seen, 4);
    EXPECT_FALSE(hook.isSet());
}

TEST(Hook, AHookWithAResultKeepsItsCallbackAcrossAnOwnerChange)
{
    Hook<int(int)> hook;
    EXPECT_FALSE(hook);
    const auto token = hook.set([](int v) { return v * 2; });
    EXPECT_TRUE(hook.holds(token));
    EXPECT_EQ(hook.function()(21), 42);
    // A caller that keeps the callback across a wait still has it after the owner cleared the slot.
    const auto kept = hook.function(); // a copy
    EXPECT_TRUE(hook.clear(token));
    EXPECT_FALSE(hook);
    EXPECT_EQ(kept(5), 10);
    hook.set([](int v) { return v; });
    hook.reset();
    EXPECT_FALSE(hook.isSet());
}
