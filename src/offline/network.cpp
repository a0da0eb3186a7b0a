#include "offline/network.h"

namespace corvane::offline {

namespace {
Network::Check &installed()
{
    static Network::Check check;
    return check;
}
} // namespace

QCoro::Task<NetKind> Network::check()
{
    if (installed()) {
        const Check current = installed(); // the check may be replaced while it runs
        co_return co_await current();
    }
    co_return co_await defaultCheck();
}

void Network::setCheck(Check check) { installed() = std::move(check); }

QCoro::Task<NetKind> Network::defaultCheck() { co_return NetKind::free; }

} // namespace corvane::offline
