/*
 * Turns the controller's road stops into rows and texts for the stops panel, the full list and the
 * sheet of a single stop. A shared base finds the controller through the screen model and calls
 * refresh() when the screen or the tachograph reports a change. Each refresh() works out its
 * result afresh and then compares it with what is held, so that updated() is sent only for a real
 * difference. This matters because the triggers come far more often than the shown texts change.
 */
#include "ui/navscreen/stops_models.h"

#include "api/session.h"
#include "i18n/tr.h"
#include "parking/parking_api.h"
#include "tacho/tacho_service.h"
#include "ui/navigation/nav_texts.h"
#include "ui/navigation/navigation_controller.h"
#include "ui/color_scheme.h"
#include "ui/navigation/stops_panel.h"
#include "ui/navscreen/navigation_screen_model.h"
#include "ui/parking/parking_details_model.h"

#include <QColor>

#include <algorithm>

namespace corvane::ui {

namespace {

// The three keys are written even without a badge, so every row has the same fields and the view
// need not test for missing ones.
void badgeInto(QVariantMap &row, const std::optional<stops::Badge> &badge)
{
    row.insert(QStringLiteral("badge"), badge ? badge->label : QString());
    const QColor color = badge ? QColor::fromRgba(badge->color) : QColor(Qt::transparent);
    row.insert(QStringLiteral("badgeColor"), color);
    row.insert(QStringLiteral("badgeInk"), badge ? inkOn(color) : QColor(Qt::white));
}

} // namespace

// --- StopsSource ------------------------------------------------------------------------------

StopsSource::StopsSource(QObject *parent) : QObject(parent) {}

QObject *StopsSource::screen() const { return m_screen.data(); }

void StopsSource::setScreen(QObject *screen)
{
    // An object of another type becomes null here and detaches the source, just as passing null
    // does.
    auto *model = qobject_cast<NavigationScreenModel *>(screen);
    if (model == m_screen)
        return;
    // Without this a replaced screen would go on triggering follow() here.
    if (m_screen)
        disconnect(m_screen, nullptr, this, nullptr);
    m_screen = model;
    if (model)
        connect(model, &NavigationScreenModel::updated, this, &StopsSource::follow);
    emit screenChanged();
    // The new screen may already have its controller. If not, the updated() that it sends on
    // starting leads here again.
    follow();
}

NavigationController *StopsSource::controller() const { return m_controller.data(); }

void StopsSource::follow()
{
    NavigationController *now = m_screen ? m_screen->controller() : nullptr;
    if (now != m_controller) {
        // Drops the link to the former controller's tachograph, so at most one is connected at a
        // time.
        disconnect(m_tacho);
        m_controller = now;
        // The break advice moves with the tachograph's times, between the navigation's changes.
        if (now && now->inputs().tacho)
            m_tacho = connect(now->inputs().tacho, &Observable::changed, this, &StopsSource::refresh);
    }
    // Runs even when the controller is the same, because its own changes also arrive through the
    // screen's updated().
    refresh();
}

// --- StopsPanelModel --------------------------------------------------------------------------

StopsPanelModel::StopsPanelModel(QObject *parent) : StopsSource(parent), m_cards(this) {}

void StopsPanelModel::refresh()
{
    const NavigationController *c = controller();
    const Session *session = c ? c->inputs().session : nullptr;
    const bool detailed = session && session->stopsDetailed();
    // Stays empty while there is no controller or no progress along the route; the code below then
    // clears the cards and texts instead of leaving old ones.
    stops::Panel panel;
    if (c && c->state().progress) {
        const auto [planned, budget] = c->plan(*c->state().progress);
        panel = stops::panel(planned, budget, detailed, c->mph(), c->clock());
    }
    std::vector<KeptRowsModel::Row> cards;
    for (const stops::StopCard &card : panel.cards) {
        QVariantMap row{{QStringLiteral("id"), card.stop.id},
                        {QStringLiteral("distance"), card.distance},
                        {QStringLiteral("eta"), card.etaShort},
                        {QStringLiteral("arrival"), card.arrival},
                        {QStringLiteral("name"), card.stop.name},
                        {QStringLiteral("kindLine"), card.kindLine},
                        {QStringLiteral("dimmed"), card.dimmed},
                        {QStringLiteral("icon"), stops::iconVariant(card.stop)}};
        // The detailed panel shows the card's badge and the plain one its chip, both under the
        // same keys, so the view needs no second case.
        badgeInto(row, detailed ? card.badge : card.chip);
        cards.push_back({card.stop.id, std::move(row)});
    }
    // A card stays while its stop has one; its texts change in place.
    m_cards.setRows(std::move(cards));
    const QString header = panel.header.value_or(QString());
    const QString allText = panel.allButton.value_or(QString());
    // The cards have been handed to their own model above, so updated() covers only the header,
    // the button text and the detailed flag.
    if (detailed == m_detailed && header == m_header && allText == m_allText)
        return;
    m_detailed = detailed;
    m_header = header;
    m_allText = allText;
    emit updated();
}

// --- AllStopsModel ----------------------------------------------------------------------------

AllStopsModel::AllStopsModel(QObject *parent) : StopsSource(parent) {}

void AllStopsModel::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // Opening starts with an empty search and no filters. Closing keeps the last rows, since
    // refresh() does nothing while inactive.
    if (active) {
        m_query.clear();
        m_food = false;
        m_fuel = false;
    }
    // Sent before refresh(), which may return early or find the same rows; the changed search and
    // filter values would then go unannounced.
    emit updated();
    refresh();
}

