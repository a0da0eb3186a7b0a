// The file calls of libc are wrapped here, in the test program, so that a child process can end
// between any two of them. Outside such a child every wrapper only passes the call on.
#include "file_call_kill.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Exit codes by which the parent tells how the child ended. They must differ from each other and
// from 0, which means that the work got through.
constexpr int kKilledCode = 77;
constexpr int kFailedCode = 78;

// Calls left before the child ends; negative outside a child.
int g_callsLeft = -1;

// With a counter of 2, two calls pass and the third ends the process before the real function is
// reached, so that call leaves no trace on disk.
void beforeFileCall()
{
    if (g_callsLeft < 0)
        return;
    if (g_callsLeft == 0)
        ::_exit(kKilledCode);
    --g_callsLeft;
}

// RTLD_NEXT searches the libraries loaded after this program, so it finds the function of libc and
// not the wrapper of the same name, which would call itself for ever. The cast is unchecked: F
// must match the real signature exactly.
template<class F>
F next(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int open64(const char *path, int flags, ...)
{
    mode_t mode = 0;
    // Callers pass a mode only with these flags, and reading an absent argument is undefined.
    // O_TMPFILE shares a bit with O_DIRECTORY, so the whole mask is compared; a simple test would
    // also match the opening of a directory.
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = mode_t(va_arg(args, int));
        va_end(args);
    }
    beforeFileCall();
    // Looked up at the first call that gets this far and kept for later ones.
    static const auto real = next<int (*)(const char *, int, ...)>("open64");
    return real(path, flags, mode);
}

int linkat(int fromDir, const char *from, int toDir, const char *to, int flags)
{
    beforeFileCall();
    static const auto real = next<int (*)(int, const char *, int, const char *, int)>("linkat");
    return real(fromDir, from, toDir, to, flags);
}

int rename(const char *from, const char *to)
{
    beforeFileCall();
    static const auto real = next<int (*)(const char *, const char *)>("rename");
    return real(from, to);
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags)
{
    beforeFileCall();
    static const auto real = next<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2");
    return real(fromDir, from, toDir, to, flags);
}

int unlink(const char *path)
{
    beforeFileCall();
    static const auto real = next<int (*)(const char *)>("unlink");
    return real(path);
}

int fsync(int fd)
{
    beforeFileCall();
    static const auto real = next<int (*)(int)>("fsync");
    return real(fd);
}

int fdatasync(int fd)
{
    beforeFileCall();
    static const auto real = next<int (*)(int)>("fdatasync");
    return real(fd);
}

int futimens(int fd, const struct timespec times[2])
{
    beforeFileCall();
    static const auto real = next<int (*)(int, const struct timespec *)>("futimens");
    return real(fd, times);
}

int fchmod(int fd, mode_t mode)
{
    beforeFileCall();
    static const auto real = next<int (*)(int, mode_t)>("fchmod");
    return real(fd, mode);
}

int ftruncate(int fd, off_t size)
{
    beforeFileCall();
    static const auto real = next<int (*)(int, off_t)>("ftruncate");
    return real(fd, size);
}

} // extern "C"

namespace corvane::test {

// Memory changed by the work, failed test checks included, is lost with the child; only what it
// did to files can be examined afterwards.
ChildEnd endAtFileCall(int call, const std::function<void()> &work)
{
    // The child inherits a copy of unwritten output, which could appear twice if it were still
    // buffered at the fork.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A process of its own draws names of its own, as a fresh start of the app would.
        QRandomGenerator::global()->discard(quint64(::getpid() % 4096) * 16);
        // Set only in the child's copy of the variable, so the parent's file calls keep passing
        // through.
        g_callsLeft = call;
        // An exception must not leave this block, or the child would carry on with the rest of the
        // test program as a second process.
        try {
            work();
        } catch (...) {
            ::_exit(kFailedCode);
        }
        ::_exit(0);
    }
    if (pid < 0)
        return ChildEnd::Failed;
    int status = 0;
    // A child ended by a signal, such as a crash, has no exit code and counts as failed.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return ChildEnd::Failed;
    switch (WEXITSTATUS(status)) {
    case 0:
        return ChildEnd::Finished;
    case kKilledCode:
        return ChildEnd::Killed;
    default:
        return ChildEnd::Failed;
    }
}

// Work with three wrapped calls is killed at 0, 1 and 2, then finishes at 3, and 3 is returned.
// Files left by one killed child are still there for the next unless afterEach clears them.
int killAtEachFileCall(const std::function<void()> &work, const std::function<void()> &afterEach)
{
    for (int call = 0;; ++call) {
        const ChildEnd end = endAtFileCall(call, work);
        if (end == ChildEnd::Finished)
            return call;
        if (end == ChildEnd::Failed) {
            ADD_FAILURE() << "the child failed before its file call " << call;
            return 0;
        }
        if (afterEach)
            afterEach();
    }
}

} // namespace corvane::test
