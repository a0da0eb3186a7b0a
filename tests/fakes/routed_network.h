#pragma once

#include <QHostAddress>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace corvane::fakes {

// A truck cab's computer behind a mobile network whose radio holds seconds of data in its queue. The
// test process's own network namespace (NetNamespace::enter) is the cab; two more namespaces stand for
// the mobile network's router and for the company's server, and a third for another device in the cab
// that shares the same radio:
//
//     cab 10.77.1.2 ── 10.77.1.1 router 10.77.2.1 ── 10.77.2.2 server
//                                       10.77.3.1 ── 10.77.3.2 another device
//
// joined by pairs of virtual Ethernet links. The cab's default route goes through the router, which
// forwards; the cab's loopback is left as it was, so tests on 127.0.0.1 go on as before. The queue of a
// slow link sits on the router, where a radio's is: a queue on the sender's own interface would be kept
// short by TCP itself (its small queues), which a far queue is not, so its packets wait behind
// everything sent before them for as many seconds as the queue holds.
//
// The namespaces are kept by descriptors of the fixture's own (no names under /var/run/netns) and end
// with it, once the servers started in them have closed their sockets and ended; the cab's link goes
// at once. One at a time in a process: its cab link has a fixed name. Made, used and destroyed on one
// thread, the test's. Linux only; root, or the user namespace NetNamespace::enter makes for another user.
class RoutedNetwork {
public:
    // Makes the namespaces and links; isUp() says whether it worked, why() why not.
    RoutedNetwork();
    ~RoutedNetwork();
    RoutedNetwork(const RoutedNetwork &) = delete;
    RoutedNetwork &operator=(const RoutedNetwork &) = delete;

    // Why no RoutedNetwork can be made here (the process is in no namespace of its own, ip or tc is
    // missing), for a test to skip with; empty when one can.
    static QString unavailable();
    bool isUp() const { return m_up; }
    // Why the latest call that failed failed.
    QString why() const { return m_why; }

    static QHostAddress cabAddress();
    static QHostAddress serverAddress();
    static QHostAddress deviceAddress();

    // The router sends no faster than `rateKbit` kbit/s towards the server (uplink) or the cab
    // (downlink), with a queue that holds `queue` of data at that rate: packets beyond it are dropped,
    // as a full radio queue drops them. A later call replaces the way's shaping. True once in force.
    bool shapeUplink(int rateKbit, std::chrono::milliseconds queue);
    bool shapeDownlink(int rateKbit, std::chrono::milliseconds queue);
    // Both ways at full speed again. What waits in the queues leaves first, at once, as when the radio
    // gets a good signal; then the queues go. True once they have.
    bool clearShaping();

    enum class Way { Uplink, Downlink };
    // The bytes waiting in the router's queue of `way` now (0 when it is not shaped); nullopt when tc
    // did not say (why() says why).
    std::optional<qint64> queued(Way way);
    // How long the bytes waiting now will take to leave at the way's rate; nullopt as for queued() or
    // when the way is not shaped.
    std::optional<std::chrono::milliseconds> queuedTime(Way way);
    // Runs the event loop until the bytes waiting in the queue of `way` take `depth` to leave (tc is
    // asked every 50 ms); false after `limit`, or at once when tc does not answer (why() says why).
    bool waitUntilQueued(Way way, std::chrono::milliseconds depth, std::chrono::milliseconds limit);

    // Runs `fn` on the calling thread switched into the server's namespace, and switches back. Sockets
    // made meanwhile (QTcpServer::listen, FakeServer::listenOn, QWebSocketServer) are the server's for
    // good, and so are children started meanwhile (NginxServer::start) and threads: start the cab's
    // clients, and whatever starts threads of the process's (the app's transport), outside. Nests.
    template <typename Fn>
    decltype(auto) inServer(Fn &&fn)
    {
        const Switch in(m_server);
        return std::forward<Fn>(fn)();
    }

    // Another device in the cab uploads to a sink in the server's namespace as fast as TCP lets it,
    // through the router's uplink queue, until stopCrossTraffic() or the fixture's end; on a thread of
    // its own, so the test's event loop goes on meanwhile. The device opens a TCP connection with a
    // first window as large as the queue, so that a shaped queue is full within a round trip instead of
    // after as many seconds as it holds. True once its connection is open (within 30 s).
    bool startCrossTraffic();
    void stopCrossTraffic();
    // The bytes of the cross traffic that reached the sink so far, over every start.
    qint64 crossTrafficBytes() const;

private:
    // Switches the calling thread into a namespace for its lifetime; a thread that cannot switch ends
    // the process, since going on would run the test in the wrong place.
    class Switch {
    public:
        explicit Switch(int netns);
        ~Switch();
        Switch(const Switch &) = delete;
        Switch &operator=(const Switch &) = delete;

    private:
        int m_back;
    };
    class CrossTraffic;

    bool build();
    bool makeNamespace(int &netns);
    bool ip(int netns, const QByteArray &script);
    bool tc(const QByteArray &script);
    bool shape(Way way, int rateKbit, std::chrono::milliseconds queue);
    void tearDown();
    bool fail(const QString &why);

    int m_cab = -1;
    int m_router = -1;
    int m_server = -1;
    int m_device = -1;
    // The shaped ways' rates in bytes per second and their queues' bytes; 0 for a way at full speed.
    qint64 m_rate[2] = {0, 0};
    qint64 m_limit[2] = {0, 0};
    std::unique_ptr<CrossTraffic> m_cross;
    // What the cross traffic brought before it was last stopped.
    qint64 m_crossBytes = 0;
    bool m_up = false;
    bool m_cabLinked = false;
    QString m_why;
};

} // namespace corvane::fakes
