#pragma once

#include <QStringList>

#include <functional>
#include <memory>

namespace corvane {

// One open realtime connection as the session holds it.
class RealtimeConnection {
public:
    virtual ~RealtimeConnection() = default;
    virtual void close() = 0;
};

// Opens the realtime connection for the given private channels (user, company, vehicle). The
// realtime service installs one; without a connector the session runs without live updates.
using RealtimeConnector = std::function<std::unique_ptr<RealtimeConnection>(const QStringList &channels)>;

} // namespace corvane
