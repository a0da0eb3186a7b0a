#include "ui/navigation/nav_layout_model.h"

#include "i18n/tr.h"
#include "ui/navigation/nav_camera.h"
#include "ui/navigation/navigation_controller.h"
#include "ui/navigation/traffic_cards.h"

#include <algorithm>
#include <cmath>

namespace corvane::ui {

namespace {
const QColor kStopGreen(0xFF2E7D32);
const QColor kPlaceOrange(0xFFEF6C00);
const QColor kInkOnOrange(0xFF1F1B16);
constexpr int kEdge = 10; // the overlays' distance from the region's edges

QVariantMap button(const char *id, const QString &icon, const QString &tooltip, int badge = 0)
{
    return {{QStringLiteral("id"), QString::fromLatin1(id)},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("tooltip"), tooltip},
            {QStringLiteral("badge"), badge}};
}
} // namespace

NavLayoutModel::NavLayoutModel(QObject *parent) : QObject(parent)
{
    connect(this, &NavLayoutModel::updated, this, &NavLayoutModel::fitted);
    // The camera puts the vehicle where the layout leaves it room, before the screen reads it.
    connect(this, &NavLayoutModel::fitted, this, [this] {
        if (m_camera)
            m_camera->setVehicleFromBottom(vehicleFromBottom());
    });
}

void NavLayoutModel::setController(NavigationController *controller, NavCamera *camera)
{
    if (m_c)
        disconnect(m_c, nullptr, this, nullptr);
    m_c = controller;
    m_camera = camera;
    if (controller) {
        connect(controller, &NavigationController::changed, this, &NavLayoutModel::updated);
        connect(controller, &NavigationController::tiltChanged, this, &NavLayoutModel::updated);
    }
    emit updated();
}

void NavLayoutModel::setWindowSize(double width, double height)
{
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    emit updated();
}

void NavLayoutModel::setHasMenu(bool hasMenu)
{
    if (hasMenu == m_hasMenu)
        return;
    m_hasMenu = hasMenu;
    emit updated();
}

QVariantList NavLayoutModel::buttons() const
{
    QVariantList out;
    if (!m_c)
        return out;
    const NavState &s = m_c->state();
    if (m_hasMenu)
        out << button("menu", QStringLiteral("menu"), i18n::tr(QStringLiteral("Меню")));
    out << button("layers", QStringLiteral("layers"), QString());
    out << button("voice", s.voiceOn ? QStringLiteral("volume_up") : QStringLiteral("volume_off"),
                  i18n::tr(QStringLiteral("Гласови указания")));
    if (!s.choices)
        out << button("addPoint", QStringLiteral("add_location_alt"), i18n::tr(QStringLiteral("Добави точка")));
    if (!s.vias.empty())
        out << button("points", QStringLiteral("format_list_numbered"), i18n::tr(QStringLiteral("Точки по маршрута")),
                      int(s.vias.size()));
    if (!s.follow)
        out << button("myLocation", QStringLiteral("my_location"), QString());
    return out;
}

bool NavLayoutModel::viaChipShown() const { return m_c && !m_c->state().vias.empty(); }

QString NavLayoutModel::viaChipText() const
{
    if (!viaChipShown())
        return {};
    const auto &vias = m_c->state().vias;
    const i18n::Args name{{QStringLiteral("name"), vias.front().name}};
    if (vias.size() == 1)
        return i18n::tr(QStringLiteral("Спирка: {name}"), name);
    return i18n::tr(QStringLiteral("Спирка: {name} (+{more})"),
                    {{QStringLiteral("name"), vias.front().name}, {QStringLiteral("more"), QString::number(vias.size() - 1)}});
}

QColor NavLayoutModel::viaChipColor() const
{
    return viaChipShown() && m_c->state().vias.front().stop ? kStopGreen : kPlaceOrange;
}

QColor NavLayoutModel::viaChipInk() const
{
    // White reads on the green, not on the orange.
    return viaChipShown() && !m_c->state().vias.front().stop ? kInkOnOrange : QColor(Qt::white);
}

QString NavLayoutModel::viaChipIcon() const
{
    return viaChipShown() && m_c->state().vias.front().stop ? QStringLiteral("local_parking") : QStringLiteral("place");
}

