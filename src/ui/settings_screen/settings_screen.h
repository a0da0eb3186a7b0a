#pragma once

#include "api/vehicle_ref.h"
#include "tacho/tacho_service.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QString>

#include <optional>

namespace corvane {
class Preferences;
class ScreenCare;
class Session;
namespace offline {
class OfflineMaps;
}
namespace tacho {
class CardActivities;
}
namespace ui {
class Navigator;
}
} // namespace corvane

namespace corvane::ui::settings {

// The settings page of the "more" tab: who is signed in, the tachograph in use and one row per user
// setting, each read from the service that owns it and written straight back to it; the rows that
// follow a service are rebuilt on each of its changes. The page keeps no settings of its own.
class SettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString profileName READ profileName NOTIFY updated)
    Q_PROPERTY(QString profileLines READ profileLines NOTIFY updated)
    Q_PROPERTY(QString tachoLine READ tachoLine NOTIFY updated)
    Q_PROPERTY(bool showZone READ showZone NOTIFY updated)
    Q_PROPERTY(QString zoneLine READ zoneLine NOTIFY updated)
    Q_PROPERTY(QString locale READ locale NOTIFY updated)
    Q_PROPERTY(QString speedUnit READ speedUnit NOTIFY updated)
    Q_PROPERTY(QString mapsLine READ mapsLine NOTIFY updated)
    Q_PROPERTY(QString mapStyleLine READ mapStyleLine NOTIFY updated)
    Q_PROPERTY(bool stopsDetailed READ stopsDetailed NOTIFY updated)
    Q_PROPERTY(QString stopsLine READ stopsLine NOTIFY updated)
    // The long-stop switch: on and locked until the stored value has been read.
    Q_PROPERTY(bool longStopOn READ longStopOn NOTIFY updated)
    Q_PROPERTY(bool longStopReady READ longStopReady NOTIFY updated)
    Q_PROPERTY(bool camerasOn READ camerasOn NOTIFY updated)
    Q_PROPERTY(bool camerasRestricted READ camerasRestricted NOTIFY updated)
    Q_PROPERTY(bool oled READ oled NOTIFY updated)
    Q_PROPERTY(bool protect READ protect NOTIFY updated)
    Q_PROPERTY(QString protectLine READ protectLine NOTIFY updated)
    Q_PROPERTY(bool showGarage READ showGarage NOTIFY updated)
    Q_PROPERTY(QString garageLine READ garageLine NOTIFY updated)
    Q_PROPERTY(bool showTrailer READ showTrailer NOTIFY updated)
    Q_PROPERTY(QString trailerLine READ trailerLine NOTIFY updated)
    Q_PROPERTY(bool pinWarning READ pinWarning NOTIFY updated)
    Q_PROPERTY(QString pinLine READ pinLine NOTIFY updated)
public:
    // The services the page reads and writes; a null one is the process-wide service.
    struct Sources {
        Session *session = nullptr;
        corvane::tacho::TachoService *tacho = nullptr;
        corvane::tacho::CardActivities *activities = nullptr;
        corvane::offline::OfflineMaps *maps = nullptr;
        ScreenCare *care = nullptr;
        Preferences *prefs = nullptr;
        Navigator *navigator = nullptr;
    };

    // The services of the pages made from QML; a default Sources: the app's.
    static void useSources(Sources sources);

    // Over the services set with useSources (the page made from QML).
    explicit SettingsViewModel(QObject *parent = nullptr);
    explicit SettingsViewModel(Sources sources, QObject *parent = nullptr);

    // The tachograph row's second line from the link state and the chosen device's name.
    static QString tachoLine(corvane::tacho::TachoLink link, const std::optional<QString> &deviceName);
    // Row 14's second line: why the protection is stronger while hot, else what it does.
    static QString protectLine(bool hot, std::optional<double> tempC);
    // The offline maps row's second line.
    static QString mapsLine(int installed, qint64 totalBytes, bool downloading);
    // The garage row's second line for the boarding.
    static QString garageLine(const std::optional<Assignment> &assignment);

    QString profileName() const;
    QString profileLines() const;
    QString tachoLine() const;
    bool showZone() const;
    QString zoneLine() const;
    QString locale() const;
    QString speedUnit() const;
    QString mapsLine() const;
    QString mapStyleLine() const;
    bool stopsDetailed() const;
    QString stopsLine() const;
    bool longStopOn() const { return m_longStop.value_or(true); }
    bool longStopReady() const { return m_longStop.has_value(); }
    bool camerasOn() const;
    bool camerasRestricted() const;
    bool oled() const;
    bool protect() const;
    QString protectLine() const;
    bool showGarage() const;
    QString garageLine() const;
    bool showTrailer() const;
    QString trailerLine() const;
    bool pinWarning() const;
    QString pinLine() const;

    Q_INVOKABLE void changeTacho();
    Q_INVOKABLE void pickZone(QQuickItem *context);
    Q_INVOKABLE void setLanguage(const QString &code);
    Q_INVOKABLE void setSpeedUnit(const QString &unit);
    Q_INVOKABLE void openVoice();
    Q_INVOKABLE void openOfflineMaps();
    Q_INVOKABLE void openMapStyle();
    Q_INVOKABLE void setStopsDetailed(bool on);
    Q_INVOKABLE void setLongStop(bool on);
    Q_INVOKABLE void setCameras(bool on);
    Q_INVOKABLE void setCamerasRestricted(bool on);
    Q_INVOKABLE void setOled(bool on);
    Q_INVOKABLE void setProtect(bool on);
    Q_INVOKABLE void openGarage();
    Q_INVOKABLE void openChangePin();
    Q_INVOKABLE void lock();
    // The sign-out dialog's answer: only true signs out.
    Q_INVOKABLE void signOut(bool yes);

    // The long-stop setting's first read (tests await it).
    QCoro::Task<void> readLongStop();

signals:
    void updated();

private:
    void follow();
    Navigator &navigator() const;
    ScreenCare &care() const;
    corvane::offline::OfflineMaps &maps() const;
    corvane::tacho::CardActivities &activities() const;

    QPointer<Session> m_session;
    QPointer<corvane::tacho::TachoService> m_tacho;
    Sources m_sources;
    std::optional<bool> m_longStop;
};

} // namespace corvane::ui::settings
