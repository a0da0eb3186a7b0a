#pragma once

#include "nav/geo.h"
#include "ui/navigation/points_sheet.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

namespace corvane::ui {

class NavCamera;
class NavigationController;

// The route points of a running navigation for its sheets: the via rows in driving order (the
// destination apart, below them), removing and reordering them, and the flow that adds a point:
// its search, the preview on the map while its role is chosen, and the choice itself.
//
// While a row is dragged the list moves its rows here first (`move`); the navigation takes the
// new order when the row is let go (`reorder`). Changes of the navigation meanwhile update the
// rows' texts in place and never reset the list under the dragged row. Event-loop thread only.
class PointsSheetModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString hint READ hint NOTIFY updated)
    Q_PROPERTY(bool reorderable READ reorderable NOTIFY updated)
    Q_PROPERTY(int count READ count NOTIFY updated)
    Q_PROPERTY(QString destinationTitle READ destinationTitle NOTIFY updated)
    Q_PROPERTY(QString destinationSubtitle READ destinationSubtitle NOTIFY updated)
    // The running point search, while its sheet is open.
    Q_PROPERTY(QObject *search READ search NOTIFY searchChanged)
    // The point whose role is being chosen.
    Q_PROPERTY(QString pickedName READ pickedName NOTIFY choiceChanged)
    Q_PROPERTY(QString pickedCoords READ pickedCoords NOTIFY choiceChanged)
    Q_PROPERTY(QString insteadText READ insteadText NOTIFY choiceChanged)
public:
    enum Role {
        ViaIdRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,
        NumberRole,
        RoadStopRole,
        StopIconRole, // a road stop's icon map, empty for a picked point
    };

    explicit PointsSheetModel(QObject *parent = nullptr);
    ~PointsSheetModel() override;

    void setController(NavigationController *controller, NavCamera *camera);

    QString hint() const { return m_sheet.hint; }
    bool reorderable() const { return m_sheet.reorderable; }
    int count() const { return int(m_rows.size()); }
    QString destinationTitle() const;
    QString destinationSubtitle() const;
    QObject *search() const;
    QString pickedName() const { return m_picked ? m_picked->name : QString(); }
    QString pickedCoords() const { return m_picked ? points::coordText(m_picked->point) : QString(); }
    QString insteadText() const;
    bool choosing() const { return m_picked.has_value(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The sheet's close button on a row.
    Q_INVOKABLE void remove(int row);
    // The list moved a dragged row (shown order only).
    Q_INVOKABLE void move(int from, int to, int count = 1);
    // The dragged row was let go at `to` (it started at `from`).
    Q_INVOKABLE void reorder(int from, int to);
    // While true the list's order is the driver's: the rows keep it until the drag ends.
    Q_INVOKABLE void setDragging(bool dragging);

    // --- adding a point ---
    // A fresh search near the current fix; the previous one is dropped.
    Q_INVOKABLE void openSearch();
    // The search sheet closed: an answer that comes later is dropped.
    Q_INVOKABLE void closeSearch();
    // The choice sheet's answer: "next", "dest", or anything else for none.
    Q_INVOKABLE void choose(const QString &answer);

signals:
    void updated();
    void searchChanged();
    void choiceChanged();
    // The last via is gone: the points sheet closes.
    void closeRequested();
    // A point was picked in the search: its search sheet closes and the choice sheet opens.
    void choiceRequested();

private:
    struct Picked {
        nav::Point point;
        QString name;
    };
    void refresh();
    void picked(double lat, double lng, const QString &name);

    QPointer<NavigationController> m_controller;
    NavCamera *m_camera = nullptr;
    points::PointsSheet m_sheet;
    std::vector<points::PointRow> m_rows; // the vias in the shown order
    bool m_dragging = false;
    QPointer<points::PointSearchModel> m_search;
    std::optional<Picked> m_picked;
};

} // namespace corvane::ui
