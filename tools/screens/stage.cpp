#include "stage.h"

#include "api/session.h"
#include "demo_company.h"
#include "fake_server.h"
#include "startup/startup.h"
#include "ui/navigator.h"
#include "ui/root_view.h"
#include "ui/update_dialog_host.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QQuickItem>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace corvane::screens {

Stage::Stage(App &app, fakes::FakeServer &server, demo::DemoCompany &company)
    : m_app(app)
    , m_server(server)
    , m_company(company)
{
}

Session &Stage::session() const
{
    return *m_app.session();
}

bool Stage::await(QCoro::Task<void> task)
{
    // Shared with the call, which may outlive a wait that gave up.
    struct Outcome {
        bool finished = false;
        bool failed = false;
    };
    auto outcome = std::make_shared<Outcome>();
    auto run = [](QCoro::Task<void> task, std::shared_ptr<Outcome> outcome) -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "corvane-screens: %s\n", e.what());
            outcome->failed = true;
        }
        outcome->finished = true;
    };
    run(std::move(task), outcome); // runs on by itself
    return waitFor([&] { return outcome->finished; }) && !outcome->failed;
}

bool Stage::signedIn(const QString &email)
{
    const QString wanted = email.isEmpty() ? demo::DemoCompany::kEmail : email;
    Session &s = session();
    if (s.state() == SessionState::needPin && !await([](Session *s) -> QCoro::Task<void> {
            co_await s->unlock(demo::DemoCompany::kPin);
        }(&s)))
        return false;
    const auto current = s.user() ? json::stringOr(*s.user(), "email") : QString();
    if (s.state() == SessionState::ready && current == wanted)
        return true;
    if (s.state() == SessionState::ready && !await(s.logout()))
        return false;
    if (!await(s.login(s.api().server(), wanted, demo::DemoCompany::kPin)))
        return false;
    reset();
    return waitFor([&] { return s.state() == SessionState::ready; });
}

bool Stage::signedOut()
{
    Session &s = session();
    if (s.state() == SessionState::needLogin && !s.signOutReason())
        return true;
    if (!signedIn() || !await(s.logout()))
        return false;
    reset();
    return waitFor([&] { return s.state() == SessionState::needLogin; });
}

bool Stage::locked()
{
    if (!signedIn())
        return false;
    session().lock();
    reset();
    return waitFor([&] { return session().state() == SessionState::needPin; });
}

bool Stage::push(const QUrl &page, const QString &shownItem, const QVariantMap &properties)
{
    ui::Navigator::instance().push(page, properties);
    return shows(shownItem);
}

namespace {

// True while a pop-up (a dialog, a sheet, a menu) is still sliding or fading in or out: a picture
// taken then shows it half over the page.
bool popupMoving(QQuickItem *item)
{
    if (!item->isVisible())
        return false;
    if (item->inherits("QQuickPopupItem") && item->parent() && !item->parent()->property("opened").toBool())
        return true;
    const auto children = item->childItems();
    return std::any_of(children.begin(), children.end(), popupMoving);
}

} // namespace

void Stage::pause(std::chrono::milliseconds time) const
{
    bool over = false;
    QTimer::singleShot(time, [&over] { over = true; });
    waitFor([&] { return over; }, time + std::chrono::seconds(5));
    // On a loaded machine the pop-ups' transitions may run longer than the pause.
    waitForPopups();
}

void Stage::waitForPopups() const
{
    if (QQuickWindow *w = window()) {
        QQuickItem *root = w->contentItem();
        while (root->parentItem())
            root = root->parentItem();
        waitFor([root] { return !popupMoving(root); }, std::chrono::seconds(10));
    }
}

void Stage::reset()
{
    if (ui::UpdateDialogModel *dialog = ui::UpdateDialogHost::instance().dialog())
        dialog->dismiss();
    // A message stays over the next page in the app; a picture starts without the last one's.
    if (QQuickItem *snack = find(QStringLiteral("windowSnack")))
        QMetaObject::invokeMethod(snack, "hide");
    auto &navigator = ui::Navigator::instance();
    navigator.popToFirst();
    navigator.setRoot(RootView::sourceOf(toString(session().state())));
    settle();
    // The pages just closed go now, as the app's loop would delete them: a shell left standing
    // would still take the session's events.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    // A sheet or dialog still fading out keeps its modal shade over the next page, where it
    // would take the page's first click.
    waitForPopups();
}

} // namespace corvane::screens
