#pragma once

#include "core/clock.h"
#include "tacho/tacho_service.h"
#include "ui/dashboard/dashboard_cards.h"

#include <QAbstractListModel>
#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace corvane {
class Session;
}

namespace corvane::ui::dashboard {

// One row above the hero: the Bluetooth issue card, the link notice with its trouble row, the
// stale-times notice, the missing-card notice.
struct NoticeView {
    QString kind; // "bleIssue", "notConnected", "trouble", "stale", "noCard"
    QString icon;
    QColor color;
    QString text;
    QString action;
    bool operator==(const NoticeView &) const = default;
};
QList<NoticeView> dashboardNotices(const tacho::TachoService &service, const QDateTime &nowLocal);

// The notices as a list model with the roles kind, icon, color, text and action.
class NoticeListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void set(const QList<NoticeView> &rows);
    const QList<NoticeView> &rows() const { return m_rows; }

private:
    QList<NoticeView> m_rows;
};

// How the hero and the cards share the area, tried in this order: a short area at least 560 wide
// gets two panes (the top beside a column of all cards); one at least 1000 wide two panes (the top
// and the truck beside the time cards in two columns); one at least 600 wide one list with the
// cards in two columns; else one list with the cards one under another.
struct Arrangement {
    enum class Kind { shortPanes, widePanes, list, narrow };
    Kind kind = Kind::narrow;
    double left = 0; // the left pane's width; 0 for one list
    bool sideBySide = false;
    double heroSize = 250;
    int columns = 1;
    bool operator==(const Arrangement &) const = default;
};
Arrangement arrangement(double width, double height);
QString toString(Arrangement::Kind kind);
// Two columns: the items at even places left, at odd places right.
QVariantList columns(const QVariantList &items);

// The live dashboard over the tachograph service: which body shows (the chooser, the extracting
// view, the second driver's page or the cards), the wait for the first times, the driver switch,
// the notices, the cards as display rows and the truck's place name. Event-loop thread only.
//
// The wait for the first times, evaluated on every rebuild:
//   idle     -> the extracting conditions hold        waiting (since = now, one 45 s timer)
//   waiting  -> 45 s since `since`                    expired (the cards show without times)
//   waiting, expired -> a condition breaks            idle (since and timer dropped)
// So the extracting view shows at most 45 s per period, and a new period needs a break first.
class DashboardViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The TachoService.
    Q_PROPERTY(QObject *service READ serviceObject WRITE setServiceObject NOTIFY serviceChanged)
    // The Session, for place names.
    Q_PROPERTY(QObject *session READ sessionObject WRITE setSessionObject NOTIFY serviceChanged)
    // "chooser", "extracting", "secondDriver" or "cards".
    Q_PROPERTY(QString body READ body NOTIFY updated)
    Q_PROPERTY(bool connecting READ connecting NOTIFY updated)
    Q_PROPERTY(bool showSwitch READ showSwitch NOTIFY updated)
    Q_PROPERTY(int driver READ driver NOTIFY updated)
    Q_PROPERTY(QStringList driverNames READ driverNames NOTIFY updated)
    Q_PROPERTY(QAbstractListModel *notices READ notices CONSTANT)
    Q_PROPERTY(bool stale READ stale NOTIFY updated)
    // The time cards in order: maps with `kind` ("today", "allowance", "week", "weeklyRest") and rows.
    Q_PROPERTY(QVariantList timeCards READ timeCards NOTIFY updated)
    Q_PROPERTY(bool hasTruck READ hasTruck NOTIFY updated)
    Q_PROPERTY(QVariantMap truck READ truck NOTIFY updated)
    Q_PROPERTY(QString address READ address NOTIFY updated)
    // The page the sheets open over: it outlives the cards, which are made anew as their rows change.
    Q_PROPERTY(QQuickItem *page READ page WRITE setPage NOTIFY serviceChanged)
