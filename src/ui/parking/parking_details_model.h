#pragma once

#include "parking/parking_api.h"
#include "parking/parking_info.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QString>
#include <QVariantList>

#include <optional>

namespace corvane::ui::parking {

// A report sender handed through QML: the screen that builds the page binds it to its session.
class ParkingSender : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made in C++ with the session")
public:
    explicit ParkingSender(corvane::parking::ReportSender send = {}, QObject *parent = nullptr)
        : QObject(parent), send(std::move(send))
    {
    }
    corvane::parking::ReportSender send;
};

// The occupancy dot of one road stop: shown only while the cached parking has a fresh occupancy.
// Every refresh asks for the occupancy again (at most every 300 s).
class OccupancyDotModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString stopId READ stopId WRITE setStopId NOTIFY updated)
    Q_PROPERTY(bool shown READ shown NOTIFY updated)
    Q_PROPERTY(QColor color READ color NOTIFY updated)
    Q_PROPERTY(QString text READ text NOTIFY updated)
public:
    explicit OccupancyDotModel(QObject *parent = nullptr);
    QString stopId() const { return m_stopId; }
    void setStopId(const QString &id);
    bool shown() const { return m_status.has_value(); }
    QColor color() const;
    QString text() const { return m_text; }

signals:
    void updated();

private:
    void refresh();
    QString m_stopId;
    std::optional<QString> m_status;
    QString m_text;
};

// What is known about the parking of a road stop, ready to show, and the way to correct it.
// Follows the parking cache; asks for fresh occupancy (at most every 60 s) on every refresh.
class ParkingDetailsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString stopId READ stopId WRITE setStopId NOTIFY updated)
    Q_PROPERTY(corvane::ui::parking::ParkingSender *sender READ sender WRITE setSender NOTIFY updated)
    Q_PROPERTY(qreal screenHeight READ screenHeight WRITE setScreenHeight NOTIFY updated)
    Q_PROPERTY(bool present READ present NOTIFY updated)
    Q_PROPERTY(bool compact READ compact NOTIFY updated)
    Q_PROPERTY(bool occupancyShown READ occupancyShown NOTIFY updated)
    Q_PROPERTY(QColor occupancyColor READ occupancyColor NOTIFY updated)
    Q_PROPERTY(QString occupancyText READ occupancyText NOTIFY updated)
    Q_PROPERTY(QString roadText READ roadText NOTIFY updated)
    Q_PROPERTY(QStringList amenities READ amenities NOTIFY updated)
    Q_PROPERTY(QString factsLine READ factsLine NOTIFY updated)
    Q_PROPERTY(QString factsIcon READ factsIcon NOTIFY updated)
    Q_PROPERTY(bool noDataShown READ noDataShown NOTIFY updated)
    Q_PROPERTY(QString dataByText READ dataByText NOTIFY updated)
    Q_PROPERTY(bool pending READ pending NOTIFY updated)
    Q_PROPERTY(bool canEdit READ canEdit NOTIFY updated)
    Q_PROPERTY(QString editText READ editText NOTIFY updated)
public:
    explicit ParkingDetailsModel(QObject *parent = nullptr);

    QString stopId() const { return m_stopId; }
    void setStopId(const QString &id);
    ParkingSender *sender() const { return m_sender; }
    void setSender(ParkingSender *sender);
    qreal screenHeight() const { return m_screenHeight; }
    void setScreenHeight(qreal h);

    bool present() const { return m_info.has_value(); }
    bool compact() const { return m_screenHeight > 0 && m_screenHeight < 500; }
    bool occupancyShown() const;
    QColor occupancyColor() const;
    QString occupancyText() const;
    QString roadText() const;
    QStringList amenities() const;
    QString factsLine() const;
    QString factsIcon() const;
    bool noDataShown() const { return m_info && !m_info->hasDetails() && canEdit(); }
    QString dataByText() const;
    bool pending() const { return m_info && m_info->pending; }
    bool canEdit() const { return m_info && m_info->parkingId.has_value(); }
    QString editText() const;

    // The report that editing starts from: the parking's id, kind, fee, price and amenities, no position.
    corvane::parking::ParkingReport editReport() const;
    QString editTitle() const;
    // Opens the report form over `from` for this parking.
    Q_INVOKABLE void edit(QQuickItem *from);

signals:
    void updated();

private:
    void refresh();
    QString m_stopId;
    QPointer<ParkingSender> m_sender;
    qreal m_screenHeight = 0;
    std::optional<corvane::parking::ParkingInfo> m_info;
};

} // namespace corvane::ui::parking
