#pragma once

#include "api/vehicle_ref.h"
#include "ui/vehicles/vehicle_pages.h"
#include "ui/vehicles/vehicle_specs_form.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

#include <functional>
#include <optional>
#include <vector>

namespace corvane {
class Session;
}

namespace corvane::ui::vehicles {

// "What are you driving?": the page shown while nothing is boarded. The driver boards one of the
// vehicles the server offers (with a trailer when individual), boards by the linked tachograph,
// or adds an own vehicle and boards it. A successful boarding changes the session, and the page's
// owner shows the tasks in its place.
//
// Vehicle cards: {id, plate, type, subtitle, chosen}. Trailer chips: {id (0: none), label, chosen}.
class VehiclePickerViewModel : public QObject, public SpecsOwner {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString notice READ notice NOTIFY updated)
    Q_PROPERTY(QString tachoName READ tachoName NOTIFY updated)
    Q_PROPERTY(bool individual READ individual NOTIFY updated)
    Q_PROPERTY(bool loading READ loading NOTIFY updated)
    Q_PROPERTY(QVariantList vehicles READ vehicleCards NOTIFY updated)
    Q_PROPERTY(QVariantList trailerChips READ trailerChips NOTIFY updated)
    Q_PROPERTY(QString addHeading READ addHeading NOTIFY updated)
    Q_PROPERTY(QString addNote READ addNote NOTIFY updated)
    Q_PROPERTY(QVariantList kinds READ kinds NOTIFY updated)
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY updated)
    Q_PROPERTY(QString formKey READ formKey NOTIFY updated)
    Q_PROPERTY(QString plate READ plate WRITE setPlate NOTIFY updated)
    Q_PROPERTY(bool showLink READ showLink NOTIFY updated)
    Q_PROPERTY(bool linkTacho READ linkTacho WRITE setLinkTacho NOTIFY updated)
    Q_PROPERTY(bool busy READ busy NOTIFY updated)
    Q_PROPERTY(QString error READ error NOTIFY updated)
    Q_PROPERTY(QString boardText READ boardText NOTIFY updated)
    Q_PROPERTY(bool canBoard READ canBoard NOTIFY updated)
public:
    explicit VehiclePickerViewModel(QObject *parent = nullptr);
    explicit VehiclePickerViewModel(Session &session, QObject *parent = nullptr);

    QString notice() const;
    QString tachoName() const { return linkedTachoName().value_or(QString()); }
    bool individual() const;
    bool loading() const { return m_loading; }
    QVariantList vehicleCards() const;
    QVariantList trailerChips() const;
    QString addHeading() const;
    QString addNote() const;
    QVariantList kinds() const;
    QString type() const { return m_type; }
    void setType(const QString &type);
    QString formKey() const { return m_type == u"car" ? QStringLiteral("car") : QStringLiteral("motor"); }
    QString plate() const { return m_plate; }
    void setPlate(const QString &plate);
    bool showLink() const;
    bool linkTacho() const { return m_linkTacho; }
    void setLinkTacho(bool on);
    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    QString boardText() const;
    bool canBoard() const { return m_vehicle.has_value() && !m_busy; }

    // A new load of the list; an answer to an older one is dropped.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void choose(qint64 vehicleId);
    // 0 chooses no trailer.
    Q_INVOKABLE void chooseTrailer(qint64 trailerId);
    Q_INVOKABLE void attach(corvane::ui::vehicles::VehicleSpecsFormModel *form);
    Q_INVOKABLE void boardByTacho();
    Q_INVOKABLE void board();
    Q_INVOKABLE void addOwn();
    Q_INVOKABLE void openGarage();

    // The awaitable forms (tests).
    QCoro::Task<void> load();

signals:
    void updated();

private:
    bool light() const { return m_type == u"car" || m_type == u"van"; }
    std::vector<VehicleRef> part(bool towed) const;
    QCoro::Task<void> run(std::function<QCoro::Task<void>(Session &)> action);

    QPointer<Session> m_session;
    std::vector<VehicleRef> m_list;
    bool m_loading = false;
    int m_generation = 0;
    std::optional<VehicleRef> m_vehicle;
    std::optional<VehicleRef> m_trailer;
    bool m_trailerChosen = false;
    bool m_busy = false;
    QString m_error;
    QString m_plate;
    QString m_type = QStringLiteral("tractor");
    bool m_linkTacho = true;
};

} // namespace corvane::ui::vehicles
