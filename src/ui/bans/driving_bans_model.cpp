/*
 * Drives the driving-ban map page: it loads the country outlines and the ban map of a period and
 * turns them into rows, cards, labels, road lines and map colours for one moment. run() fetches
 * both parts and stores them together; the getters then compute their results from them through
 * at(), sorted() and status(). User actions change the moment or the selection, call restyle() to
 * recolour the map layer, and emit updated() so that QML reads the properties again. m_byCountry
 * and the rows hold pointers into m_data.bans, so they are valid only until the next load replaces
 * it.
 */
#include "ui/bans/driving_bans_model.h"

#include "api/api_error.h"
#include "api/session.h"
#include "i18n/tr.h"
#include "map/map_layers.h"
#include "map/map_shapes.h"
#include "nav/driving_bans.h"
#include "nav/time_format.h"
#include "ui/log.h"
#include "ui/root_view.h"

#include <algorithm>

namespace corvane::ui::bans {

using namespace std::chrono_literals;

namespace {

// While this is null, appSession() falls back to the session of RootView. A model binds its
// session as a reference when it is built, so a later useSession() affects only models made
// afterwards.
Session *g_session = nullptr;

Session &appSession()
{
    Session *session = g_session ? g_session : RootView::appSession();
    // The pointer is dereferenced at once, so a session has to exist before QML creates the page;
    // the assert checks this in debug builds.
    Q_ASSERT(session);
    return *session;
}

QDateTime localMidnight(QDate day, const QTimeZone &zone) { return QDateTime(day, QTime(0, 0), zone); }

} // namespace

DrivingBansViewModel::DrivingBansViewModel(Session &session, Clock &clock, nav::BanBordersFile file,
                                           QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_clock(clock)
    , m_file(std::move(file))
{
    // The dates must be set before load(), which passes m_first to run() as the period to fetch.
    m_today = localToday();
    m_first = m_today;
    m_hour = localHour();
    load();
    // Only the present moves with the clock: a chosen day and hour give the same at() a minute
    // later, so nothing is rebuilt for them.
    m_clock.every(60s, this, [this] {
        if (m_nowMode) {
            restyle();
            emit updated();
        }
    });
    m_clock.everyMidnight(this, [this] { newDay(); });
}

DrivingBansViewModel::DrivingBansViewModel(QObject *parent)
    : DrivingBansViewModel(appSession(), Clock::instance(), nav::BanBordersFile(), parent)
{
}

void DrivingBansViewModel::useSession(Session *session) { g_session = session; }

QDate DrivingBansViewModel::localToday() const { return m_clock.nowLocal().date(); }

int DrivingBansViewModel::localHour() const { return m_clock.nowLocal().time().hour(); }

QObject *DrivingBansViewModel::shapesLayer() const { return m_layer; }

void DrivingBansViewModel::setShapesLayer(QObject *layer)
{
    if (layer == m_layer)
        return;
    m_layer = layer;
    // A layer attached after the load gets the outlines here, one attached before it gets them
    // from run(). They go in before restyle(), whose colours are listed in the order of m_shapes.
    if (auto *shapes = qobject_cast<map::MapShapes *>(layer)) {
        std::vector<std::vector<map::MapShapes::Polygon>> polys;
        polys.reserve(m_shapes.size());
        for (const auto &s : m_shapes)
            polys.push_back(s.polys);
        shapes->setShapes(std::move(polys));
    }
    restyle();
    emit updated();
}

TimePoint DrivingBansViewModel::at() const
{
    if (m_nowMode)
        return m_clock.now();
    // With m_first on the 3rd, an offset of 2 and hour 14, this is the 5th at 14:00 in the clock's
    // zone.
    const QDateTime moment(m_first.addDays(m_dayOffset), QTime(m_hour, 0), m_clock.localZone());
    return fromDateTime(moment);
}

// ---- loading ----

void DrivingBansViewModel::load() { run(m_first); }

QCoro::Task<void> DrivingBansViewModel::run(QDate first)
{
    // The page can be destroyed while an answer is awaited, so this guard is tested after each
    // co_await before a member is touched.
    QPointer<DrivingBansViewModel> self(this);
    ++m_loads;
    m_error.reset();
    emit updated();
    std::optional<QString> error;
    std::vector<nav::BanCountryShape> shapes;
    BanMapReply data;
    try {
        // The lambda copies the session pointer instead of capturing this, so it does not depend
        // on the view model being alive.
        Session *session = &m_session;
        auto borders = m_file.load([session] { return session->banBorders(); });
        shapes = co_await std::move(borders);
        if (!self)
            co_return;
        auto call = m_session.banMap(first);
        const Json reply = co_await std::move(call);
        if (!self)
            co_return;
        data = BanMapReply::read(reply, m_clock.localZone());
    } catch (const ApiException &e) {
        error = e.message();
    } catch (const std::exception &e) {
        // An ApiException brings its own message for the user; other exceptions are logged with
        // their text and shown as a missing connection.
        qCWarning(lcUi) << "ban map not loaded:" << e.what();
        error = i18n::tr(QStringLiteral("Няма връзка със сървъра"));
    }
    // An exception skips the checks inside the try block, so the guard is tested once more before
    // the members are used.
    if (!self)
        co_return;
    // Counted down before the period check, so that a dropped answer also ends its load. A count
    // instead of a flag keeps loading() true while another load is still running.
    --m_loads;
    // An answer for a period that is no longer shown (a date picked or "now" chosen meanwhile) is dropped.
    if (first == m_first) {
        // After a failure the earlier outlines and bans stay in place, so showErrorPage() is true
        // only when there are no bans to show.
        if (error) {
            m_error = error;
        } else {
            m_shapes = std::move(shapes);
            m_data = std::move(data);
            // The map points into m_data.bans, which was just replaced, so it is rebuilt with no
            // co_await in between; otherwise countryBans() would hand out dangling pointers.
            m_byCountry.clear();
            for (const MapBan &ban : m_data.bans)
                m_byCountry[ban.country].push_back(&ban);
            if (auto *layer = qobject_cast<map::MapShapes *>(m_layer.data())) {
                std::vector<std::vector<map::MapShapes::Polygon>> polys;
                for (const auto &s : m_shapes)
                    polys.push_back(s.polys);
                layer->setShapes(std::move(polys));
            }
        }
    }
    restyle();
    emit updated();
}

// ---- moment ----

void DrivingBansViewModel::chooseNow()
{
    // Compared before m_first is overwritten: going back to the present needs new data only when
    // the period shown starts on another day.
    const bool reload = m_first != m_today;
    m_nowMode = true;
    m_first = m_today;
    m_dayOffset = 0;
    m_hour = localHour();
    restyle();
    emit updated();
    if (reload)
        load();
}

void DrivingBansViewModel::newDay()
{
    // The present and the day shown as "Днес" go on to the new day, with the period from it; a day
    // chosen by its date (or as "Утре") stays that date, now under the label its distance gives.
    const bool follows = m_first == m_today && m_dayOffset == 0;
    // follows has to be read before m_today moves on, or it would be false for the present too.
    // Example: on the 3rd with "Утре" chosen, m_first is the 3rd and m_dayOffset is 1, so follows
    // is false; after midnight the page still shows the 4th, now labelled "Днес", and nothing is
    // reloaded.
    m_today = localToday();
    const bool reload = follows && m_first != m_today;
    if (reload)
        m_first = m_today;
    restyle();
    emit updated();
    if (reload)
        load();
}

void DrivingBansViewModel::chooseDay(int offset)
{
    // m_hour is not kept up to date in now mode, so the current hour is taken over for the chosen
    // day.
    if (m_nowMode)
        m_hour = localHour();
    m_nowMode = false;
    // The offset counts from m_first, not from today. No load is started, as the chips' offsets 0
    // to 6 lie within the loaded period.
    m_dayOffset = offset;
    restyle();
    emit updated();
}

void DrivingBansViewModel::setHour(double value)
{
    m_nowMode = false;
    // 13.5 becomes 14, while 23.6 rounds to 24 and is clamped to 23, which keeps the QTime built
    // in at() valid.
    m_hour = std::clamp(int(std::lround(value)), 0, 23);
    restyle();
    emit updated();
}

void DrivingBansViewModel::pickDate(const QDateTime &date)
{
    if (!date.isValid())
        return;
    if (m_nowMode)
        m_hour = localHour();
    m_nowMode = false;
    // The day is taken in the clock's zone: 22:00 UTC on the 3rd is already the 4th in a zone two
    // hours ahead.
    m_first = date.toTimeZone(m_clock.localZone()).date();
    m_dayOffset = 0;
    restyle();
    emit updated();
    load();
}

void DrivingBansViewModel::pick(const QString &code)
{
    if (code.isEmpty() || (m_selected && *m_selected == code))
        m_selected.reset();
    else
        m_selected = code;
    restyle();
    emit updated();
    if (m_selected)
        emit countryPicked();
}

void DrivingBansViewModel::tapMap(double lat, double lng)
{
    const auto hit = std::find_if(m_shapes.begin(), m_shapes.end(),
                                  [&](const nav::BanCountryShape &s) { return s.contains({lat, lng}); });
    // A miss passes an empty code, which clears the selection; a tap on the country already
    // selected clears it too, through the toggle in pick().
    pick(hit == m_shapes.end() ? QString() : hit->code);
}

// ---- rules ----

std::vector<const MapBan *> DrivingBansViewModel::sorted(std::vector<const MapBan *> bans, TimePoint time)
{
    // Rank 0 is in force, if only in some regions, 1 has a window ahead and 2 has none. Among
    // waiting bans the one starting at 10:00 precedes the one starting at 12:00; ties keep their
    // incoming order.
    const auto rank = [&](const MapBan *b) { return b->at(time) || b->regionalAt(time) ? 0 : b->next(time) ? 1 : 2; };
    const auto nextStart = [&](const MapBan *b) {
        const BanWindow *n = b->next(time);
        return n ? n->start : TimePoint(std::chrono::sys_days(std::chrono::year(9999) / 1 / 1));
    };
    std::stable_sort(bans.begin(), bans.end(), [&](const MapBan *a, const MapBan *b) {
        const int ra = rank(a), rb = rank(b);
        if (ra != rb)
            return ra < rb;
        return nextStart(a) < nextStart(b);
    });
    return bans;
}

DrivingBansViewModel::Status DrivingBansViewModel::status(const MapBan &ban, TimePoint time) const
{
    // The ban's own window takes precedence; a regional one is used only when there is none, and
    // only then can the text get its regional suffix.
    const BanWindow *w = ban.at(time);
    const bool regional = !w && ban.regionalAt(time);
    if (!w)
        w = ban.regionalAt(time);
    if (!w) {
        const BanWindow *n = ban.next(time);
        if (!n)
            return {};
        // At 12:00 a start at 15:00 still has the soon tone and one at 15:01 is plain.
        // MapBan::startsSoon() uses the same limit for the country's state, so the two have to
        // change together.
        return {i18n::tr(QStringLiteral("Започва {at}"), {{QStringLiteral("at"), banAt(n->start, n->offsetMin, time)}}),
                n->start - time <= 3h ? BanTone::soon : BanTone::plain};
    }
    // A window that reaches the end of the loaded period has no known end within it. With
    // m_data.to at midnight, a window ending at that midnight therefore reads "В сила постоянно";
    // without m_data.to the end time is printed.
    if (m_data.to && w->end >= *m_data.to)
        return {i18n::tr(QStringLiteral("В сила постоянно")), BanTone::on};
    QString text =
        i18n::tr(QStringLiteral("В сила {until}"), {{QStringLiteral("until"), banUntil(w->end, w->offsetMin, time)}});
    if (regional)
        text += QLatin1Char(' ') + i18n::tr(QStringLiteral("(в някои области)"));
    return {text, BanTone::on};
}

QString DrivingBansViewModel::dayLabel(int offset) const
{
    const QDate d = m_first.addDays(offset);
    // The label follows the distance from today, not the offset: when m_first is tomorrow, offset
    // 0 is already "Утре".
    const qint64 distance = m_today.daysTo(d);
    if (distance == 0)
        return i18n::tr(QStringLiteral("Днес"));
    if (distance == 1)
        return i18n::tr(QStringLiteral("Утре"));
    return nav::weekdayShort(d.dayOfWeek()) + QLatin1Char(' ') + QString::number(d.day()) + QLatin1Char('.')
         + nav::_two(d.month());
}

std::vector<const MapBan *> DrivingBansViewModel::countryBans(const QString &code) const
{
    const auto it = m_byCountry.find(code);
    return it == m_byCountry.end() ? std::vector<const MapBan *>() : it->second;
}

QString DrivingBansViewModel::nameOf(const QString &code) const
{
    for (const auto &[c, name] : m_data.names)
        if (c == code)
            return name;
    return code;
}

std::vector<DrivingBansViewModel::Row> DrivingBansViewModel::countryRows(TimePoint time) const
{
    std::vector<Row> rows;
    for (const auto &[code, name] : m_data.names) {
        const auto bans = countryBans(code);
        // For a country without bans banState() gives none and the row is skipped, so front()
        // below never meets an empty list.
        const BanState state = banState(bans, time);
        if (state == BanState::none)
            continue;
        rows.push_back({code, state, sorted(bans, time).front()});
    }
    // States are compared as enumerators, so the declaration order of BanState decides which rows
    // lead. Names are compared by character code, not by the rules of a locale.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row &a, const Row &b) {
        if (a.state != b.state)
            return a.state > b.state;
        return nameOf(a.code) < nameOf(b.code);
    });
    return rows;
}

