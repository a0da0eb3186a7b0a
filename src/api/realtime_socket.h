#pragma once

#include <QObject>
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

signals:
    void textReceived(const QString &text);
    // The connection ended (also when it never came up).
    void ended();
    void failed(const QString &error);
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

    static RealtimeSocketFactory factory();

    // The largest message taken: an event is a few kilobytes. A larger one ends the connection.
    static constexpr qint64 maxIncomingMessage = 1024 * 1024;

private:
    QWebSocket *m_socket;
};

} // namespace corvane
