#pragma once

#include <QString>
#include <QUrl>

namespace corvane {

// Opens a link outside the app (browser or store). Links that come from outside data are opened
// only as absolute http or https URLs; anything else counts as not opened.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;

    // Whether the platform took the link. Called only with links that passed isOpenable().
    virtual bool open(const QUrl &url) = 0;

    // An absolute http or https URL with a host.
    static bool isOpenable(const QString &link);
    // Opens `link` when it is openable; false otherwise or when the platform refused it.
    bool openLink(const QString &link);

    static UrlOpener &instance(); // the desktop's own unless one was set
    static void setInstance(UrlOpener *opener);
};

// The desktop's default handler for the link's scheme.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override;
};

} // namespace corvane