// ---- what the page shows ----

QString DrivingBansViewModel::clockText() const
{
    if (m_nowMode)
        return m_clock.nowLocal().toString(QStringLiteral("HH:mm"));
    return nav::_two(m_hour) + QStringLiteral(":00");
}

int DrivingBansViewModel::sliderValue() const { return m_nowMode ? localHour() : m_hour; }

QString DrivingBansViewModel::headerText() const
{
    // Gives "СЕГА · 14:35" for the present and "УТРЕ · 14:00" for a chosen moment.
    const QString day = m_nowMode ? i18n::tr(QStringLiteral("Сега")) : dayLabel(m_dayOffset);
    return (day + QStringLiteral(" · ") + clockText()).toUpper();
}

QVariantList DrivingBansViewModel::dayChips() const
{
    QVariantList chips;
    // In now mode no chip is selected, although m_dayOffset is then 0.
    for (int offset = 0; offset < 7; ++offset)
        chips.append(QVariantMap{{QStringLiteral("offset"), offset},
                                 {QStringLiteral("label"), dayLabel(offset)},
                                 {QStringLiteral("selected"), !m_nowMode && m_dayOffset == offset}});
    return chips;
}

QVariantList DrivingBansViewModel::rows() const
{
    const TimePoint time = at();
    QVariantList out;
    for (const Row &row : countryRows(time)) {
        const auto text = status(*row.lead, time).text;
        out.append(QVariantMap{
            {QStringLiteral("code"), row.code},
            {QStringLiteral("name"), nameOf(row.code)},
            {QStringLiteral("subtitle"), text ? row.lead->title + QStringLiteral(" · ") + *text : row.lead->title},
            {QStringLiteral("color"), QColor::fromRgba(banStateColor(row.state))},
        });
    }
    return out;
}

