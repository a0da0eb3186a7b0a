#include "net/http.h"

#include "net/net_log.h"

Q_LOGGING_CATEGORY(lcNet, "corvane.net")

namespace corvane::net {

QByteArray HttpAnswer::header(QByteArrayView name) const
{
    for (const auto &[n, value] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

HttpError::HttpError(Reason reason, const QString &message, bool connectFailed)
    : std::runtime_error(message.toStdString()), m_reason(reason), m_message(message), m_connectFailed(connectFailed)
{
}

QString toString(HttpError::Reason reason)
{
    switch (reason) {
    case HttpError::Reason::NoConnection:
        return QStringLiteral("no connection");
    case HttpError::Reason::TimedOut:
        return QStringLiteral("timed out");
    case HttpError::Reason::TooLarge:
        return QStringLiteral("answer too large");
    case HttpError::Reason::Unreadable:
        return QStringLiteral("unreadable answer");
    case HttpError::Reason::Refused:
        return QStringLiteral("request refused");
    case HttpError::Reason::Dropped:
        return QStringLiteral("dropped");
    }
    return {};
}

} // namespace corvane::net
