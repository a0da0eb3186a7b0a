/*
 * Joins the app's services to the home page for as long as one shell runs. start() listens to the
 * services and installs fetchers, uploaders and hooks that call back into the shell, keeping a
 * token for each; end() uses the tokens to take them out again. In between, the chosen tab and the
 * running navigation are the state from which the bar, menu and page values are computed anew
 * after each updated(). Position and tachograph changes lead to automatic arrival and boarding,
 * and the session's callbacks become notices. The default services must be set before a shell is
 * made without its own, and m_mounted keeps late callbacks from acting on an ended shell.
 */
#include "ui/home_shell.h"
#include "core/json.h"

#include "api/session.h"
#include "core/clock.h"
#include "i18n/tr.h"
#include "location/distance.h"
#include "location/position_service.h"
#include "parking/long_stop_prompter.h"
#include "platform/app_lifecycle.h"
#include "tacho/card_activity.h"
#include "tacho/day_distance.h"
#include "tacho/tacho_history.h"
#include "tacho/tacho_server.h"
#include "tacho/tacho_service.h"
#include "tacho/travel.h"
#include "ui/labels.h"
#include "ui/log.h"
#include "ui/navigation_hooks.h"
#include "ui/navigator.h"
#include "ui/notifier.h"
#include "ui/root_view.h"

#include <QUrl>
#include <QVariantMap>

#include <cmath>
#include <exception>
#include <utility>

