// The test process's network namespace and its packet rules: loopback works in it and nothing else is
// there, its children share it, a handover silences the connections open at the time for good and
// lets new ones through, a tunnel holds everything back until it ends, and clear() undoes both.
#include "fake_server.h"
#include "net_namespace.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QPointer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <optional>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace corvane;
using namespace std::chrono_literals;
using fakes::NetNamespace;

namespace {

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds limit)
{
    return fakes::FakeServer::waitUntil(condition, limit);
}

// Sends back whatever each connection brings, and keeps all it read, connection by connection.
class EchoServer {
public:
    explicit EchoServer(const QHostAddress &address)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                const std::size_t index = m_received.size();
                m_received.emplace_back();
                m_accepted.emplace_back(socket);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, index] {
                    const QByteArray bytes = socket->readAll();
                    m_received[index] += bytes;
                    socket->write(bytes);
                });
            }
        });
        m_listening = m_server.listen(address, 0);
    }

    bool listening() const { return m_listening; }
    quint16 port() const { return m_server.serverPort(); }
    QHostAddress address() const { return m_server.serverAddress(); }
    // What the n-th connection accepted brought so far.
    QByteArray received(std::size_t n) const { return n < m_received.size() ? m_received[n] : QByteArray(); }
    // The server's end of the n-th connection (null once it was deleted).
    QTcpSocket *connection(std::size_t n) const { return n < m_accepted.size() ? m_accepted[n].data() : nullptr; }

private:
    QTcpServer m_server;
    std::vector<QByteArray> m_received;
    std::vector<QPointer<QTcpSocket>> m_accepted;
    bool m_listening = false;
};

// A client of the server with what it read back and the first error it met.
struct Client {
    explicit Client(const EchoServer &server)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { echoed += socket.readAll(); });
        QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [this](QAbstractSocket::SocketError e) {
            if (!error)
                error = e;
        });
        socket.connectToHost(server.address(), server.port());
    }

    // Sends `bytes` and waits for them to come back.
    bool echo(const QByteArray &bytes, std::chrono::milliseconds limit = 5s)
    {
        const qsizetype before = echoed.size();
        socket.write(bytes);
        return waitUntil([&] { return echoed.size() >= before + bytes.size() || error; }, limit)
               && echoed.mid(before) == bytes;
    }

    QTcpSocket socket;
    QByteArray echoed;
    std::optional<QAbstractSocket::SocketError> error;
};

// "net:[4026531840]": which network namespace the process is in.
QByteArray namespaceOf(const QByteArray &pid)
{
    char link[64] = {};
    const ssize_t size = readlink(("/proc/" + pid + "/ns/net").constData(), link, sizeof link - 1);
    return size > 0 ? QByteArray(link, size) : QByteArray();
}

struct NetNamespaceTest : ::testing::Test {
    void SetUp() override
    {
        if (!NetNamespace::entered())
            GTEST_SKIP() << "no network namespace: " << NetNamespace::why().toStdString();
        ASSERT_TRUE(NetNamespace::clear()) << NetNamespace::why().toStdString();
    }
    void TearDown() override
    {
        if (NetNamespace::entered()) {
            EXPECT_TRUE(NetNamespace::clear()) << NetNamespace::why().toStdString();
        }
    }
};

// Both loopback addresses: the rules and the look at the open connections cover IPv4 and IPv6 alike.
struct OnLoopback : NetNamespaceTest, ::testing::WithParamInterface<QHostAddress::SpecialAddress> {};

std::string addressName(const ::testing::TestParamInfo<QHostAddress::SpecialAddress> &info)
{
    return info.param == QHostAddress::LocalHost ? "IPv4" : "IPv6";
}

} // namespace

// The namespace has loopback, up, and no other interface: nothing the test sends can leave the machine.
TEST_P(OnLoopback, IsTheOnlyInterfaceAndCarriesConnections)
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    ASSERT_EQ(interfaces.size(), 1);
    EXPECT_TRUE(interfaces[0].flags() & QNetworkInterface::IsLoopBack);
    EXPECT_TRUE(interfaces[0].flags() & QNetworkInterface::IsUp);

    EchoServer server{QHostAddress(GetParam())};
    ASSERT_TRUE(server.listening());
    Client client(server);
    EXPECT_TRUE(client.echo("ping"));
    EXPECT_EQ(server.received(0), "ping");
}

