#include "net_namespace.h"

#include "fake_server.h"
#include "net_tool.h"

#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <optional>

#include <fcntl.h>
#include <linux/capability.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane::fakes {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kNftLimit = 10s;

// The one table the rules live in. Its hook is where the kernel takes a packet in, before connection
// tracking (priority -300): a packet dropped there was sent, as far as the sender's system knows, and
// never arrived. One dropped on the way out would be known to the sender's own system, which fails
// the send and, for TCP, retries on a timer of its own for local congestion instead of backing off as
// it does for a packet lost on the network. On loopback every packet comes in once, so a rule on the
// pair of ports in both orders silences a connection both ways.
//  - `dead` holds the (source port . destination port) pairs of the connections a handover cut.
//  - `cut` holds the ports in a tunnel, each with the time it has left; the kernel drops an element
//    when its time is up, and with it the tunnel.
constexpr char kTable[] = "corvane_test";
const QByteArray kRules = QByteArray("table inet ") + kTable + " {\n"
                          "  set dead { type inet_service . inet_service; }\n"
                          "  set cut { type inet_service; flags timeout; }\n"
                          "  chain incoming {\n"
                          "    type filter hook input priority -300;\n"
                          "    tcp sport . tcp dport @dead drop\n"
                          "    tcp sport @cut drop\n"
                          "    tcp dport @cut drop\n"
                          "  }\n"
                          "}\n";

// How the last enter() went: none yet, or its answer.
std::optional<bool> g_entered;
QString g_why;
// When each port's tunnel ends, by the kernel's removal of its element at the latest.
QHash<quint16, QDeadlineTimer> g_tunnels;
// The ports whose counter has its rules.
QSet<quint16> g_counted;

bool fail(const QString &why)
{
    g_why = why;
    return false;
}

// Hands `script` to nft on its standard input; all of it takes effect or none does. Works before the
// application object exists too (enter() runs it first thing in main).
bool runNft(const QByteArray &script)
{
    const ToolRun run =
        runTool(QStringLiteral("nft"), {QStringLiteral("-f"), QStringLiteral("-")}, script, -1, {}, kNftLimit);
    return run.ok || fail(run.why);
}

// Replaces the table with an empty one. Adding it first makes the deletion sure to find it, and nft
// applies the whole script at once, so there is no moment without the rules.
bool resetRules()
{
    g_tunnels.clear();
    g_counted.clear();
    return runNft(QByteArray("add table inet ") + kTable + "\ndelete table inet " + kTable + '\n' + kRules);
}

QString readSetting(const char *path)
{
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
}

