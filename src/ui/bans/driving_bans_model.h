#pragma once

#include "map/map_shapes.h"
#include "nav/ban_borders.h"
#include "ui/bans/ban_parts.h"
#include "ui/bans/driving_bans_screen.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

#include <map>
#include <optional>
#include <vector>

namespace corvane {
class Session;
}

namespace corvane::ui::bans {

// The colours of the outlines at `time`: a country with data by its ban state (88 % opaque unless
// selected), any other "no data"; the selected one opaque with a white 2.5 px border.
std::vector<map::MapShapes::Style> banShapeStyles(const std::vector<nav::BanCountryShape> &shapes,
                                                  const BanMapReply &data, const std::optional<QString> &selected,
                                                  TimePoint time);

// The driving-ban map page: the moment shown ("now", following the clock, or a chosen day of the
// loaded 8 days and a whole hour), the outlines and the ban map of the period, the country rows,
// the selected country's cards, and the colours of the shapes layer. Its today follows the clock
// at local midnight. Loads are not serialised; an answer for a period no longer shown is dropped.
// Event-loop thread only.
class DrivingBansViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The map's shapes layer (MapShapes); the model gives it the outlines and their colours.
    Q_PROPERTY(QObject *shapesLayer READ shapesLayer WRITE setShapesLayer NOTIFY updated)
    Q_PROPERTY(bool loading READ loading NOTIFY updated)
    Q_PROPERTY(QString errorText READ errorText NOTIFY updated)
    Q_PROPERTY(bool showErrorPage READ showErrorPage NOTIFY updated)
    Q_PROPERTY(bool nowMode READ nowMode NOTIFY updated)
    Q_PROPERTY(QString clockText READ clockText NOTIFY updated)
    Q_PROPERTY(int sliderValue READ sliderValue NOTIFY updated)
    Q_PROPERTY(QString headerText READ headerText NOTIFY updated)
    Q_PROPERTY(QVariantList dayChips READ dayChips NOTIFY updated)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY updated)
    Q_PROPERTY(bool nothingNow READ nothingNow NOTIFY updated)
    Q_PROPERTY(QString selected READ selected NOTIFY updated)
    Q_PROPERTY(QString selectedName READ selectedName NOTIFY updated)
    Q_PROPERTY(QString selectedVerified READ selectedVerified NOTIFY updated)
    Q_PROPERTY(QString countryMessage READ countryMessage NOTIFY updated)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY updated)
    Q_PROPERTY(QVariantList roads READ roads NOTIFY updated)
    Q_PROPERTY(QVariantList labels READ labels NOTIFY updated)
    Q_PROPERTY(QDateTime pickerDate READ pickerDate NOTIFY updated)
    Q_PROPERTY(QDateTime pickerFirst READ pickerFirst NOTIFY updated)
    Q_PROPERTY(QDateTime pickerLast READ pickerLast NOTIFY updated)
public:
    // Starts loading at once and rebuilds every 60 s on the clock.
    DrivingBansViewModel(Session &session, Clock &clock = Clock::instance(),
                         nav::BanBordersFile file = nav::BanBordersFile(), QObject *parent = nullptr);
    // Over the session set with useSession(), else the app's (the page made from QML).
    explicit DrivingBansViewModel(QObject *parent = nullptr);
    static void useSession(Session *session);

    QObject *shapesLayer() const;
    void setShapesLayer(QObject *layer);

    // The moment shown.
    TimePoint at() const;
    bool loading() const { return m_loads > 0; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool showErrorPage() const { return m_error && m_data.bans.empty(); }
    bool nowMode() const { return m_nowMode; }
    QString clockText() const;
    int sliderValue() const;
    QString headerText() const;
    QVariantList dayChips() const;
    QVariantList rows() const;
    bool nothingNow() const;
    QString selected() const { return m_selected.value_or(QString()); }
    QString selectedName() const;
    QString selectedVerified() const;
    QString countryMessage() const;
    QVariantList cards() const;
    QVariantList roads() const;
    QVariantList labels() const;
    QDateTime pickerDate() const;
    QDateTime pickerFirst() const;
    QDateTime pickerLast() const;

    // The status line of a ban at a moment and its tone; no text when nothing lies ahead.
    struct Status {
        std::optional<QString> text;
        BanTone tone = BanTone::plain;
    };
    Status status(const MapBan &ban, TimePoint time) const;
    // In force first, then starting later, then nothing ahead; each by its next start.
    static std::vector<const MapBan *> sorted(std::vector<const MapBan *> bans, TimePoint time);
    // "Днес", "Утре", else "пет 7.03".
    QString dayLabel(int offset) const;
    // Each country with a ban or one soon: its code, state and lead ban, worst first, then by name.
    struct Row {
        QString code;
        BanState state;
        const MapBan *lead;
    };
    std::vector<Row> countryRows(TimePoint time) const;
    std::vector<const MapBan *> countryBans(const QString &code) const;
    const std::vector<nav::BanCountryShape> &shapes() const { return m_shapes; }

    // Reloads the outlines and the ban map of the period shown.
    Q_INVOKABLE void load();
    Q_INVOKABLE void chooseNow();
    Q_INVOKABLE void chooseDay(int offset);
    Q_INVOKABLE void setHour(double value);
    // A date of the picker: the period from that day, its first day shown.
    Q_INVOKABLE void pickDate(const QDateTime &date);
    // Selects a country, or clears the selection for its code again or an empty one.
    Q_INVOKABLE void pick(const QString &code);
    // A tap on the map: the first outline holding the point, or nothing (the sea).
    Q_INVOKABLE void tapMap(double lat, double lng);

signals:
    void updated();
    // A country was selected (the narrow sheet rises to show its cards).
    void countryPicked();

private:
    QCoro::Task<void> run(QDate first);
    void newDay();
    QString nameOf(const QString &code) const;
    void restyle();
    QDate localToday() const;
    int localHour() const;

    Session &m_session;
    Clock &m_clock;
    nav::BanBordersFile m_file;
    QPointer<QObject> m_layer;
    QDate m_today;
    QDate m_first;
    int m_dayOffset = 0;
    int m_hour = 0;
    bool m_nowMode = true;
    std::vector<nav::BanCountryShape> m_shapes;
    BanMapReply m_data;
    std::map<QString, std::vector<const MapBan *>> m_byCountry;
    std::optional<QString> m_selected;
    std::optional<QString> m_error;
    int m_loads = 0;
};

} // namespace corvane::ui::bans
