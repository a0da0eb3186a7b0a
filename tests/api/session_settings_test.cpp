/*
 * Checks the session's display and camera settings: their defaults, the preferences and
 * notifications behind each setter, and the one-time reset of a stored map style. Preferences are
 * written before start() where a test needs a stored state, because the reset runs there.
 */
#include "session_test_kit.h"

#include "platform/preferences.h"

using namespace corvane;
using test::SessionFixture;

TEST_F(SessionFixture, SettingsDefaultWhenAbsent)
{
    test::run(session->start());
    EXPECT_EQ(session->speedUnit(), "kmh");
    EXPECT_FALSE(session->stopsDetailed());
    EXPECT_TRUE(session->camerasOn());
    EXPECT_FALSE(session->camerasRestricted());
    EXPECT_EQ(session->mapStyle(), std::nullopt);
    EXPECT_FALSE(session->trafficLayer());
}

TEST_F(SessionFixture, SettersNotifyAndWriteTheirPreferences)
{
    test::run(session->start());
    auto &prefs = *sandbox.prefs;
    int notes = 0;
    QObject::connect(session.get(), &Observable::changed, [&] { ++notes; });

    session->setCameras(true, true);
    // An absent second value leaves the restriction as it was, so it stays true after this call.
    session->setCameras(false, std::nullopt);
    EXPECT_FALSE(session->camerasOn());
    EXPECT_TRUE(session->camerasRestricted());
    EXPECT_EQ(prefs.getBool(Session::kCamerasOn), false);
    EXPECT_EQ(prefs.getBool(Session::kCamerasRestricted), true);

    session->setSpeedUnit("mph");
    session->setStopsDetailed(true);
    session->setMapStyle("satellite");
    session->setTrafficLayer(true);
    EXPECT_EQ(prefs.getString(Session::kSpeedUnit), QString("mph"));
    EXPECT_EQ(prefs.getBool(Session::kStopsDetailed), true);
    EXPECT_EQ(prefs.getString(Session::kMapStyle), QString("satellite"));
    EXPECT_EQ(prefs.getBool(Session::kTrafficLayer), true);
    // One notification per call: two for the cameras and four for the other settings.
    EXPECT_EQ(notes, 6);
}

TEST_F(SessionFixture, StyleResetDropsAnotherStyleOnce)
{
    auto &prefs = *sandbox.prefs;
    prefs.setString(Session::kMapStyle, "satellite");
    prefs.setString(Session::kSpeedUnit, "mph");
    test::run(session->start());
    EXPECT_EQ(session->mapStyle(), std::nullopt);
    EXPECT_FALSE(prefs.contains(Session::kMapStyle));
    // This mark records that the reset was done, which is how a later start knows to leave the
    // style alone.
    EXPECT_EQ(prefs.getBool(Session::kMapStyleOurs), true);
    EXPECT_EQ(session->speedUnit(), "mph");

    // A later choice survives the next start.
    session->setMapStyle("satellite");
    // A second session over the same preferences plays the part of the next start.
    Session again(*client, prefs);
    test::run(again.start());
    EXPECT_EQ(again.mapStyle(), QString("satellite"));
}

TEST_F(SessionFixture, StyleResetKeepsTheOwnStyle)
{
    sandbox.prefs->setString(Session::kMapStyle, "corvane");
    test::run(session->start());
    EXPECT_EQ(session->mapStyle(), QString("corvane"));
}
