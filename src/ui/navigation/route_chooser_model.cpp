/*
 * Turns the offered routes of a navigation into display-ready rows and a button text, and serves
 * them to a list view. The free functions compute both from the navigation state alone; the
 * model's refresh calls them whenever the controller signals a change and swaps all rows in one
 * reset. User actions run the other way: they are only forwarded to the controller, and the rows
 * follow with its next change signal.
 */
#include "ui/navigation/route_chooser_model.h"

#include "i18n/tr.h"
#include "nav/time_format.h"
#include "ui/navigation/nav_guidance.h"
#include "ui/navigation/nav_texts.h"
#include "ui/navigation/navigation_controller.h"

#include <algorithm>
#include <cmath>

namespace corvane::ui {

namespace {
const QColor kHighlightedDot(0xFF1E88E5);
const QColor kOtherDot(0xFF78909C);
} // namespace

std::vector<ChooserRow> chooserRows(const NavState &state, bool mph)
{
    std::vector<ChooserRow> rows;
    // The empty check also protects the front() below, which needs at least one route.
    if (!state.choices || state.choices->empty())
        return rows;
    const auto &choices = *state.choices;
    int fastest = choices.front()->durationS;
    for (const auto &r : choices)
        fastest = std::min(fastest, r->durationS);
    for (std::size_t i = 0; i < choices.size(); ++i) {
        const nav::RouteData &r = *choices[i];
        ChooserRow row;
        row.highlighted = int(i) == state.chosen;
        row.dot = row.highlighted ? kHighlightedDot : kOtherDot;
        row.duration = nav::hoursMinutes(r.durationS);
        QStringList detail{navtext::dist(double(r.distanceM), mph)};
        if (const QString note = navguide::trafficNote(r.trafficDelayS); !note.isEmpty())
            detail << note;
        if (!r.notices.isEmpty())
            detail << i18n::tr(QStringLiteral("⚠ ограничения"));
        row.detail = detail.join(QStringLiteral(" · "));
        // Routes that tie for the shortest duration are all marked fastest, so more than one row
        // can carry the label.
        row.fastest = r.durationS == fastest;
        // The gap is rounded to whole minutes: with a fastest route of 3600 s, one of 3840 s shows
        // +4 and one of 3700 s shows +2 (1.67 rounded).
        row.trailing = row.fastest ? i18n::tr(QStringLiteral("най-бърз"))
                                   : i18n::tr(QStringLiteral("+{min} мин"),
                                              {{QStringLiteral("min"), int(std::lround((r.durationS - fastest) / 60.0))}});
        rows.push_back(std::move(row));
    }
    return rows;
}

QString chooserGoText(const NavState &state, bool countdownActive)
{
    if (countdownActive)
        return i18n::tr(QStringLiteral("ТРЪГНИ ({sec})"), {{QStringLiteral("sec"), state.countdown}});
    return i18n::tr(QStringLiteral("ТРЪГНИ"));
}

RouteChooserModel::RouteChooserModel(QObject *parent) : QAbstractListModel(parent) {}

void RouteChooserModel::setController(NavigationController *controller)
{
    // Without this, setting the same controller twice would refresh twice per change, and a
    // replaced one would keep driving this model. The QPointer is null once the controller is
    // destroyed, and Qt has then dropped its connections itself.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (controller)
        connect(controller, &NavigationController::changed, this, &RouteChooserModel::refresh);
    refresh();
}

void RouteChooserModel::refresh()
{
    // m_rows may change only between the begin and end calls, because attached views hold indexes
    // into it.
    beginResetModel();
    if (m_controller) {
        m_rows = chooserRows(m_controller->state(), m_controller->mph());
        m_goText = chooserGoText(m_controller->state(), m_controller->countdownActive());
    } else {
        m_rows.clear();
        m_goText.clear();
    }
    endResetModel();
    emit updated();
    nav::RoutePtr route;
    if (m_controller) {
        const NavState &s = m_controller->state();
        // An out-of-range chosen index leaves the route null, just as having no choices does.
        if (s.choices && s.chosen >= 0 && s.chosen < int(s.choices->size()))
            route = (*s.choices)[std::size_t(s.chosen)];
    }
    // Compares pointers, not contents, so a refresh that merely ticks the countdown does not
    // signal a route change.
    if (route != m_route) {
        m_route = std::move(route);
        emit routeChanged();
    }
}

int RouteChooserModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant RouteChooserModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const ChooserRow &r = m_rows[std::size_t(index.row())];
    switch (role) {
    case HighlightedRole: return r.highlighted;
    case DotRole: return r.dot;
    case DurationRole: return r.duration;
    case DetailRole: return r.detail;
    case TrailingRole: return r.trailing;
    case FastestRole: return r.fastest;
    default: return {};
    }
}

QHash<int, QByteArray> RouteChooserModel::roleNames() const
{
    return {{HighlightedRole, "highlighted"}, {DotRole, "dot"},         {DurationRole, "duration"},
            {DetailRole, "detail"},           {TrailingRole, "trailing"}, {FastestRole, "fastest"}};
}

void RouteChooserModel::pick(int index)
{
    if (m_controller)
        m_controller->pick(index);
}

void RouteChooserModel::start()
{
    if (m_controller)
        m_controller->startDriving();
}

} // namespace corvane::ui