// False during a load, so the page does not report an absence of bans before the data has arrived.
bool DrivingBansViewModel::nothingNow() const { return !loading() && countryRows(at()).empty(); }

QString DrivingBansViewModel::selectedName() const { return m_selected ? nameOf(*m_selected) : QString(); }

QString DrivingBansViewModel::selectedVerified() const
{
    if (!m_selected)
        return {};
    const auto it = m_data.verified.find(*m_selected);
    if (it == m_data.verified.end())
        return {};
    return i18n::tr(QStringLiteral("Проверени: {date}"), {{QStringLiteral("date"), dmy(it->second)}});
}

QString DrivingBansViewModel::countryMessage() const
{
    if (!m_selected)
        return {};
    // A country missing from the reply's names has no data, which differs from a listed country
    // without bans. An empty message means that cards() has something to show.
    const bool known = std::any_of(m_data.names.begin(), m_data.names.end(),
                                   [&](const auto &n) { return n.first == *m_selected; });
    if (!known)
        return i18n::tr(QStringLiteral("Няма данни за забрани в тази държава."));
    if (countryBans(*m_selected).empty())
        return i18n::tr(QStringLiteral("Няма забрани за твоя камион."));
    return {};
}

QVariantList DrivingBansViewModel::cards() const
{
    QVariantList out;
    if (!m_selected)
        return out;
    const TimePoint time = at();
    for (const MapBan *ban : sorted(countryBans(*m_selected), time)) {
        const Status s = status(*ban, time);
        // The values are matched by position, so their order has to follow BanCardFields.
        BanCardFields card{ban->kind, ban->title, ban->rule, ban->vehicle, std::nullopt, s.text, ban->roadsText(),
                           ban->note, ban->source, s.tone, ban->exemptions, ban->official, ban->manual};
        out.append(card.toMap());
    }
    return out;
}

