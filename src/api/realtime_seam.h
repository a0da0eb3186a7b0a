#pragma once

#include "core/json.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace corvane {

// One open realtime connection as the session holds it.
class RealtimeConnection {
public:
    virtual ~RealtimeConnection() = default;
    // Closed for good: no event and no reconnect after this.
    virtual void close() = 0;
    // The link may be dead without knowing it (the machine slept): a new connection at once, its
    // channels authorised again and the catch-up once they hold. Nothing once closed.
    virtual void reconnectNow() = 0;
};

// Receives an application event: the channel ("" when the frame names none), the event name and its
// data, always a JSON object.
using RealtimeEventHandler = std::function<void(const QString &channel, const QString &event, const Json &data)>;

// What the session asks of a realtime connection.
struct RealtimeRequest {
    // "wss://host:port/app/<key>", without the protocol's query.
    QString url;
    // The private channels (user, company, vehicle), subscribed in this order.
    QStringList channels;
    RealtimeEventHandler onEvent;
    // Called to catch up whenever events may have been missed: on a connection established after the
    // first, and when a channel whose authorisation had failed is subscribed; each time only once the
    // channels have been subscribed, so that nothing falls between the catch-up and the subscriptions.
    std::function<void()> onReconnected;
};

// Opens and connects a realtime connection. The session has a default that opens the real one.
using RealtimeConnector = std::function<std::unique_ptr<RealtimeConnection>(RealtimeRequest request)>;

} // namespace corvane
