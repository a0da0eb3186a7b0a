/*
 * Checks the texts by which a device describes itself: a Windows name read from a version text and
 * joined with the host name, and an app version made of version and build number.
 */
#include "api/device_info.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(DeviceInfo, WindowsNameFromTheVersionText)
{
    struct Case {
        const char *text;
        const char *name;
    };
    // The build number decides between 10 and 11, not the quoted name: 22000 turns 10 into 11
    // while 19045 does not, and a number too long for an integer still counts as high. Text
    // without a quoted name gives plain "Windows".
    const Case cases[] = {
        {R"v("Windows 10 Pro" 10.0 (Build 22631))v", "Windows 11 Pro"},
        {R"v("Windows 10 Pro" 10.0 (Build 19045))v", "Windows 10 Pro"},
        {R"v("Windows 10 Enterprise" 10.0 (Build 22000))v", "Windows 11 Enterprise"},
        {R"v("Windows Server 2022" 10.0 (Build 20348))v", "Windows Server 2022"},
        {R"v(10.0 (Build 22631))v", "Windows"},
        {R"v("Windows 10 Home" 10.0 (Build 99999999999999999999999))v", "Windows 11 Home"},
        {R"v("Debian GNU/Linux 12 (bookworm)" 6.1.0)v", "Debian GNU/Linux 12 (bookworm)"},
        {"", "Windows"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DeviceInfo::windowsName(QString::fromUtf8(c.text)), QString::fromUtf8(c.name)) << c.text;
}

TEST(DeviceInfo, ValuesAreBuiltAndCut)
{
    DeviceInfo::Facts facts{"1.4.2", "57", "CAB-PC", R"v("Windows 10 Pro" 10.0 (Build 22631))v"};
    DeviceInfo info = DeviceInfo::fromFacts(facts);
    EXPECT_EQ(info.appVersion, QString("1.4.2 (57)"));
    EXPECT_EQ(info.deviceName, QString::fromUtf8("CAB-PC · Windows 11 Pro"));
    EXPECT_EQ(info.name(), QString::fromUtf8("CAB-PC · Windows 11 Pro"));

    facts.buildNumber.clear();
    EXPECT_EQ(DeviceInfo::fromFacts(facts).appVersion, QString("1.4.2"));
    facts.version = "1.4.2-beta.12+abcdef0123";
    facts.buildNumber = "1057";
    // The build number 1057 does not appear here, and the ten characters after the plus become
    // six.
    EXPECT_EQ(DeviceInfo::fromFacts(facts).appVersion, QString("1.4.2-beta.12+abcdef"));
    facts.hostName = QString(120, 'h');
    // The limit is on the joined name: 120 characters of host name leave no room for the Windows
    // part.
    EXPECT_EQ(DeviceInfo::fromFacts(facts).deviceName->size(), 100);

    // Unknown values are left out; the name falls back to the host name.
    const DeviceInfo none = DeviceInfo::fromFacts({});
    EXPECT_FALSE(none.appVersion);
    EXPECT_FALSE(none.deviceName);
    EXPECT_FALSE(none.name().isNull());
}

TEST(DeviceInfo, CutKeepsWholeCharacters)
{
    EXPECT_EQ(DeviceInfo::cut("abc", 5), "abc");
    EXPECT_EQ(DeviceInfo::cut("abcdef", 3), "abc");
    const QString emoji = QString::fromUtf8("ab🚚");
    // The emoji takes two UTF-16 units, so a cut at 3 would split it and both units go.
    EXPECT_EQ(DeviceInfo::cut(emoji, 3), "ab");
    EXPECT_EQ(DeviceInfo::cut(emoji, 4), emoji);
}
