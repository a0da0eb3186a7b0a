#pragma once

#include "api/records.h"
#include "core/json.h"
#include "nav/route_model.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>
#include <vector>

namespace corvane {
class Session;
}

namespace corvane::ui {
class NavigationController;
}

// The route points of a navigation as the points sheet lists them, the point picked by search,
// and the free point made of it.
namespace corvane::ui::points {

// The zoom the map shows a picked point at.
inline constexpr double kPickedZoom = 15;

// "42.69751, 23.32415": latitude and longitude with 5 decimals.
QString coordText(nav::Point point);
// A free destination at `point`: id 0, type "other", arrival radius 150 m.
StopModel freeStop(const QString &name, nav::Point point);
// The task of a free navigation: id 0, "Свободна навигация", in progress, no stops.
TaskModel freeTask();
// The place of a geocode item; none without numeric "lat" and "lng".
std::optional<nav::Point> itemPoint(const Json &item);
// The item's "label", empty when absent.
QString itemLabel(const Json &item);
// The items of an answer that have a place; the others cannot be shown or navigated to.
Json placedItems(const Json &items);

// The clipboard's plain text, trimmed; empty without a clipboard.
QString clipboardText();

// A place search on the server near `near`: the placed items, or the failure's text (the server's
// message, else "Няма връзка със сървъра").
struct Found {
    Json items = Json::array();
    QString failure;
};
QCoro::Task<Found> findPlaces(Session &session, QString text, std::optional<nav::Point> near);

// One row of the points sheet: a via, or the destination last.
struct PointRow {
    QString id;        // the via's id; empty for the destination
    QString number;    // "1", "2"… for a picked via; empty for a road stop and the destination
    bool roadStop = false;
    bool destination = false;
    QString title;
    QString subtitle;
};
struct PointsSheet {
    std::vector<PointRow> rows;
    bool reorderable = false; // two or more vias: the hint and the handles
    QString hint;
};
PointsSheet pointsSheet(const NavigationController &controller);
// "Вместо {name}" under the new-destination choice.
QString insteadOf(const StopModel &destination);

// The search of a point to add: typed coordinates at once, else the server's places near the fix.
// An answer that comes after the sheet closed is dropped.
class PointSearchModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QVariantList results READ results NOTIFY changed)
public:
    PointSearchModel(Session &session, std::optional<nav::Point> fix, QObject *parent = nullptr);

    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    QVariantList results() const;
    bool isOpen() const { return m_open; }

    Q_INVOKABLE void search(const QString &text);
    Q_INVOKABLE void paste();
    Q_INVOKABLE void pickResult(int index);
    Q_INVOKABLE void close();

signals:
    void changed();
    void queryChanged(const QString &text); // the field shows pasted text
    void picked(double lat, double lng, const QString &name);

private:
    QCoro::Task<void> run(QString text);

    QPointer<Session> m_session;
    std::optional<nav::Point> m_fix;
    Json m_results = Json::array();
    bool m_busy = false;
    QString m_error;
    bool m_open = true;
};

} // namespace corvane::ui::points
