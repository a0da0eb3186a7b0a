/*
 * Turns the tachograph service's readings into the state the dashboard's views draw: which body to
 * show, the notices, the time cards as maps and the truck card. refresh() rebuilds all of it;
 * service and distance signals, a timer, driver and rest choices and an arriving place name all
 * lead there. On its way it advances the wait for the first times through loading() and may start
 * an address lookup, whose answer calls refresh() again. The service and the session are set
 * separately, in either order, so each setter refreshes.
 */
#include "ui/dashboard/dashboard_view_model.h"
#include "core/json.h"

#include "api/session.h"
#include "i18n/tr.h"
#include "tacho/day_distance.h"
#include "ui/dashboard/dashboard_format.h"
#include "ui/dashboard/state_colors.h"
#include "ui/navigator.h"
#include "ui/sheet_host.h"
#include "ui/tacho/day_km_sheet.h"

#include <QDebug>

#include <algorithm>

#include <cmath>

namespace corvane::ui::dashboard {

using corvane::tacho::TachoLink;
using corvane::tacho::TachoService;

namespace {


// An invalid variant stands for "no colour", so a view can tell it from a real one and keep its
// default.
QVariant colorOr(const std::optional<QColor> &c) { return c ? QVariant(*c) : QVariant(); }

QVariantMap figureMap(const FigureView &f)
{
    return {{QStringLiteral("value"), f.value},       {QStringLiteral("caption"), f.caption},
            {QStringLiteral("color"), colorOr(f.color)}, {QStringLiteral("side"), f.side},
            {QStringLiteral("pill"), f.pill},         {QStringLiteral("pillColor"), colorOr(f.pillColor)}};
}

// An absent bar becomes an invalid variant and not an empty map, because an empty map would still
// count as true in a QML condition.
QVariant barMap(const std::optional<BarView> &b)
{
    if (!b)
        return {};
    return QVariantMap{{QStringLiteral("icon"), b->icon},
                       {QStringLiteral("label"), b->label},
                       {QStringLiteral("value"), b->value},
                       {QStringLiteral("limit"), b->limit}};
}

QVariantMap donutMap(const DonutView &d)
{
    return {{QStringLiteral("used"), d.used},   {QStringLiteral("limit"), d.limit},
            {QStringLiteral("left"), d.left},   {QStringLiteral("title"), d.title},
            {QStringLiteral("suffix"), d.suffix}};
}

QVariantMap tokenMap(const TokenRowView &t)
{
    return {{QStringLiteral("title"), t.title},   {QStringLiteral("coin"), t.coin},
            {QStringLiteral("count"), t.count},   {QStringLiteral("left"), t.left},
            {QStringLiteral("used"), t.used},     {QStringLiteral("pill"), t.pill},
            {QStringLiteral("pillColor"), colorOr(t.pillColor)}, {QStringLiteral("editable"), t.editable}};
}

QVariantList intList(const QList<int> &values)
{
    QVariantList out;
    for (int v : values)
        out << v;
    return out;
}

// The keys that each time card shares; timeCardsOf() inserts the card's own ones afterwards. The
// title and rules are taken as they come, so the caller translates them.
QVariantMap card(const char *kind, const QString &icon, const QString &title, const QStringList &rules)
{
    return {{QStringLiteral("kind"), QString::fromLatin1(kind)},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("title"), title},
            {QStringLiteral("rules"), rules}};
}

// The list is empty without remaining times. Otherwise the order is today, allowance, week, weekly
// rest, with the week left out when there are no accumulated times. The weekly rest is then third
// instead of fourth, so a card is to be found by its kind and not by its place.
QVariantList timeCardsOf(const TachoService &s, const QDateTime &now)
{
    QVariantList out;
    const auto remaining = s.remaining();
    if (!remaining)
        return out;
    const std::optional<corvane::tacho::TimesAccumulated> accumulated =
        s.accumulated() ? std::optional(*s.accumulated()) : std::nullopt;

    const TodayCardView today = todayCard(*remaining, accumulated, now);
    QVariantMap t = card("today", QStringLiteral("calendar_today"), tr("Днес"), today.rules);
    t.insert(QStringLiteral("figure"), figureMap(today.figure));
    t.insert(QStringLiteral("driven"), today.driven);
    t.insert(QStringLiteral("scale"), today.scale);
    t.insert(QStringLiteral("marks"), intList(today.marks));
    t.insert(QStringLiteral("markLabels"), today.markLabels);
    t.insert(QStringLiteral("work"), barMap(today.work));
    t.insert(QStringLiteral("noBreak"), barMap(today.noBreak));
    // A missing line and an empty one look the same to the view from here on.
    t.insert(QStringLiteral("restLine"), today.restLine.value_or(QString()));
    out << t;

    const AllowanceCardView allowance =
        allowanceCard(*remaining, accumulated, s.usage(), s.tenHourDaysUsed(), s.reducedRestsUsed(), now);
    QVariantMap a = card("allowance", QStringLiteral("timelapse"), tr("10-ки и 9-ки"), allowance.rules);
    a.insert(QStringLiteral("tens"), tokenMap(allowance.tens));
    a.insert(QStringLiteral("nines"), tokenMap(allowance.nines));
    out << a;

    if (accumulated) {
        const WeekCardView week = weekCard(*remaining, *accumulated);
        QVariantMap w = card("week", QStringLiteral("date_range"), tr("Седмица"), week.rules);
        w.insert(QStringLiteral("week"), donutMap(week.week));
        w.insert(QStringLiteral("twoWeeks"), donutMap(week.twoWeeks));
        w.insert(QStringLiteral("work"), barMap(week.work));
        out << w;
    }

    const WeeklyRestCardView rest = weeklyRestCard(*remaining, accumulated, s.usage(), now, s.timesAt());
    QVariantMap r = card("weeklyRest", QStringLiteral("weekend"), tr("Седмична почивка"), rest.rules);
    r.insert(QStringLiteral("figure"), figureMap(rest.figure));
    r.insert(QStringLiteral("restingLine"), rest.restingLine.value_or(QString()));
    r.insert(QStringLiteral("deadline"), rest.deadline ? QVariant(*rest.deadline) : QVariant());
    QVariantList comps;
    for (const CompensationView &c : rest.compensations)
        comps << QVariantMap{{QStringLiteral("text"), c.text},
                             {QStringLiteral("color"), colorOr(c.color)},
                             {QStringLiteral("tooltip"), c.tooltip}};
    r.insert(QStringLiteral("compensations"), comps);
    r.insert(QStringLiteral("heading"), rest.heading);
    // The row's current flag is not passed on. The rest number is enough for setRestKind(), which
    // takes a negative one as the rest in progress.
    QVariantList rows;
    for (const LongRestRow &row : rest.rows)
        rows << QVariantMap{{QStringLiteral("text"), row.text},
                            {QStringLiteral("weekly"), row.weekly},
                            {QStringLiteral("rest"), row.rest}};
    r.insert(QStringLiteral("rows"), rows);
    out << r;
    return out;
}

// Taking the guarded pointer by value gives the coroutine its own copy. A session that is already
// gone yields no label instead of a call through a dead pointer.
QCoro::Task<std::optional<QString>> sessionReverse(QPointer<Session> session, double lat, double lng)
{
    if (!session)
        co_return std::nullopt;
    co_return co_await session->reverse(lat, lng);
}

} // namespace