namespace corvane::ui {

namespace {

// Made on first use, so it does not depend on the order in which static objects are initialized.
HomeShellController::Services &appServicesSlot()
{
    static HomeShellController::Services services;
    return services;
}

// Shells that were started and have not ended, for endAll(). The entries are guarded pointers, so
// a destroyed shell reads as null.
QList<QPointer<HomeShellController>> &liveShells()
{
    static QList<QPointer<HomeShellController>> shells;
    return shells;
}

// A call started without waiting: its failure is logged, never raised.
QCoro::Task<void> logged(QCoro::Task<void> task, QString what)
{
    // The task and its label are taken by value: callers drop the returned task at once, and both
    // must live in this coroutine's frame until the call finishes.
    try {
        co_await std::move(task);
    } catch (const std::exception &e) {
        qCInfo(lcUi).noquote() << what << "failed:" << json::quoted(QString::fromUtf8(e.what()));
    } catch (...) {
        qCInfo(lcUi).noquote() << what << "failed";
    }
}

// The id is what goTab() and the rows use; the labels are the keys given to i18n::tr(). The bar
// and the menu have their own label and icon because they may differ, such as "Тахо" in the bar
// and "Тахограф" in the menu.
struct TabInfo {
    const char *id;
    const char *barLabel;
    const char *menuLabel;
    const char *icon;
    const char *menuIcon;
};

// The tabs in the order they appear.
constexpr TabInfo kTabs[] = {
    {"tasks", "Задачи", "Задачи", "assignment", "assignment"},
    {"map", "Карта", "Карта", "map", "map"},
    {"tacho", "Тахо", "Тахограф", "speed", "speed"},
    {"chat", "Съобщения", "Съобщения", "chat_bubble", "chat"},
    {"more", "Настройки", "Настройки", "settings", "settings"},
};

// A name that is set wins even when it is empty; the address counts only without a name, and a
// stop with neither gives an empty text.
QString stopLabel(const StopModel &stop)
{
    if (stop.name)
        return *stop.name;
    return stop.address.value_or(QString());
}

} // namespace

// Reaches only controllers made afterwards: each one takes its own copy in its constructor.
void HomeShellController::setAppServices(Services services) { appServicesSlot() = std::move(services); }

HomeShellController::Services HomeShellController::appServices() { return appServicesSlot(); }

void HomeShellController::endAll()
{
    // A copy, because end() removes the shell from the list that would otherwise be walked here.
    const auto shells = liveShells();
    for (const auto &shell : shells) {
        if (shell)
            shell->end();
    }
}

// Sets the service and the function that reads its state together, so that onTacho() cannot ask an
// earlier service. Null clears both, which turns boarding by tachograph off.
void HomeShellController::useTachoService(Services &services, tacho::TachoService *service)
{
    services.tacho = service;
    if (!service) {
        services.tachoState = nullptr;
        return;
    }
    QPointer<tacho::TachoService> guard(service);
    // The function may be copied into shells that outlive the service; the guard then makes it
    // answer with a default state.
    services.tachoState = [guard] {
        if (!guard)
            return TachoLinkState{};
        return TachoLinkState{guard->link() == tacho::TachoLink::connected, guard->deviceName()};
    };
}

HomeShellController::HomeShellController(QObject *parent)
    : HomeShellController(appServices(), parent)
{
}

// A service passed in is kept, and a missing one comes from the app's shared instance. The
// tachograph, its state function, the lifecycle, the trace and the long-stop question have no such
// fallback and may stay empty; each is checked before use.
HomeShellController::HomeShellController(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    if (!m_services.session)
        m_services.session = RootView::appSession();
    if (!m_services.positions)
        m_services.positions = PositionService::instance();
    if (!m_services.files)
        m_services.files = &tacho::TachoFiles::instance();
    if (!m_services.history)
        m_services.history = tacho::TachoHistory::instance();
    if (!m_services.distances)
        m_services.distances = &tacho::DayDistances::instance();
    if (!m_services.travel)
        m_services.travel = &tacho::Travel::instance();
    if (!m_services.activities)
        m_services.activities = &tacho::CardActivities::instance();
    if (!m_services.notifier)
        m_services.notifier = &Notifier::instance();
    if (!m_services.navigator)
        m_services.navigator = &Navigator::instance();
    if (!m_services.clock)
        m_services.clock = &Clock::instance();
    // Tells later whether these services still exist: end() and liveSession() ask here before they
    // touch the pointer in m_services.
    m_alive = {m_services.session,  m_services.positions, m_services.tacho,  m_services.files,
               m_services.history,  m_services.distances, m_services.travel, m_services.activities};
}

// The installed functions hold a plain pointer to this shell, so they have to be gone before it
// is. After an explicit end() this does nothing.
HomeShellController::~HomeShellController() { end(); }

// Reports a finished stage of start(), also when the stage had no service to work with, so the
// sequence of names is the same for each start with a session.
void HomeShellController::step(const QString &name) const
{
    if (m_services.trace)
        m_services.trace(name);
}

void HomeShellController::setView(QQuickItem *view)
{
    if (m_view == view)
        return;
    m_view = view;
    emit viewChanged();
}

namespace {
// Shared by all shells: start() copies it and goTab() clears it.
std::optional<QString> g_nextTab;
} // namespace

// Does not move a shell that is already started. An id that is not visible does no harm, since
// current() then falls back to the first tab.
void HomeShellController::openNextOn(const QString &tab) { g_nextTab = tab; }

// Runs once per object: end() does not reset m_started, so an ended shell cannot be started again
// and a new one is needed.
void HomeShellController::start()
{
    if (m_started)
        return;
    m_started = true;
    // Kept until the driver picks a tab: the rebuilt app may make its first page more than once.
    m_tab = g_nextTab;
    // A shell started without a session is not taken out by end(), and leaves a null entry once it
    // is destroyed.
    liveShells().removeAll(nullptr);
    liveShells().append(this);
    Session *session = m_services.session;
    if (!session) {
        qCWarning(lcUi) << "home shell without a session";
        return;
    }
    // Set before anything is installed, because the callbacks below check it and may run while
    // start() is still going on. It also makes end() undo whatever follows.
    m_mounted = true;
    PositionService *positions = m_services.positions;
    tacho::TachoFiles *files = m_services.files;
    // Tabs, badge and tasks page are computed from the session on each read, so passing its change
    // on is enough to refresh them.
    connect(session, &Observable::changed, this, &HomeShellController::updated);

    // 1. The two automatic actions.
    if (m_services.tacho)
        connect(m_services.tacho, &Observable::changed, this, &HomeShellController::onTacho);
    if (positions)
        connect(positions, &Observable::changed, this, &HomeShellController::onPosition);
    step(QStringLiteral("listeners"));

    // 2. Positions go up through this session.
    if (positions) {
        m_installed.positionUploader = positions->setUploader(
            [session = QPointer<Session>(session)](Json rows) -> QCoro::Task<void> {
                // Throws instead of returning: a normal end would tell the position service that
                // the rows were sent.
                if (!session)
                    throw std::runtime_error("no session");
                auto call = session->uploadPositions(std::move(rows));
                co_await std::move(call);
            });
    }
    step(QStringLiteral("position uploader"));

    // 3. The tachograph history goes up through this session too.
    if (tacho::TachoHistory *history = m_services.history)
        m_installed.historyUploader = history->uploader.set(tacho::historyUploader(*session));
    step(QStringLiteral("tacho history"));

    // 4. Card files: the analysis fetcher first, so the upload pass that the uploader starts can
    // refresh the analysis after it.
    if (files) {
        // This and the other functions that capture the bare shell rely on end() clearing them
        // before the shell is destroyed. A new one needs a token in m_installed and a matching
        // clear there.
        m_installed.analysisFetcher = files->analysisFetcher.set([this] { return cardAnalysis(); });
        m_installed.filesUploader = files->setUploader(
            [this](tacho::TachoFile file, tacho::FormFields fields) { return uploadCard(std::move(file), std::move(fields)); });
        m_installed.onSent = files->onSent.set([this] { cardSent(); });
    }
    step(QStringLiteral("card files"));

    // 5. The daily distances: the store then reads its days, refreshes and keeps refreshing.
    if (tacho::DayDistances *distances = m_services.distances) {
        m_installed.dayKmFetcher =
            distances->setFetcher([this](QString from, QString to) { return dayKm(std::move(from), std::move(to)); });
    }
    step(QStringLiteral("day distances"));

    // 6. The travel report.
    if (tacho::Travel *travelStore = m_services.travel) {
        const auto user = session->userId();
        // The owner is the user id as decimal text, so user 42 becomes "42", or nothing when the
        // session has no user.
        travelStore->setOwner(user ? std::optional<QString>(QString::number(*user)) : std::nullopt);
        m_installed.travelFetcher = travelStore->fetcher.set([this](QString query) { return travel(std::move(query)); });
        m_installed.bordersFetcher = travelStore->bordersFetcher.set([this] { return borders(); });
    }
    step(QStringLiteral("travel"));

    // 7. The card reports.
    if (tacho::CardActivities *activities = m_services.activities) {
        m_installed.activityFetcher = activities->fetcher.set([this](QString path) { return activity(std::move(path)); });
        // Started after the fetcher is in place, so that a load that needs the server finds it.
        logged(activities->load(), QStringLiteral("card activity load"));
    }
    step(QStringLiteral("card activities"));

    // 8. The session's realtime callbacks.
    m_installed.onNewTask = session->onNewTask.set([this](const TaskModel &task) { newTask(task); });
    m_installed.onNewMessage = session->onNewMessage.set([this](const MessageModel &message) { newMessage(message); });
    // Captures the position service and not the shell; the guard covers both a missing service and
    // one destroyed before the session.
    m_installed.onLiveUntil = session->onLiveUntil.set([positions = QPointer<PositionService>(positions)](const QDateTime &until) {
        if (positions)
            positions->setLiveUntil(fromDateTime(until));
    });
    step(QStringLiteral("session callbacks"));

    // 9. Every navigation start and the navigation page's menu come here.
    m_installed.menuHook = NavigationScreen::menuHook.set([this] { openMenu(); });
    // The hooks are static members of the screen class, not of one page, so a navigation page
    // needs no pointer to this shell.
    m_installed.startHook = NavigationScreen::startHook.set(
        [this](const TaskModel &task, const std::optional<StopModel> &stop) { startNav(task, stop); });
    step(QStringLiteral("navigation hooks"));

    // 10. A tapped notification opens its tab; a tap that reaches an ended shell does nothing.
    if (Notifier *notifier = m_services.notifier) {
        // The payloads are those that newTask() and newMessage() put into their notices; anything
        // other than "messages" opens the tasks. end() leaves this handler installed, hence the
        // guard.
        notifier->setOnTap([self = QPointer<HomeShellController>(this)](const QString &payload) {
            if (self)
                self->goTab(payload == QStringLiteral("messages") ? QStringLiteral("chat") : QStringLiteral("tasks"));
        });
        logged(notifier->init(), QStringLiteral("notifier init"));
    }
    step(QStringLiteral("notifier"));

    // 11. The long-stop questions, asked over this shell's page while it is in front.
    if (positions && m_services.askWhereWereYou) {
        auto ask = [askFn = m_services.askWhereWereYou, session = QPointer<Session>(session)](
                       parking::PromptContext context, parking::LongStop stop) -> QCoro::Task<parking::LongStopAnswer> {
            auto *item = qobject_cast<QQuickItem *>(context.screen.data());
            // With the session or the page gone nobody can be asked, and the stop is answered with
            // "later".
            if (!session || !item)
                co_return parking::LongStopAnswer::later;
            // Captures belong to the lambda object and not to the coroutine's frame, so they are
            // used up before the first wait; after it only the local task is needed.
            auto asked = askFn(item, *session, std::move(stop));
            co_return co_await std::move(asked);
        };
        // Gives no context for a destroyed or ended shell, or before setView() has supplied a
        // page. The page is read at each call, so one set after start() counts too.
        auto contextOf = [self = QPointer<HomeShellController>(this)]() -> std::optional<parking::PromptContext> {
            if (!self || !self->m_mounted || !self->m_view)
                return std::nullopt;
            return parking::PromptContext{self->m_view.data(), self->inFront()};
        };
        m_longStop = std::make_unique<parking::LongStopPrompter>(std::move(ask), std::move(contextOf), *positions,
                                                                 *session, *m_services.clock);
        if (m_services.lifecycle) {
            // The prompter is the receiver, so destroying it in end() also ends this connection.
            connect(m_services.lifecycle, &AppLifecycle::stateChanged, m_longStop.get(),
                    &parking::LongStopPrompter::didChangeAppLifecycleState);
        }
        logged(m_longStop->start(), QStringLiteral("long-stop questions"));
    }
    step(QStringLiteral("long stops"));
    // 12. The change-PIN notice follows the page's first frame (HomeShell.qml).
    emit updated();
}

void HomeShellController::end()
{
    if (!m_mounted)
        return;
    // Cleared first, so that anything the steps below set off finds the shell ended, and a second
    // end() returns at once.
    m_mounted = false;
    liveShells().removeAll(this);
    // A service may be destroyed before the shell. Its pointer then becomes null here, and the
    // steps for it are skipped.
    Session *session = m_alive.session ? m_services.session : nullptr;
    PositionService *positions = m_alive.positions ? m_services.positions : nullptr;
    tacho::TachoFiles *files = m_alive.files ? m_services.files : nullptr;
    tacho::TachoHistory *history = m_alive.history ? m_services.history : nullptr;
    tacho::DayDistances *distances = m_alive.distances ? m_services.distances : nullptr;
    tacho::Travel *travel = m_alive.travel ? m_services.travel : nullptr;
    tacho::CardActivities *activities = m_alive.activities ? m_services.activities : nullptr;

    // 1. The listeners.
    if (m_alive.tacho)
        disconnect(m_services.tacho, nullptr, this, nullptr);
    if (positions)
        disconnect(positions, nullptr, this, nullptr);
    if (session)
        disconnect(session, nullptr, this, nullptr);

    // 2. What this shell installed, where it still stands; the travel owner and the tap stay.
    if (positions)
        positions->clearUploader(m_installed.positionUploader);
    // Clearing goes by token: when a newer shell has put its own function in, that one stays.
    if (history)
        history->uploader.clear(m_installed.historyUploader);
    if (distances)
        distances->clearFetcher(m_installed.dayKmFetcher);
    if (files) {
        files->clearUploader(m_installed.filesUploader);
        files->analysisFetcher.clear(m_installed.analysisFetcher);
        files->onSent.clear(m_installed.onSent);
    }
    if (travel) {
        travel->fetcher.clear(m_installed.travelFetcher);
        travel->bordersFetcher.clear(m_installed.bordersFetcher);
    }
    if (activities)
        activities->fetcher.clear(m_installed.activityFetcher);
    if (session) {
        session->onNewTask.clear(m_installed.onNewTask);
        session->onNewMessage.clear(m_installed.onNewMessage);
        session->onLiveUntil.clear(m_installed.onLiveUntil);
    }
    NavigationScreen::menuHook.clear(m_installed.menuHook);
    NavigationScreen::startHook.clear(m_installed.startHook);
    m_installed = {};

    // 3. The long-stop questions.
    if (m_longStop) {
        // Stopped before it is destroyed, while the position service and session it was built on
        // are still at hand.
        m_longStop->dispose();
        m_longStop.reset();
    }
}

// --- tabs --------------------------------------------------------------------------------------

QStringList HomeShellController::tabs() const
{
    // A light vehicle has no tachograph tab. Without a live session the full list is given.
    const Session *session = liveSession();
    const bool light = session && session->lightVehicle();
    QStringList out;
    for (const TabInfo &tab : kTabs) {
        if (light && qstrcmp(tab.id, "tacho") == 0)
            continue;
        out.append(QString::fromLatin1(tab.id));
    }
    return out;
}

QString HomeShellController::current() const
{
    const QStringList visible = tabs();
    // The pick is kept while its tab is hidden: with "tacho" chosen, a change to a light vehicle
    // shows "tasks", and "tacho" returns with the next heavy one.
    if (m_tab && visible.contains(*m_tab))
        return *m_tab;
    // The list cannot be empty, since at most one of the five tabs is hidden.
    return visible.first();
}

int HomeShellController::unread() const { return liveSession() ? liveSession()->unread() : 0; }

// The values read by the page go through here, because they may be asked for after the session is
// gone.
Session *HomeShellController::liveSession() const { return m_alive.session ? m_services.session : nullptr; }

// One row per visible tab: its id, icons, label and badge, as the bar or the menu shows it.
QVariantList HomeShellController::tabRows(bool menu) const
{
    const QStringList visible = tabs();
    QVariantList out;
    for (const TabInfo &tab : kTabs) {
        const QString id = QString::fromLatin1(tab.id);
        if (!visible.contains(id))
            continue;
        // While a navigation runs, the bar's map tab is labelled "Навигация" and gets another icon
        // when chosen; the menu keeps the plain map row.
        const bool navMap = !menu && m_nav && id == QStringLiteral("map");
        const QString icon = QString::fromLatin1(menu ? tab.menuIcon : tab.icon);
        QString label = i18n::tr(QString::fromUtf8(menu ? tab.menuLabel : tab.barLabel));
        if (navMap)
            label = i18n::tr(QStringLiteral("Навигация"));
        out.append(QVariantMap{
            {QStringLiteral("id"), id},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("chosenIcon"), navMap ? QStringLiteral("navigation") : icon},
            {QStringLiteral("label"), label},
            {QStringLiteral("badge"), id == QStringLiteral("chat") ? unread() : 0},
        });
    }
    return out;
}

