#pragma once

#include "api/realtime_socket.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <vector>

namespace corvane::fakes {

// Stands in for the WebSocket under the realtime channel: records what it was opened on and sent,
// and lets the test speak for the service. Header-only; the test links corvane_api.
class FakeRealtimeSocket final : public RealtimeSocket {
public:
    void open(const QUrl &u) override { url = u; }
    bool sendText(const QString &text) override
    {
        if (closed)
            return false;
        sent << text;
        return true;
    }
    void close() override { closed = true; }
    bool pathInDoubt() const override { return doubt; }

    void receive(const QString &text) { emit textReceived(text); }
    void end() { emit ended(); }
    void fail(const QString &error) { emit failed(error); }
    // The system gave the connection up, as the real socket tells it: then the failure, then the end.
    void loseThePath()
    {
        emit pathLost();
        emit failed(QStringLiteral("Connection timed out"));
        emit ended();
    }

    QUrl url;
    QStringList sent;
    bool closed = false;
    bool doubt = false; // what pathInDoubt() answers
};

// Makes a fake socket for every connection attempt and keeps track of them all.
struct FakeRealtimeSockets {
    RealtimeSocketFactory factory()
    {
        return [this] {
            auto socket = std::make_unique<FakeRealtimeSocket>();
            made.push_back(socket.get());
            return socket;
        };
    }
    int count() const { return int(made.size()); }
    // The newest socket (null once the channel has let it go and it was deleted).
    FakeRealtimeSocket *last() const { return made.empty() ? nullptr : made.back().data(); }

    std::vector<QPointer<FakeRealtimeSocket>> made;
};

} // namespace corvane::fakes
