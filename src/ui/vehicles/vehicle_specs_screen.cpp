/*
 * Edits the routing data of one existing vehicle and can continue with a follow-up action once it
 * is saved. open() stashes the request and pushes the page with its key; setLink() takes the
 * request back, and attach() fills the form from it. The form's reports arrive in m_specs, which
 * save() sends through run(). A failure keeps the page open with its text, while success asks for
 * it to be closed and then runs the follow-up.
 */
#include "ui/vehicles/vehicle_specs_screen.h"

#include "api/session.h"
#include "i18n/tr.h"
#include "ui/navigator.h"
#include "ui/vehicles/vehicle_pages.h"

namespace corvane::ui::vehicles {

VehicleSpecsViewModel::VehicleSpecsViewModel(QObject *parent)
    : QObject(parent)
    , m_session(appSession())
{
}

VehicleSpecsViewModel::VehicleSpecsViewModel(Session &session, Request request, QObject *parent)
    : QObject(parent)
    , m_session(&session)
    , m_request(std::move(request))
{
}

// The request holds a callback, which a QML property cannot carry, so only its stash key travels.
// Without a context the navigator serves as one.
int VehicleSpecsViewModel::open(Request request, QObject *context, std::function<void()> closed)
{
    const QVariantMap properties{{QStringLiteral("link"), stash(std::move(request))}};
    return pushPage(pageUrl("VehicleSpecsScreen.qml"), properties, context ? context : &Navigator::instance(), std::move(closed));
}

void VehicleSpecsViewModel::setLink(int key)
{
    // The stash gives a value out once, so the same key must not be looked up again.
    if (m_link == key)
        return;
    m_link = key;
    std::any value = unstash(key);
    // The pointer form of any_cast gives null for an empty or foreign value, and the earlier
    // request then stays.
    if (auto *request = std::any_cast<Request>(&value))
        m_request = std::move(*request);
    emit updated();
}

QString VehicleSpecsViewModel::title() const
{
    return i18n::tr(QStringLiteral("Данни на {plate}"),
                    {{QStringLiteral("plate"), m_request ? m_request->vehicle.plate : QString()}});
}

// The caller's own reason comes first, then the text for cars, then the one for heavier vehicles.
QString VehicleSpecsViewModel::explanation() const
{
    if (!m_request)
        return {};
    if (m_request->reason)
        return *m_request->reason;
    if (m_request->vehicle.type == u"car")
        return i18n::tr(QStringLiteral("Евро категорията определя тол таксите и достъпа до зелените зони."));
    return i18n::tr(QStringLiteral("Маршрутът зависи от тях: забрани за тегло и височина, мостове, тунели, тол такси "
                                   "и ограниченията на скоростта за камион."));
}

QString VehicleSpecsViewModel::buttonText() const
{
    return m_request && m_request->then ? i18n::tr(QStringLiteral("Запази и тръгни"))
                                        : i18n::tr(QStringLiteral("Запази"));
}

// Does nothing until the request is there, so the link has to be set before the form is attached.
void VehicleSpecsViewModel::attach(VehicleSpecsFormModel *form)
{
    if (!form || !m_request)
        return;
    const VehicleRef &v = m_request->vehicle;
    form->configure(v, v.towed(), v.type == u"car");
    follow(this, form, [this] { emit updated(); });
}

void VehicleSpecsViewModel::save()
{
    if (!canSave() || !m_session)
        return;
    run();
}

// Needs both m_request and m_specs to be set, as it reads them without a test. What is used across
// the wait is copied into locals first, because the page can be destroyed meanwhile.
QCoro::Task<void> VehicleSpecsViewModel::run()
{
    QPointer<VehicleSpecsViewModel> self(this);
    QPointer<Session> session = m_session;
    const std::int64_t id = m_request->vehicle.id;
    const Json specs = *m_specs;
    std::function<void()> then = m_request->then;
    m_saving = true;
    m_error.clear();
    emit updated();
    std::exception_ptr failure;
    try {
        auto call = session->updateVehicleSpecs(id, specs);
        co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    // If the page has gone, the outcome is dropped and the follow-up does not run.
    if (!self)
        co_return;
    if (failure) {
        m_error = failureText(failure);
        m_saving = false;
        emit updated();
        co_return;
    }
    m_saving = false;
    emit updated();
    // Closing may destroy this object, so the lines after it use only locals.
    emit closeRequested();
    // The follow-up starts a navigation: not for a session that ended or locked meanwhile.
    if (then && session && session->state() == SessionState::ready)
        then();
}

} // namespace corvane::ui::vehicles