QVariantList HomeShellController::destinations() const { return tabRows(false); }

QVariantList HomeShellController::menuRows() const
{
    QVariantList out = tabRows(true);
    // "bans" and "travel" are not tabs: goTab() would show the first tab for them, so they need
    // openBans() and openTravel().
    out.append(QVariantMap{
        {QStringLiteral("id"), QStringLiteral("bans")},
        {QStringLiteral("icon"), QStringLiteral("do_not_disturb_on")},
        {QStringLiteral("label"), i18n::tr(QStringLiteral("Забрани за камиони"))},
        {QStringLiteral("badge"), 0},
    });
    // Until a card page opens it, the travel report is reached from the menu.
    out.append(QVariantMap{
        {QStringLiteral("id"), QStringLiteral("travel")},
        {QStringLiteral("icon"), QStringLiteral("travel_explore")},
        {QStringLiteral("label"), i18n::tr(QStringLiteral("Къде съм бил"))},
        {QStringLiteral("badge"), 0},
    });
    return out;
}

// Names the stop that was picked, or the whole task when navigation started without one.
QString HomeShellController::navTarget() const
{
    if (!m_nav)
        return {};
    if (m_nav->second)
        return stopLabel(*m_nav->second);
    return m_nav->first.title;
}

QVariant HomeShellController::navStop() const
{
    if (!m_nav)
        return {};
    if (m_nav->second)
        return QVariant::fromValue(*m_nav->second);
    // Without a picked stop the task's first one is taken, whatever its status; a task without
    // stops gives an invalid value.
    if (!m_nav->first.stops.isEmpty())
        return QVariant::fromValue(m_nav->first.stops.first());
    return {};
}