// Why a user namespace could not be made, in the words of the setting that forbids it where one does.
QString userNamespaceRefused(int error)
{
    if (error == EINVAL)
        return QStringLiteral("the process already runs threads (NetNamespace::enter() must come first in main)");
    if (readSetting("/proc/sys/kernel/unprivileged_userns_clone") == QLatin1String("0"))
        return QStringLiteral("unprivileged user namespaces are disabled (kernel.unprivileged_userns_clone=0)");
    if (readSetting("/proc/sys/user/max_user_namespaces") == QLatin1String("0"))
        return QStringLiteral("user namespaces are disabled (user.max_user_namespaces=0)");
    if (readSetting("/proc/sys/kernel/apparmor_restrict_unprivileged_userns") == QLatin1String("1"))
        return QStringLiteral("AppArmor keeps unprivileged users from making user namespaces "
                              "(kernel.apparmor_restrict_unprivileged_userns=1)");
    return QStringLiteral("cannot make a user namespace: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
}

// The kernel takes a map in a single write.
bool writeFile(const char *path, const QByteArray &text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = write(fd, text.constData(), size_t(text.size())) == text.size();
    const int error = errno;
    close(fd);
    errno = error;
    return written;
}

// A user namespace of our own in which we keep our uid and gid. Its maker holds every capability in
// it, but a child loses them when it runs a program, as any process whose uid is not 0 does; only an
// ambient capability passes on. So CAP_NET_ADMIN is made ambient, for nft (the namespace's packet
// rules) and for nothing else: binding loopback ports needs no capability.
bool enterUserNamespace()
{
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return fail(userNamespaceRefused(errno));
    // The kernel takes a gid map from a user without CAP_SETGID outside only once setgroups is denied.
    if (!writeFile("/proc/self/setgroups", "deny")
        || !writeFile("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1\n")
        || !writeFile("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1\n"))
        return fail(QStringLiteral("cannot map the user into its namespace: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));

    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0)
        return fail(QStringLiteral("capget: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // A capability can be made ambient only once it is inheritable.
    data[CAP_TO_INDEX(CAP_NET_ADMIN)].inheritable |= CAP_TO_MASK(CAP_NET_ADMIN);
    if (syscall(SYS_capset, &header, data) != 0
        || prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_NET_ADMIN, 0, 0) != 0)
        return fail(QStringLiteral("cannot pass CAP_NET_ADMIN on to children: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
    return true;
}

// A namespace holds only the thread that entered it; the others would stay outside.
bool singleThreaded()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() == 1;
}

// A new network namespace has loopback down: up it goes, as `ip link set lo up` would.
bool loopbackUp()
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(QStringLiteral("no socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags |= IFF_UP;
        up = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    const int error = errno;
    close(fd);
    return up || fail(QStringLiteral("cannot bring loopback up: %1").arg(QString::fromLocal8Bit(std::strerror(error))));
}

bool enterNamespace()
{
    if (systemTool(QStringLiteral("nft")).isEmpty())
        return fail(QStringLiteral("nft is not installed (scripts/install-deps installs nftables)"));
    if (!singleThreaded())
        return fail(QStringLiteral("the process already runs threads (NetNamespace::enter() must come first in main)"));
    // Root makes the network namespace directly; where even root may not (a container without
    // CAP_SYS_ADMIN), a user namespace may still be allowed.
    const bool entered = (geteuid() == 0 && unshare(CLONE_NEWNET) == 0) || enterUserNamespace();
    return entered && loopbackUp() && resetRules();
}

// One end of a TCP connection, as the kernel's table of this namespace has it.
struct End {
    quint16 local = 0;
    quint16 remote = 0;
    // Two hex digits: 01 established, 02 and 03 the handshake's two halves, 06 waiting out its time...
    QByteArray state;
    // What it sent or still holds to send that its peer has not acknowledged, in sequence numbers (so
    // its SYN and FIN too); it drops only once the acknowledgement came in.
    quint64 unacknowledged = 0;
    // Probes (of a quiet connection, or of a closed window) gone out with no answer yet.
    int probesUnanswered = 0;
};

// The ends of the connections open now with an end on `port` (the local or the remote port): the
// kernel's own tables of this namespace, every state but listening (0A).
QList<End> endsOn(quint16 port)
{
    QList<End> found;
    for (const char *table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        f.readLine();  // the header
        while (!f.atEnd()) {
            // "1: 0100007F:1F90 0100007F:A2C4 01 00000000:00000000 00:00000000 00000000 0 0 ...":
            // number, local address:port, remote, state, unacknowledged:unread (hex), timer, its
            // retransmissions, uid, probes unanswered (decimal), and more.
            const QByteArrayList fields = f.readLine().simplified().split(' ');
            if (fields.size() < 9 || fields[3] == "0A")
                continue;
            End end;
            end.local = quint16(fields[1].mid(fields[1].lastIndexOf(':') + 1).toUInt(nullptr, 16));
            end.remote = quint16(fields[2].mid(fields[2].lastIndexOf(':') + 1).toUInt(nullptr, 16));
            if (end.local != port && end.remote != port)
                continue;
            end.state = fields[3];
            end.unacknowledged = fields[4].left(fields[4].indexOf(':')).toULongLong(nullptr, 16);
            end.probesUnanswered = fields[8].toInt();
            found.append(end);
        }
    }
    return found;
}

// The ports of the connections open now with an end on `port`, as (local . remote) pairs.
QSet<QPair<quint16, quint16>> connectionsOn(quint16 port)
{
    QSet<QPair<quint16, quint16>> found;
    for (const End &end : endsOn(port))
        found.insert({end.local, end.remote});
    return found;
}

} // namespace

bool NetNamespace::enter()
{
    if (!g_entered) {
        g_why.clear();
        g_entered = enterNamespace();
    }
    return *g_entered;
}

bool NetNamespace::entered() { return g_entered.value_or(false); }

QString NetNamespace::why() { return g_why; }

bool NetNamespace::handover(quint16 port)
{
    if (!entered())
        return fail(QStringLiteral("not in a network namespace of its own"));
    const auto connections = connectionsOn(port);
    if (connections.isEmpty())
        return true;
    QByteArrayList pairs;
    for (const auto &[local, remote] : connections) {
        pairs.append(QByteArray::number(local) + " . " + QByteArray::number(remote));
        pairs.append(QByteArray::number(remote) + " . " + QByteArray::number(local));
    }
    return runNft(QByteArray("add element inet ") + kTable + " dead { " + pairs.join(", ") + " }\n");
}

bool NetNamespace::tunnel(quint16 port, std::chrono::milliseconds length)
{
    if (!entered())
        return fail(QStringLiteral("not in a network namespace of its own"));
    if (length <= 0ms)
        return true;
    // Added, deleted and added again with its time: whether or not the port was in a tunnel already,
    // it now is for `length`, and the element is replaced in one step.
    const QByteArray element = QByteArray::number(port);
    const QByteArray set = QByteArray("inet ") + kTable + " cut ";
    if (!runNft("add element " + set + "{ " + element + " }\n" + "delete element " + set + "{ " + element + " }\n"
                + "add element " + set + "{ " + element + " timeout " + QByteArray::number(length.count()) + "ms }\n"))
        return false;
    // The kernel counted the time from before nft returned, in its ticks (a few ms at most): counted
    // from now with a tick's margin, it has surely removed the element by then.
    g_tunnels.insert(port, QDeadlineTimer(length + 10ms));
    return true;
}

bool NetNamespace::tunnelOver()
{
    for (const QDeadlineTimer &end : std::as_const(g_tunnels)) {
        if (!end.hasExpired())
            return false;
    }
    return true;
}

bool NetNamespace::loss(quint16 port, int percent)
{
    if (!entered())
        return fail(QStringLiteral("not in a network namespace of its own"));
    if (percent <= 0)
        return true;
    const QByteArray rule = QByteArray("add rule inet ") + kTable + " incoming tcp ";
    // numgen's numbers run from 0 to 99: every one of them is below 100, but nft wants the bound in range.
    const QByteArray chance = percent >= 100 ? QByteArray() : " numgen random mod 100 < " + QByteArray::number(percent);
    const QByteArray drop = QByteArray::number(port) + chance + " drop\n";
    return runNft(rule + "sport " + drop + rule + "dport " + drop);
}

namespace {

QByteArray counterName(quint16 port) { return "port_" + QByteArray::number(port); }

} // namespace

bool NetNamespace::count(quint16 port)
{
    if (!entered())
        return fail(QStringLiteral("not in a network namespace of its own"));
    const QByteArray counter = QByteArray("inet ") + kTable + ' ' + counterName(port);
    // Made once, with the two rules that feed it ahead of any that drop; a later call only resets it.
    QByteArray script = "reset counter " + counter + '\n';
    if (!g_counted.contains(port)) {
        script = "add counter " + counter + '\n';
        for (const char *end : {"sport", "dport"}) {
            script += QByteArray("insert rule inet ") + kTable + " incoming tcp " + end + ' ' + QByteArray::number(port)
                      + " counter name " + counterName(port) + '\n';
        }
    }
    if (!runNft(script))
        return false;
    g_counted.insert(port);
    return true;
}

std::optional<NetNamespace::Counted> NetNamespace::counted(quint16 port)
{
    if (!entered()) {
        fail(QStringLiteral("not in a network namespace of its own"));
        return std::nullopt;
    }
    const ToolRun run = runTool(QStringLiteral("nft"),
                                {QStringLiteral("list"), QStringLiteral("counter"), QStringLiteral("inet"),
                                 QString::fromLatin1(kTable), QString::fromLatin1(counterName(port))},
                                {}, -1, {}, kNftLimit);
    if (!run.ok) {
        fail(QStringLiteral("nft did not list the counter of port %1: %2").arg(port).arg(run.why));
        return std::nullopt;
    }
    const QByteArray &out = run.output;
    // "counter port_8080 { packets 12 bytes 1234 }", over several lines.
    const QByteArrayList words = out.simplified().split(' ');
    Counted counted;
    bool found = false;
    for (qsizetype i = 0; i + 3 < words.size(); ++i) {
        if (words[i] == "packets" && words[i + 2] == "bytes") {
            counted.packets = words[i + 1].toULongLong();
            counted.bytes = words[i + 3].toULongLong();
            found = true;
        }
    }
    if (!found) {
        fail(QStringLiteral("nft's counter of port %1 reads: %2").arg(port).arg(QString::fromUtf8(out)));
        return std::nullopt;
    }
    return counted;
}

namespace {

// Why the connections on a port have not settled, naming one of them; empty once they have. An end
// owes an acknowledgement only for what its peer sent and still counts as unacknowledged, and a probe
// unanswered is an answer owed. Both ends of every connection are in this namespace's table (it has
// loopback only), so once no end has anything unacknowledged or a probe unanswered, no
// acknowledgement is held back or on its way: the last one came in, and so passed the counters, which
// see a packet before its connection does.
QString unsettled(quint16 port)
{
    for (const End &end : endsOn(port)) {
        const QString connection = QStringLiteral("%1 -> %2").arg(end.local).arg(end.remote);
        if (end.state == "02" || end.state == "03")
            return connection + QStringLiteral(" is still being made");
        if (end.unacknowledged > 0)
            return connection + QStringLiteral(" has %1 unacknowledged").arg(end.unacknowledged);
        if (end.probesUnanswered > 0)
            return connection + QStringLiteral(" has %1 probes unanswered").arg(end.probesUnanswered);
    }
    return {};
}

} // namespace

bool NetNamespace::settle(quint16 port, std::chrono::milliseconds limit)
{
    if (!entered())
        return fail(QStringLiteral("not in a network namespace of its own"));
    QString why;
    if (FakeServer::waitUntil([&] { return (why = unsettled(port)).isEmpty(); }, limit))
        return true;
    return fail(QStringLiteral("the connections on port %1 had not settled within %2 ms: %3")
                    .arg(port)
                    .arg(limit.count())
                    .arg(why));
}

bool NetNamespace::clear()
{
    if (!entered())
        return fail(QStringLiteral("not in a network namespace of its own"));
    return resetRules();
}

} // namespace corvane::fakes
