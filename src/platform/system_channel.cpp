/*
 * Hands out the channel that was set, or else a built-in one whose calls all fail.
 */
#include "platform/system_channel.h"

namespace corvane {

namespace {
SystemChannel *g_channel = nullptr;
}

SystemChannel &SystemChannel::instance()
{
    static NoSystemChannel host;
    return g_channel ? *g_channel : host;
}

void SystemChannel::setInstance(SystemChannel *channel)
{
    g_channel = channel;
}

QCoro::Task<QVariant> NoSystemChannel::invoke(QString method)
{
    throw SystemChannelError("no handler for " + kName.toStdString() + " method " + method.toStdString());
    // Makes this a coroutine, so the exception is kept in the task and rethrown when awaited.
    co_return QVariant();
}

} // namespace corvane
