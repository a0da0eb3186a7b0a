// The pages of the app as a whole: the starting page shown while the session decides, and the
// release dialog offering a newer version with its notes.
#include "stage.h"

#include "ui/navigator.h"
#include "ui/root_view.h"
#include "ui/update_dialog_host.h"

namespace corvane::screens {

namespace {

bool starting(Stage &s)
{
    ui::Navigator::instance().setRoot(RootView::sourceOf(QStringLiteral("starting")));
    return s.shows(QStringLiteral("startingPage"));
}

// A release newer than the running build, as the release feed describes it.
AppRelease newerRelease()
{
    AppRelease release;
    release.version = QStringLiteral("1.8.0");
    release.build = 601200;
    release.url = QStringLiteral("https://example.test/corvane/download");
    release.notes = QStringLiteral("• По-бързо зареждане на картите\n• Нов изглед на тахографа\n• Поправки при свързване");
    return release;
}

QCoro::Task<void> present(AppRelease release)
{
    co_await ui::UpdateDialogHost::instance().present(std::move(release), false, {});
}

bool releaseDialog(Stage &s)
{
    if (!s.signedIn())
        return false;
    AppRelease release = newerRelease();
    // The notes are the release feed's text, so they count as the server's.
    s.noteServerData(*release.notes);
    // Nobody waits: the next picture's reset closes the dialog.
    present(std::move(release));
    return s.shows(QStringLiteral("update"));
}

} // namespace

void addAppPages(PageTable &pages)
{
    pages.push_back({QStringLiteral("starting"), starting});
    pages.push_back({QStringLiteral("release-dialog"), releaseDialog});
}

} // namespace corvane::screens
