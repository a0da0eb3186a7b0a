#pragma once

#include "core/json.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace corvane {

// One release as the release feed describes it.
struct AppRelease {
    QString version;
    std::int64_t build = 0;
    QString url;                    // the download page
    std::optional<QString> appUrl;  // the store's own link
    QString action = QStringLiteral("download"); // "download", "install" or "store"
    QString channel = QStringLiteral("direct");
    std::optional<QString> channelName;
    bool mandatory = false;
    std::optional<QString> notes;
    std::optional<QString> sha256;

    // Reads the feed's object. Raises JsonError when "version", "build" or "url" is missing or of
    // the wrong kind; the optional members count as absent when of the wrong kind.
    static AppRelease fromJson(const Json &j);

    bool inStore() const { return action == QLatin1String("store"); }
    // The store's display name: the known name of `channel`, else `channelName`, else `channel`.
    QString storeName() const;
};

// The distribution channel of this installation from the installer store that the platform
// reports; "direct" for anything unknown (the desktop reports none).
QString updateChannel(const QString &installerStore);

// The name of the store a release channel key names ("microsoft_store" → "Microsoft Store"); none
// for any other channel.
std::optional<QString> channelStoreName(const QString &channel);

} // namespace corvane
