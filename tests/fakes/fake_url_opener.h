#pragma once

#include "platform/url_opener.h"

#include <QSet>
#include <QStringList>

namespace corvane::fakes {

// Records every link handed to the platform; links in `refused` count as not opened.
class FakeUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl &url) override
    {
        opened << url.toString();
        return !refused.contains(url.toString());
    }

    QStringList opened;
    QSet<QString> refused;
};

} // namespace corvane::fakes
