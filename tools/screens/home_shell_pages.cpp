// The home shell: the tab bar with the chat badge, the app menu, a new task's pop-up, a running
// navigation filling the map tab, and the same navigation seen from the chat tab.
#include "stage.h"

#include "api/session.h"
#include "demo_company.h"
#include "startup/startup.h"
#include "ui/navigation_hooks.h"
#include "ui/notifier.h"

namespace corvane::screens {

namespace {

// Signed in at the home shell with a dispatcher message unread, its pop-up (if the realtime channel
// brought it) closed.
bool home(Stage &s)
{
    if (!s.signedIn())
        return false;
    s.company().dispatcherSays(QStringLiteral("Обади се, когато разтовариш."));
    if (!s.await(s.session().refreshMessages()) || !s.shows(QStringLiteral("badge_chat")))
        return false;
    s.pause(std::chrono::milliseconds(200)); // a realtime copy of the message may still pop up
    Notifier::instance().dismissAll();
    // The pop-up closes with a short fade; clicks reach the shell after it.
    return s.waitFor([&] { return !s.find(QStringLiteral("popupClose")); });
}

bool menu(Stage &s)
{
    return home(s) && s.click(QStringLiteral("tab_map")) && s.click(QStringLiteral("mapMenu"))
        && s.shows(QStringLiteral("menu_bans"));
}

bool taskPopUp(Stage &s)
{
    // The new task comes as a realtime event, which reaches the app only once it listens on its
    // own channel: on a loaded machine that may be a while after signing in.
    const auto listening = [&] {
        for (const auto &connection : s.company().realtime().connections())
            if (connection.open && connection.subscribed.filter(QStringLiteral("private-user.")).size() > 0)
                return true;
        return false;
    };
    if (!s.signedIn() || !s.waitFor(listening))
        return false;
    s.company().assignNewTask();
    return s.shows(QStringLiteral("popupAction"));
}

// Navigating to the first stop of the first listed task.
bool navigating(Stage &s)
{
    if (!s.signedIn() || s.session().tasks().isEmpty() || !s.app().positionService())
        return false;
    const TaskModel task = s.session().tasks().first();
    const std::optional<StopModel> stop = task.stops.isEmpty() ? std::nullopt : std::optional(task.stops.first());
    ui::NavigationScreen::open(nullptr, *s.app().positionService(), s.session(), stop, task);
    return s.shows(QStringLiteral("navEnd"));
}

bool navigatingFromChat(Stage &s)
{
    return navigating(s) && s.click(QStringLiteral("navMenu")) && s.shows(QStringLiteral("menu_chat"))
        && s.click(QStringLiteral("menu_chat")) && s.shows(QStringLiteral("chatScreen"))
        && s.shows(QStringLiteral("tabBar"));
}

} // namespace

void addHomeShellPages(PageTable &pages)
{
    pages.push_back({QStringLiteral("home"), home});
    pages.push_back({QStringLiteral("home-menu"), menu});
    pages.push_back({QStringLiteral("home-popup"), taskPopUp});
    pages.push_back({QStringLiteral("home-navigating"), navigating});
    pages.push_back({QStringLiteral("home-navigating-chat"), navigatingFromChat});
}

} // namespace corvane::screens
