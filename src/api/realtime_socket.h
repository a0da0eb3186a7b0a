#pragma once

#include "net/silence.h"

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QWebSocket;

namespace corvane {

// One WebSocket connection as the realtime channel uses it: open once, text frames both ways, an
// end and errors. A new object for every connection attempt. Event-loop thread only.
class RealtimeSocket : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void open(const QUrl &url) = 0;
    // False when the text could not be handed to the connection.
    virtual bool sendText(const QString &text) = 0;
    virtual void close() = 0;
    // The system probes the quiet connection and its peer has not answered yet: a frame sent now
    // would only put off the system's verdict on the path.
    virtual bool pathInDoubt() const { return false; }

signals:
    void textReceived(const QString &text);
    // The connection ended (also when it never came up).
    void ended();
    void failed(const QString &error);
    // The system gave the connection up, its peer unheard for the bound: the network changed under
    // it. Told just before `failed`.
    void pathLost();
};

using RealtimeSocketFactory = std::function<std::unique_ptr<RealtimeSocket>()>;

// The real WebSocket client.
class QtRealtimeSocket final : public RealtimeSocket {
    Q_OBJECT
public:
    explicit QtRealtimeSocket(QObject *parent = nullptr);
    ~QtRealtimeSocket() override;
    void open(const QUrl &url) override;
    bool sendText(const QString &text) override;
    void close() override;

    bool pathInDoubt() const override;

    static RealtimeSocketFactory factory();

    // The largest message taken: an event is a few kilobytes. A larger one ends the connection.
    static constexpr qint64 maxIncomingMessage = 1024 * 1024;

private:
    // Judges the link's silence (net/silence.h) while it is open.
    void look();
    void scoutAnswered();

    QWebSocket *m_socket;
    // The TCP connection under the WebSocket, once made, and where it leads.
    QPointer<QAbstractSocket> m_tcp;
    std::optional<net::liveness::Peer> m_peer;
    QTimer *m_look;
    // When the first frame since the link last owed nothing went out, on net::liveness::now().
    Millis m_sentAt{0};
    net::liveness::Silence m_silence{net::liveness::kLink};
    QPointer<net::liveness::Scout> m_scout;
};

} // namespace corvane
