#pragma once

#include "parking/long_stop.h"
#include "parking/parking_api.h"
#include "parking/parking_info.h"
#include "parking/parking_report.h"

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>
#include <vector>

namespace corvane {
class Session;
}

namespace corvane::ui::parking {

// What the where-were-you sheet ended with.
struct WhereChoice {
    enum class Kind { answer, fresh, place, parking };
    Kind kind = Kind::answer;
    corvane::parking::LongStopAnswer answer = corvane::parking::LongStopAnswer::later;
    corvane::parking::NearPlace place;
    corvane::parking::ParkingInfo parking;
};

// The report form a choice leads to.
struct ReportRequest {
    corvane::parking::ParkingReport report;
    QString title;
    bool askKind = true;
};
// A known parking: its facts, the parking id and the stop's position, no kind choice. A near place:
// its name and a kind from its place kind. A new place: the stop's position only.
ReportRequest reportFor(const WhereChoice &choice, const corvane::parking::LongStop &stop);

// The sheet that asks where the truck stood: the parkings and named places near the stop (both
// asked when the sheet opens), a new place, and three ways to decline.
class WhereWereYouModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("opened by askWhereWereYou")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString stayLine READ stayLine CONSTANT)
    Q_PROPERTY(QVariantList parkings READ parkings NOTIFY updated)
    Q_PROPERTY(bool parkingsLoading READ parkingsLoading NOTIFY updated)
    Q_PROPERTY(QVariantList places READ places NOTIFY updated)
    Q_PROPERTY(bool placesLoading READ placesLoading NOTIFY updated)
public:
    using ParkingsFetch = std::function<QCoro::Task<std::vector<corvane::parking::ParkingInfo>>()>;
    using PlacesFetch = std::function<QCoro::Task<std::vector<corvane::parking::NearPlace>>()>;

    WhereWereYouModel(corvane::parking::LongStop stop, QObject *parent = nullptr);
    ~WhereWereYouModel() override { sheetClosed(); }

    // Starts both requests; their lists show as they come.
    void load(ParkingsFetch parkings, PlacesFetch places);

    QString title() const;
    QString stayLine() const;
    // [{title, line, icon, amenities, reported}]
    QVariantList parkings() const;
    bool parkingsLoading() const { return m_parkingsLoading; }
    // [{title, line, icon}]
    QVariantList places() const;
    bool placesLoading() const { return m_placesLoading; }

    Q_INVOKABLE void chooseParking(int index);
    Q_INVOKABLE void choosePlace(int index);
    Q_INVOKABLE void chooseNew();
    // "later", "notHere" or "never".
    Q_INVOKABLE void decline(const QString &answer);
    Q_INVOKABLE void sheetClosed();

    // The choice, once made; none when the sheet was closed without one.
    const std::optional<WhereChoice> &choice() const { return m_choice; }

signals:
    void updated();
    void closeRequested();
    void done();

private:
    QCoro::Task<void> loadParkings(ParkingsFetch fetch);
    QCoro::Task<void> loadPlaces(PlacesFetch fetch);
    void choose(WhereChoice choice);

    corvane::parking::LongStop m_stop;
    std::vector<corvane::parking::ParkingInfo> m_parkings;
    std::vector<corvane::parking::NearPlace> m_places;
    bool m_parkingsLoading = false;
    bool m_placesLoading = false;
    std::optional<WhereChoice> m_choice;
    bool m_closed = false;
};

// Asks the driver where the truck stood and turns the answer into a report: the sheet, then the
// report form for a chosen place. Closing either without an answer gives `later`.
QCoro::Task<corvane::parking::LongStopAnswer> askWhereWereYou(QQuickItem *context, Session &session,
                                                              corvane::parking::LongStop stop);
// The same with the requests and the sender given (tests, the demo).
QCoro::Task<corvane::parking::LongStopAnswer> askWhereWereYou(QQuickItem *context, corvane::parking::LongStop stop,
                                                              WhereWereYouModel::ParkingsFetch parkings,
                                                              WhereWereYouModel::PlacesFetch places,
                                                              corvane::parking::ReportSender send);

} // namespace corvane::ui::parking
