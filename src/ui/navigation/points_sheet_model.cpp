/*
 * Presents the navigation's vias as a Qt list model and passes the driver's removals, reordering
 * and new points back to the controller. Data flows one way: an edit calls the controller, its
 * changed() signal triggers refresh(), and refresh() rebuilds the rows. The exception is a drag,
 * where move() reorders the shown rows first and reorder() hands over the result at the end.
 * Adding a point takes two steps: picked() stores and previews it, then choose() gives it a role.
 */
#include "ui/navigation/points_sheet_model.h"

#include "i18n/tr.h"
#include "location/position_service.h"
#include "map/map_camera.h"
#include "ui/navigation/nav_camera.h"
#include "ui/navigation/navigation_controller.h"
#include "ui/navigation/stops_panel.h"

#include <algorithm>

namespace corvane::ui {

namespace {
QStringList idsOf(const std::vector<points::PointRow> &rows)
{
    QStringList out;
    for (const auto &row : rows)
        out << row.id;
    return out;
}
} // namespace

PointsSheetModel::PointsSheetModel(QObject *parent) : QAbstractListModel(parent) {}

PointsSheetModel::~PointsSheetModel()
{
    if (m_search)
        m_search->close();
}

void PointsSheetModel::setController(NavigationController *controller, NavCamera *camera)
{
    // Without this the former controller would go on triggering refreshes for rows that are no
    // longer its own.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    m_camera = camera;
    if (m_controller)
        connect(m_controller, &NavigationController::changed, this, &PointsSheetModel::refresh);
    refresh();
}

void PointsSheetModel::refresh()
{
    // Remembered before the rows are replaced: the sheet asks to close only when the last via
    // disappears, not when it was empty from the start.
    const bool hadVias = !m_rows.empty();
    m_sheet = m_controller ? points::pointsSheet(*m_controller) : points::PointsSheet{};
    // The list holds the vias only; the destination stays in m_sheet for the title and subtitle
    // getters.
    std::vector<points::PointRow> vias(m_sheet.rows.begin(), m_sheet.rows.end());
    if (!vias.empty() && vias.back().destination)
        vias.pop_back();
    QStringList now = idsOf(vias);
    QStringList shown = idsOf(m_rows);
    if (m_dragging && now.size() == shown.size()) {
        // Keep the dragged order; take the texts of each via where it is shown.
        QStringList sortedNow = now, sortedShown = shown;
        std::sort(sortedNow.begin(), sortedNow.end());
        std::sort(sortedShown.begin(), sortedShown.end());
        // Equal sorted ids mean that only the order differs. If the controller has 1, 2, 3 and the
        // screen 2, 1, 3, the rows stay 2, 1, 3 with fresh texts. A via replaced meanwhile fails
        // the test and the controller's order wins.
        if (sortedNow == sortedShown) {
            std::vector<points::PointRow> kept;
            // indexOf always finds the id here, because both lists were just shown to hold the
            // same ones.
            for (const QString &id : shown)
                kept.push_back(vias[std::size_t(now.indexOf(id))]);
            vias = std::move(kept);
            now = shown;
        }
    }
    // With the same ids in the same order only the texts are announced as changed. A reset would
    // make the view rebuild its rows, which would disturb a drag and the scroll position at each
    // position update.
    if (now == shown) {
        m_rows = std::move(vias);
        // An empty list is skipped, as its last index would be -1.
        if (!m_rows.empty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1));
    } else {
        beginResetModel();
        m_rows = std::move(vias);
        endResetModel();
    }
    emit updated();
    if (hadVias && m_rows.empty())
        emit closeRequested();
}

QString PointsSheetModel::destinationTitle() const
{
    return m_sheet.rows.empty() ? QString() : m_sheet.rows.back().title;
}

QString PointsSheetModel::destinationSubtitle() const
{
    return m_sheet.rows.empty() ? QString() : m_sheet.rows.back().subtitle;
}

int PointsSheetModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: Qt asks for children of a row too, and there are none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant PointsSheetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const points::PointRow &row = m_rows[std::size_t(index.row())];
    // The row does not carry the road stop itself, so it is looked up in the controller by id;
    // during a drag the row number may not match the via's index. A picked point gets an empty
    // map.
    if (role == StopIconRole) {
        if (m_controller)
            for (const Waypoint &w : m_controller->state().vias)
                if (w.id == row.id && w.stop)
                    return stops::iconVariant(*w.stop);
        return QVariantMap();
    }
    switch (role) {
    case ViaIdRole:
        return row.id;
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case NumberRole:
        return row.number;
    case RoadStopRole:
        return row.roadStop;
    default:
        return {};
    }
}

QHash<int, QByteArray> PointsSheetModel::roleNames() const
{
    return {{ViaIdRole, "viaId"},     {TitleRole, "title"},       {SubtitleRole, "subtitle"},
            {NumberRole, "number"},   {RoadStopRole, "roadStop"}, {StopIconRole, "stopIcon"}};
}