QString HomeShellController::tasksPage() const
{
    const Session *session = liveSession();
    // Checked before the assignment itself: until it is loaded, having none says nothing, and the
    // vehicle choice would be shown to a driver who already has one.
    if (!session || !session->assignmentLoaded())
        return QStringLiteral("loading");
    return session->assignment() ? QStringLiteral("tasks") : QStringLiteral("vehicles");
}

bool HomeShellController::inFront() const { return m_services.navigator->firstPageInFront(); }

// The one way to change tabs, used by taps, notices and navigation alike. An id that is unknown or
// hidden opens the first visible tab.
void HomeShellController::goTab(const QString &id)
{
    if (!m_mounted)
        return;
    // Pages lying over the home page are closed first, as they would cover the chosen tab.
    m_services.navigator->popToFirst();
    // A choice has now been made, so a tab requested through openNextOn() must not come back in
    // the next shell.
    g_nextTab.reset();
    const QStringList visible = tabs();
    m_tab = visible.contains(id) ? id : visible.first();
    emit updated();
    if (id == QStringLiteral("chat"))
        logged(m_services.session->markRead(), QStringLiteral("mark read"));
}

void HomeShellController::openMenu()
{
    if (m_mounted)
        emit menuRequested();
}

void HomeShellController::openBans()
{
    if (m_mounted)
        DrivingBansScreen::open();
}

