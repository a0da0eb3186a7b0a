// The settings page of the "more" tab in parts (top, middle, end), of an account of one's own, with
// the sign-out question and after a failed release check, and the voice page.
#include "stage.h"

#include "demo_company.h"
#include "fake_server.h"

#include <QQuickItem>

namespace corvane::screens {

namespace {

using demo::DemoCompany;

// The settings tab of a signed-in account, scrolled to `part` (0 top, 1 end) of its list.
bool settings(Stage &s, double part, const QString &email = {})
{
    s.company().setReleaseFeedDown(false);
    if (!s.signedIn(email) || !s.click(QStringLiteral("tab_more")) || !s.shows(QStringLiteral("rowVersion")))
        return false;
    QQuickItem *list = s.find(QStringLiteral("settingsList"));
    if (!list)
        return false;
    const double room = list->property("contentHeight").toDouble() - list->height();
    list->setProperty("contentY", room > 0 ? room * part : 0.0);
    s.settle();
    return true;
}

bool signOutQuestion(Stage &s)
{
    return settings(s, 1.0) && s.click(QStringLiteral("rowSignOut")) && s.shows(QStringLiteral("signOutYes"));
}

// The same question from the keyboard: Tab puts the focus on "Откажи", which is ringed.
bool signOutQuestionByKeys(Stage &s)
{
    if (!signOutQuestion(s))
        return false;
    s.key(Qt::Key_Tab);
    return s.waitFor([&] { return s.find(QStringLiteral("signOutNo"))->hasActiveFocus(); });
}

// "Провери" while the release feed fails: the message at the bottom.
bool checkFailed(Stage &s)
{
    if (!settings(s, 1.0))
        return false;
    s.company().setReleaseFeedDown(true);
    const int asked = s.server().count("GET", QStringLiteral("/v1/app/latest"));
    // Done when the feed was asked and the button is back in place of the ring.
    return s.click(QStringLiteral("versionCheck")) && s.waitFor([&] {
        QQuickItem *check = s.find(QStringLiteral("versionCheck"));
        return s.server().count("GET", QStringLiteral("/v1/app/latest")) > asked && check && check->isVisible();
    });
}

bool voice(Stage &s)
{
    return settings(s, 0.0) && s.click(QStringLiteral("rowVoice")) && s.shows(QStringLiteral("voiceNote"));
}

} // namespace

void addSettingsPages(PageTable &pages)
{
    pages.push_back({QStringLiteral("settings"), [](Stage &s) { return settings(s, 0.0); }});
    pages.push_back({QStringLiteral("settings-middle"), [](Stage &s) { return settings(s, 0.5); }});
    pages.push_back({QStringLiteral("settings-end"), [](Stage &s) { return settings(s, 1.0); }});
    pages.push_back({QStringLiteral("settings-personal"),
                     [](Stage &s) { return settings(s, 0.75, DemoCompany::kPersonalEmail); }});
    pages.push_back({QStringLiteral("settings-signout"), signOutQuestion});
    pages.push_back({QStringLiteral("settings-signout-keys"), signOutQuestionByKeys});
    pages.push_back({QStringLiteral("settings-check-failed"), checkFailed});
    pages.push_back({QStringLiteral("voice"), voice});
}

} // namespace corvane::screens
