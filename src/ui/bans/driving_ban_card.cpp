/*
 * Prepares the driving bans on the current route for display, as a sheet of cards and as the state
 * of a banner. RouteBansBannerModel::setRoute replaces the ban store and starts refresh(), which
 * waits for the store's update and then emits updated(). The getters keep no results: each call
 * works from the store, the clock and the position along the route, so updated() tells the view to
 * read them again. The session and clock are held by reference and must outlive the model.
 */
#include "ui/bans/driving_ban_card.h"

#include "api/session.h"
#include "i18n/tr.h"
#include "ui/bans/ban_parts.h"
#include "ui/root_view.h"

#include <algorithm>
#include <set>

namespace corvane::ui::bans {

using namespace std::chrono_literals;

namespace {

// When a hit applies: on entry when the window is already in force then, else at its start.
TimePoint appliesAt(const nav::BanHit &hit) { return hit.inForceOnEntry() ? hit.enterAt : hit.window.start; }

QVariantMap card(const nav::RouteBan &ban, std::optional<QString> status)
{
    // The ban's own note wins; the general goods remark appears only when there is none.
    std::optional<QString> note = ban.note;
    if (!note && ban.goodsOnly)
        note = i18n::tr(QStringLiteral("само за определени стоки"));
    // The values are matched by position, so their order must follow the declaration of
    // BanCardFields; swapping the last two, both bool, would still compile. A card with a status
    // gets the tone on, one without gets plain.
    BanCardFields fields{ban.kind,
                         ban.title + QLatin1Char(' ') + ban.where(),
                         ban.rule,
                         ban.vehicle,
                         ban.country,
                         status,
                         std::nullopt,
                         note,
                         ban.source,
                         status ? BanTone::on : BanTone::plain,
                         ban.exemptions,
                         ban.primary,
                         ban.manual};
    return fields.toMap();
}

// The app session must exist before a banner is created through the constructor that takes only a
// parent.
Session &defaultSession()
{
    Session *session = RootView::appSession();
    Q_ASSERT(session);
    return *session;
}

} // namespace

// points is taken by value because the coroutine can outlast the caller's variables. The session
// is only referenced and has to live until the answer arrives.
QCoro::Task<Json> fetchBansAlong(Session &session, Json points)
{
    auto call = session.bansAlong(std::move(points));
    co_return co_await std::move(call);
}

QString hitStatus(const nav::BanHit &hit, TimePoint now, const Clock &clock)
{
    QString text = hit.detail(now, false, clock);
    // The condition is added only when the ban may or may not apply and names a vehicle to put in
    // the text.
    if (hit.ban.maybe && !hit.ban.vehicle.isEmpty())
        text += QLatin1Char(' ') + i18n::tr(QStringLiteral("(ако е {vehicle})"), {{QStringLiteral("vehicle"), hit.ban.vehicle}});
    return text;
}

QVariantMap bansSheet(const nav::BansOnRoute &store, TimePoint now, double along)
{
    const auto hits = store.hits(now, along);
    QVariantList hitCards, otherCards;
    // Keyed by code and start, since one code can occur on several stretches. The starts are
    // compared exactly, so a hit must carry fromM unchanged from the store's list.
    std::set<std::pair<QString, double>> met;
    for (const nav::BanHit &hit : hits) {
        hitCards.append(card(hit.ban, hitStatus(hit, now)));
        met.insert({hit.ban.code, hit.ban.fromM});
    }
    std::set<QString> verified;
    for (const nav::RouteBan &ban : store.bans) {
        // Collected from every ban, including stretches already passed. The set is sorted as text,
        // and the note shows its last entry.
        if (ban.verified)
            verified.insert(*ban.verified);
        // Stretches already passed are left out: at along = 5000 a ban ending at 5000 is skipped
        // and one ending at 5001 stays.
        if (ban.toM > along && !met.count({ban.code, ban.fromM}))
            otherCards.append(card(ban, std::nullopt));
    }
    QString note = i18n::tr(QStringLiteral("Часовете са по разчет – без почивките по пътя. Правилата са за информация: "
                                           "проверявай официалния източник."));
    if (!verified.empty())
        note += QLatin1Char(' ') + i18n::tr(QStringLiteral("Проверени: {date}"), {{QStringLiteral("date"), *verified.rbegin()}});
    return {{QStringLiteral("hits"), hitCards}, {QStringLiteral("others"), otherCards}, {QStringLiteral("note"), note}};
}

RouteBansBannerModel::RouteBansBannerModel(Session &session, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_clock(clock)
{
    m_clock.every(60s, this, [this] {
        if (m_hidden)
            return;
        // Emitted before the refresh because the texts depend on the current time and age even
        // when no new data comes.
        emit updated();
        refresh();
    });
}

RouteBansBannerModel::RouteBansBannerModel(QObject *parent)
    : RouteBansBannerModel(defaultSession(), Clock::instance(), parent)
{
}

void RouteBansBannerModel::setRoute(nav::RoutePtr route)
{
    // Setting the same route again keeps the store and the bans already fetched.
    if (route == m_route)
        return;
    m_route = std::move(route);
    m_store.reset();
    if (m_route) {
        // The fetch function captures the session and not the model, so it does not depend on the
        // model's lifetime.
        Session *session = &m_session;
        m_store = std::make_unique<nav::BansOnRoute>(
            [session](Json rows) { return fetchBansAlong(*session, std::move(rows)); }, m_route, m_clock);
    }
    emit routeChanged();
    // Lets the view drop the old route's texts at once instead of waiting for the new answer.
    // Without a route the store stays empty and refresh() returns immediately.
    emit updated();
    refresh();
}

void RouteBansBannerModel::setAlong(double along)
{
    if (along == m_along)
        return;
    m_along = along;
    // Only the view is updated; the new position reaches the store with the next refresh.
    emit updated();
}

QCoro::Task<void> RouteBansBannerModel::refresh()
{
    if (!m_store)
        co_return;
    // The model can be destroyed or given another route during the wait. These guarded pointers
    // become null in that case, and self must be tested before any member is read.
    QPointer<RouteBansBannerModel> self(this);
    QPointer<nav::BansOnRoute> store(m_store.get());
    bool stored = false;
    try {
        auto update = m_store->update(m_clock.now(), m_along);
        stored = co_await std::move(update);
    } catch (const std::exception &) {
        // The store records its own failures; nothing reaches the driver.
    }
    // A late answer for a replaced store, or after the banner closed, changes nothing.
    if (stored && self && store && store == m_store.get() && !m_hidden)
        emit updated();
}

std::vector<nav::BanHit> RouteBansBannerModel::hits() const
{
    // Until the first fetch has succeeded there is nothing to report, which differs from a route
    // known to have no bans; mode() makes the same distinction.
    if (!m_store || !m_store->fetchedAt || m_hidden)
        return {};
    return m_store->hits(m_clock.now(), m_along);
}

std::optional<nav::BanHit> RouteBansBannerModel::shownHit() const
{
    const auto all = hits();
    if (all.empty())
        return std::nullopt;
    // Only the first hit is tested. At 12:00 one that applies at 15:00 is shown and one at 15:01
    // is not; one that already applies gives a negative difference and is shown.
    if (m_compact && appliesAt(all.front()) - m_clock.now() > 3h)
        return std::nullopt;
    return all.front();
}

QString RouteBansBannerModel::mode() const
{
    if (!m_store || !m_store->fetchedAt || m_hidden)
        return {};
    // Compact takes precedence over preview. An empty mode means no banner, while "chip" says that
    // the fetched route has no hits.
    if (m_compact)
        return shownHit() ? QStringLiteral("line") : QString();
    if (m_preview)
        return hits().empty() ? QStringLiteral("chip") : QStringLiteral("warning");
    return {};
}

QString RouteBansBannerModel::headline() const
{
    const auto hit = shownHit();
    return hit ? hit->headline() : QString();
}

QString RouteBansBannerModel::detail() const
{
    const auto hit = shownHit();
    if (!hit)
        return {};
    const TimePoint now = m_clock.now();
    if (!m_compact)
        return hitStatus(*hit, now, m_clock);
    QString text = hit->detail(now, true, m_clock);
    // Three hits give "(+2)". The count covers all further hits, including those more than 3 hours
    // away.
    if (more() >= 1)
        text += QStringLiteral("  (+") + QString::number(more()) + QLatin1Char(')');
    return text;
}

// The size becomes an int before the subtraction; as an unsigned value, 0 - 1 would wrap to a huge
// number.
int RouteBansBannerModel::more() const { return std::max(0, int(hits().size()) - 1); }

QVariantMap RouteBansBannerModel::sheet() const
{
    // With no route an empty temporary store goes through the same code, so the sheet keeps its
    // three keys.
    if (!m_store)
        return bansSheet(nav::BansOnRoute({}, nullptr, m_clock), m_clock.now(), m_along);
    return bansSheet(*m_store, m_clock.now(), m_along);
}

} // namespace corvane::ui::bans