QVariantList DrivingBansViewModel::roads() const
{
    const TimePoint time = at();
    QVariantList out;
    for (const MapBan &ban : m_data.bans) {
        // Roads are drawn only while one of the ban's own windows is in force; a regional window
        // alone draws none.
        if (ban.roads.empty() || !ban.at(time))
            continue;
        for (const MapBan::Road &road : ban.roads)
            for (const map::Path &line : road.lines)
                out.append(QVariantMap{{QStringLiteral("path"), map::pathToVariant(line)}});
    }
    return out;
}

QVariantList DrivingBansViewModel::labels() const
{
    QVariantList out;
    for (const auto &shape : m_shapes) {
        const auto label = shape.label();
        if (!label || std::none_of(m_data.names.begin(), m_data.names.end(),
                                   [&](const auto &n) { return n.first == shape.code; }))
            continue;
        out.append(QVariantMap{{QStringLiteral("code"), shape.code},
                               {QStringLiteral("lat"), label->lat},
                               {QStringLiteral("lng"), label->lng}});
    }
    return out;
}

QDateTime DrivingBansViewModel::pickerDate() const { return localMidnight(m_first.addDays(m_dayOffset), m_clock.localZone()); }

QDateTime DrivingBansViewModel::pickerFirst() const { return localMidnight(m_today, m_clock.localZone()); }

