#pragma once

#include <functional>

namespace corvane::test {

// What became of work run in a child process that was to end before one of its file calls.
enum class ChildEnd { Killed, Finished, Failed };

// Runs `work` in a child process that ends itself, as a kill would (no clean-up, no unwinding),
// just before its `call`-th call (counted from 0) to the system that names, fills or dates a file:
// open, link, rename, remove, sync, set times, truncate, change rights.
ChildEnd endAtFileCall(int call, const std::function<void()> &work);

// Runs `work` in a child killed before its first file call, then one killed before its second,
// and so on until a child gets through; `afterEach` runs in this process after each kill. Returns
// how many children were killed (0 when a child failed, which is reported to the test).
int killAtEachFileCall(const std::function<void()> &work, const std::function<void()> &afterEach = {});

} // namespace corvane::test
