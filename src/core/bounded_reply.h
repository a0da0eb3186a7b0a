#pragma once

#include <QByteArray>
#include <QMetaObject>

#include <array>

class QNetworkReply;

namespace corvane {

// Takes a reply's body as it arrives, into a buffer sized by the declared length, and aborts the
// reply as soon as the declared or received length exceeds `limit`. What is over the bound is never
// read, so with a read window set on the reply Qt's network thread stops at the end of that window
// and takes the abort. Thread: the reply's.
class BoundedReplyBody {
public:
    BoundedReplyBody(QNetworkReply *reply, qint64 limit);
    ~BoundedReplyBody();
    BoundedReplyBody(const BoundedReplyBody &) = delete;
    BoundedReplyBody &operator=(const BoundedReplyBody &) = delete;

    bool tooLarge() const { return m_tooLarge; }
    // The whole body once the reply has finished; empty when it was too large.
    QByteArray body();

private:
    void sized();
    void take();
    void refuse();
    void stopTaking();

    QNetworkReply *m_reply;
    qint64 m_limit;
    QByteArray m_bytes;
    bool m_tooLarge = false;
    std::array<QMetaObject::Connection, 2> m_connections;
};

} // namespace corvane