QDateTime DrivingBansViewModel::pickerLast() const
{
    return localMidnight(QDate(m_today.year() + 1, 12, 31), m_clock.localZone());
}

void DrivingBansViewModel::restyle()
{
    // m_layer is a QPointer, so a destroyed layer reads as null and nothing happens. The colours
    // depend on the outlines, the data, the selection and the moment, so code that changes one of
    // these has to call restyle() afterwards.
    if (auto *layer = qobject_cast<map::MapShapes *>(m_layer.data()))
        layer->setStyles(banShapeStyles(m_shapes, m_data, m_selected, at()));
}

std::vector<map::MapShapes::Style> banShapeStyles(const std::vector<nav::BanCountryShape> &shapes,
                                                  const BanMapReply &data, const std::optional<QString> &selected,
                                                  TimePoint time)
{
    std::map<QString, std::vector<const MapBan *>> byCountry;
    for (const auto &[code, name] : data.names)
        byCountry[code];
    for (const MapBan &ban : data.bans)
        byCountry[ban.country].push_back(&ban);
    std::vector<map::MapShapes::Style> styles;
    styles.reserve(shapes.size());
    for (const auto &shape : shapes) {
        const bool chosen = selected && *selected == shape.code;
        QColor fill = QColor::fromRgba(kNoDataColor);
        // Only countries listed in names count as known; a ban for an unlisted country is grouped
        // above but does not colour its shape.
        const bool known = std::any_of(data.names.begin(), data.names.end(), [&](const auto &n) { return n.first == shape.code; });
        if (known) {
            fill = QColor::fromRgba(banStateColor(banState(byCountry[shape.code], time)));
            if (!chosen)
                fill.setAlphaF(0.88f);
        }
        // One style is added per shape, in the order of shapes, and that order is what ties a
        // style to its outline.
        styles.push_back(chosen ? map::MapShapes::Style{fill, 2.5, Qt::white}
                                : map::MapShapes::Style{fill, 0.8, QColor::fromRgba(0xFF0F1A22)});
    }
    return styles;
}

} // namespace corvane::ui::bans