void HomeShellController::openTravel()
{
    if (m_mounted)
        TravelScreen::open();
}

// --- navigation --------------------------------------------------------------------------------

void HomeShellController::startNav(const TaskModel &task, const std::optional<StopModel> &stop)
{
    // Set before the tab changes, so that the map tab already finds its target when it is shown.
    m_nav.emplace(task, stop);
    // Differs for each start, also for a repeated one with the same task and stop, where the
    // target alone would look unchanged.
    ++m_navGen;
    emit updated();
    goTab(QStringLiteral("map"));
}

// Leaves the chosen tab as it is; the map tab just gets its usual label back.
void HomeShellController::endNav()
{
    if (!m_nav)
        return;
    m_nav.reset();
    emit updated();
}

void HomeShellController::openNavTask()
{
    if (m_nav)
        openTask(m_nav->first);
}

void HomeShellController::openTask(const TaskModel &task)
{
    // Has to come before the push: goTab() returns to the first page and would close the task page
    // again.
    goTab(QStringLiteral("tasks"));
    // goTab() does nothing in an ended shell, so the state is checked again here. A task with id 0
    // has no page to open.
    if (!m_mounted || task.id == 0)
        return;
    m_services.navigator->push(QUrl(kTaskPage), QVariantMap{{QStringLiteral("taskId"), QVariant::fromValue(task.id)}});
}

