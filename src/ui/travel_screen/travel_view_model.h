#pragma once

#include "core/clock.h"
#include "nav/ban_borders.h"
#include "tacho/travel.h"
#include "ui/travel_screen/travel_map.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <utility>
#include <vector>

namespace corvane::ui::travel {

// The travel report page: follows the Travel store for the chosen period and card, gives the rows
// of the four tabs, the status strip, the empty view and the detail sheets as display-ready values,
// and drives the map: the outlines and their shades, the shown points and their track, the
// country labels, the selection and the camera. The period, card and selection live with the page.
// Event-loop thread only.
class TravelViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The map view and its layers (MapView, MapShapes, MapDots, MapPolyline), set by the page.
    Q_PROPERTY(QObject *mapView READ mapView WRITE setMapView NOTIFY updated)
    Q_PROPERTY(QObject *shapesLayer READ shapesLayer WRITE setShapesLayer NOTIFY updated)
    Q_PROPERTY(QObject *dotsLayer READ dotsLayer WRITE setDotsLayer NOTIFY updated)
    Q_PROPERTY(QObject *trackLayer READ trackLayer WRITE setTrackLayer NOTIFY updated)
    Q_PROPERTY(bool loading READ loading NOTIFY updated)
    // "" with a report to show, else "loading", "offline" or "nodata".
    Q_PROPERTY(QString emptyMode READ emptyMode NOTIFY updated)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY updated)
    Q_PROPERTY(QString staleText READ staleText NOTIFY updated)
    Q_PROPERTY(QString periodText READ periodText NOTIFY updated)
    Q_PROPERTY(QVariantList cardMenu READ cardMenu NOTIFY updated)
    Q_PROPERTY(QString totalsTitle READ totalsTitle NOTIFY updated)
    Q_PROPERTY(QString totalsSubtitle READ totalsSubtitle NOTIFY updated)
    Q_PROPERTY(QVariantList countries READ countries NOTIFY updated)
    Q_PROPERTY(QVariantList crossings READ crossings NOTIFY updated)
    Q_PROPERTY(QString cardNote READ cardNote NOTIFY updated)
    Q_PROPERTY(QVariantList days READ days NOTIFY updated)
    Q_PROPERTY(QVariantList trips READ trips NOTIFY updated)
    Q_PROPERTY(QVariantList months READ months NOTIFY updated)
    Q_PROPERTY(QVariantList labels READ labels NOTIFY updated)
    Q_PROPERTY(QString selectedCountry READ selectedCountry NOTIFY updated)
    Q_PROPERTY(QDate rangeFirst READ rangeFirst NOTIFY updated)
    Q_PROPERTY(QDate rangeLast READ rangeLast NOTIFY updated)
    Q_PROPERTY(QDate pickerFirst READ pickerFirst CONSTANT)
    Q_PROPERTY(QDate pickerLast READ pickerLast NOTIFY updated)
public:
    TravelViewModel(tacho::Travel &travel, Clock &clock = Clock::instance(),
                    nav::BanBordersFile file = nav::BanBordersFile(), QObject *parent = nullptr);
    // Over the app's Travel store (the page made from QML).
    explicit TravelViewModel(QObject *parent = nullptr);

    QObject *mapView() const { return m_view; }
    void setMapView(QObject *view);
    QObject *shapesLayer() const { return m_shapesLayer; }
    void setShapesLayer(QObject *layer);
    QObject *dotsLayer() const { return m_dotsLayer; }
    void setDotsLayer(QObject *layer);
    QObject *trackLayer() const { return m_trackLayer; }
    void setTrackLayer(QObject *layer);

    bool loading() const { return m_travel.loading(); }
    QString emptyMode() const;
    QString emptyText() const;
    QString staleText() const;
    QString periodText() const;
    QVariantList cardMenu() const;
    QString totalsTitle() const;
    QString totalsSubtitle() const;
    QVariantList countries() const;
    QVariantList crossings() const;
    QString cardNote() const;
    QVariantList days() const;
    QVariantList trips() const;
    QVariantList months() const;
    QVariantList labels() const;
    QString selectedCountry() const { return m_selection.country.value_or(QString()); }
    QDate rangeFirst() const { return m_period ? m_period->first : QDate(); }
    QDate rangeLast() const { return m_period ? m_period->second : QDate(); }
    QDate pickerFirst() const { return QDate(2010, 1, 1); }
    QDate pickerLast() const { return m_clock.nowLocal().date(); }

    const TravelSelection &selection() const { return m_selection; }
    const std::optional<std::pair<QDate, QDate>> &period() const { return m_period; }
    const std::optional<QString> &card() const { return m_card; }
    double zoom() const { return m_zoom; }
    const std::vector<nav::BanCountryShape> &shapes() const { return m_shapes; }
    // The points drawn now (shown and with both coordinates), in the report's order.
    const std::vector<const tacho::TravelPoint *> &drawn() const { return m_drawn; }
    // Runs when the outlines have been loaded (tests).
    void setShapes(std::vector<nav::BanCountryShape> shapes);

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void chooseCard(const QString &key);
    // A range from the picker: the period from `first` to `last`; clears the selection.
    Q_INVOKABLE void chooseRange(const QDate &first, const QDate &last);
    // Back to the last 12 months; clears the selection, keeps the card.
    Q_INVOKABLE void wholeYear();
    // Country rows: a code opens, "" closes.
    Q_INVOKABLE void pickCountry(const QString &code);
    // Day and trip rows: select and give the sheet ({title, lines}).
    Q_INVOKABLE QVariantMap pickDay(int index);
    Q_INVOKABLE QVariantMap pickTrip(int index);
    // Fits the camera to Europe again while nothing has been picked (the map was resized).
    Q_INVOKABLE void fitEurope();
    // A tap on the map: a dot gives its snack text; elsewhere the country under it is picked (or
    // the selection cleared) and "" comes back.
    Q_INVOKABLE QString tap(double lat, double lng, double x, double y);

    // The sheets of a day and a trip of the report.
    QVariantMap daySheet(const tacho::TravelDay &day) const;
    QVariantMap tripSheet(const tacho::TravelTrip &trip) const;
    // Sets the selection and moves the camera.
    void pick(TravelSelection selection);

signals:
    void updated();

private:
    void storeChanged();
    void show();
    QCoro::Task<void> loadShapes();
    void cameraChanged();
    void mapReady();
    void rebuildMap();
    QString name(const std::optional<QString> &code) const;
    QString local(const QDateTime &at) const;

    tacho::Travel &m_travel;
    Clock &m_clock;
    nav::BanBordersFile m_file;
    QPointer<QObject> m_view;
    QPointer<QObject> m_shapesLayer;
    QPointer<QObject> m_dotsLayer;
    QPointer<QObject> m_trackLayer;
    // The store's report, copied so the drawn points stay valid whatever the store does.
    std::optional<tacho::TravelReport> m_report;
    std::vector<nav::BanCountryShape> m_shapes;
    std::optional<std::pair<QDate, QDate>> m_period;
    std::optional<QString> m_card;
    TravelSelection m_selection;
    double m_zoom = 3.5;
    bool m_mapReady = false;
    bool m_picked = false; // the camera has followed a pick
    std::vector<const tacho::TravelPoint *> m_drawn;
};

} // namespace corvane::ui::travel