QString NavLayoutModel::reckoningText() const
{
    if (!m_c || !m_c->state().reckoning)
        return {};
    return i18n::tr(QStringLiteral("Без GPS – позиция по {source}"),
                    {{QStringLiteral("source"), m_c->state().reckonSource}});
}

bool NavLayoutModel::hasProgress() const { return m_c && m_c->state().progress.has_value(); }

double NavLayoutModel::along() const
{
    if (!m_c)
        return 0;
    const NavState &s = m_c->state();
    if (s.estAlong)
        return *s.estAlong;
    return s.progress ? s.progress->along : 0.0;
}

bool NavLayoutModel::stopsPanelShown() const
{
    if (!m_c)
        return false;
    const NavState &s = m_c->state();
    return s.showParkings && s.progress && !s.choices && s.stops && !s.stops->ahead(along(), 1).empty();
}

int NavLayoutModel::stopsPanelTop() const { return m_c && m_c->state().compassShown ? 140 : 80; }

QString NavLayoutModel::bottomCard() const
{
    if (!m_c)
        return {};
    if (navcards::detourCard(m_c->state(), m_c->mph()))
        return QStringLiteral("detour");
    if (!navcards::pillRows(m_c->state(), m_c->mph()).empty())
        return QStringLiteral("pill");
    return {};
}

bool NavLayoutModel::choosing() const { return m_c && m_c->state().choices.has_value(); }

bool NavLayoutModel::compassAlwaysShown() const { return m_camera && m_camera->headingUp(); }

bool NavLayoutModel::compassTurnsNorth() const { return !(m_c && m_c->state().follow && !m_c->state().choices); }

void NavLayoutModel::measure(const QString &part, double width, double height)
{
    Size *target = part == QLatin1String("region")    ? &m_region
                   : part == QLatin1String("topLeft") ? &m_topLeft
                   : part == QLatin1String("signs")   ? &m_signs
                   : part == QLatin1String("bottom")  ? &m_bottom
                   : part == QLatin1String("chooser") ? &m_chooser
                   : part == QLatin1String("centre")  ? &m_centre
                   : part == QLatin1String("stops")   ? &m_stops
                                                      : nullptr;
    if (!target || (target->w == width && target->h == height))
        return;
    *target = {std::max(0.0, width), std::max(0.0, height)};
    if (target == &m_signs && !signsCompact())
        m_signsColumnH = m_signs.h;
    else if (target == &m_signs)
        m_signsRowH = m_signs.h;
    noteFitted();
}

void NavLayoutModel::measureChooserRow(int index, double cardHeight)
{
    if (index < 0)
        return;
    if (size_t(index) >= m_chooserRows.size())
        m_chooserRows.resize(size_t(index) + 1, 0.0);
    if (m_chooserRows[size_t(index)] == cardHeight)
        return;
    m_chooserRows[size_t(index)] = std::max(0.0, cardHeight);
    noteFitted();
}

void NavLayoutModel::noteFitted()
{
    // Told after the measuring item's own layout has settled, so a place that changes its size
    // (the signs' row) never re-enters its binding; measures of one pass make one notice.
    if (!m_fitPending) {
        m_fitPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_fitPending = false;
                emit fitted();
            },
            Qt::QueuedConnection);
    }
}

namespace {
constexpr int kButton = 56;
constexpr int kGap = 8;
constexpr int kCentreInset = 90;
constexpr double kArrowHalf = 30; // the vehicle arrow over the map is 60 square
constexpr int kClear = 6;
// Wide enough for a full sign board with the usual insets on both sides; narrower regions let the
// column reach as far as the overlays beside it allow.
constexpr int kRoomyRegion = 2 * kCentreInset + 400;
// A narrow region puts the top-centre column across its whole width, with the overlays of the
// corners under it, while this much height is left for them (a row of signs and of buttons).
constexpr int kSidesBelowCentre = 180;

int span(int count) { return count <= 0 ? 0 : count * kButton + (count - 1) * kGap; }
} // namespace

int NavLayoutModel::gridWidth(int columns) const
{
    const int count = int(buttons().size());
    return span(std::min(columns, count));
}

