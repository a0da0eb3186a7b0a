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
    // Called on every connection established after the first, to catch up on missed events.
    std::function<void()> onReconnected;
};

// Opens and connects a realtime connection. The session has a default that opens the real one.
using RealtimeConnector = std::function<std::unique_ptr<RealtimeConnection>(RealtimeRequest request)>;

} // namespace corvane
