// Loaded before a program (LD_PRELOAD), turns every socket's TCP keepalive probes off, whatever the
// program asks: net_bench's BM_IdleHour runs the demo app with it beside the app as built, to count
// what the probes alone cost. Linux only.
#include <dlfcn.h>
#include <sys/socket.h>

extern "C" int setsockopt(int fd, int level, int name, const void *value, socklen_t size)
{
    using Real = int (*)(int, int, int, const void *, socklen_t);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "setsockopt"));
    if (level == SOL_SOCKET && name == SO_KEEPALIVE) {
        const int off = 0;
        return real(fd, level, name, &off, sizeof off);
    }
    return real(fd, level, name, value, size);
}