// --- realtime ----------------------------------------------------------------------------------

void HomeShellController::newTask(const TaskModel &task)
{
    // Without a number the translated text ends in a space, which the trim removes.
    const QString title =
        i18n::tr(QStringLiteral("Нова задача {number}"), {{QStringLiteral("number"), task.number.value_or(QString())}})
            .trimmed();
    QString body = task.title;
    // A task "Палети" with the stops "София" and "Русе" gets a second line "София → Русе"; without
    // stops the body is the title alone.
    if (!task.stops.isEmpty()) {
        QStringList stops;
        for (const StopModel &stop : task.stops)
            stops.append(stopLabel(stop));
        body += QLatin1Char('\n') + stops.join(QStringLiteral(" → "));
    }
    // The task id serves as the notice id. The action may be chosen long after the shell is gone,
    // so it holds a guarded pointer.
    Notice notice{int(task.id), title, body, QStringLiteral("tasks"), QStringLiteral("assignment"),
                  i18n::tr(QStringLiteral("Към задачите")), [self = QPointer<HomeShellController>(this)] {
                      if (self)
                          self->goTab(QStringLiteral("tasks"));
                  },
                  {}};
    m_services.notifier->notify(std::move(notice));
}

void HomeShellController::newMessage(const MessageModel &message)
{
    // A missing or blank sender name is replaced by the word for dispatcher, so that the title
    // does not end in nothing.
    const QString sender = message.senderName && !message.senderName->trimmed().isEmpty()
                               ? *message.senderName
                               : i18n::tr(QStringLiteral("Диспечер"));
    const i18n::Args args{{QStringLiteral("sender"), sender}};
    QString title;
    if (message.audience == QStringLiteral("all"))
        title = i18n::tr(QStringLiteral("Съобщение до всички от {sender}"), args);
    else if (message.audience == QStringLiteral("vehicle"))
        title = i18n::tr(QStringLiteral("Съобщение до камиона от {sender}"), args);
    else
        title = i18n::tr(QStringLiteral("Съобщение от {sender}"), args);

    const auto openChat = [self = QPointer<HomeShellController>(this)] {
        if (self)
            self->goTab(QStringLiteral("chat"));
    };
    // The body, an empty line and the time of sending. The pop-up shows this text, while the
    // system notification gets the bare body.
    const QString popupBody = message.body + QStringLiteral("\n\n") + fmtDateTime(message.createdAt, *m_services.clock);
    Notifier *notifier = m_services.notifier;
    // Three cases: in the background a notification, with the chat open in front just the read
    // mark, and otherwise a pop-up over the current page.
    if (!notifier->foreground()) {
        // The offset moves message ids away from the task ids that newTask() uses as they are:
        // message 5 becomes notice 100005.
        notifier->notify(Notice{int(message.id + 100000), title, message.body, QStringLiteral("messages"),
                                QStringLiteral("chat"), i18n::tr(QStringLiteral("Към съобщенията")), openChat, popupBody});
        return;
    }
    // Both are needed: the chat can be the current tab and still be covered by another page, and
    // then the message has not been seen.
    if (current() == QStringLiteral("chat") && inFront()) {
        logged(m_services.session->markRead(), QStringLiteral("mark read"));
        return;
    }
    logged(notifier->popup(title, popupBody, QStringLiteral("chat"), i18n::tr(QStringLiteral("Към съобщенията")), openChat),
           QStringLiteral("message pop-up"));
}

