/*
 * Reads a release out of the feed's JSON and translates between installer packages, channel keys
 * and store names. The keys updateChannel() returns are the ones channelStoreName() looks up,
 * except "direct", which has no store name.
 */
#include "update/app_release.h"

#include <QList>

#include <cmath>
#include <utility>

namespace corvane {

AppRelease AppRelease::fromJson(const Json &j)
{
    AppRelease r;
    r.version = json::requireString(j, "version");
    const double build = json::requireNumber(j, "build");
    // Checked before the cast, because converting NaN, an infinity or a double beyond the 64-bit
    // range to an integer is undefined. The limit lies just below 2^53, up to which a double holds
    // each whole number exactly.
    if (!std::isfinite(build) || std::fabs(build) > 9.0e15)
        throw json::JsonError("build: not a whole number");
    r.build = std::int64_t(std::trunc(build));
    r.url = json::requireString(j, "url");
    r.appUrl = json::optString(j, "app_url");
    // An absent action or channel keeps the struct's default.
    r.action = json::optString(j, "action").value_or(r.action);
    r.channel = json::optString(j, "channel").value_or(r.channel);
    r.channelName = json::optString(j, "channel_name");
    r.mandatory = json::optBool(j, "mandatory").value_or(false);
    r.notes = json::optString(j, "notes");
    r.sha256 = json::optString(j, "sha256");
    return r;
}

std::optional<QString> channelStoreName(const QString &channel)
{
    static const QList<std::pair<QString, QString>> names{
        {QStringLiteral("google_play"), QStringLiteral("Google Play")},
        {QStringLiteral("huawei_appgallery"), QStringLiteral("AppGallery")},
        {QStringLiteral("galaxy_store"), QStringLiteral("Galaxy Store")},
        {QStringLiteral("app_store"), QStringLiteral("App Store")},
        {QStringLiteral("testflight"), QStringLiteral("TestFlight")},
        {QStringLiteral("microsoft_store"), QStringLiteral("Microsoft Store")},
    };
    for (const auto &[key, name] : names)
        if (key == channel)
            return name;
    return std::nullopt;
}

QString AppRelease::storeName() const
{
    // The built-in name wins over the feed's: "galaxy_store" gives "Galaxy Store" whatever
    // channelName says.
    if (const auto name = channelStoreName(channel))
        return *name;
    return channelName.value_or(channel);
}

QString updateChannel(const QString &installerStore)
{
    static const QList<std::pair<QString, QString>> channels{
        {QStringLiteral("com.android.vending"), QStringLiteral("google_play")},
        {QStringLiteral("com.huawei.appmarket"), QStringLiteral("huawei_appgallery")},
        {QStringLiteral("com.sec.android.app.samsungapps"), QStringLiteral("galaxy_store")},
        {QStringLiteral("com.apple"), QStringLiteral("app_store")},
        {QStringLiteral("com.apple.testflight"), QStringLiteral("testflight")},
    };
    // Only a whole, case-sensitive match counts, so "com.apple" does not catch
    // "com.apple.testflight" and the row order is free.
    for (const auto &[store, channel] : channels)
        if (store == installerStore)
            return channel;
    return QStringLiteral("direct");
}

} // namespace corvane
