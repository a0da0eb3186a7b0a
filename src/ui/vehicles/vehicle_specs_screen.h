#pragma once

#include "api/vehicle_ref.h"
#include "ui/vehicles/vehicle_specs_form.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <functional>
#include <optional>

namespace corvane {
class Session;
}

namespace corvane::ui::vehicles {

// The vehicle data page: the form for one stored vehicle or trailer and its save button. After a
// save the page closes and then, when the owner gave one, runs the follow-up (a navigation that
// waited for the data).
class VehicleSpecsViewModel : public QObject, public SpecsOwner {
    Q_OBJECT
    QML_ELEMENT
    // The key under which open() stashed the vehicle, the reason and the follow-up.
    Q_PROPERTY(int link READ link WRITE setLink NOTIFY updated)
    Q_PROPERTY(QString title READ title NOTIFY updated)
    Q_PROPERTY(QString explanation READ explanation NOTIFY updated)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY updated)
    Q_PROPERTY(bool canSave READ canSave NOTIFY updated)
    Q_PROPERTY(bool saving READ saving NOTIFY updated)
    Q_PROPERTY(QString error READ error NOTIFY updated)
public:
    struct Request {
        VehicleRef vehicle;
        std::optional<QString> reason;
        std::function<void()> then;
    };

    explicit VehicleSpecsViewModel(QObject *parent = nullptr);
    VehicleSpecsViewModel(Session &session, Request request, QObject *parent = nullptr);

    // Pushes the page; `closed` runs in `context` once it has left the stack.
    static int open(Request request, QObject *context = nullptr, std::function<void()> closed = {});

    int link() const { return m_link; }
    void setLink(int key);
    QString title() const;
    QString explanation() const;
    QString buttonText() const;
    bool canSave() const { return m_specs.has_value() && !m_saving && m_request.has_value(); }
    bool saving() const { return m_saving; }
    QString error() const { return m_error; }

    // Configures the page's form for the vehicle and follows its reports.
    Q_INVOKABLE void attach(corvane::ui::vehicles::VehicleSpecsFormModel *form);
    Q_INVOKABLE void save();

signals:
    void updated();
    // The save went through: the page closes (the follow-up runs right after).
    void closeRequested();

private:
    QCoro::Task<void> run();

    QPointer<Session> m_session;
    std::optional<Request> m_request;
    int m_link = 0;
    bool m_saving = false;
    QString m_error;
};

} // namespace corvane::ui::vehicles