int NavLayoutModel::chooserShown() const
{
    if (!choosing() || m_chooser.h <= 0)
        return 0;
    const double top = kEdge + m_signs.h + (m_signs.h > 0 ? kGap : 0) + kButton + kGap;
    const double room = m_region.h - top - 2 * kGap;
    const double cap = std::min(room, std::max(m_region.h / 2, 160.0));
    if (m_chooser.h <= cap)
        return int(m_chooser.h);
    // Where the card would cut a route: that route whole while a row of round buttons keeps its
    // place above the card, under the signs in their row, else the routes before it; the first
    // one up to that place, its rest scrolling in the card.
    const size_t count = std::min(m_chooserRows.size(), m_c->state().choices->size());
    const double most = m_region.h - (kEdge + m_signsRowH + (m_signsRowH > 0 ? kGap : 0) + kButton + kGap) - 2 * kGap;
    double shown = cap;
    for (size_t i = 0; i < count && m_chooserRows[i] > 0; ++i) {
        const double end = std::ceil(std::min(m_chooserRows[i], m_chooser.h));
        if (end >= cap) {
            shown = i == 0 || end <= most ? std::min(end, std::max(most, cap)) : std::ceil(m_chooserRows[i - 1]);
            break;
        }
    }
    return int(std::max(0.0, std::min(m_chooser.h, shown)));
}

int NavLayoutModel::chooserHeight() const { return chooserShown(); }

double NavLayoutModel::bottomReserve() const
{
    if (choosing())
        return chooserShown() + 2 * kGap;
    return m_bottom.h > 0 ? m_bottom.h + kEdge + kGap : 0;
}

double NavLayoutModel::roomUnder(double signsH) const
{
    return m_region.h - sideTop() - signsH - (signsH > 0 ? kGap : 0) - bottomReserve();
}

bool NavLayoutModel::sidesUnderCentre() const
{
    if (m_region.w <= 0 || m_region.w >= kRoomyRegion || m_centre.h <= 0)
        return false;
    // Room for the signs as they stand and a row of round buttons under them, else they stand
    // beside the column, where the buttons would otherwise reach down over the card at the bottom.
    const double corners = m_signs.h + (m_signs.h > 0 ? kGap : 0) + kButton;
    return m_region.h - bottomReserve() - (kEdge + m_centre.h + kClear) >= std::max<double>(kSidesBelowCentre, corners);
}

int NavLayoutModel::sideTop() const
{
    return sidesUnderCentre() ? int(std::ceil(kEdge + m_centre.h + kClear)) : kEdge;
}

double NavLayoutModel::vehicleFromBottom() const
{
    const double h = m_region.h;
    if (h <= 0 || m_bottom.h <= 0 || choosing())
        return NavProjection::kLowVehicle;
    // The arrow's centre: low as usual, but clear above the card at the bottom.
    const double cardTop = h - kEdge - m_bottom.h;
    double y = std::min(h * (1 - NavProjection::kLowVehicle), cardTop - kArrowHalf - kClear);
    // A button grid that reaches the middle, where the arrow stands, is passed above when the arrow
    // finds no room between it and the card.
    const Grid grid = gridBox();
    if (grid.rows > 0 && grid.left < m_region.w / 2 + kArrowHalf && y - kArrowHalf < grid.bottom + kClear)
        y = std::min(y, grid.top - kClear - kArrowHalf);
    return std::clamp((h - y) / h, NavProjection::kLowVehicle, NavProjection::kHighVehicle);
}

double NavLayoutModel::vehicleY() const { return m_region.h * (1 - vehicleFromBottom()); }

int NavLayoutModel::stopsPanelY() const
{
    const int y = stopsPanelTop() + sideTop() - kEdge;
    if (m_centre.h <= 0 || sidesUnderCentre())
        return y;
    // The top-centre column's content, centred between its insets, may reach over to the panel's
    // column (a notice of several lines beside the bubble): the panel then starts under it.
    const double columnW = std::max(0.0, m_region.w - centreLeft() - centreRight());
    const double contentLeft = centreLeft() + (columnW - std::min(m_centre.w, columnW)) / 2;
    if (contentLeft < kEdge + m_stops.w + kGap)
        return std::max(y, int(std::ceil(kEdge + m_centre.h + kClear)));
    return y;
}

