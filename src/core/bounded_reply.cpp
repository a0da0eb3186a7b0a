/*
 * Collects a network reply's body under a size limit, driven by the reply's own signals. The
 * declared length is checked when headers arrive and the received length before each read, since a
 * server may declare none. Either check can refuse the reply, which drops what was collected and
 * aborts it.
 */
#include "core/bounded_reply.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace corvane {

BoundedReplyBody::BoundedReplyBody(QNetworkReply *reply, qint64 limit) : m_reply(reply), m_limit(limit)
{
    m_connections[0] = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this] { sized(); });
    m_connections[1] = QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { take(); });
}

BoundedReplyBody::~BoundedReplyBody() { stopTaking(); }

QByteArray BoundedReplyBody::body()
{
    take();
    return std::move(m_bytes);
}

void BoundedReplyBody::sized()
{
    // The head of a redirect that is followed says nothing of the answer to come.
    if (m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
        return;
    const QVariant declared = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (!declared.isValid())
        return;
    const qint64 length = declared.toLongLong();
    // A body of exactly the limit is accepted.
    if (length > m_limit)
        refuse();
    else if (length > m_bytes.capacity())
        m_bytes.reserve(length);
}

void BoundedReplyBody::take()
{
    if (m_tooLarge)
        return;
    const qint64 available = m_reply->bytesAvailable();
    if (available <= 0)
        return;
    // With a limit of 100 and 90 bytes held, 11 more are refused unread.
    if (m_bytes.size() + available > m_limit) {
        refuse();
        return;
    }
    m_bytes.append(m_reply->read(available));
}

void BoundedReplyBody::refuse()
{
    // Set before abort(), which emits finished() at once: its handlers may already ask tooLarge()
    // or body().
    m_tooLarge = true;
    m_bytes = QByteArray();
    stopTaking();
    // Ends the wait at once: abort() finishes the reply.
    m_reply->abort();
}

void BoundedReplyBody::stopTaking()
{
    // The lambdas capture this object but live as long as the reply, so they must go first.
    for (auto &c : m_connections)
        QObject::disconnect(c);
}

} // namespace corvane
