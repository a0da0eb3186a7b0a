/*
 * Checks links before handing them to the desktop's URL handler. openLink() is the checked way in;
 * open() itself tests nothing.
 */
#include "platform/url_opener.h"

#include <QDesktopServices>

namespace corvane {

namespace {
UrlOpener *g_opener = nullptr;
} // namespace

bool UrlOpener::isOpenable(const QString &link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool UrlOpener::openLink(const QString &link)
{
    if (!isOpenable(link))
        return false;
    // Parsed exactly as in isOpenable(), so the URL opened is the one that was checked.
    return open(QUrl(link.trimmed(), QUrl::StrictMode));
}

UrlOpener &UrlOpener::instance()
{
    if (!g_opener) {
        static DesktopUrlOpener desktop;
        return desktop;
    }
    return *g_opener;
}

void UrlOpener::setInstance(UrlOpener *opener) { g_opener = opener; }

bool DesktopUrlOpener::open(const QUrl &url) { return QDesktopServices::openUrl(url); }

} // namespace corvane
