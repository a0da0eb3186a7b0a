/*
 * Tidies and checks the server address a user enters. normalise() only trims the text and judges
 * nothing; requireSecure() parses it and throws unless the connection would be https, with plain
 * http left to loopback hosts as isLoopbackHost() tells them.
 */
#include "api/server_address.h"

#include "api/api_error.h"
#include "i18n/tr.h"

#include <QHostAddress>
#include <QUrl>

namespace corvane::server_address {

QString normalise(const QString &raw)
{
    QString s = raw.trimmed();
    while (s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

bool isLoopbackHost(const QString &host)
{
    // The name is compared apart because QHostAddress parses literal addresses only and looks no
    // name up.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

void requireSecure(const QString &server)
{
    const QUrl url(server, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // An address typed without a scheme fails here too, as its scheme is empty.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        throw ApiError(ApiFailure::InsecureServer,
                       i18n::tr(QStringLiteral("невалиден адрес на сървъра: {server}"), {{QStringLiteral("server"), server}}));
    if (scheme == QLatin1String("http") && !isLoopbackHost(url.host()))
        throw ApiError(ApiFailure::InsecureServer,
                       i18n::tr(QStringLiteral("адресът на сървъра трябва да започва с https://")));
}

} // namespace corvane::server_address