// After a handover the connection open before it carries nothing more: the server never reads what
// the client sends, no end hears it closed, and the client's system gives it up once its bytes go
// unacknowledged for the bound set on it. A connection made afterwards to the same port is served.
TEST_P(OnLoopback, AHandoverSilencesTheConnectionsOpenAndLetsNewOnesThrough)
{
    constexpr std::chrono::milliseconds kUnacknowledged = 2s;
    EchoServer server{QHostAddress(GetParam())};
    ASSERT_TRUE(server.listening());
    Client before(server);
    ASSERT_TRUE(before.echo("hello"));
    const unsigned int bound = unsigned(kUnacknowledged.count());
    const int descriptor = int(before.socket.socketDescriptor());
    ASSERT_EQ(setsockopt(descriptor, IPPROTO_TCP, TCP_USER_TIMEOUT, &bound, sizeof bound), 0);

    ASSERT_TRUE(NetNamespace::handover(server.port())) << NetNamespace::why().toStdString();
    QElapsedTimer since;
    since.start();
    before.socket.write("lost");

    Client after(server);
    EXPECT_TRUE(after.echo("new"));
    EXPECT_EQ(server.received(1), "new");

    ASSERT_TRUE(waitUntil([&] { return bool(before.error); }, kUnacknowledged + 4s)) << "the client never gave up";
    // Given up by its system's timer, not told by the other end.
    EXPECT_GE(since.elapsed(), kUnacknowledged.count() - 100);
    EXPECT_EQ(*before.error, QAbstractSocket::SocketTimeoutError) << before.socket.errorString().toStdString();
    EXPECT_EQ(before.echoed, "hello");
    EXPECT_EQ(server.received(0), "hello");
    // The server's end heard nothing either: neither the lost bytes nor the client's end.
    ASSERT_TRUE(server.connection(0));
    EXPECT_EQ(server.connection(0)->state(), QAbstractSocket::ConnectedState);
    // The new connection still passes after the old one's end.
    EXPECT_TRUE(after.echo("still"));
}

// During a tunnel nothing passes to or from the port: a connection made then completes only after
// it, and bytes sent on one made before arrive only after it; both within seconds of its end, when
// their systems' backed-off retransmissions come through.
TEST_P(OnLoopback, ATunnelHoldsEverythingBackUntilItEnds)
{
    constexpr std::chrono::milliseconds kLength = 1500ms;
    EchoServer server{QHostAddress(GetParam())};
    ASSERT_TRUE(server.listening());
    Client before(server);
    ASSERT_TRUE(before.echo("hello"));

    // Started first: the kernel counts the tunnel from a moment after this.
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(NetNamespace::tunnel(server.port(), kLength)) << NetNamespace::why().toStdString();
    EXPECT_FALSE(NetNamespace::tunnelOver());
    before.socket.write("held");
    Client during(server);
    // When each got through, and whether the tunnel had ended by then.
    std::optional<qint64> connectedAt, arrivedAt;
    bool overWhenConnected = false, overWhenArrived = false;
    QObject::connect(&during.socket, &QTcpSocket::connected, [&] {
        connectedAt = since.elapsed();
        overWhenConnected = NetNamespace::tunnelOver();
    });
    const auto arrived = [&] { return server.received(0) == "helloheld"; };
    ASSERT_TRUE(waitUntil(
        [&] {
            if (!arrivedAt && arrived()) {
                arrivedAt = since.elapsed();
                overWhenArrived = NetNamespace::tunnelOver();
            }
            return connectedAt && arrivedAt;
        },
        kLength + 6s))
        << "connected: " << connectedAt.has_value() << ", arrived: " << arrivedAt.has_value();
    EXPECT_TRUE(overWhenConnected);
    EXPECT_TRUE(overWhenArrived);
    EXPECT_GE(*connectedAt, kLength.count());
    EXPECT_GE(*arrivedAt, kLength.count());
    EXPECT_FALSE(during.error);
    EXPECT_TRUE(during.echo("after"));
    EXPECT_TRUE(before.echo("again"));
    EXPECT_TRUE(NetNamespace::tunnelOver());
}