void PointsSheetModel::remove(int row)
{
    if (!m_controller || row < 0 || row >= int(m_rows.size()))
        return;
    // By id: the row shown there is the via the driver meant.
    const auto &vias = m_controller->state().vias;
    // The index passed on is the one in the controller's list, which can differ from the row while
    // a drag is under way.
    const auto it = std::find_if(vias.begin(), vias.end(), [&](const Waypoint &w) { return w.id == m_rows[std::size_t(row)].id; });
    if (it != vias.end())
        m_controller->removeVia(int(it - vias.begin()), i18n::tr(QStringLiteral("Точката е махната")));
}

// Reorders only the shown rows, during a drag; the controller learns of it in reorder(). The flag
// set here keeps refresh() from undoing the new order.
void PointsSheetModel::move(int from, int to, int count)
{
    const int n = int(m_rows.size());
    // A move onto the same row is refused here because beginMoveRows does not allow it.
    if (count != 1 || from == to || from < 0 || from >= n || to < 0 || to >= n)
        return;
    m_dragging = true;
    // Qt wants the row before which the item lands, counted before the move. For A B C D, moving 0
    // to 2 passes 3 and gives B C A D; moving 3 to 1 passes 1 and gives A D B C.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    points::PointRow moved = std::move(m_rows[std::size_t(from)]);
    m_rows.erase(m_rows.begin() + from);
    // The row has already been taken out, so "to" is its final index and needs no correction.
    m_rows.insert(m_rows.begin() + to, std::move(moved));
    endMoveRows();
}

// Ends a drag. move() has already put the row at "to", so the via is identified by the id found
// there and "from" is not needed. With A dragged to the end of A B C, the rows read B C A, A is
// still at 0 in the controller, and moveVia(0, 2) follows.
void PointsSheetModel::reorder(int from, int to)
{
    Q_UNUSED(from)
    m_dragging = false;
    // The drag flag is already cleared, so this refresh returns to the controller's order.
    if (!m_controller || to < 0 || to >= int(m_rows.size())) {
        refresh();
        return;
    }
    const auto &vias = m_controller->state().vias;
    const QString id = m_rows[std::size_t(to)].id;
    const auto it = std::find_if(vias.begin(), vias.end(), [&](const Waypoint &w) { return w.id == id; });
    const int at = int(it - vias.begin());
    // Nothing to move: the via has vanished, is already in place, or the target lies outside the
    // controller's list.
    if (it == vias.end() || at == to || to >= int(vias.size()))
        refresh(); // the navigation's order stands
    else
        m_controller->moveVia(at, to);
}

void PointsSheetModel::setDragging(bool dragging)
{
    // After reorder() the flag is already false, so a later call with false does nothing. A drag
    // that ends without reorder() goes on to the refresh, which restores the controller's order.
    if (dragging == m_dragging)
        return;
    m_dragging = dragging;
    if (!dragging)
        refresh();
}

QString PointsSheetModel::insteadText() const
{
    return m_controller ? points::insteadOf(m_controller->destination()) : QString();
}

QObject *PointsSheetModel::search() const { return m_search.data(); }

void PointsSheetModel::openSearch()
{
    if (!m_controller || !m_controller->inputs().session)
        return;
    // At most one search exists at a time; the old one is closed before its successor is made.
    closeSearch();
    std::optional<nav::Point> fix;
    if (const PositionService *positions = m_controller->inputs().positionService; positions && positions->fix())
        fix = nav::Point{positions->fix()->lat, positions->fix()->lng};
    m_search = new points::PointSearchModel(*m_controller->inputs().session, fix, this);
    connect(m_search, &points::PointSearchModel::picked, this, &PointsSheetModel::picked);
    emit searchChanged();
}

void PointsSheetModel::closeSearch()
{
    if (!m_search)
        return;
    // Closed first, so an answer arriving before the deletion is dropped. deleteLater is used
    // because this may be called from one of the search's own signals, where an immediate delete
    // would destroy the sender.
    m_search->close();
    m_search->deleteLater();
    // Cleared before the signal, so whoever reads search() in response gets null rather than the
    // old object.
    m_search.clear();
    emit searchChanged();
}

void PointsSheetModel::picked(double lat, double lng, const QString &name)
{
    if (!m_controller || !m_controller->isOpen())
        return;
    m_picked = Picked{nav::Point{lat, lng}, name};
    // The preview comes before the camera move because it stops the camera from following the
    // vehicle.
    m_controller->previewPoint(m_picked->point);
    map::MapCamera *camera = m_camera ? m_camera->map() : nullptr;
    if (camera && camera->isReady()) { // before the map is drawn the move is left out
        // Starts from the current camera, so only centre and zoom change.
        map::Camera c = camera->camera();
        c.center = map::LatLng{lat, lng};
        c.zoom = points::kPickedZoom;
        camera->move(c);
    }
    emit choiceChanged();
    emit choiceRequested();
}

void PointsSheetModel::choose(const QString &answer)
{
    if (!m_picked)
        return;
    // Copied and cleared before anything is signalled, so a second answer for the same point finds
    // nothing to act on.
    const Picked p = *m_picked;
    m_picked.reset();
    emit choiceChanged();
    if (!m_controller)
        return;
    // The preview ends for every answer; one other than "next" or "dest" merely dismisses the
    // point.
    m_controller->endPreview();
    if (answer == QStringLiteral("next"))
        m_controller->nextPoint(p.name, p.point);
    else if (answer == QStringLiteral("dest"))
        m_controller->newDestination(p.name, p.point);
}

} // namespace corvane::ui