// The rows come out in the order of the checks. A Bluetooth issue replaces the link notices, while
// the stale and card notices are decided independently and may join either.
QList<NoticeView> dashboardNotices(const TachoService &s, const QDateTime &nowLocal)
{
    QList<NoticeView> out;
    if (s.bleIssue()) {
        out << NoticeView{QStringLiteral("bleIssue"), QStringLiteral("bluetooth_disabled"), kOrange, {}, {}};
    } else if (s.link() != TachoLink::connected) {
        out << NoticeView{QStringLiteral("notConnected"), QStringLiteral("bluetooth_disabled"), kOrange,
                          tr("Тахографът не е свързан"), tr("Как?")};
        // The trouble text only ever follows the "not connected" row, and only for a link in the
        // error state.
        if (s.troubleText() && s.link() == TachoLink::error)
            out << NoticeView{QStringLiteral("trouble"), QStringLiteral("error_outline"), kOrange, *s.troubleText(), {}};
    }
    // sameDay() reads each time in its own zone, so the reading is first moved to the zone of
    // nowLocal. Without that, 23:30 UTC would count as the day before, although at UTC+2 it is
    // already 01:30 of the next day.
    if (s.remaining() && s.timesStale() && s.timesAt()) {
        // Times of another day name that day.
        const QDateTime at = s.timesAt()->toTimeZone(nowLocal.timeZone());
        out << NoticeView{QStringLiteral("stale"), QStringLiteral("history"), kOrange,
                          sameDay(at, nowLocal)
                              ? tr("Данните са от {time} – не са на живо", {{QStringLiteral("time"), clock(at)}})
                              : tr("Данните са от {date} {time} – не са на живо",
                                   {{QStringLiteral("date"), dayMonth(at)}, {QStringLiteral("time"), clock(at)}}),
                          {}};
    }
    // Comparing with false instead of negating keeps an optional without a value from being
    // reported as a missing card.
    if (s.card1() == false)
        out << NoticeView{QStringLiteral("noCard"), QStringLiteral("credit_card_off"), kOrange,
                          tr("Няма карта на водача"), {}};
    return out;
}