// clear() takes every rule away at once: a connection silenced by a handover and a port in a long
// tunnel pass again.
TEST_P(OnLoopback, ClearRemovesEveryRule)
{
    EchoServer server{QHostAddress(GetParam())};
    ASSERT_TRUE(server.listening());
    Client silenced(server);
    ASSERT_TRUE(silenced.echo("hello"));
    ASSERT_TRUE(NetNamespace::handover(server.port())) << NetNamespace::why().toStdString();
    ASSERT_TRUE(NetNamespace::tunnel(server.port(), 60s)) << NetNamespace::why().toStdString();
    // The rules are in force: nothing comes back meanwhile.
    EXPECT_FALSE(silenced.echo("held", 300ms));

    ASSERT_TRUE(NetNamespace::clear()) << NetNamespace::why().toStdString();
    EXPECT_TRUE(NetNamespace::tunnelOver());
    // Both within a fraction of the tunnel: at the held bytes' next retransmission, and at once.
    EXPECT_TRUE(waitUntil([&] { return silenced.echoed == "helloheld"; }, 3s)) << silenced.echoed.toStdString();
    Client fresh(server);
    EXPECT_TRUE(fresh.echo("new", 1s));
}

// A port's counter counts the packets both ways and their bytes from the moment it is set (again),
// and a port that loses every packet passes none; one losing a share of them still carries an echo,
// its losses made good by retransmission. clear() ends the loss. Each counter is set once the echo
// before it settled, so that its last acknowledgement, which the client's system may hold back, is
// not counted.
TEST_P(OnLoopback, CountsAPortsPacketsAndLosesAShareOfThem)
{
    EchoServer server{QHostAddress(GetParam())};
    ASSERT_TRUE(server.listening());
    Client client(server);
    ASSERT_TRUE(client.echo("warm"));
    ASSERT_TRUE(NetNamespace::settle(server.port())) << NetNamespace::why().toStdString();
    ASSERT_TRUE(NetNamespace::count(server.port())) << NetNamespace::why().toStdString();
    ASSERT_TRUE(client.echo(QByteArray(1000, 'x')));
    auto counted = NetNamespace::counted(server.port());
    ASSERT_TRUE(counted) << NetNamespace::why().toStdString();
    // The bytes one way and back, and at least the two segments that carried them.
    EXPECT_GE(counted->packets, 2u);
    EXPECT_GE(counted->bytes, 2000u);
    EXPECT_LT(counted->bytes, 3000u);
    ASSERT_TRUE(NetNamespace::settle(server.port())) << NetNamespace::why().toStdString();
    ASSERT_TRUE(NetNamespace::count(server.port())) << NetNamespace::why().toStdString();
    counted = NetNamespace::counted(server.port());
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->packets, 0u) << "not counted afresh";

    ASSERT_TRUE(NetNamespace::loss(server.port(), 100)) << NetNamespace::why().toStdString();
    EXPECT_FALSE(client.echo("lost", 500ms));
    ASSERT_TRUE(NetNamespace::clear()) << NetNamespace::why().toStdString();
    EXPECT_TRUE(waitUntil([&] { return client.echoed.endsWith("lost"); }, 3s));
    ASSERT_TRUE(NetNamespace::loss(server.port(), 20)) << NetNamespace::why().toStdString();
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(client.echo(QByteArray::number(i), 20s));
}

INSTANTIATE_TEST_SUITE_P(NetNamespace, OnLoopback,
                         ::testing::Values(QHostAddress::LocalHost, QHostAddress::LocalHostIPv6), addressName);

// A child process is in the namespace too and may listen on its loopback: a server it starts is
// reached from here (outside the namespace it would not be).
TEST_F(NetNamespaceTest, AChildSharesTheNamespace)
{
    QProcess child;
    child.start(QStringLiteral("python3"),
                {QStringLiteral("-c"), QStringLiteral("import socket\n"
                                                      "s = socket.create_server(('127.0.0.1', 0))\n"
                                                      "print(s.getsockname()[1], flush=True)\n"
                                                      "c, _ = s.accept()\n"
                                                      "c.sendall(b'from the child')\n"
                                                      "c.close()\n")});
    ASSERT_TRUE(child.waitForStarted(10'000)) << child.errorString().toStdString();
    const QByteArray ours = namespaceOf("self");
    ASSERT_FALSE(ours.isEmpty());
    EXPECT_EQ(namespaceOf(QByteArray::number(child.processId())), ours);
    ASSERT_TRUE(waitUntil([&] { return child.canReadLine() || child.state() == QProcess::NotRunning; }, 10s));
    const quint16 port = quint16(child.readLine().trimmed().toUInt());
    ASSERT_NE(port, 0) << child.readAllStandardError().toStdString();

    QTcpSocket socket;
    QByteArray read;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { read += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(waitUntil([&] { return read == "from the child"; }, 10s)) << read.toStdString();
    EXPECT_TRUE(child.waitForFinished(10'000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
}
