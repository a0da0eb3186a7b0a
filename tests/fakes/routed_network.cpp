#include "routed_network.h"

#include "fake_server.h"
#include "net_namespace.h"
#include "net_tool.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane::fakes {

namespace {

using namespace std::chrono_literals;

// The calling thread's own network namespace, which it may have switched to apart from the process's.
constexpr char kThreadNamespace[] = "/proc/thread-self/ns/net";
// The cab's end of its link to the router: the one name the fixture adds to the cab.
constexpr char kCabLink[] = "corvane-radio";
// The router's interface towards each way's far end, by Way.
const char *const kEgress[] = {"server", "cab"};
// The least burst a token bucket must allow: a full-sized packet and then some.
constexpr qint64 kMinBurst = 4096;
// A full-sized packet as a queue counts it: 1500 bytes of IP and the Ethernet header.
constexpr qint64 kPacket = 1514;
// A rate no path in the tests reaches, with the burst it needs: what clearShaping() lets a queue drain
// at before it goes.
constexpr char kFullSpeed[] = "rate 10gbit burst 1mb";
constexpr std::chrono::milliseconds kDrainLimit = 5s;
constexpr std::chrono::milliseconds kCrossTrafficStart = 30s;
// How often waitUntilQueued() asks tc: each look is a process.
constexpr std::chrono::milliseconds kQueueLook = 50ms;

QString systemError(const char *what, int error = errno)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(error)));
}

QByteArray fdPath(int fd) { return "/proc/self/fd/" + QByteArray::number(fd); }

QString egress(RoutedNetwork::Way way) { return QLatin1String(kEgress[int(way)]); }

} // namespace

QHostAddress RoutedNetwork::cabAddress() { return QHostAddress(QStringLiteral("10.77.1.2")); }
QHostAddress RoutedNetwork::serverAddress() { return QHostAddress(QStringLiteral("10.77.2.2")); }
QHostAddress RoutedNetwork::deviceAddress() { return QHostAddress(QStringLiteral("10.77.3.2")); }

RoutedNetwork::Switch::Switch(int netns) : m_back(open(kThreadNamespace, O_RDONLY | O_CLOEXEC))
{
    if (m_back < 0 || setns(netns, CLONE_NEWNET) != 0)
        qFatal("RoutedNetwork: cannot switch the thread into a network namespace: %s", std::strerror(errno));
}

RoutedNetwork::Switch::~Switch()
{
    if (setns(m_back, CLONE_NEWNET) != 0)
        qFatal("RoutedNetwork: cannot switch the thread back into its network namespace: %s", std::strerror(errno));
    close(m_back);
}

// A bulk upload from the other device to a sink in the server's namespace. Its thread owns both ends:
// it makes them, pumps bytes from one to the other with poll() and resets them when told to stop.
class RoutedNetwork::CrossTraffic {
public:
    CrossTraffic(int serverNetns, int deviceNetns) : m_server(serverNetns), m_device(deviceNetns) {}
    ~CrossTraffic() { stop(); }

    // Empty once the connection is open, else why it is not.
    QString start()
    {
        m_stop = eventfd(0, EFD_CLOEXEC);
        if (m_stop < 0)
            return systemError("eventfd");
        std::promise<QString> opened;
        std::future<QString> outcome = opened.get_future();
        m_thread = std::thread([this, opened = std::move(opened)]() mutable { run(opened); });
        // The thread gives up connecting after kCrossTrafficStart, so the answer comes.
        return outcome.get();
    }

    void stop()
    {
        if (m_thread.joinable()) {
            const quint64 one = 1;
            [[maybe_unused]] const auto written = write(m_stop, &one, sizeof one);
            m_thread.join();
        }
        if (m_stop >= 0)
            close(m_stop);
        m_stop = -1;
    }

    qint64 received() const { return m_received.load(); }

private:
    struct Sockets {
        int listener = -1, sender = -1, sink = -1;
        ~Sockets()
        {
            for (const int fd : {listener, sender, sink}) {
                if (fd < 0)
                    continue;
                // Reset, not closed gracefully: nothing stays behind to send the rest later.
                const linger reset{1, 0};
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                close(fd);
            }
        }
    };

    void run(std::promise<QString> &opened)
    {
        Sockets s;
        const QString why = open(s);
        opened.set_value(why);
        if (why.isEmpty())
            pump(s);
    }

