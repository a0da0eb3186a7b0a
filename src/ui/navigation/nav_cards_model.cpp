/*
 * Turns the navigation state into display-ready values for the traffic pill and the detour card.
 * Both models rebuild when the controller signals a change or is replaced, take their content from
 * the navcards functions and then announce it with one updated() signal. The detour card also
 * passes the driver's answer back to the controller.
 */
#include "ui/navigation/nav_cards_model.h"

#include "ui/navigation/navigation_controller.h"
#include "ui/navigation/traffic_cards.h"

#include <QRegularExpression>

namespace corvane::ui {

namespace {

// The text with each figure kept on the line of the word after it ("3.4 км", "7 мин"): a row that
// wraps breaks between words, never between a figure and its unit.
QString figuresWithUnits(QString text)
{
    // The lookahead leaves the next character unconsumed and skips spaces between two digits. In
    // "3.4 км" the match is "4 ", whose space becomes a no-break space.
    static const QRegularExpression figureSpace(QStringLiteral("(\\d) (?=\\D)"));
    return text.replace(figureSpace, QStringLiteral("\\1") + QChar(0x00A0));
}

} // namespace

TrafficPillModel::TrafficPillModel(QObject *parent) : QObject(parent), m_rows(this) {}

void TrafficPillModel::setController(NavigationController *controller)
{
    if (m_c)
        disconnect(m_c, nullptr, this, nullptr);
    m_c = controller;
    if (controller)
        connect(controller, &NavigationController::changed, this, &TrafficPillModel::rebuild);
    rebuild();
}

void TrafficPillModel::rebuild()
{
    std::vector<KeptRowsModel::Row> rows;
    if (m_c) {
        for (const navcards::BannerRow &row : navcards::pillRows(m_c->state(), m_c->mph())) {
            QVariantList icons;
            for (const navcards::BannerIcon &icon : row.icons)
                icons << QVariantMap{{QStringLiteral("icon"), icon.icon},
                                     {QStringLiteral("background"), icon.background},
                                     {QStringLiteral("glyph"), icon.glyph}};
            // A row stays the row of its stretch while its texts count down.
            rows.push_back({QString::number(row.startM),
                            QVariantMap{{QStringLiteral("title"), figuresWithUnits(row.title)},
                                        {QStringLiteral("subtitle"), figuresWithUnits(row.subtitle)},
                                        {QStringLiteral("icons"), icons}}});
        }
    }
    // Also reached without a controller, with no rows, so the pill empties when the controller is
    // taken away.
    m_rows.setRows(std::move(rows));
    emit updated();
}

DetourCardModel::DetourCardModel(QObject *parent) : QObject(parent) {}

void DetourCardModel::setController(NavigationController *controller)
{
    if (m_c)
        disconnect(m_c, nullptr, this, nullptr);
    m_c = controller;
    if (controller)
        connect(controller, &NavigationController::changed, this, &DetourCardModel::rebuild);
    rebuild();
}

void DetourCardModel::rebuild()
{
    const auto card = m_c ? navcards::detourCard(m_c->state(), m_c->mph()) : std::nullopt;
    m_shown = card.has_value();
    m_title = card ? card->title : QString();
    m_detail = card ? card->detail : QString();
    emit updated();
}

void DetourCardModel::take()
{
    // Asks the current state, not m_shown, so a tap arriving after the offer has gone does
    // nothing. The dereference below relies on a card existing only with a non-empty offer.
    if (!m_c || !navcards::detourCard(m_c->state(), m_c->mph()))
        return;
    const nav::RoutePtr first = m_c->state().offer->front();
    // takeDetour() accepts only a route it finds in the current offer, hence the offer's own
    // pointer.
    m_c->takeDetour(first);
}

void DetourCardModel::skip()
{
    // Needs just an offer, not a visible card.
    if (m_c && m_c->state().offer)
        m_c->skipDetour();
}

} // namespace corvane::ui
