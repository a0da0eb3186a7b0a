// Reading large JSON answers sent in chunks of one byte (HTTP chunked transfer), through a token
// call (its own connection) and through a request (the client's network thread), from a loopback server
// on a thread of its own. Counters:
//   max_step_ms: processor time of the event loop thread in its longest single turn while answers
//                arrive, over all runs: how long the app's window could stand still;
//   cpu_ms:      processor time of the event loop thread for one answer;
//   steps:       turns of the event loop for one answer.
// Args: answer size in bytes, chunk size in bytes. Run: ./build/bench/api_bench
// Requests are read on the client's network thread, which hands each answer to the loop thread whole.
#include "api/client.h"
#include "fake_secure_store.h"
#include "platform/preferences.h"
#include "streaming_server.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <stdexcept>

using namespace corvane;

namespace {

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct LoopCost {
    double maxStepMs = 0;
    double cpuMs = 0;
    int steps = 0;
};

template<class T>
QCoro::Task<void> capture(QCoro::Task<T> task, bool *done, bool *failed)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *failed = true;
    }
    *done = true;
}

// Runs the event loop one turn at a time until `task` ends, timing each turn.
template<class T>
LoopCost drive(QCoro::Task<T> task)
{
    bool done = false;
    bool failed = false;
    auto runner = capture(std::move(task), &done, &failed);
    LoopCost cost;
    QElapsedTimer wall;
    wall.start();
    const double began = threadCpuMs();
    while (!done) {
        if (wall.elapsed() > 120000)
            throw std::runtime_error("the answer did not arrive in 120 s");
        const double before = threadCpuMs();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        cost.maxStepMs = std::max(cost.maxStepMs, threadCpuMs() - before);
        ++cost.steps;
    }
    cost.cpuMs = threadCpuMs() - began;
    if (failed)
        throw std::runtime_error("the call failed");
    return cost;
}

// The server on a thread of its own, so that the loop thread's time is the client's alone.
const QByteArray kTokens = R"({"access_token":"a1","refresh_token":"r2"})";
const std::vector<std::pair<QByteArray, QByteArray>> kRefreshAnswer{
    {"/v1/auth/refresh", "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                             + QByteArray::number(kTokens.size()) + "\r\n\r\n" + kTokens}};

void oneByteChunks(benchmark::State &state, const std::function<QCoro::Task<Json>(ApiClient &)> &call)
{
    const QByteArray prefix = R"({"access_token":"a1","refresh_token":"r2","user":{"id":1},"pad":")";
    const QByteArray suffix = R"("})";
    const qint64 size = state.range(0);
    fakes::StreamingServerThread server({"HTTP/1.1 200 OK\r\nContent-Type: application/json", prefix,
                                         size - prefix.size() - suffix.size(), suffix, state.range(1), true},
                                        kRefreshAnswer);
    QTemporaryDir dir;
    Preferences prefs(QDir(dir.path()).filePath(QStringLiteral("prefs.ini")));
    prefs.setString(ApiClient::kServerKey, server.url());
    fakes::FakeSecureStore secure;
    secure.values.insert(ApiClient::kRefreshTokenKey, QStringLiteral("r1"));
    DeviceInfo device;
    ApiClient client(Clock::instance(), prefs, secure, device);
    drive(client.init());

    double maxStep = 0;
    double cpu = 0;
    double steps = 0;
    for (auto _ : state) {
        const LoopCost cost = drive(call(client));
        maxStep = std::max(maxStep, cost.maxStepMs);
        cpu += cost.cpuMs;
        steps += cost.steps;
    }
    state.counters["max_step_ms"] = maxStep;
    state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
    state.counters["steps"] = benchmark::Counter(steps, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(state.iterations() * size);
}

void TokenCall(benchmark::State &state)
{
    oneByteChunks(state, [](ApiClient &c) { return c.driverLogin(QStringLiteral("a@b.c"), QStringLiteral("123456")); });
}

void Request(benchmark::State &state)
{
    oneByteChunks(state, [](ApiClient &c) -> QCoro::Task<Json> {
        auto answer = co_await c.get(QStringLiteral("/me"));
        co_return answer.value_or(Json());
    });
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->Args({1 << 20, 1})->Args({4 << 20, 1})->Args({8000000, 64 * 1024});
    b->Unit(benchmark::kMillisecond)->Iterations(3);
}

} // namespace

BENCHMARK(TokenCall)->Apply(sizes)->Args({8000000, 1});
BENCHMARK(Request)->Apply(sizes);

int main(int argc, char **argv)
{
    // The realtime lists benchmark shows its pages in a window of its own, off any screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("corvane.*.debug=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