int NavLayoutModel::stopsPanelBottom() const
{
    int bottom = std::max(60, m_bottom.h > 0 && !choosing() ? int(std::ceil(m_bottom.h + kEdge + kGap)) : 0);
    // A button grid that reaches over to the panel's column: the panel ends above it.
    const Grid grid = gridBox();
    if (m_stops.w > 0 && grid.rows > 0 && grid.left < kEdge + m_stops.w + kGap)
        bottom = std::max(bottom, int(std::ceil(m_region.h - grid.top + kGap)));
    return bottom;
}

NavLayoutModel::Grid NavLayoutModel::gridBox() const
{
    const int count = int(buttons().size());
    const int columns = std::max(1, buttonColumns());
    Grid g;
    g.rows = (count + columns - 1) / columns;
    g.top = sideTop() + m_signs.h + (m_signs.h > 0 ? kGap : 0);
    g.bottom = g.top + span(g.rows);
    g.left = m_region.w - kEdge - gridWidth(columns);
    return g;
}

int NavLayoutModel::columnsFor(double room) const
{
    const int count = int(buttons().size());
    int columns = compact() ? 2 : 1;
    if (m_region.h <= 0 || count == 0)
        return columns;
    const int widest = std::max(1, int((m_region.w - 2 * kEdge + kGap) / (kButton + kGap)));
    while (columns < std::min(count, widest) && span((count + columns - 1) / columns) > room)
        ++columns;
    return columns;
}

int NavLayoutModel::buttonColumns() const { return columnsFor(roomUnder(m_signs.h)); }

bool NavLayoutModel::signsCompact() const
{
    if (compact())
        return true;
    if (m_region.h <= 0 || m_signsColumnH <= 0 || buttons().isEmpty())
        return false;
    const double room = roomUnder(m_signsColumnH);
    const int count = int(buttons().size());
    const int columns = columnsFor(room);
    // Also while the buttons would stretch across to the road stops' panel at the left edge: under
    // the row they find room in fewer, taller columns beside it.
    return span((count + columns - 1) / columns) > room || columns > columnsBesideStops();
}

int NavLayoutModel::columnsBesideStops() const
{
    const int count = int(buttons().size());
    if (!stopsPanelShown() || m_stops.w <= 0)
        return count;
    int columns = count;
    while (columns > 1 && m_region.w - kEdge - gridWidth(columns) < kEdge + m_stops.w + kGap)
        --columns;
    return columns;
}

int NavLayoutModel::centreLeft() const
{
    if (sidesUnderCentre())
        return kEdge;
    const int beside = int(std::ceil(kEdge + m_topLeft.w + kClear));
    if (m_region.w >= kRoomyRegion)
        return std::max({kCentreInset, beside, centreRight()});
    return beside;
}

int NavLayoutModel::centreRight() const
{
    if (sidesUnderCentre())
        return kEdge;
    // The grid stands under the signs; the column need only clear it when it reaches that far down.
    const double gridTop = kEdge + m_signs.h + (m_signs.h > 0 ? kGap : 0);
    const bool besideGrid = kEdge + m_centre.h + kClear > gridTop;
    const double right = std::max<double>(m_signs.w, besideGrid ? gridWidth(buttonColumns()) : 0);
    const int beside = int(std::ceil(kEdge + right + kClear));
    if (m_region.w >= kRoomyRegion)
        return std::max(kCentreInset, beside);
    return beside;
}

int NavLayoutModel::panelMaxHeight() const
{
    const double most = m_height * 0.6;
    if (wide() || m_height <= 0 || m_region.w <= 0)
        return int(most);
    const int count = int(buttons().size());
    const int widest = std::max(1, int((m_region.w - 2 * kEdge + kGap) / (kButton + kGap)));
    const int rows = (count + widest - 1) / widest;
    const double corners = kEdge + m_signs.h + (m_signs.h > 0 && rows > 0 ? kGap : 0) + span(rows);
    const double needed = std::ceil(corners + (choosing() ? 0 : bottomReserve()));
    return int(std::clamp(m_height - needed, m_height / 3, most));
}

bool NavLayoutModel::offRoute() const { return m_c && m_c->state().offRouteSince.has_value(); }

} // namespace corvane::ui