    QString open(Sockets &s)
    {
        sockaddr_in sink{};
        sink.sin_family = AF_INET;
        sink.sin_addr.s_addr = htonl(serverAddress().toIPv4Address());
        const auto address = reinterpret_cast<sockaddr *>(&sink);
        {
            const Switch in(m_server);
            s.listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // A receive window that never holds the sender back: the queue is what does.
            const int buffer = 4 * 1024 * 1024;
            socklen_t length = sizeof sink;
            if (s.listener < 0 || setsockopt(s.listener, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer) != 0
                || bind(s.listener, address, sizeof sink) != 0 || listen(s.listener, 1) != 0
                || getsockname(s.listener, address, &length) != 0)
                return systemError("the cross traffic's sink cannot listen");
        }
        {
            const Switch in(m_device);
            s.sender = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        }
        if (s.sender < 0)
            return systemError("the cross traffic's sender has no socket");
        if (connect(s.sender, address, sizeof sink) != 0 && errno != EINPROGRESS)
            return systemError("the cross traffic cannot connect");
        pollfd waits[2] = {{s.sender, POLLOUT, 0}, {m_stop, POLLIN, 0}};
        if (poll(waits, 2, int(kCrossTrafficStart.count())) <= 0 || !waits[0].revents)
            return QStringLiteral("the cross traffic did not connect within %1 ms").arg(kCrossTrafficStart.count());
        int error = 0;
        socklen_t length = sizeof error;
        getsockopt(s.sender, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0)
            return systemError("the cross traffic cannot connect", error);
        s.sink = accept4(s.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (s.sink < 0)
            return systemError("the cross traffic's sink accepted nothing");
        return {};
    }

    void pump(Sockets &s)
    {
        const QByteArray chunk(64 * 1024, 'x');
        QByteArray read(64 * 1024, Qt::Uninitialized);
        pollfd waits[3] = {{s.sender, POLLOUT, 0}, {s.sink, POLLIN, 0}, {m_stop, POLLIN, 0}};
        for (;;) {
            if (poll(waits, 3, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (waits[2].revents)
                return;
            if (waits[0].revents & POLLOUT)
                send(s.sender, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL);
            if (waits[1].revents & POLLIN) {
                const ssize_t got = recv(s.sink, read.data(), size_t(read.size()), 0);
                if (got > 0)
                    m_received += got;
            }
            if ((waits[0].revents | waits[1].revents) & (POLLERR | POLLHUP))
                return;
        }
    }

    const int m_server;
    const int m_device;
    int m_stop = -1;
    std::thread m_thread;
    std::atomic<qint64> m_received{0};
};

RoutedNetwork::RoutedNetwork()
{
    m_up = build();
    if (!m_up)
        tearDown();
}

RoutedNetwork::~RoutedNetwork() { tearDown(); }

QString RoutedNetwork::unavailable()
{
    if (!NetNamespace::entered())
        return QStringLiteral("no network namespace of the test's own: ") + NetNamespace::why();
    for (const QString &tool : {QStringLiteral("ip"), QStringLiteral("tc")}) {
        if (systemTool(tool).isEmpty())
            return tool + QStringLiteral(" is not installed (scripts/install-deps installs iproute2)");
    }
    return {};
}

bool RoutedNetwork::fail(const QString &why)
{
    m_why = why;
    return false;
}

bool RoutedNetwork::makeNamespace(int &netns)
{
    // The thread moves into the namespace it makes; the switch's end brings it back.
    const Switch back(m_cab);
    if (unshare(CLONE_NEWNET) != 0)
        return fail(systemError("cannot make a network namespace"));
    netns = open(kThreadNamespace, O_RDONLY | O_CLOEXEC);
    return netns >= 0 || fail(systemError("cannot open the new network namespace"));
}

bool RoutedNetwork::ip(int netns, const QByteArray &script)
{
    // Every namespace's descriptor is shown to ip, for the links it moves.
    const ToolRun run = runTool(QStringLiteral("ip"), {QStringLiteral("-batch"), QStringLiteral("-")}, script, netns,
                                {m_cab, m_router, m_server, m_device});
    return run.ok || fail(run.why);
}

bool RoutedNetwork::tc(const QByteArray &script)
{
    const ToolRun run = runTool(QStringLiteral("tc"), {QStringLiteral("-batch"), QStringLiteral("-")}, script, m_router);
    return run.ok || fail(run.why);
}

bool RoutedNetwork::build()
{
    if (const QString why = unavailable(); !why.isEmpty())
        return fail(why);
    m_cab = open(kThreadNamespace, O_RDONLY | O_CLOEXEC);
    if (m_cab < 0)
        return fail(systemError("cannot open the cab's network namespace"));
    if (!makeNamespace(m_router) || !makeNamespace(m_server) || !makeNamespace(m_device))
        return false;
    {
        // The settings under /proc/sys/net are those of the namespace of the thread that opens them.
        const Switch in(m_router);
        const int fd = open("/proc/sys/net/ipv4/ip_forward", O_WRONLY | O_CLOEXEC);
        const bool forwards = fd >= 0 && write(fd, "1", 1) == 1;
        const int error = errno;
        if (fd >= 0)
            close(fd);
        if (!forwards)
            return fail(systemError("the router cannot forward", error));
    }
    // The router makes the links and moves their far ends into the other namespaces.
    const auto link = [](const char *near, const char *far, int farNetns) {
        return QByteArray("link add name ") + near + " type veth peer name " + far + " netns " + fdPath(farNetns)
               + '\n';
    };
    // Set first: should the script stop half-way, the cab's link may be there already.
    m_cabLinked = true;
    if (!ip(m_router, "link set lo up\n" + link("cab", kCabLink, m_cab) + link("server", "router", m_server)
                          + link("device", "router", m_device)
                          + "addr add 10.77.1.1/24 dev cab\n"
                            "addr add 10.77.2.1/24 dev server\n"
                            "addr add 10.77.3.1/24 dev device\n"
                            "link set cab up\n"
                            "link set server up\n"
                            "link set device up\n"))
        return false;
    // The far ends come up after the router's, so that each finds its peer up and takes its route at once.
    const auto farEnd = [](const QByteArray &dev, const QHostAddress &address, const char *gateway) {
        return "link set lo up\naddr add " + address.toString().toLatin1() + "/24 dev " + dev + "\nlink set " + dev
               + " up\nroute add default via " + gateway + '\n';
    };
    return ip(m_cab, farEnd(kCabLink, cabAddress(), "10.77.1.1"))
           && ip(m_server, farEnd("router", serverAddress(), "10.77.2.1"))
           && ip(m_device, farEnd("router", deviceAddress(), "10.77.3.1"));
}

void RoutedNetwork::tearDown()
{
    m_cross.reset();
    // The link would go with the router's namespace, but only once the kernel gets round to ending
    // it; removed now, the cab is as it was when the fixture returns.
    if (m_cabLinked && !ip(m_cab, QByteArray("link del ") + kCabLink + '\n') && m_up)
        qWarning("RoutedNetwork: %s", qPrintable(m_why));
    m_cabLinked = false;
    for (int *fd : {&m_device, &m_server, &m_router, &m_cab}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    m_up = false;
}

bool RoutedNetwork::shape(Way way, int rateKbit, std::chrono::milliseconds queue)
{
    if (!m_up)
        return fail(QStringLiteral("the network is not up"));
    const qint64 rate = qint64(rateKbit) * 1000 / 8;
    const qint64 burst = std::max(kMinBurst, rate / 100);
    // Never less than the burst, or the bucket would drop every full-sized packet.
    const qint64 limit = std::max(burst, rate * queue.count() / 1000);
    // Replaced in place when the way is shaped already: what waits in its queue stays.
    if (!tc(QByteArray("qdisc replace dev ") + kEgress[int(way)] + " root tbf rate " + QByteArray::number(rateKbit)
            + "kbit burst " + QByteArray::number(burst) + " limit " + QByteArray::number(limit) + '\n'))
        return false;
    m_rate[int(way)] = rate;
    m_limit[int(way)] = limit;
    return true;
}

bool RoutedNetwork::shapeUplink(int rateKbit, std::chrono::milliseconds queue)
{
    return shape(Way::Uplink, rateKbit, queue);
}

bool RoutedNetwork::shapeDownlink(int rateKbit, std::chrono::milliseconds queue)
{
    return shape(Way::Downlink, rateKbit, queue);
}

bool RoutedNetwork::clearShaping()
{
    if (!m_up)
        return fail(QStringLiteral("the network is not up"));
    // What waits in a queue leaves first, at once, as when the radio gets a good signal. Deleted with
    // the queue it would be lost, and its senders would wait for their retransmission timers, which
    // seconds of queue have stretched to as many seconds. A token bucket changed in place keeps its
    // packets.
    QByteArray faster, remove;
    for (const Way way : {Way::Uplink, Way::Downlink}) {
        if (m_rate[int(way)] == 0)
            continue;
        const QByteArray dev = QByteArray("dev ") + kEgress[int(way)] + " root";
        faster += "qdisc change " + dev + " tbf " + kFullSpeed + " limit " + QByteArray::number(m_limit[int(way)])
                  + '\n';
        remove += "qdisc del " + dev + '\n';
    }
    if (faster.isEmpty())
        return true;
    if (!tc(faster))
        return false;
    // At that speed a queue empties within a millisecond; each look takes a few.
    const QDeadlineTimer deadline(kDrainLimit);
    for (const Way way : {Way::Uplink, Way::Downlink}) {
        while (m_rate[int(way)] != 0) {
            const std::optional<qint64> bytes = queued(way);
            if (!bytes)
                return false;
            if (*bytes == 0)
                break;
            if (deadline.hasExpired())
                return fail(QStringLiteral("the router's queue towards the %1 did not empty").arg(egress(way)));
        }
    }
    if (!tc(remove))
        return false;
    m_rate[0] = m_rate[1] = m_limit[0] = m_limit[1] = 0;
    return true;
}

std::optional<qint64> RoutedNetwork::queued(Way way)
{
    if (!m_up) {
        fail(QStringLiteral("the network is not up"));
        return std::nullopt;
    }
    const ToolRun run = runTool(QStringLiteral("tc"),
                                {QStringLiteral("-s"), QStringLiteral("-j"), QStringLiteral("qdisc"),
                                 QStringLiteral("show"), QStringLiteral("dev"), egress(way)},
                                {}, m_router);
    if (!run.ok) {
        fail(run.why);
        return std::nullopt;
    }
    // [{"kind":"tbf","handle":"8001:","root":true,...,"backlog":12345,"qlen":9}]
    const QJsonArray qdiscs = QJsonDocument::fromJson(run.output).array();
    for (const QJsonValue &qdisc : qdiscs) {
        if (qdisc[QLatin1String("root")].toBool())
            return qint64(qdisc[QLatin1String("backlog")].toDouble());
    }
    fail(QStringLiteral("tc showed no queue towards the %1: %2").arg(egress(way), QString::fromUtf8(run.output)));
    return std::nullopt;
}

std::optional<std::chrono::milliseconds> RoutedNetwork::queuedTime(Way way)
{
    const qint64 rate = m_rate[int(way)];
    if (rate == 0) {
        fail(QStringLiteral("the way towards the %1 is not shaped").arg(egress(way)));
        return std::nullopt;
    }
    const std::optional<qint64> bytes = queued(way);
    if (!bytes)
        return std::nullopt;
    return std::chrono::milliseconds(*bytes * 1000 / rate);
}

bool RoutedNetwork::waitUntilQueued(Way way, std::chrono::milliseconds depth, std::chrono::milliseconds limit)
{
    QElapsedTimer asked;
    bool answered = true;
    const bool reached = FakeServer::waitUntil(
        [&] {
            if (asked.isValid() && asked.elapsed() < kQueueLook.count())
                return false;
            asked.start();
            const auto time = queuedTime(way);
            answered = time.has_value();
            return !answered || *time >= depth;
        },
        limit);
    return reached && answered;
}

bool RoutedNetwork::startCrossTraffic()
{
    if (!m_up)
        return fail(QStringLiteral("the network is not up"));
    if (m_cross)
        return true;
    // A first window that fills the uplink's queue, so that it is full within a round trip; Linux's own
    // (10 packets) when the uplink is not shaped.
    const qint64 packets = std::max<qint64>(10, m_limit[int(Way::Uplink)] / kPacket);
    if (!ip(m_device, "route change default via 10.77.3.1 initcwnd " + QByteArray::number(packets) + '\n'))
        return false;
    auto cross = std::make_unique<CrossTraffic>(m_server, m_device);
    if (const QString why = cross->start(); !why.isEmpty())
        return fail(why);
    m_cross = std::move(cross);
    return true;
}

void RoutedNetwork::stopCrossTraffic()
{
    m_crossBytes = crossTrafficBytes();
    m_cross.reset();
}

qint64 RoutedNetwork::crossTrafficBytes() const { return m_crossBytes + (m_cross ? m_cross->received() : 0); }

} // namespace corvane::fakes