public:
    static constexpr Millis kWait{std::chrono::seconds(45)};
    static constexpr Millis kRefresh{std::chrono::seconds(15)};
    static constexpr Millis kAddressAge{std::chrono::minutes(10)};
    static constexpr double kAddressMove = 0.02; // degrees, lat and lng added

    enum class Body { chooser, extracting, secondDriver, cards };
    enum class Wait { idle, waiting, expired };
    using Reverse = std::function<QCoro::Task<std::optional<QString>>(double lat, double lng)>;

    explicit DashboardViewModel(QObject *parent = nullptr);
    ~DashboardViewModel() override;

    QObject *serviceObject() const;
    void setServiceObject(QObject *service);
    void setService(tacho::TachoService *service);
    QObject *sessionObject() const;
    void setSessionObject(QObject *session);
    QQuickItem *page() const { return m_page.data(); }
    void setPage(QQuickItem *page)
    {
        m_page = page;
        emit serviceChanged();
    }
    // The place-name lookup; the session's by default.
    void setReverse(Reverse reverse) { m_reverse = std::move(reverse); }

    Body bodyKind() const { return m_body; }
    QString body() const;
    bool connecting() const { return m_connecting; }
    Wait wait() const { return m_wait; }
    bool showSwitch() const { return m_showSwitch; }
    int driver() const { return m_driver; }
    QStringList driverNames() const { return m_driverNames; }
    QAbstractListModel *notices() { return &m_notices; }
    const QList<NoticeView> &noticeRows() const { return m_notices.rows(); }
    bool stale() const { return m_stale; }
    QVariantList timeCards() const { return m_timeCards; }
    bool hasTruck() const { return m_truck.has_value(); }
    QVariantMap truck() const;
    const std::optional<TruckCardView> &truckView() const { return m_truck; }
    QString address() const { return m_address.value_or(QString()); }
    int addressRequests() const { return m_addressSeq; }

    Q_INVOKABLE void chooseDriver(int index);
    Q_INVOKABLE QVariantMap arrangement(double width, double height) const;
    Q_INVOKABLE QVariantList columns(const QVariantList &items) const;
    // The weekly-rest card's kind rows: `rest` is the row's rest (-1 for the rest in progress).
    Q_INVOKABLE void setRestKind(int rest, bool weekly);
    Q_INVOKABLE void retry();
    Q_INVOKABLE void openGuide();
    // The sheets open over `page`, else over `context`.
    Q_INVOKABLE void openDayKm(QQuickItem *context);
    Q_INVOKABLE void openDayEditor(QQuickItem *context, bool tens);
    // Rebuilds from the service and the clock.
    Q_INVOKABLE void refresh();

signals:
    void serviceChanged();
    void updated();

private:
    bool loading(const tacho::TachoService &s);
    void endWait();
    void maybeAddress(const tacho::TachoService &s);
    QCoro::Task<void> lookUp(int seq, double lat, double lng);
    QCoro::Task<void> saveAndRefresh();

    QPointer<tacho::TachoService> m_service;
    QPointer<Session> m_session;
    QPointer<QQuickItem> m_page;
    QMetaObject::Connection m_listener;
    QMetaObject::Connection m_distancesListener;
    Reverse m_reverse;

    Body m_body = Body::chooser;
    bool m_connecting = false;
    Wait m_wait = Wait::idle;
    std::optional<QDateTime> m_waitSince;
    QPointer<Timer> m_waitTimer;
    QPointer<Timer> m_refreshTimer;
    int m_driver = 0;
    bool m_showSwitch = false;
    QStringList m_driverNames;
    NoticeListModel m_notices;
    bool m_stale = false;
    QVariantList m_timeCards;
    std::optional<TruckCardView> m_truck;

    std::optional<QString> m_address;
    std::optional<double> m_addressLat;
    std::optional<double> m_addressLng;
    QDateTime m_addressAt;
    int m_addressSeq = 0;     // lookups started
    int m_addressApplied = 0; // the newest lookup whose answer was taken
};

} // namespace corvane::ui::dashboard