// --- automatic arrival and boarding ------------------------------------------------------------

void HomeShellController::onPosition()
{
    const PositionService *positions = m_services.positions;
    if (!m_mounted || !positions || !positions->fix())
        return;
    const Fix fix = *positions->fix();
    // Each active task offers just its current stop, so one position can mark arrivals in several
    // tasks but not two in the same one.
    for (const TaskModel &task : m_services.session->tasks()) {
        if (task.status != QStringLiteral("accepted") && task.status != QStringLiteral("in_progress"))
            continue;
        const std::optional<StopModel> candidate = task.currentStop();
        if (!candidate || m_autoArrived.contains(candidate->id))
            continue;
        if (candidate->status != QStringLiteral("pending") && candidate->status != QStringLiteral("en_route"))
            continue;
        // The explicit test is needed because a comparison with NaN is false, and an unknown
        // distance would pass as an arrival. The edge counts as inside: with a radius of 150, 150
        // m arrives and 151 m does not.
        const double d = distanceM(fix.lat, fix.lng, candidate->lat, candidate->lng);
        if (std::isnan(d) || d > double(candidate->arrivalRadiusM))
            continue;
        // Recorded before the call: no second call for this stop in this shell's life, whatever the answer.
        m_autoArrived.insert(candidate->id);
        const QString label = stopLabel(*candidate);
        StopStatusOptions options;
        options.automatic = true;
        options.lat = fix.lat;
        options.lng = fix.lng;
        // Everything is passed as a parameter, because parameters are copied into the coroutine's
        // frame. Captures would vanish with this temporary lambda at the end of the statement,
        // while the call is still waiting. The shell is guarded since the answer may come after it
        // is gone.
        [](QPointer<HomeShellController> self, QPointer<Session> session, StopModel stop, StopStatusOptions options,
           QString label) -> QCoro::Task<void> {
            try {
                auto call = session->setStopStatus(std::move(stop), QStringLiteral("arrived"), options);
                co_await std::move(call);
            } catch (const std::exception &e) {
                // Not sent again: the driver can still mark the stop by hand.
                qCInfo(lcUi) << "automatic arrival failed:" << e.what();
                co_return;
            } catch (...) {
                qCInfo(lcUi) << "automatic arrival failed";
                co_return;
            }
            if (self)
                self->snack(i18n::tr(QStringLiteral("Пристигане отбелязано автоматично: {stop}"),
                                     {{QStringLiteral("stop"), label}}));
        }(this, m_services.session, *candidate, options, label);
    }
}

