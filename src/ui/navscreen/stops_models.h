#pragma once

#include "nav/road_stops.h"
#include "ui/navigation/kept_rows_model.h"
#include "ui/parking/parking_details_model.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace corvane::ui {

class NavigationController;
class NavigationScreenModel;

// Follows one navigation screen: its navigation's changes (fixes, routes, vias, stops loaded) and
// the tachograph's, which moves the break advice. The stop views derive from it.
class StopsSource : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    // The NavigationScreenModel of the screen.
    Q_PROPERTY(QObject *screen READ screen WRITE setScreen NOTIFY screenChanged)
public:
    explicit StopsSource(QObject *parent = nullptr);

    QObject *screen() const;
    void setScreen(QObject *screen);
    NavigationController *controller() const;

signals:
    void screenChanged();

protected:
    // Called on every change of what the views show.
    virtual void refresh() {}

private:
    void follow();

    QPointer<NavigationScreenModel> m_screen;
    QPointer<NavigationController> m_controller;
    QMetaObject::Connection m_tacho;
};

// The stops panel at the map's left edge: up to three cards of the stops ahead, compact or
// detailed by the driver's setting, the driving-time header and the button to the full list.
class StopsPanelModel : public StopsSource {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool detailed READ detailed NOTIFY updated)
    // "Каране още {time} → {reason}"; empty for none.
    Q_PROPERTY(QString header READ header NOTIFY updated)
    // Rows {id, distance, eta, arrival, name, kindLine, badge, badgeColor, badgeInk, dimmed, icon}
    // nearest first, each kept while its stop has a card; `badge` is what the card shows: the chip
    // on a compact card, the full badge on a detailed one.
    Q_PROPERTY(QObject *cards READ cards CONSTANT)
    // "Всички ({count})"; empty when every planned stop has its card.
    Q_PROPERTY(QString allText READ allText NOTIFY updated)
public:
    explicit StopsPanelModel(QObject *parent = nullptr);

    bool detailed() const { return m_detailed; }
    QString header() const { return m_header; }
    KeptRowsModel *cards() { return &m_cards; }
    QString allText() const { return m_allText; }

signals:
    void updated();

protected:
    void refresh() override;

private:
    bool m_detailed = false;
    QString m_header;
    KeptRowsModel m_cards;
    QString m_allText;
};

// The all-stops sheet: every planned stop ahead that passes the search text and the food and fuel
// switches, live while the sheet is open.
class AllStopsModel : public StopsSource {
    Q_OBJECT
    QML_ELEMENT
    // Computed only while the sheet is open; opening clears the search and the switches.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY updated)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY updated)
    Q_PROPERTY(bool food READ food WRITE setFood NOTIFY updated)
    Q_PROPERTY(bool fuel READ fuel WRITE setFuel NOTIFY updated)
    // [{id, name, kindText, badge, badgeColor, badgeInk, distance, arrival, after, dimmed, icon}]
    Q_PROPERTY(QVariantList rows READ rows NOTIFY updated)
    Q_PROPERTY(int count READ count NOTIFY updated)
    Q_PROPERTY(bool loading READ loading NOTIFY updated)
    // The info box: the tachograph linked (timer and the budget) or not (the Bluetooth-off line).
    Q_PROPERTY(bool linked READ linked NOTIFY updated)
    Q_PROPERTY(QString budgetText READ budgetText NOTIFY updated)
    Q_PROPERTY(QString budgetReason READ budgetReason NOTIFY updated)
    // The centred text of an empty list.
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY updated)
public:
    explicit AllStopsModel(QObject *parent = nullptr);

    bool active() const { return m_active; }
    void setActive(bool active);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    bool food() const { return m_food; }
    void setFood(bool food);
    bool fuel() const { return m_fuel; }
    void setFuel(bool fuel);
    QVariantList rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }
    bool loading() const { return m_loading; }
    bool linked() const { return m_linked; }
    QString budgetText() const { return m_budgetText; }
    QString budgetReason() const { return m_budgetReason; }
    QString emptyText() const { return m_emptyText; }

signals:
    void updated();

protected:
    void refresh() override;

private:
    bool m_active = false;
    QString m_query;
    bool m_food = false;
    bool m_fuel = false;
    QVariantList m_rows;
    bool m_loading = false;
    bool m_linked = false;
    QString m_budgetText;
    QString m_budgetReason;
    QString m_emptyText;
};

// The sheet of one road stop: distance and arrival as they were when it opened, its parking facts
// with the report bound to the session, and the choice to stop there on the way or not.
class StopSheetModel : public StopsSource {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString stopId READ stopId NOTIFY updated)
    Q_PROPERTY(QString name READ name NOTIFY updated)
    Q_PROPERTY(QVariantMap icon READ icon NOTIFY updated)
    // "{kind} · след {dist} · ~{arrival}"
    Q_PROPERTY(QString line READ line NOTIFY updated)
    Q_PROPERTY(QString address READ address NOTIFY updated)
    // A via of this stop exists: "Махни спирката"; else "Спри тук по пътя".
    Q_PROPERTY(bool remove READ remove NOTIFY updated)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY updated)
    Q_PROPERTY(corvane::ui::parking::ParkingSender *sender READ sender NOTIFY updated)
public:
    explicit StopSheetModel(QObject *parent = nullptr);
    ~StopSheetModel() override;

    QString stopId() const { return m_stop ? m_stop->id : QString(); }
    QString name() const { return m_stop ? m_stop->name : QString(); }
    QVariantMap icon() const;
    QString line() const { return m_line; }
    QString address() const { return m_stop ? m_stop->address.value_or(QString()) : QString(); }
    bool remove() const { return m_viaIndex.has_value(); }
    QString buttonText() const;
    parking::ParkingSender *sender() const { return m_sender.data(); }

    // Takes the road stop `stopId` ahead with the current progress; false when there is no such
    // stop or no progress (the sheet then does not open).
    Q_INVOKABLE bool open(const QString &stopId);
    // The sheet's button: the stop as a via on the way, or its via removed.
    Q_INVOKABLE void act();

signals:
    void updated();

protected:
    void refresh() override;

private:
    std::optional<nav::RoadStop> m_stop;
    QString m_line;
    std::optional<int> m_viaIndex;
    QPointer<parking::ParkingSender> m_sender;
};

} // namespace corvane::ui
