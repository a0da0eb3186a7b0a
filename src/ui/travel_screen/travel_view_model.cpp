/*
 * Drives the travel page: it holds the chosen card, period and selection, paints the map layers
 * and turns the report into rows, sheets and texts. The store announces changes; storeChanged then
 * takes the new report, rebuilds the map and emits updated(). User choices go the other way: picks
 * change the selection and move the camera, while a card or period choice asks the store for
 * another report. The map view, its layers, the outlines and the report may arrive in any order,
 * so each setter refreshes what depends on it and missing pieces are skipped. rebuildMap must run
 * after a change of report, selection or outlines, because the drawn points, the dots and the
 * styles are derived from them.
 */
#include "ui/travel_screen/travel_view_model.h"

#include "i18n/tr.h"
#include "map/map_dots.h"
#include "map/map_layers.h"
#include "map/map_shapes.h"
#include "map/map_view.h"
#include "ui/log.h"
#include "ui/travel_screen/travel_format.h"

#include <algorithm>

namespace corvane::ui::travel {

using tacho::TravelReport;

namespace {

const QString kDash = QStringLiteral("—");

// An invalid colour, which is also the default, becomes an empty string, so a line without a
// colour of its own can be told apart from a coloured one.
QVariantMap line(const QString &text, const QString &style = QStringLiteral("plain"), const QColor &color = {})
{
    return {{QStringLiteral("text"), text},
            {QStringLiteral("style"), style},
            {QStringLiteral("color"), color.isValid() ? color.name(QColor::HexArgb) : QString()}};
}

QString kmChange(const TravelReport &report, const tacho::TravelChange &c)
{
    return i18n::tr(QStringLiteral("{from} → {to}: {km} (без граничен преход на картата)"),
                    {{QStringLiteral("from"), report.name(c.from)},
                     {QStringLiteral("to"), report.name(c.to)},
                     {QStringLiteral("km"), _km(c.km)}});
}

} // namespace

TravelViewModel::TravelViewModel(tacho::Travel &travel, Clock &clock, nav::BanBordersFile file, QObject *parent)
    : QObject(parent)
    , m_travel(travel)
    , m_clock(clock)
    , m_file(std::move(file))
{
    // Connected before show() is called, so a change the store announces during that call is not
    // missed. The report it already holds is taken first, so the page need not wait for a refresh.
    connect(&m_travel, &Observable::changed, this, &TravelViewModel::storeChanged);
    m_report = m_travel.report();
    show();
    loadShapes();
}

TravelViewModel::TravelViewModel(QObject *parent)
    : TravelViewModel(tacho::Travel::instance(), Clock::instance(), nav::BanBordersFile(), parent)
{
}

// ---- the store and the outlines ----

void TravelViewModel::storeChanged()
{
    // m_drawn holds pointers into the previous report's points, so the map is rebuilt straight
    // after the swap and before updated() lets anyone read them. The selection holds values rather
    // than pointers and so survives the change.
    m_report = m_travel.report();
    rebuildMap();
    emit updated();
}

void TravelViewModel::show()
{
    // Without a chosen period both bounds stay empty, and the store is asked without date limits.
    std::optional<QString> from, to;
    if (m_period) {
        from = _day(m_period->first);
        to = _day(m_period->second);
    }
    // The store shows its stored copy at once and refreshes; its notifications reach the page.
    m_travel.show(m_card, from, to);
}

QCoro::Task<void> TravelViewModel::loadShapes()
{
    // The view-model may be destroyed while the outlines load. After the co_await no member may be
    // touched until this pointer has been checked.
    QPointer<TravelViewModel> self(this);
    nav::BanBordersFile::FetchMaybe fetch;
    // Without a fetcher in the store, `fetch` stays empty and is passed on like that.
    if (m_travel.bordersFetcher)
        fetch = m_travel.bordersFetcher.function();
    std::vector<nav::BanCountryShape> shapes;
    try {
        auto load = m_file.loadOrKeep(std::move(fetch));
        shapes = co_await std::move(load);
    } catch (const std::exception &e) {
        // A failure is logged and goes no further; the empty list is then set, so the page works
        // on without outlines.
        qCWarning(lcUi) << "travel map: no outlines:" << e.what();
    }
    if (self)
        setShapes(std::move(shapes));
}

void TravelViewModel::setShapes(std::vector<nav::BanCountryShape> shapes)
{
    m_shapes = std::move(shapes);
    if (auto *layer = qobject_cast<map::MapShapes *>(m_shapesLayer.data())) {
        std::vector<std::vector<map::MapShapes::Polygon>> polys;
        polys.reserve(m_shapes.size());
        // The polygons go to the layer in the order of m_shapes, and rebuildMap builds its styles
        // in that same order. The n-th style fits the n-th outline only while both loops add one
        // entry for each shape.
        for (const auto &s : m_shapes)
            polys.push_back(s.polys);
        layer->setShapes(std::move(polys));
    }
    rebuildMap();
    emit updated();
}

// ---- the map ----

void TravelViewModel::setMapView(QObject *view)
{
    if (view == m_view)
        return;
    // Signals of the former view are cut off, so its camera no longer changes the zoom kept here.
    if (m_view)
        disconnect(m_view, nullptr, this, nullptr);
    m_view = view;
    if (auto *v = qobject_cast<map::MapView *>(view)) {
        connect(v, &map::MapView::cameraChanged, this, &TravelViewModel::cameraChanged);
        connect(v, &map::MapView::readyChanged, this, &TravelViewModel::mapReady);
        // A view that is ready already may have sent its signal before the connection was made, so
        // the step is run by hand. mapReady guards itself against a second run.
        if (v->isReady())
            mapReady();
    }
    emit updated();
}

void TravelViewModel::setShapesLayer(QObject *layer)
{
    if (layer == m_shapesLayer)
        return;
    m_shapesLayer = layer;
    // The outlines may have come before the layer did. The by-value parameter takes the list out
    // of m_shapes and setShapes moves it back, so nothing is lost and the new layer gets polygons
    // and styles together.
    setShapes(std::move(m_shapes));
}

void TravelViewModel::setDotsLayer(QObject *layer)
{
    if (layer == m_dotsLayer)
        return;
    m_dotsLayer = layer;
    rebuildMap();
    emit updated();
}

void TravelViewModel::setTrackLayer(QObject *layer)
{
    if (layer == m_trackLayer)
        return;
    m_trackLayer = layer;
    rebuildMap();
    emit updated();
}

void TravelViewModel::mapReady()
{
    auto *v = qobject_cast<map::MapView *>(m_view.data());
    // The first camera position is set once only; later ready signals must not pull the map away
    // from where the user has moved it.
    if (!v || !v->isReady() || m_mapReady)
        return;
    m_mapReady = true;
    fitEurope();
}

void TravelViewModel::fitEurope()
{
    auto *v = qobject_cast<map::MapView *>(m_view.data());
    // Once a pick has moved the camera, the wide view of Europe would undo it. The four bounds are
    // south, west, north and east.
    if (v && m_mapReady && !m_picked)
        v->fitBounds(36.4, -5.5, 58.5, 32.5, 8);
}

void TravelViewModel::cameraChanged()
{
    auto *v = qobject_cast<map::MapView *>(m_view.data());
    if (!v)
        return;
    const double was = m_zoom;
    m_zoom = v->zoom();
    // Points come and go without a selection at zoom 5.
    if ((was >= kPointsZoom) != (m_zoom >= kPointsZoom)) {
        // Going from 4.9 to 5.0 crosses the limit and rebuilds; going from 5.2 to 6.1 does not.
        // This keeps ordinary camera movement from redoing all layers.
        rebuildMap();
        emit updated();
    }
}

void TravelViewModel::rebuildMap()
{
    // Filled even when no layer is attached, because labels() and tap() read it as well. Clearing
    // it first drops pointers that may belong to an earlier report.
    m_drawn.clear();
    if (m_report)
        m_drawn = _drawn(*m_report, m_selection, m_zoom);

    if (auto *layer = qobject_cast<map::MapShapes *>(m_shapesLayer.data())) {
        std::vector<map::MapShapes::Style> styles;
        styles.reserve(m_shapes.size());
        // Highlight, maximum and day counts are worked out once, ahead of the loop, instead of for
        // each outline.
        const auto highlight = m_report ? _highlight(*m_report, m_selection) : std::nullopt;
        const qint64 most = m_report ? maxDays(*m_report) : 1;
        std::set<QString> codes;
        for (const nav::BanCountryShape &s : m_shapes)
            codes.insert(s.code);
        const std::map<QString, qint64> days = m_report ? daysByCountry(*m_report, codes) : std::map<QString, qint64>();
        for (const nav::BanCountryShape &s : m_shapes) {
            // A code that is absent from the map means the report does not list that country,
            // which _shade treats differently from zero days.
            const auto found = days.find(s.code);
            const QColor fill = m_report ? _shade(found == days.end() ? std::nullopt : std::optional(found->second),
                                                  s.code, most, highlight)
                                         : QColor::fromRgba(0xFF2A3138);
            // The comparison is false when no country is selected, so then all outlines keep the
            // thin dark border.
            const bool chosen = m_selection.country == s.code;
            styles.push_back(chosen ? map::MapShapes::Style{fill, 2.5, Qt::white}
                                    : map::MapShapes::Style{fill, 0.8, QColor::fromRgba(0xFF0F1A22)});
        }
        layer->setStyles(std::move(styles));
    }
    if (auto *layer = qobject_cast<map::MapDots *>(m_dotsLayer.data())) {
        std::vector<map::MapDots::Dot> dots;
        dots.reserve(m_drawn.size());
        QColor border(Qt::black);
        border.setAlphaF(0.54f);
        // One dot for each entry of m_drawn, in the same order: tap() uses the index of the dot
        // that was hit to find its point. Skipping or sorting entries here would show the text of
        // another point.
        for (const tacho::TravelPoint *p : m_drawn)
            dots.push_back({{*p->lat, *p->lng}, p->kind == QLatin1String("gnss") ? 9.0 : 12.0, _kindColor(p->kind), 1.2, border});
        layer->setDots(std::move(dots));
    }
    if (auto *layer = qobject_cast<map::MapPolyline *>(m_trackLayer.data())) {
        map::Path path;
        // A line needs two points. With fewer, the empty path is still set, which removes the line
        // of the previous selection.
        if (m_drawn.size() >= 2)
            for (const tacho::TravelPoint *p : m_drawn)
                path.push_back({*p->lat, *p->lng});
        QColor white(Qt::white);
        white.setAlphaF(0.7f);
        layer->setStyle(2, white);
        layer->setPath(std::move(path));
    }
}

QVariantList TravelViewModel::labels() const
{
    QVariantList out;
    // Day counts are shown only while no dots are drawn, so the two never cover each other.
    if (!m_report || !m_drawn.empty())
        return out;
    std::set<QString> codes;
    for (const nav::BanCountryShape &s : m_shapes)
        codes.insert(s.code);
    const std::map<QString, qint64> days = daysByCountry(*m_report, codes);
    for (const nav::BanCountryShape &s : m_shapes) {
        const auto country = days.find(s.code);
        const auto at = s.label();
        // Countries outside the report and outlines without a label position get no label.
        if (country == days.end() || !at)
            continue;
        out.append(QVariantMap{{QStringLiteral("code"), s.code},
                               {QStringLiteral("days"), QString::number(country->second)},
                               {QStringLiteral("lat"), at->lat},
                               {QStringLiteral("lng"), at->lng}});
    }
    return out;
}

void TravelViewModel::pick(TravelSelection selection)
{
    // The new state is painted and announced before the camera moves, and that part also runs
    // without a map or a report.
    m_selection = std::move(selection);
    rebuildMap();
    emit updated();
    if (!m_report)
        return;
    auto *v = qobject_cast<map::MapView *>(m_view.data());
    if (!v || !m_mapReady)
        return;
    // If nothing can be located, there is no box and the camera stays. The first successful pick
    // sets m_picked, which stops fitEurope from moving the map afterwards.
    if (const auto box = pickBox(*m_report, m_selection, m_zoom, m_shapes)) {
        m_picked = true;
        v->fitBounds(box->south, box->west, box->north, box->east, 36, 9);
    }
}

QString TravelViewModel::tap(double lat, double lng, double x, double y)
{
    // Dots lie over the countries and are asked first. A hit returns its text and leaves the
    // selection as it is; the index is checked against m_drawn before use.
    if (auto *layer = qobject_cast<map::MapDots *>(m_dotsLayer.data())) {
        const int hit = layer->dotAt(x, y);
        if (hit >= 0 && size_t(hit) < m_drawn.size() && m_report)
            return pointInfo(*m_report, *m_drawn[size_t(hit)], m_clock.localZone());
    }
    const auto shape = std::find_if(m_shapes.begin(), m_shapes.end(),
                                    [&](const nav::BanCountryShape &s) { return s.contains({lat, lng}); });
    // Only a country with data in the report can be selected by a tap. Open sea, or an outline the
    // report does not know, clears the selection instead.
    if (shape != m_shapes.end() && m_report && m_report->country(shape->code)) {
        TravelSelection next;
        // Tapping the selected country again leaves `next` empty, so a second tap switches the
        // selection off.
        if (m_selection.country != shape->code)
            next.country = shape->code;
        pick(std::move(next));
    } else {
        pick({});
    }
    return {};
}

// ---- choices ----

void TravelViewModel::refresh() { m_travel.refresh(); }

void TravelViewModel::chooseCard(const QString &key)
{
    // The period stays as chosen, and show() sends it along with the new key. The new card's data
    // then arrives through storeChanged.
    m_card = key;
    emit updated();
    show();
}

void TravelViewModel::chooseRange(const QDate &first, const QDate &last)
{
    // An invalid date leaves the current period and selection untouched.
    if (!first.isValid() || !last.isValid())
        return;
    // The two dates may come in either order; minmax puts the earlier one first, as show() and
    // periodText() expect.
    m_period = std::minmax(first, last);
    // The picked day or trip may lie outside the new period, so the selection is dropped before
    // the map is rebuilt.
    m_selection = {};
    rebuildMap();
    emit updated();
    show();
}

void TravelViewModel::wholeYear()
{
    // With no period set, show() passes no bounds and periodText() returns an empty text.
    m_period.reset();
    m_selection = {};
    rebuildMap();
    emit updated();
    show();
}

void TravelViewModel::pickCountry(const QString &code)
{
    TravelSelection next;
    // An empty code clears the selection rather than selecting a country with an empty name.
    if (!code.isEmpty())
        next.country = code;
    pick(std::move(next));
}

QVariantMap TravelViewModel::pickDay(int index)
{
    // The index is the row number of days(). The negative check has to come before the cast, which
    // would turn -1 into a huge number.
    if (!m_report || index < 0 || size_t(index) >= m_report->dayList.size())
        return {};
    // A copy, not a reference: pick() emits updated(), and the sheet built afterwards must not
    // depend on what its receivers do to the report.
    const tacho::TravelDay day = m_report->dayList[size_t(index)];
    TravelSelection next;
    next.date = day.date;
    pick(std::move(next));
    return daySheet(day);
}

QVariantMap TravelViewModel::pickTrip(int index)
{
    if (!m_report || index < 0 || size_t(index) >= m_report->trips.size())
        return {};
    const tacho::TravelTrip trip = m_report->trips[size_t(index)];
    TravelSelection next;
    // The selection keeps the whole trip, as its start, end and countries are needed to choose
    // points and highlights. trips() finds the selected row again with sameTrip().
    next.trip = trip;
    pick(std::move(next));
    return tripSheet(trip);
}

// ---- texts ----

QString TravelViewModel::name(const std::optional<QString> &code) const
{
    // Until a report is there to translate the code, the code itself is shown, or nothing when
    // there is none.
    return m_report ? m_report->name(code) : code.value_or(QString());
}

QString TravelViewModel::local(const QDateTime &at) const { return _local(at, m_clock.localZone()); }

QString TravelViewModel::emptyMode() const
{
    // Without a report the page is either still waiting or has nothing to show; with one, an empty
    // mode means that there is data to display.
    if (!m_report)
        return m_travel.loading() ? QStringLiteral("loading") : QStringLiteral("offline");
    return m_report->empty() ? QStringLiteral("nodata") : QString();
}

QString TravelViewModel::emptyText() const
{
    const QString mode = emptyMode();
    if (mode == QLatin1String("offline"))
        return i18n::tr(QStringLiteral("Няма връзка със сървъра. Щом има връзка, тук ще видиш къде си бил по картата на водача."));
    if (mode == QLatin1String("nodata"))
        return i18n::tr(QStringLiteral("Още няма данни от картата на водача. Свали картата през тахографа – щом се качи, тук ще видиш къде си бил."));
    // The loading mode has no text here, and neither does a page with data.
    return {};
}

QString TravelViewModel::staleText() const
{
    if (!m_travel.stale())
        return {};
    // The time of the saved copy is named when the store knows it; otherwise the general sentence
    // below is used.
    if (const auto at = m_travel.at())
        return i18n::tr(QStringLiteral("Няма връзка – това е запазеното от {time}"), {{QStringLiteral("time"), local(*at)}});
    return i18n::tr(QStringLiteral("Няма връзка – това е запазеното на телефона"));
}

QString TravelViewModel::periodText() const
{
    if (!m_period)
        return {};
    return i18n::tr(QStringLiteral("Период: {range}"),
                    {{QStringLiteral("range"), _range(_day(m_period->first), _day(m_period->second))}});
}

QVariantList TravelViewModel::cardMenu() const
{
    QVariantList out;
    // With fewer than two cards there is nothing to choose, so the menu stays empty.
    if (!m_report || !m_report->cards || m_report->cards->size() < 2)
        return out;
    const QString own = m_report->card ? m_report->card->card : QString();
    for (const tacho::TravelCardInfo &c : *m_report->cards) {
        // The holder's name is preferred, then the card number, and last the key, which is always
        // there.
        const QString label = c.holderName ? *c.holderName : c.number ? *c.number : c.card;
        // When the report names no card, no entry is checked.
        out.append(QVariantMap{{QStringLiteral("key"), c.card},
                               {QStringLiteral("label"), label},
                               {QStringLiteral("checked"), m_report->card && c.card == own}});
    }
    return out;
}

QString TravelViewModel::totalsTitle() const
{
    if (!m_report)
        return {};
    return i18n::tr(QStringLiteral("{days} с данни · {countries} държави · {km}"),
                    {{QStringLiteral("days"), _days(m_report->days)},
                     {QStringLiteral("countries"), QString::number(m_report->countryCount)},
                     {QStringLiteral("km"), _km(m_report->km)}});
}

QString TravelViewModel::totalsSubtitle() const
{
    if (!m_report)
        return {};
    QStringList lines;
    // Days abroad mean something only when the home country is known, so the line is left out
    // otherwise.
    if (m_report->home)
        lines << i18n::tr(QStringLiteral("В чужбина: {days}"), {{QStringLiteral("days"), _days(m_report->abroadDays)}});
    // Both ends are needed for a range; with one missing the line is dropped. If neither line
    // applies, the subtitle is empty.
    if (m_report->dataFrom && m_report->dataTo)
        lines << i18n::tr(QStringLiteral("На картата: {range}"),
                          {{QStringLiteral("range"), _range(*m_report->dataFrom, *m_report->dataTo)}});
    return lines.join(QLatin1Char('\n'));
}

QVariantList TravelViewModel::countries() const
{
    QVariantList out;
    if (!m_report)
        return out;
    for (const tacho::TravelCountry &c : m_report->countries) {
        if (out.size() >= kMaxRows)
            break;
        const QString countryName = m_report->name(c.code);
        QVariantList periods;
        for (const tacho::TravelPeriod &p : c.periods) {
            // Limits the lines within one row, separately from the limit on rows above.
            if (periods.size() >= kMaxRowLines)
                break;
            periods << _range(p.from, p.to) + QStringLiteral(" · ") + _days(p.days);
        }
        QString unrecorded;
        // With 10 days of which 7 are recorded, the text says that 3 days have no entry on the
        // card. Equal numbers leave it empty.
        if (c.daysRecorded < c.days)
            unrecorded = i18n::tr(QStringLiteral("{n} от дните са без запис на картата – между два записа в {country}"),
                                  {{QStringLiteral("n"), QString::number(c.days - c.daysRecorded)},
                                   {QStringLiteral("country"), countryName}});
        QString records;
        if (c.firstAt && c.lastAt)
            records = i18n::tr(QStringLiteral("Първи запис {first}, последен {last}"),
                               {{QStringLiteral("first"), local(*c.firstAt)}, {QStringLiteral("last"), local(*c.lastAt)}});
        out.append(QVariantMap{
            {QStringLiteral("code"), c.code},
            {QStringLiteral("name"), countryName},
            {QStringLiteral("subtitle"), _days(c.days) + QStringLiteral(" · ") + _km(c.km) + QLatin1Char('\n')
                                             + i18n::tr(QStringLiteral("от {from} до {to}"),
                                                        {{QStringLiteral("from"), _dmy(c.first)}, {QStringLiteral("to"), _dmy(c.last)}})},
            {QStringLiteral("records"), records},
            {QStringLiteral("periods"), periods},
            {QStringLiteral("unrecorded"), unrecorded},
            {QStringLiteral("selected"), m_selection.country == c.code},
        });
    }
    return out;
}

QVariantList TravelViewModel::crossings() const
{
    QVariantList out;
    if (!m_report)
        return out;
    for (const tacho::TravelCrossing &c : m_report->crossings) {
        if (out.size() >= kMaxRows)
            break;
        QStringList parts;
        // An exact crossing has one time and perhaps an odometer reading. An inexact one is only
        // known to lie between two records, so it shows both times and the kilometres driven
        // between them, with a dash for an unknown time.
        if (c.exact) {
            parts << (c.at ? local(*c.at) : kDash);
            if (c.odometerKm)
                parts << i18n::tr(QStringLiteral("километраж {km}"), {{QStringLiteral("km"), _km(*c.odometerKm)}});
        } else {
            parts << i18n::tr(QStringLiteral("между {from} и {to}"),
                              {{QStringLiteral("from"), c.fromAt ? local(*c.fromAt) : kDash},
                               {QStringLiteral("to"), c.toAt ? local(*c.toAt) : kDash}});
            if (c.km)
                parts << i18n::tr(QStringLiteral("{km} без граничен преход на картата"), {{QStringLiteral("km"), _km(*c.km)}});
        }
        out.append(QVariantMap{{QStringLiteral("exact"), c.exact},
                               {QStringLiteral("title"), m_report->name(c.from) + QStringLiteral(" → ") + m_report->name(c.to)},
                               {QStringLiteral("subtitle"), parts.join(QStringLiteral(" · "))}});
    }
    return out;
}

QString TravelViewModel::cardNote() const
{
    // A note appears for two known generations; another value, or a card without one, gives an
    // empty text.
    if (!m_report || !m_report->card || !m_report->card->generation)
        return {};
    const QString &generation = *m_report->card->generation;
    if (generation == QLatin1String("gen1"))
        return i18n::tr(QStringLiteral("Картата е от първо поколение: в нея няма GNSS точки, само държавите в началото и в края на деня."));
    if (generation == QLatin1String("gen2v1"))
        return i18n::tr(QStringLiteral("Тази карта не записва граничните преходи (само карти от второ поколение, версия 2): км между записи в две държави са отделно."));
    return {};
}

QVariantList TravelViewModel::days() const
{
    QVariantList out;
    if (!m_report)
        return out;
    // No day is skipped, so a row's position equals its index in dayList, which is what pickDay()
    // takes. Filtering or sorting here would open the sheet of a different day.
    for (const tacho::TravelDay &d : m_report->dayList) {
        if (out.size() >= kMaxRows)
            break;
        out.append(QVariantMap{{QStringLiteral("title"), _dayName(d.date)},
                               {QStringLiteral("subtitle"), _dayCountries(*m_report, d)},
                               {QStringLiteral("km"), d.km ? _km(*d.km) : QString()},
                               {QStringLiteral("selected"), m_selection.date == d.date}});
    }
    return out;
}

QVariantList TravelViewModel::trips() const
{
    QVariantList out;
    if (!m_report)
        return out;
    // As with the days, row positions must match the report's list because pickTrip() takes the
    // row number.
    for (const tacho::TravelTrip &t : m_report->trips) {
        if (out.size() >= kMaxRows)
            break;
        QString title = _range(t.fromDate, t.toDate);
        if (t.openEnd)
            title += QStringLiteral(" · ") + i18n::tr(QStringLiteral("още в чужбина"));
        QStringList abroad;
        for (const QString &code : t.abroad) {
            // One name more than kMaxNames is collected, so that _names can see the list is too
            // long and mark the cut.
            if (abroad.size() > kMaxNames)
                break;
            abroad << m_report->name(code);
        }
        out.append(QVariantMap{{QStringLiteral("title"), title},
                               {QStringLiteral("subtitle"), _names(abroad, QStringLiteral(", ")) + QLatin1Char('\n') + _days(t.days)
                                                                + QStringLiteral(" · ") + _km(t.km)},
                               {QStringLiteral("selected"), m_selection.trip && sameTrip(*m_selection.trip, t)}});
    }
    return out;
}

QVariantList TravelViewModel::months() const
{
    QVariantList out;
    if (!m_report)
        return out;
    for (const tacho::TravelMonth &m : m_report->months) {
        if (out.size() >= kMaxRows)
            break;
        QStringList codes;
        QVariantList lines;
        for (const tacho::TravelShare &s : m.countries) {
            if (lines.size() >= kMaxRowLines)
                break; // and so at most kMaxRowLines codes, which _names cuts further
            // The subtitle uses the short codes to stay on one line, while the lines below it
            // carry the full country names.
            codes << s.code;
            lines << m_report->name(s.code) + QStringLiteral(": ") + _days(s.days) + QStringLiteral(" · ") + _km(s.km);
        }
        // The key is built from the month text, such as "month-2025-03", so it does not depend on
        // the row's position.
        out.append(QVariantMap{{QStringLiteral("key"), QStringLiteral("month-") + m.month},
                               {QStringLiteral("title"), monthTitle(m.month)},
                               {QStringLiteral("subtitle"), QStringList{_days(m.days), _km(m.km), _names(codes, QStringLiteral(", "))}
                                                                .join(QStringLiteral(" · "))},
                               {QStringLiteral("lines"), lines}});
    }
    return out;
}

QVariantMap TravelViewModel::daySheet(const tacho::TravelDay &day) const
{
    QVariantList lines;
    if (!m_report)
        return {};
    // This line comes first even for a day without kilometres or records, as _dayCountries also
    // words the uncertain cases.
    lines << line(_dayCountries(*m_report, day));
    if (day.km) {
        // The wording tells where the number comes from: the card's own daily figure, or odometer
        // readings, in which case a small note explains why.
        lines << line(day.kmFromCard ? i18n::tr(QStringLiteral("Км по картата: {km}"), {{QStringLiteral("km"), _km(*day.km)}})
                                     : i18n::tr(QStringLiteral("Км по километража: {km}"), {{QStringLiteral("km"), _km(*day.km)}}),
                      QStringLiteral("bold"));
        if (!day.kmFromCard)
            lines << line(i18n::tr(QStringLiteral("Картата няма число за този ден (по-стар е от записите ѝ или е свален, докато е траел): км са от километража между записите.")),
                          QStringLiteral("small"));
    }
    for (const tacho::TravelShare &s : day.kmByCountry) {
        // The limits count all lines of the sheet so far, not those of one section: 60 here, 120
        // after the changes and 240 after the records. A later section therefore keeps room even
        // when an earlier one was cut.
        if (lines.size() >= kMaxRowLines)
            break;
        lines << line(m_report->name(s.code) + QStringLiteral(": ") + _km(s.km));
    }
    for (const tacho::TravelChange &c : day.kmChanges) {
        if (lines.size() >= 2 * kMaxRowLines)
            break;
        lines << line(kmChange(*m_report, c));
    }
    bool heading = false;
    for (const tacho::TravelPoint &p : m_report->points) {
        if (lines.size() >= 4 * kMaxRowLines)
            break;
        // The report keeps its points in one list for all days, so the whole list is searched for
        // those of this day.
        if (p.date() != day.date)
            continue;
        // The gap and the heading are added at the first matching record, so a day without records
        // gets no heading over an empty section.
        if (!heading) {
            lines << line({}, QStringLiteral("gap")) << line(i18n::tr(QStringLiteral("Записи на картата")), QStringLiteral("heading"));
            heading = true;
        }
        lines << line(pointLine(*m_report, p, m_clock.localZone()), QStringLiteral("point"), _kindColor(p.kind));
    }
    return {{QStringLiteral("title"), _dayName(day.date)}, {QStringLiteral("lines"), lines}};
}

QVariantMap TravelViewModel::tripSheet(const tacho::TravelTrip &trip) const
{
    if (!m_report)
        return {};
    QVariantList lines;
    lines << line(i18n::tr(QStringLiteral("Тръгване {time}"), {{QStringLiteral("time"), local(trip.from)}}));
    // A trip without a return shows only the departure; the openEnd flag adds its own explanation
    // below.
    if (trip.to)
        lines << line(i18n::tr(QStringLiteral("Връщане {time}"), {{QStringLiteral("time"), local(*trip.to)}}));
    if (trip.openStart)
        lines << line(i18n::tr(QStringLiteral("Картата започва в чужбина – курсът е започнал по-рано.")), QStringLiteral("small"));
    if (trip.openEnd)
        lines << line(i18n::tr(QStringLiteral("Още няма запис за връщане у дома.")), QStringLiteral("small"));
    lines << line(_days(trip.days) + QStringLiteral(" · ") + _km(trip.km), QStringLiteral("bold")) << line({}, QStringLiteral("gap"));
    for (const tacho::TravelShare &s : trip.countries) {
        if (lines.size() >= kMaxRowLines)
            break;
        QString text = m_report->name(s.code) + QStringLiteral(": ") + _days(s.days);
        // Less than one kilometre is left out, so a country that has days but no distance shows
        // its days only.
        if (s.km >= 1)
            text += QStringLiteral(" · ") + _km(s.km);
        lines << line(text);
    }
    for (const tacho::TravelChange &c : trip.kmChanges) {
        // The higher limit counts the lines already there, so changes still fit after a country
        // list that was cut at 60.
        if (lines.size() >= 2 * kMaxRowLines)
            break;
        lines << line(kmChange(*m_report, c));
    }
    return {{QStringLiteral("title"), _range(trip.fromDate, trip.toDate)}, {QStringLiteral("lines"), lines}};
}

} // namespace corvane::ui::travel