// A flat list: a valid parent is a row, and rows have no children.
int NoticeListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant NoticeListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const NoticeView &n = m_rows[index.row()];
    switch (role) {
    case Qt::UserRole: return n.kind;
    case Qt::UserRole + 1: return n.icon;
    case Qt::UserRole + 2: return n.color;
    case Qt::UserRole + 3: return n.text;
    case Qt::UserRole + 4: return n.action;
    default: return {};
    }
}

// The numbers pair with the cases in data(), so a role has to be added or moved in both places.
QHash<int, QByteArray> NoticeListModel::roleNames() const
{
    return {{Qt::UserRole, "kind"},
            {Qt::UserRole + 1, "icon"},
            {Qt::UserRole + 2, "color"},
            {Qt::UserRole + 3, "text"},
            {Qt::UserRole + 4, "action"}};
}

// refresh() calls this each time, mostly with rows that may not have changed. Leaving early on
// equal rows spares the views a reset, which would make them build all their items anew.
void NoticeListModel::set(const QList<NoticeView> &rows)
{
    if (rows == m_rows)
        return;
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

// The first matching rule wins, so the order matters: 1200 by 400 takes the short panes although
// it is also wide enough for the wide ones. A short window under 560 wide fails the later width
// tests too and ends up narrow.
Arrangement arrangement(double width, double height)
{
    const bool isShort = height < 500;
    // The left pane takes half the width up to 470, and the hero size is the height less 90 up to
    // 220. A window of 800 by 400 gives 400 and 220; one of 1000 by 300 gives 470 and 210.
    if (isShort && width >= 560)
        return {Arrangement::Kind::shortPanes, std::min(width * 0.5, 470.0), true, std::min(height - 90, 220.0), 1};
    if (width >= 1000)
        return {Arrangement::Kind::widePanes, 380, false, 290, 2};
    if (width >= 600)
        return {Arrangement::Kind::list, 0, true, 270, 2};
    // A window 360 wide gets a hero size of 230; from 380 up it stays at 250.
    return {Arrangement::Kind::narrow, 0, false, std::min(width - 130, 250.0), 1};
}

QString toString(Arrangement::Kind kind)
{
    switch (kind) {
    case Arrangement::Kind::shortPanes: return QStringLiteral("shortPanes");
    case Arrangement::Kind::widePanes: return QStringLiteral("widePanes");
    case Arrangement::Kind::list: return QStringLiteral("list");
    case Arrangement::Kind::narrow: return QStringLiteral("narrow");
    }
    return {};
}

// Deals the items out in turn so that they read row by row: five items give 0, 2, 4 on the left
// and 1, 3 on the right. Two lists come back even when one or both are empty.
QVariantList columns(const QVariantList &items)
{
    QVariantList left, right;
    for (qsizetype i = 0; i < items.size(); ++i)
        (i % 2 == 0 ? left : right) << items[i];
    return {QVariant(left), QVariant(right)};
}

DashboardViewModel::DashboardViewModel(QObject *parent) : QObject(parent)
{
    m_addressAt = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    // The cards depend on the time of day, so they go out of date even while the service signals
    // nothing. Without remaining times there are no time cards to renew.
    m_refreshTimer = Clock::instance().every(kRefresh, this, [this] {
        if (m_service && m_service->remaining())
            refresh();
    });
    // Changes in the daily distances have a signal of their own, so listening to the service alone
    // would leave the truck card's kilometres behind.
    m_distancesListener = connect(&corvane::tacho::DayDistances::instance(), &Observable::changed, this, &DashboardViewModel::refresh);
    refresh();
}

// Either timer may already be gone, for instance through endWait(). The guarded pointer then reads
// as null, and deleting null does nothing.
DashboardViewModel::~DashboardViewModel()
{
    delete m_waitTimer.data();
    delete m_refreshTimer.data();
}

QObject *DashboardViewModel::serviceObject() const { return m_service.data(); }

// An object of another type casts to null and so clears the service.
void DashboardViewModel::setServiceObject(QObject *service) { setService(qobject_cast<TachoService *>(service)); }

void DashboardViewModel::setService(TachoService *service)
{
    if (m_service == service)
        return;
    // The old service must be let go first, or its signals would go on triggering refreshes for a
    // service no longer shown.
    QObject::disconnect(m_listener);
    m_service = service;
    if (service)
        m_listener = connect(service, &Observable::changed, this, &DashboardViewModel::refresh);
    emit serviceChanged();
    refresh();
}

QObject *DashboardViewModel::sessionObject() const { return m_session.data(); }

void DashboardViewModel::setSessionObject(QObject *session)
{
    auto *s = qobject_cast<Session *>(session);
    if (m_session == s)
        return;
    m_session = s;
    emit serviceChanged();
    // A fix that arrived before the session has not been looked up yet; this refresh gives
    // maybeAddress() another try.
    refresh();
}

QString DashboardViewModel::body() const
{
    switch (m_body) {
    case Body::chooser: return QStringLiteral("chooser");
    case Body::extracting: return QStringLiteral("extracting");
    case Body::secondDriver: return QStringLiteral("secondDriver");
    case Body::cards: return QStringLiteral("cards");
    }
    return {};
}

// The truck is kept as a typed view and turned into a map only on reading, which lets refresh()
// compare it by value. No truck gives an empty map.
QVariantMap DashboardViewModel::truck() const
{
    if (!m_truck)
        return {};
    QVariantList stats;
    for (const StatView &s : m_truck->stats)
        stats << QVariantMap{{QStringLiteral("icon"), s.icon},
                             {QStringLiteral("value"), s.value},
                             {QStringLiteral("unit"), s.unit},
                             {QStringLiteral("action"), s.action}};
    return {{QStringLiteral("kind"), QStringLiteral("truck")},
            {QStringLiteral("title"), i18n::tr(QStringLiteral("Камион"))},
            {QStringLiteral("plate"), m_truck->plate},
            {QStringLiteral("driver"), m_truck->driver},
            {QStringLiteral("stats"), stats},
            {QStringLiteral("place"), m_truck->place},
            {QStringLiteral("mapButton"), m_truck->mapButton}};
}

// Tells whether to show the wait for the first times, and moves that wait along. It is due while
// the link is connecting or connected, no times have come, Bluetooth has no issue and the driver
// card is not reported absent. The wait goes from idle to waiting and, after kWait, to expired.
// Expired holds as long as the conditions do, so the cards appear with whatever is known and the
// waiting body does not return. Once the conditions fail, endWait() makes a new wait possible.
bool DashboardViewModel::loading(const TachoService &s)
{
    const bool due = !s.bleIssue() && s.card1() != false && !s.remaining() &&
                     (s.link() == TachoLink::connecting || s.link() == TachoLink::connected);
    if (!due) {
        endWait();
        return false;
    }
    Clock &clock = Clock::instance();
    if (m_wait == Wait::idle) {
        m_wait = Wait::waiting;
        m_waitSince = clock.nowUtc();
        // Nothing else is sure to call refresh() when the time is up; without this timer a silent
        // service would leave the waiting body on screen.
        m_waitTimer = clock.singleShot(kWait, this, [this] { refresh(); });
    }
    // The elapsed time decides, not the timer, since refreshes from other sources pass here as
    // well. Exactly kWait already counts as over, so a timer firing right on time finds the wait
    // finished.
    if (m_wait == Wait::waiting && m_waitSince->msecsTo(clock.nowUtc()) >= kWait.count())
        m_wait = Wait::expired;
    return m_wait == Wait::waiting;
}

// Runs on every refresh with nothing to wait for, so it has to bear being repeated.
void DashboardViewModel::endWait()
{
    m_wait = Wait::idle;
    m_waitSince.reset();
    delete m_waitTimer.data();
}

// Everything is first computed into locals, then compared with the members, then stored, and only
// then announced. Readers of the signal therefore find the whole new state and never a mix of old
// and new.
void DashboardViewModel::refresh()
{
    const TachoService *s = m_service.data();
    const QDateTime now = Clock::instance().nowLocal();
    Body body = Body::chooser;
    bool connecting = false;
    QList<NoticeView> notices;
    bool stale = false;
    QVariantList timeCards;
    std::optional<TruckCardView> truck;
    bool showSwitch = false;
    QStringList names;

    if (s) {
        // Asked before the link is examined because it also resets the wait: a link that went back
        // to choosing ends a running one.
        const bool extracting = loading(*m_service);
        if (s->link() == TachoLink::choose) {
            body = Body::chooser;
        } else if (extracting) {
            body = Body::extracting;
            connecting = s->link() == TachoLink::connecting;
        } else {
            maybeAddress(*s);
            body = m_driver == 1 ? Body::secondDriver : Body::cards;
            // The switch stays while the second driver is chosen even if card 2 is gone, or there
            // would be no way back to the first.
            showSwitch = s->card2() == true || m_driver != 0;
            names << (s->driver1() ? *s->driver1() : i18n::tr(QStringLiteral("Водач 1")))
                  << (s->driver2() ? *s->driver2() : i18n::tr(QStringLiteral("Водач 2")));
            notices = dashboardNotices(*s, now);
            stale = s->remaining() && s->timesStale();
            timeCards = timeCardsOf(*s, now);
            // Any one of these three is enough for a truck card; a driver name or power reading
            // alone is not.
            if (s->plate() || s->gps() || s->odometerKm()) {
                TruckInput in{s->plate(), s->driver1(), s->gps(), s->odometerKm(), s->power(), {}, m_address};
                const auto &distances = corvane::tacho::DayDistances::instance();
                // Without a fetcher the field stays unset, which differs from a distance that can
                // be fetched but is not known yet.
                if (distances.hasFetcher())
                    in.dayKm = distances.todayKm(*s);
                truck = truckCard(in);
            }
        }
    } else {
        // Without a service the wait is dropped, so a service set later starts with a full one.
        endWait();
    }

    // The notices have their own model, which signals its own changes, so they take no part in the
    // comparison below.
    m_notices.set(notices);
    const bool changed = body != m_body || connecting != m_connecting || stale != m_stale || timeCards != m_timeCards ||
                         truck != m_truck || showSwitch != m_showSwitch || names != m_driverNames;
    m_body = body;
    m_connecting = connecting;
    m_stale = stale;
    m_timeCards = timeCards;
    m_truck = truck;
    m_showSwitch = showSwitch;
    m_driverNames = names;
    if (changed)
        emit updated();
}

void DashboardViewModel::maybeAddress(const TachoService &s)
{
    // The coordinates are dereferenced further down without another check, so usableFix() has to
    // pass first.
    const auto gps = s.gps();
    // Without a way to ask (the session comes after the service) the first fix waits for one.
    if (!usableFix(gps) || (!m_reverse && !m_session))
        return;
    const QDateTime now = Clock::instance().nowUtc();
    if (m_addressLat) {
        // The move is the sum of both differences in degrees, not a distance: 0.003 of latitude
        // and 0.002 of longitude make 0.005. A lookup is skipped only if the move is small and the
        // last one is recent, so a parked truck is asked about again after kAddressAge.
        const double moved = std::abs(*gps->lat - *m_addressLat) + std::abs(*gps->lng - *m_addressLng);
        if (moved <= kAddressMove && m_addressAt.msecsTo(now) < kAddressAge.count())
            return;
    }
    // Place and time are noted when asking, not when the answer comes. Refreshes during the
    // lookup, and the one lookUp() makes itself, thus do not send the same request again; a failed
    // lookup also waits for a move or for the age to pass.
    m_addressLat = gps->lat;
    m_addressLng = gps->lng;
    m_addressAt = now;
    lookUp(++m_addressSeq, *gps->lat, *gps->lng); // runs on by itself
}

QCoro::Task<void> DashboardViewModel::lookUp(int seq, double lat, double lng)
{
    // The view model may be destroyed while the answer is awaited, so this pointer is checked
    // before any member is touched again.
    QPointer<DashboardViewModel> self(this);
    std::optional<QString> label;
    // maybeAddress() does not await the task, so no caller could handle an exception. Failures end
    // here and the earlier address stays.
    try {
        if (m_reverse)
            label = co_await m_reverse(lat, lng);
        else
            label = co_await sessionReverse(m_session, lat, lng);
    } catch (const std::exception &e) {
        qDebug().noquote() << "place name:" << json::quoted(QString::fromUtf8(e.what()));
        co_return;
    } catch (...) {
        co_return;
    }
    // Answers may arrive out of order: a label older than the one shown names a place already left.
    if (!self || !label || label->trimmed().isEmpty() || seq <= m_addressApplied)
        co_return;
    // If requests 4 and 5 are answered in the order 5, 4, this becomes 5 and answer 4 is dropped.
    // Only labels that were shown count, so if 5 fails, 4 may still be used.
    m_addressApplied = seq;
    m_address = *label;
    refresh();
}

// Any index other than 1 means the first driver. The chosen driver is not among the values
// refresh() compares, so the signal is sent here regardless and may come twice.
void DashboardViewModel::chooseDriver(int index)
{
    m_driver = index == 1 ? 1 : 0;
    refresh();
    emit updated();
}

QVariantMap DashboardViewModel::arrangement(double width, double height) const
{
    // The namespace is needed: unqualified, the name would find this method itself and not the
    // free function.
    const Arrangement a = dashboard::arrangement(width, height);
    return {{QStringLiteral("kind"), toString(a.kind)},
            {QStringLiteral("left"), a.left},
            {QStringLiteral("sideBySide"), a.sideBySide},
            {QStringLiteral("heroSize"), a.heroSize},
            {QStringLiteral("columns"), a.columns}};
}

QVariantList DashboardViewModel::columns(const QVariantList &items) const { return dashboard::columns(items); }

// A negative number means the rest in progress, any other is an index into the tracker's recorded
// long rests. An index past the end, as from a row that is out of date, changes and saves nothing.
void DashboardViewModel::setRestKind(int rest, bool weekly)
{
    TachoService *s = m_service.data();
    corvane::tacho::UsageTracker *usage = s ? s->usageForEdit() : nullptr;
    if (!usage)
        return;
    const QString kind = weekly ? QStringLiteral("weekly") : QStringLiteral("daily");
    if (rest < 0) {
        const auto accumulated = s->accumulated();
        if (!accumulated)
            return;
        usage->setCurrentKind(accumulated->currentRest, Clock::instance().nowUtc(), kind);
    } else if (rest < usage->state.longRests.size()) {
        usage->state.longRests[rest].kind = kind;
    } else {
        return;
    }
    // Reached only after one of the two edits. The tracker is changed in place, so saving has to
    // follow the edit, and the refresh then shows the new kind.
    s->saveUsage();
    refresh();
}

void DashboardViewModel::retry()
{
    if (m_service)
        m_service->retry();
}

void DashboardViewModel::openGuide()
{
    if (m_service)
        Navigator::instance().push(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/Tacho/TachoGuide.qml")),
                                   {{QStringLiteral("service"), QVariant::fromValue<QObject *>(m_service.data())}});
}

void DashboardViewModel::openDayKm(QQuickItem *context)
{
    // The given item is used only while no page is set or the page is gone.
    if (m_service)
        ui::tacho::DayKmSheetModel::showDayKm(m_page ? m_page.data() : context, m_service.data());
}

void DashboardViewModel::openDayEditor(QQuickItem *context, bool tens)
{
    if (!m_service || !m_service->usage())
        return;
    QObject *sheet = openSheet(m_page ? m_page.data() : context, QUrl(QStringLiteral("qrc:/qt/qml/Corvane/Dashboard/DayEditorSheet.qml")),
                               {{QStringLiteral("service"), QVariant::fromValue<QObject *>(m_service.data())},
                                {QStringLiteral("tens"), tens}});
    // The sheet is known here only as a QObject, so its signal has to be connected by name.
    // deleteLater() waits for the event loop, as the sheet is still emitting the signal when the
    // slot runs.
    if (sheet)
        QObject::connect(sheet, SIGNAL(finished(QVariant)), sheet, SLOT(deleteLater()));
}

} // namespace corvane::ui::dashboard
