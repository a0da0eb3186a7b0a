/*
 * Asks the release feed for a newer build and leads it to the dialog. Timer checks and the
 * driver's own check share fetch() and show(), but check() logs failures and respects a postponed
 * build, while checkNow() reports failures and clears the postponement. The updater may be
 * destroyed while a coroutine waits, so each one that uses members after a wait tests a QPointer
 * to itself first. m_showing keeps a second dialog from opening.
 */
#include "update/app_updater.h"

#include "api/http_exchange.h"
#include "api/server_address.h"
#include "net/transport.h"
#include "update/log.h"

#include <QUrlQuery>

#include <exception>
#include <stdexcept>

namespace corvane {

namespace {
// Becomes null by itself when the updater it points to is destroyed, so current() does not dangle.
QPointer<AppUpdater> g_current;

// Surrounding spaces are ignored: " 412 " gives 412. Empty text, "1.4" or a number too large for
// 64 bits gives 0, and any release with a positive build then counts as newer.
std::int64_t wholeNumber(const QString &text)
{
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}
} // namespace

QString toString(UpdateCheck check)
{
    switch (check) {
    case UpdateCheck::newer:
        return QStringLiteral("newer");
    case UpdateCheck::upToDate:
        return QStringLiteral("upToDate");
    case UpdateCheck::failed:
        return QStringLiteral("failed");
    }
    return {};
}

AppUpdater::AppUpdater(Clock &clock, ServerBase server, ReleasePresenter &presenter, QString buildNumber,
                       QString installerStore, QObject *parent)
    : Observable(parent)
    , m_clock(clock)
    , m_server(std::move(server))
    , m_presenter(presenter)
    , m_build(wholeNumber(buildNumber))
    , m_channel(updateChannel(installerStore))
{
    g_current = this;
}

AppUpdater::~AppUpdater() { dispose(); }

AppUpdater *AppUpdater::current() { return g_current.data(); }

QUrl AppUpdater::feedUrl(const QString &server, std::int64_t build, const QString &channel)
{
    QUrl url(server + QStringLiteral("/v1/app/latest"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("platform"), QStringLiteral("windows"));
    query.addQueryItem(QStringLiteral("build"), QString::number(build));
    // Encoded by hand so that a separator inside the channel cannot split the query: "a&b" travels
    // as "a%26b".
    query.addQueryItem(QStringLiteral("channel"), QString::fromLatin1(QUrl::toPercentEncoding(channel)));
    url.setQuery(query);
    return url;
}

void AppUpdater::start()
{
    m_clock.singleShot(startDelay, this, [this] { runCheck(true); });
    // A repeated start() replaces the periodic timer instead of adding a second one.
    delete m_timer;
    m_timer = m_clock.every(period, this, [this] { runCheck(false); });
}

void AppUpdater::dispose()
{
    delete m_timer;
    m_timer = nullptr;
}

void AppUpdater::runCheck(bool atStart)
{
    // Nobody awaits a timer's check; check() itself lets no failure out.
    check(atStart);
}

QCoro::Task<std::optional<AppRelease>> AppUpdater::fetch()
{
    QPointer<AppUpdater> self(this);
    const QString server = m_server();
    server_address::requireSecure(server);
    net::HttpRequest request{"GET", feedUrl(server, m_build, m_channel), {{"Accept", "application/json"}}, {}, {}};
    net::Limits limits;
    limits.timeout = feedTimeout;
    limits.maxBody = kMaxJsonAnswerBytes;
    limits.maxRedirects = 5;
    net::Watch watch;
    watch.context = this;
    const net::HttpAnswer answer = co_await net::HttpTransport::instance().fetch(
        m_clock, std::move(request), limits, std::move(watch), QStringLiteral("GET /v1/app/latest"));
    // The members are gone here, so the only way out is to throw: checkNow() turns that into
    // failed, latest() into none.
    if (!self)
        throw std::runtime_error("the release check ended");
    if (answer.status == 204) {
        m_lastChecked = m_clock.now();
        notifyChanged();
        co_return std::nullopt;
    }
    if (answer.status != 200)
        throw std::runtime_error(QStringLiteral("HTTP %1").arg(answer.status).toStdString());
    // Stamped before parsing, so a 200 answer with an unreadable body still counts as an answer.
    m_lastChecked = m_clock.now();
    notifyChanged();
    const Json body = json::parseOrThrow(answer.body);
    // An answer without a build means no release; fromJson() would treat it as an error.
    if (!body.is_object() || !body.contains("build") || body["build"].is_null())
        co_return std::nullopt;
    AppRelease release = AppRelease::fromJson(body);
    // With build 412 installed, a feed at 412 gives none and one at 413 gives the release.
    if (m_build >= release.build)
        co_return std::nullopt;
    co_return release;
}

QCoro::Task<std::optional<AppRelease>> AppUpdater::latest()
{
    try {
        co_return co_await fetch();
    } catch (const std::exception &e) {
        qCInfo(lcUpdate) << "release feed:" << e.what();
    }
    co_return std::nullopt;
}

QCoro::Task<void> AppUpdater::check(bool atStart)
{
    QPointer<AppUpdater> self(this);
    try {
        // Saves a request while a dialog is open. show() tests again, since one may open during
        // the wait.
        if (m_showing)
            co_return;
        auto lookUp = latest();
        const auto release = co_await std::move(lookUp);
        if (!self || !release)
            co_return;
        // With 412 put off, a periodic check skips 412 but shows 413. An empty m_postponedBuild
        // equals no build.
        if (!atStart && !release->mandatory && m_postponedBuild == release->build)
            co_return;
        co_await show(*release, atStart);
    } catch (const std::exception &e) {
        qCWarning(lcUpdate) << "release check:" << e.what();
    }
}

QCoro::Task<UpdateCheck> AppUpdater::checkNow()
{
    QPointer<AppUpdater> self(this);
    std::optional<AppRelease> release;
    try {
        auto lookUp = fetch();
        release = co_await std::move(lookUp);
    } catch (const std::exception &e) {
        qCInfo(lcUpdate) << "release feed:" << e.what();
        co_return UpdateCheck::failed;
    }
    if (!release)
        co_return UpdateCheck::upToDate;
    if (!self)
        co_return UpdateCheck::failed;
    // Forgets the postponement, so periodic checks may offer this build again unless the driver
    // puts it off once more.
    m_postponedBuild.reset();
    co_await show(*release, true);
    co_return UpdateCheck::newer;
}

QCoro::Task<void> AppUpdater::show(AppRelease release, bool atStart)
{
    QPointer<AppUpdater> self(this);
    bool found = m_presenter.rootReady();
    // Waits at most 20 × 250 ms = 5 s for the page stack, then gives up on this release until
    // another check.
    for (int i = 0; !found && i < rootPolls; ++i) {
        co_await m_clock.sleep(rootPoll);
        if (!self)
            co_return;
        found = m_presenter.rootReady();
    }
    // Nothing suspends between this test and setting m_showing, so two checks waiting on the event
    // loop cannot both pass.
    if (m_showing || !found) {
        if (!found)
            qCInfo(lcUpdate) << "no page to show release" << release.version << "over";
        co_return;
    }
    // An "install" release is forced at start and from checkNow(), which passes true; a periodic
    // check forces only mandatory ones.
    const bool forced = release.mandatory || (atStart && release.action == QLatin1String("install"));
    m_showing = true;
    notifyChanged();
    // Read out now because the release is moved into present() below.
    const std::int64_t build = release.build;
    try {
        auto dialog = m_presenter.present(std::move(release), forced, [self, build] {
            if (self)
                self->m_postponedBuild = build;
        });
        co_await std::move(dialog);
    } catch (const std::exception &e) {
        // Caught here so that m_showing is still reset below; left true, it would silence later
        // checks.
        qCWarning(lcUpdate) << "release dialog:" << e.what();
    }
    if (!self)
        co_return;
    m_showing = false;
    notifyChanged();
}

} // namespace corvane
