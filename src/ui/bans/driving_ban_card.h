#pragma once

#include "core/clock.h"
#include "core/json.h"
#include "nav/driving_bans.h"
#include "nav/route_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>
#include <QVariantMap>

#include <memory>

namespace corvane {
class Session;
}

namespace corvane::ui::bans {

// The request function of the bans on a route: POST "/maps/bans-along" through the session (40 s).
QCoro::Task<Json> fetchBansAlong(Session &session, Json points);

// What the sheet of the bans on a route shows, taken when it opens: a card for every ban met, the
// other bans still ahead, and the note with the latest date the rules were checked.
QVariantMap bansSheet(const nav::BansOnRoute &store, TimePoint now, double along);
// The status of a ban met: the full detail, and "(ако е {vehicle})" when the server cannot tell
// whether the vehicle is concerned.
QString hitStatus(const nav::BanHit &hit, TimePoint now, const Clock &clock = Clock::instance());

// The banner of the bans on a route: one BansOnRoute store per route object (a new object starts a
// new store and clears what is shown), refreshed every 60 s while shown; answers for a replaced
// store are dropped. Shows nothing before the first good answer or while hidden; in the route
// chooser (preview) a warning of the first ban met or the "no bans" chip; while driving (compact)
// one line when the first ban applies within 3 hours. Event-loop thread only.
class RouteBansBannerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A nav::RoutePtr in a QVariant (C++ sets it with setRoute()).
    Q_PROPERTY(QVariant route READ routeVariant WRITE setRouteVariant NOTIFY routeChanged)
    Q_PROPERTY(double along READ along WRITE setAlong NOTIFY updated)
    Q_PROPERTY(bool preview MEMBER m_preview NOTIFY updated)
    Q_PROPERTY(bool compact MEMBER m_compact NOTIFY updated)
    Q_PROPERTY(bool hidden MEMBER m_hidden NOTIFY updated)
    // "" (nothing), "chip", "warning" or "line".
    Q_PROPERTY(QString mode READ mode NOTIFY updated)
    Q_PROPERTY(QString headline READ headline NOTIFY updated)
    // The warning's detail (full form) or the line's text after the headline (short form).
    Q_PROPERTY(QString detail READ detail NOTIFY updated)
    Q_PROPERTY(int more READ more NOTIFY updated)
public:
    RouteBansBannerModel(Session &session, Clock &clock = Clock::instance(), QObject *parent = nullptr);
    // Over the session set with DrivingBansViewModel::useSession(), else the app's.
    explicit RouteBansBannerModel(QObject *parent = nullptr);

    void setRoute(nav::RoutePtr route);
    nav::RoutePtr route() const { return m_route; }
    QVariant routeVariant() const { return QVariant::fromValue(m_route); }
    void setRouteVariant(const QVariant &route) { setRoute(route.value<nav::RoutePtr>()); }
    double along() const { return m_along; }
    void setAlong(double along);
    const nav::BansOnRoute *store() const { return m_store.get(); }

    QString mode() const;
    QString headline() const;
    QString detail() const;
    int more() const;

    // The sheet's snapshot now (see bansSheet).
    Q_INVOKABLE QVariantMap sheet() const;

signals:
    void updated();
    void routeChanged();

private:
    std::vector<nav::BanHit> hits() const;
    // The first hit when the banner shows one.
    std::optional<nav::BanHit> shownHit() const;
    QCoro::Task<void> refresh();

    Session &m_session;
    Clock &m_clock;
    nav::RoutePtr m_route;
    std::unique_ptr<nav::BansOnRoute> m_store;
    double m_along = 0;
    bool m_preview = false;
    bool m_compact = false;
    bool m_hidden = false;
};

} // namespace corvane::ui::bans
