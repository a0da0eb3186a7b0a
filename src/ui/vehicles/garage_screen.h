#pragma once

#include "api/vehicle_ref.h"
#include "ui/vehicles/vehicle_specs_form.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

namespace corvane {
class Session;
}

namespace corvane::ui::vehicles {

// The garage: the account's vehicles and trailers as the server keeps them; boarding, coupling,
// removing, the data page and adding. Every change is a server call followed by a reload.
//
// Motor-vehicle cards: {id, plate, type, trailerType, typeLine, driven, dataLine, dataError,
// coupleText}. Trailer cards: {id, plate, type, subtitle}.
class GarageViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loaded READ loaded NOTIFY listChanged)
    Q_PROPERTY(QString error READ error NOTIFY listChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY updated)
    // The cards change only with the list, so an open card menu stays while an action runs.
    Q_PROPERTY(QString countText READ countText NOTIFY listChanged)
    Q_PROPERTY(QVariantList trucks READ trucks NOTIFY listChanged)
    Q_PROPERTY(QVariantList trailers READ trailers NOTIFY listChanged)
public:
    explicit GarageViewModel(QObject *parent = nullptr);
    explicit GarageViewModel(Session &session, QObject *parent = nullptr);

    // Pushes the garage page; `closed` runs in `context` once it has left the stack.
    static int open(QObject *context, std::function<void()> closed);

    // "18 т · 2 оси · 6.0 м · в. 4.00 м · Евро 6": the parts present; the width is left out.
    static QString summary(const VehicleRef &v);
    // The data line of a motor vehicle's card.
    static QString dataLine(const VehicleRef &v);

    bool loaded() const { return m_vehicles.has_value(); }
    QString error() const { return m_error; }
    bool busy() const { return m_busy; }
    QString countText() const;
    QVariantList trucks() const;
    QVariantList trailers() const;

    // The trailer sheet for a motor vehicle: {title, noneText, emptyText, rows [{id, plate, type,
    // subtitle, checked}]}.
    Q_INVOKABLE QVariantMap trailerSheet(qint64 vehicleId) const;
    // The removal question: {title, text}.
    Q_INVOKABLE QVariantMap removeQuestion(qint64 vehicleId) const;

    Q_INVOKABLE void load();
    Q_INVOKABLE void drive(qint64 vehicleId);
    // `trailerId` null or undefined uncouples.
    Q_INVOKABLE void couple(qint64 vehicleId, const QVariant &trailerId);
    Q_INVOKABLE void remove(qint64 vehicleId);
    Q_INVOKABLE void openData(qint64 vehicleId);
    Q_INVOKABLE void add();

    // The list as last loaded (tests).
    const std::optional<std::vector<VehicleRef>> &vehicles() const { return m_vehicles; }
    // The load and the actions, awaitable (tests).
    QCoro::Task<void> reload();

signals:
    void updated();
    void listChanged();
    // A short message for the snack bar.
    void message(const QString &text);

private:
    std::optional<VehicleRef> find(qint64 id) const;
    std::vector<VehicleRef> motorVehicles() const;
    std::vector<VehicleRef> towedVehicles() const;
    std::optional<std::int64_t> drivenId() const;
    QCoro::Task<void> run(std::function<QCoro::Task<void>(Session &)> action, QString success);

    QPointer<Session> m_session;
    std::optional<std::vector<VehicleRef>> m_vehicles;
    QString m_error;
    bool m_busy = false;
    int m_generation = 0;
};

// The page behind the garage's "add" button: kind, plate, routing data and the link to the
// connected tachograph. A new motor vehicle is boarded when nothing is.
class AddVehicleViewModel : public QObject, public SpecsOwner {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int link READ link WRITE setLink NOTIFY updated)
    Q_PROPERTY(QVariantList kinds READ kinds NOTIFY updated)
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY updated)
    Q_PROPERTY(QString formKey READ formKey NOTIFY updated)
    Q_PROPERTY(QString plate READ plate WRITE setPlate NOTIFY updated)
    Q_PROPERTY(bool showLink READ showLink NOTIFY updated)
    Q_PROPERTY(QString linkText READ linkText NOTIFY updated)
    Q_PROPERTY(bool linkTacho READ linkTacho WRITE setLinkTacho NOTIFY updated)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY updated)
    Q_PROPERTY(bool saving READ saving NOTIFY updated)
    Q_PROPERTY(QString error READ error NOTIFY updated)
public:
    explicit AddVehicleViewModel(QObject *parent = nullptr);
    // `created` runs after a creation, before the page closes.
    AddVehicleViewModel(Session &session, std::function<void()> created, QObject *parent = nullptr);

    int link() const { return m_link; }
    void setLink(int key);
    static QVariantList kindTiles(const QStringList &kinds, const QString &chosen);
    QVariantList kinds() const;
    QString type() const { return m_type; }
    void setType(const QString &type);
    // "car", "towed" or "motor": a change starts the form afresh.
    QString formKey() const;
    QString plate() const { return m_plate; }
    void setPlate(const QString &plate);
    bool showLink() const;
    QString linkText() const;
    bool linkTacho() const { return m_linkTacho; }
    void setLinkTacho(bool on);
    QString buttonText() const;
    bool saving() const { return m_saving; }
    QString error() const { return m_error; }

    Q_INVOKABLE void attach(corvane::ui::vehicles::VehicleSpecsFormModel *form);
    Q_INVOKABLE void save();

signals:
    void updated();
    void closeRequested();

private:
    QCoro::Task<void> run(std::optional<QString> tachoName);

    QPointer<Session> m_session;
    std::function<void()> m_created;
    int m_link = 0;
    QString m_type = QStringLiteral("tractor");
    QString m_plate;
    bool m_linkTacho = true;
    bool m_saving = false;
    QString m_error;
};

} // namespace corvane::ui::vehicles