void AllStopsModel::setQuery(const QString &query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit updated();
    refresh();
}

void AllStopsModel::setFood(bool food)
{
    if (food == m_food)
        return;
    m_food = food;
    emit updated();
    refresh();
}

void AllStopsModel::setFuel(bool fuel)
{
    if (fuel == m_fuel)
        return;
    m_fuel = fuel;
    emit updated();
    refresh();
}

void AllStopsModel::refresh()
{
    const NavigationController *c = controller();
    // The whole list is worked out only while it is open. Changes missed in the meantime are
    // caught up by the refresh() in setActive().
    if (!m_active || !c)
        return;
    const stops::AllStops all = stops::allStops(*c, m_query, m_food, m_fuel);
    QVariantList rows;
    for (const stops::StopCard &card : all.rows) {
        QVariantMap row{{QStringLiteral("id"), card.stop.id},
                        {QStringLiteral("name"), card.stop.name},
                        {QStringLiteral("kindText"), navtext::kindText(card.stop)},
                        {QStringLiteral("distance"), card.distance},
                        {QStringLiteral("arrival"), card.arrival},
                        {QStringLiteral("after"), card.after},
                        {QStringLiteral("dimmed"), card.dimmed},
                        {QStringLiteral("icon"), stops::iconVariant(card.stop)}};
        badgeInto(row, card.badge);
        rows.append(row);
    }
    // Compares whole rows, so a tick that alters no shown value does not make the view rebuild its
    // list and lose its place.
    if (rows == m_rows && all.loading == m_loading && all.budget.linked == m_linked && all.budget.text == m_budgetText
        && all.budget.reason == m_budgetReason && all.empty == m_emptyText)
        return;
    m_rows = rows;
    m_loading = all.loading;
    m_linked = all.budget.linked;
    m_budgetText = all.budget.text;
    m_budgetReason = all.budget.reason;
    m_emptyText = all.empty;
    emit updated();
}

// --- StopSheetModel ---------------------------------------------------------------------------

StopSheetModel::StopSheetModel(QObject *parent) : StopsSource(parent) {}

StopSheetModel::~StopSheetModel() = default;

QVariantMap StopSheetModel::icon() const { return m_stop ? stops::iconVariant(*m_stop) : QVariantMap(); }

QString StopSheetModel::buttonText() const
{
    return remove() ? i18n::tr(QStringLiteral("Махни спирката")) : i18n::tr(QStringLiteral("Спри тук по пътя"));
}

// Returns false when there is no route progress or the id is not among the current stops. The
// fields are written only after these checks, so a failed call leaves the earlier stop in place.
bool StopSheetModel::open(const QString &stopId)
{
    const NavigationController *c = controller();
    if (!c || !c->state().progress || !c->state().stops)
        return false;
    const auto &all = c->state().stops->stops();
    const auto it = std::find_if(all.begin(), all.end(), [&stopId](const nav::RoadStop &s) { return s.id == stopId; });
    if (it == all.end())
        return false;
    const stops::StopSheet sheet = stops::stopSheet(*c, *it, *c->state().progress);
    // A copy, so the sheet keeps its stop even when the controller's list is replaced while it is
    // open.
    m_stop = *it;
    m_line = sheet.line; // not live: the distance and arrival of this moment
    m_viaIndex = sheet.viaIndex;
    // Made on the first successful opening that has a session and then reused; as a child of this
    // object it is freed with it.
    if (!m_sender && c->inputs().session) // corrections of the parking go through this session
        m_sender = new parking::ParkingSender(corvane::parking::reportSenderFor(*c->inputs().session), this);
    emit updated();
    return true;
}

void StopSheetModel::act()
{
    NavigationController *c = controller();
    if (!c || !m_stop)
        return;
    // The same button adds or removes, depending on whether the stop is a via now. refresh() keeps
    // the index current, as one remembered from open() could by now belong to another via.
    if (m_viaIndex)
        c->removeVia(*m_viaIndex, i18n::tr(QStringLiteral("Спирката е махната")));
    else
        c->addVia(*m_stop);
}

void StopSheetModel::refresh()
{
    const NavigationController *c = controller();
    if (!m_stop || !c)
        return;
    // The vias change meanwhile (a via reached or removed): the button follows them.
    const std::optional<int> index = stops::viaIndexOf(*c, m_stop->id);
    if (index == m_viaIndex)
        return;
    m_viaIndex = index;
    emit updated();
}

} // namespace corvane::ui
