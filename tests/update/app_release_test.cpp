/*
 * Covers the conversions around an update release: reading the feed's JSON object, naming the
 * store, mapping an installer's identifier to a channel and building the feed address. None of
 * them needs a server or an event loop. The channel links them: it goes into the feed address,
 * comes back in the release and decides the store's name. Reading is strict about version, build
 * and url, which throw when missing or of the wrong kind, and lenient about the rest shown here.
 */
#include "update/app_release.h"
#include "update/app_updater.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(AppRelease, ReadsTheFeedObjectWithItsDefaults)
{
    const auto r = AppRelease::fromJson(Json{{"version", "1.8.0"}, {"build", 58.7}, {"url", "https://x.example/d"}});
    EXPECT_EQ(r.version, "1.8.0");
    // The fraction is cut off, not rounded: 58.7 gives 58, not 59.
    EXPECT_EQ(r.build, 58);
    EXPECT_EQ(r.action, "download");
    EXPECT_EQ(r.channel, "direct");
    EXPECT_FALSE(r.mandatory);
    EXPECT_FALSE(r.inStore());
    EXPECT_FALSE(r.appUrl.has_value());

    const auto full = AppRelease::fromJson(Json{{"version", "2"},
                                                {"build", 60},
                                                {"url", "https://x.example/d"},
                                                {"app_url", "https://store.example/app"},
                                                {"action", "store"},
                                                {"channel", "microsoft_store"},
                                                {"mandatory", true},
                                                {"notes", "  Поправки  "},
                                                {"sha256", "ab"}});
    EXPECT_TRUE(full.inStore());
    EXPECT_TRUE(full.mandatory);
    EXPECT_EQ(full.appUrl, "https://store.example/app");
    EXPECT_EQ(full.storeName(), "Microsoft Store");
}

TEST(AppRelease, MandatoryOnlyForJsonTrue)
{
    // None of these throws: a value of another kind reads as not mandatory, so only a real JSON
    // true can make a release compulsory.
    for (const Json &value : {Json("true"), Json(1), Json(nullptr)}) {
        Json j{{"version", "2"}, {"build", 60}, {"url", "https://x.example/d"}, {"mandatory", value}};
        EXPECT_FALSE(AppRelease::fromJson(j).mandatory) << value.dump();
    }
}

TEST(AppRelease, RequiredMembersMissingOrOfTheWrongKindFail)
{
    const Json good{{"version", "2"}, {"build", 60}, {"url", "https://x.example/d"}};
    for (const char *key : {"version", "build", "url"}) {
        // Each turn spoils a new copy of the good object, so exactly one member is at fault. An
        // empty array is neither text nor number and so is wrong for all three.
        Json missing = good;
        missing.erase(key);
        EXPECT_THROW(AppRelease::fromJson(missing), json::JsonError) << key;
        Json wrong = good;
        wrong[key] = Json::array();
        EXPECT_THROW(AppRelease::fromJson(wrong), json::JsonError) << key;
    }
}

TEST(AppRelease, StoreNames)
{
    struct Case {
        const char *channel;
        std::optional<const char *> channelName;
        const char *expected;
    };
    // A known channel has a fixed name that wins over the feed's own: "Huawei" still gives
    // AppGallery. An unknown channel takes the feed's name, or failing that the raw channel.
    for (const Case &c : {Case{"google_play", std::nullopt, "Google Play"},
                          Case{"huawei_appgallery", "Huawei", "AppGallery"},
                          Case{"galaxy_store", std::nullopt, "Galaxy Store"},
                          Case{"app_store", std::nullopt, "App Store"},
                          Case{"testflight", std::nullopt, "TestFlight"},
                          Case{"microsoft_store", std::nullopt, "Microsoft Store"},
                          Case{"fleet_portal", "Портал на фирмата", "Портал на фирмата"},
                          Case{"fleet_portal", std::nullopt, "fleet_portal"}}) {
        AppRelease r;
        r.channel = QString::fromUtf8(c.channel);
        if (c.channelName)
            r.channelName = QString::fromUtf8(*c.channelName);
        EXPECT_EQ(r.storeName(), QString::fromUtf8(c.expected)) << c.channel;
    }
}

TEST(AppRelease, UpdateChannelFromTheInstallerStore)
{
    EXPECT_EQ(updateChannel(""), "direct");
    EXPECT_EQ(updateChannel("com.android.vending"), "google_play");
    EXPECT_EQ(updateChannel("com.huawei.appmarket"), "huawei_appgallery");
    EXPECT_EQ(updateChannel("com.sec.android.app.samsungapps"), "galaxy_store");
    EXPECT_EQ(updateChannel("com.apple"), "app_store");
    // The App Store's identifier is a prefix of this one, so a plain prefix match that tried it
    // first would give the wrong channel.
    EXPECT_EQ(updateChannel("com.apple.testflight"), "testflight");
    // An installer that is not recognised falls back to "direct".
    EXPECT_EQ(updateChannel("com.microsoft.store"), "direct");
}

TEST(AppRelease, FeedAddress)
{
    // The comparison is of the whole text, so the order of the query parameters counts too.
    EXPECT_EQ(AppUpdater::feedUrl("https://fleet.example.com", 57, "direct").toString(),
              "https://fleet.example.com/v1/app/latest?platform=windows&build=57&channel=direct");
}