// Boards the driver on the vehicle whose tachograph is connected, but only when the session has
// loaded and shows no assignment, so an existing one is not replaced.
void HomeShellController::onTacho()
{
    if (!m_mounted || !m_services.tachoState)
        return;
    const TachoLinkState state = m_services.tachoState();
    const QString name = state.deviceName.value_or(QString()).trimmed();
    if (!state.connected || name.isEmpty())
        return;
    Session *session = m_services.session;
    if (!session->assignmentLoaded() || session->assignment())
        return;
    if (m_lastTacho == name)
        return;
    // Remembered before the call and after the checks above: a failed name is not tried again on
    // every change, while a name seen before the assignment was loaded is not used up. Another
    // device's name in between allows a new attempt.
    m_lastTacho = name;
    [](QPointer<HomeShellController> self, QPointer<Session> session, QString name) -> QCoro::Task<void> {
        bool boarded = false;
        try {
            auto call = session->boardByTachograph(name);
            boarded = co_await std::move(call);
        } catch (const std::exception &e) {
            qCInfo(lcUi) << "boarding by tachograph failed:" << e.what();
            co_return;
        } catch (...) {
            qCInfo(lcUi) << "boarding by tachograph failed";
            co_return;
        }
        // The session may have gone during the wait, and the message needs the new assignment for
        // the vehicle's label.
        if (boarded && self && session && session->assignment())
            self->snack(i18n::tr(QStringLiteral("Качен на {vehicle} по тахографа"),
                                 {{QStringLiteral("vehicle"), session->assignment()->label()}}));
    }(this, m_services.session, name);
}

void HomeShellController::snack(const QString &text)
{
    // Answers can arrive after end(), when another shell's page may be showing; their messages are
    // dropped.
    if (m_mounted)
        m_services.navigator->showMessage(text);
}

// --- the installed functions -------------------------------------------------------------------

QCoro::Task<std::optional<Json>> HomeShellController::uploadCard(tacho::TachoFile file, tacho::FormFields fields)
{
    // The vehicle is the one assigned at the time of the upload; without an assignment the fields
    // go out as they came.
    tacho::FormFields sent = fields;
    if (const auto &assignment = m_services.session->assignment())
        sent.append({QStringLiteral("vehicle_id"), QString::number(assignment->vehicle.id)});
    return m_services.session->api().upload(QStringLiteral("/tacho/files"), file.path, sent);
}

// Both stores show data drawn from the cards, so they are asked to renew it. The two calls are
// logged separately, and a failure of one does not stop the other.
void HomeShellController::cardSent()
{
    if (m_alive.distances)
        logged(m_services.distances->refresh(true), QStringLiteral("daily distances after card upload"));
    if (m_alive.travel)
        logged(m_services.travel->cardSent(), QStringLiteral("travel after card upload"));
}

QCoro::Task<std::optional<Json>> HomeShellController::cardAnalysis()
{
    return m_services.session->api().get(QStringLiteral("/my/tacho/analysis"));
}

QCoro::Task<std::optional<Json>> HomeShellController::dayKm(QString from, QString to)
{
    return tacho::dayDistanceFetcher(m_services.session->api())(std::move(from), std::move(to));
}

QCoro::Task<std::optional<Json>> HomeShellController::travel(QString query)
{
    // The query is appended as it is, so it must come without a question mark and already encoded:
    // "a=1" gives "/my/travel?a=1".
    return m_services.session->api().get(query.isEmpty() ? QStringLiteral("/my/travel")
                                                          : QStringLiteral("/my/travel?") + query);
}

QCoro::Task<std::optional<Json>> HomeShellController::borders()
{
    ApiClient *api = &m_services.session->api();
    // Unlike the other fetchers this one hands over a function and not a running call, so the
    // request starts when guard() calls it.
    return m_services.session->guard([api] { return api->get(QStringLiteral("/maps/bans/borders")); });
}

// The path comes complete from the card reports' store, and nothing is added to it here.
QCoro::Task<std::optional<Json>> HomeShellController::activity(QString path)
{
    return m_services.session->api().get(path);
}

} // namespace corvane::ui
