/*
 * Runs the notification port against a fake desktop service on a private bus, so no real desktop
 * is needed. The port and the fake each have their own connection: calls from the port land in the
 * fake's list, and the test sends action signals back the other way. The steps build on each
 * other, since later checks count on the ids and calls of earlier ones.
 */
#include "ui/dbus_notification_port.h"

#include "private_bus.h"
#include "test_support.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// The desktop's notification service as the port sees it: records Notify calls, hands out ids.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString app;
        uint replaces;
        QString summary, body;
        QStringList actions;
    };
    QList<Call> calls;
    // Differs from the ids the test passes to the port, so a mix-up of the two kinds would show.
    // The first two new notifications get 41 and 42.
    uint nextId = 41;
    QStringList capabilities{"actions", "body", "body-markup"};

public slots:
    // Qt D-Bus sends the return value first and then the reference parameters as further reply
    // values, so the caller gets four strings.
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = "test";
        version = "1";
        specVersion = "1.2";
        return QStringLiteral("fake");
    }
    QStringList GetCapabilities() { return capabilities; }
    // The parameter types form the D-Bus signature that an incoming call is matched against; with
    // another type here the call would not reach this slot.
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        calls.append({app, replaces, summary, body, actions});
        // A replacement keeps its id and uses up no new one.
        return replaces ? replaces : nextId++;
    }
};

} // namespace

TEST(DBusNotificationPort, TalksToTheFreedesktopService)
{
    test::PrivateBus bus;
    if (bus.address.isEmpty())
        GTEST_SKIP() << "no dbus-daemon";
    // The names must differ: connectToBus gives back the existing connection for a name already in
    // use.
    QDBusConnection serverBus = QDBusConnection::connectToBus(bus.address, "server");
    QDBusConnection portBus = QDBusConnection::connectToBus(bus.address, "port");
    ASSERT_TRUE(serverBus.isConnected() && portBus.isConnected());

    DBusNotificationPort port(portBus);
    // No service yet: initialisation fails and says so.
    auto missing = test::run(port.initialize({}, {}));
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->reason, NotificationError::Reason::serviceMissing);

    FakeNotificationServer server;
    // The object comes before the service name, so whoever sees the name finds the object ready to
    // answer.
    ASSERT_TRUE(serverBus.registerObject("/org/freedesktop/Notifications", &server, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(serverBus.registerService("org.freedesktop.Notifications"));

    QStringList taps;
    auto error = test::run(port.initialize({}, [&](const QString &payload) { taps << payload; }));
    ASSERT_FALSE(error.has_value()) << error->message.toStdString();

    test::run(port.show(7, "Нова задача 12", "Склад <София> & Пловдив", "tasks"));
    test::run(port.show(100003, "Съобщение", "Здравей", "messages"));
    test::run(port.show(7, "Нова задача 12", "променена", "tasks"));
    ASSERT_EQ(server.calls.size(), 3);
    EXPECT_EQ(server.calls[0].app, "Corvane");
    EXPECT_EQ(server.calls[0].replaces, 0u);
    EXPECT_EQ(server.calls[0].summary, "Нова задача 12");
    EXPECT_EQ(server.calls[0].body, "Склад &lt;София&gt; &amp; Пловдив") << "the body is never read as markup";
    EXPECT_EQ(server.calls[0].actions, (QStringList{"default", ""}));
    EXPECT_EQ(server.calls[1].replaces, 0u);
    EXPECT_EQ(server.calls[2].replaces, 41u) << "the same id replaces the shown notification";

    auto invoke = [&](uint id, const char *action) {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                         "org.freedesktop.Notifications", "ActionInvoked");
        signal << id << QString::fromLatin1(action);
        serverBus.send(signal);
    };
    // Signals of one sender arrive in order, so once the last one has given "tasks", the other
    // action on 41 and the unknown id 99 have been delivered too. The exact list then proves that
    // neither made a tap.
    invoke(42, "default");
    invoke(41, "other-action");
    invoke(99, "default"); // not ours
    invoke(41, "default");
    EXPECT_TRUE(QTest::qWaitFor([&] { return taps.size() >= 2; }, 60000));
    EXPECT_EQ(taps, (QStringList{"messages", "tasks"}));

    // A service that shows bodies as they are gets them unescaped.
    server.capabilities = {"actions", "body"};
    ASSERT_FALSE(test::run(port.initialize({}, {})).has_value());
    test::run(port.show(8, "Нова задача 13", "Склад <София> & Пловдив", "tasks"));
    ASSERT_EQ(server.calls.size(), 4);
    EXPECT_EQ(server.calls[3].body, "Склад <София> & Пловдив");
}

#include "dbus_notification_port_test.moc"
