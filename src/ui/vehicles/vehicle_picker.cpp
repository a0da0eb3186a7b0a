/*
 * Turns the server's vehicle list, the linked tachograph and a small entry form into the data of
 * the boarding page, and turns the driver's taps into session calls. load() fills the list, the
 * choose methods copy entries out of it, and board() builds its request from those copies. The
 * three boarding paths share run(), which lets one call through at a time and puts its failure
 * into the error text. State changes end in updated(), the one signal that makes the page read its
 * properties again.
 */
#include "ui/vehicles/vehicle_picker.h"

#include "api/api_error.h"
#include "api/session.h"
#include "i18n/tr.h"
#include "ui/vehicles/garage_screen.h"
#include "ui/vehicles/vehicle_icons.h"
#include "ui/vehicles/vehicle_pages.h"

namespace corvane::ui::vehicles {

namespace {

// The types a driver may add here, in tile order. setType() also uses the list as its filter.
const QStringList kOwnKinds{QStringLiteral("tractor"), QStringLiteral("truck"), QStringLiteral("van"),
                            QStringLiteral("car")};

// A check made here, reported like a refusal of the server.
[[noreturn]] void refuse(const QString &message)
{
    // The text sits under "message" so that failureText() finds it as it would in a server answer.
    // run() then shows it in the page's error line.
    throw ApiException(422, Json{{"message", json::str(message)}});
}

} // namespace

// The form QML creates. It starts loading at once, and it copes with no session: the getters
// return empty values and load() ends early.
VehiclePickerViewModel::VehiclePickerViewModel(QObject *parent)
    : QObject(parent)
    , m_session(appSession())
{
    if (m_session)
        connect(m_session, &Session::changed, this, &VehiclePickerViewModel::updated);
    // showLink and tachoName read the tachograph service directly and hold no copy, so a change
    // there needs its own signal to reach the page.
    followTacho(this, [this] { emit updated(); });
    reload();
}

// Neither loads the list nor follows the tachograph service; the caller starts load() itself and
// can await it.
VehiclePickerViewModel::VehiclePickerViewModel(Session &session, QObject *parent)
    : QObject(parent)
    , m_session(&session)
{
    connect(&session, &Session::changed, this, &VehiclePickerViewModel::updated);
}

QString VehiclePickerViewModel::notice() const
{
    return m_session ? m_session->vehicleNotice().value_or(QString()) : QString();
}

bool VehiclePickerViewModel::individual() const
{
    return m_session && m_session->isIndividual();
}

// Splits the one loaded list into towed and driven vehicles. The entries are copies, so a later
// load cannot leave a caller with dangling ones.
std::vector<VehicleRef> VehiclePickerViewModel::part(bool towed) const
{
    std::vector<VehicleRef> out;
    for (const VehicleRef &v : m_list)
        if (v.towed() == towed)
            out.push_back(v);
    return out;
}

QVariantList VehiclePickerViewModel::vehicleCards() const
{
    QVariantList out;
    for (const VehicleRef &v : part(false)) {
        QStringList parts;
        if (v.driverName)
            parts << say("сега: {driver}", {{QStringLiteral("driver"), *v.driverName}});
        if (v.tachographName)
            parts << *v.tachographName;
        out.append(QVariantMap{{QStringLiteral("id"), qint64(v.id)},
                               {QStringLiteral("plate"), v.plate},
                               {QStringLiteral("type"), v.type},
                               {QStringLiteral("subtitle"), parts.join(QStringLiteral(" · "))},
                               {QStringLiteral("chosen"), m_vehicle && m_vehicle->id == v.id}});
    }
    return out;
}

// Empty unless the session is individual and the list holds at least one trailer. Otherwise the
// first chip has id 0 and is marked while no trailer is set, so exactly that chip is lit at the
// start.
QVariantList VehiclePickerViewModel::trailerChips() const
{
    const auto towed = part(true);
    if (!individual() || towed.empty())
        return {};
    QVariantList out{QVariantMap{{QStringLiteral("id"), qint64(0)},
                                 {QStringLiteral("label"), say("без")},
                                 {QStringLiteral("chosen"), !m_trailer.has_value()}}};
    for (const VehicleRef &t : towed)
        out.append(QVariantMap{{QStringLiteral("id"), qint64(t.id)},
                               {QStringLiteral("label"), t.plate},
                               {QStringLiteral("chosen"), m_trailer && m_trailer->id == t.id}});
    return out;
}

// Trailers do not count: a list with two trailers and no truck still gets the heading for a first
// vehicle.
QString VehiclePickerViewModel::addHeading() const
{
    return part(false).empty() ? say("Добави своето превозно средство") : say("Добави още едно превозно средство");
}

QString VehiclePickerViewModel::addNote() const
{
    return light() ? say("Кола или бус до 3,5 т: маршрут като за кола – без данни за тегло и размери.")
                   : say("Теглото, осите, размерите и евро категорията определят маршрута: забрани, мостове, тунели, "
                        "такси, ограничения на скоростта за камион.");
}

QVariantList VehiclePickerViewModel::kinds() const
{
    return AddVehicleViewModel::kindTiles(kOwnKinds, m_type);
}

void VehiclePickerViewModel::setType(const QString &type)
{
    if (m_type == type || !kOwnKinds.contains(type))
        return;
    m_type = type;
    emit updated();
}

void VehiclePickerViewModel::setPlate(const QString &plate)
{
    if (m_plate == plate)
        return;
    m_plate = plate;
    emit updated();
}

// Light types have no tachograph link to offer. addOwn() repeats this test, because m_linkTacho
// starts as true and stays so while the switch is hidden.
bool VehiclePickerViewModel::showLink() const
{
    return !light() && linkedTachoName().has_value();
}

void VehiclePickerViewModel::setLinkTacho(bool on)
{
    if (m_linkTacho == on)
        return;
    m_linkTacho = on;
    emit updated();
}

QString VehiclePickerViewModel::boardText() const
{
    if (!m_vehicle)
        return say("Избери превозно средство");
    QString label = m_vehicle->plate;
    if (m_trailer)
        label += QStringLiteral(" + ") + m_trailer->plate;
    return say("Качвам се на {vehicle}", {{QStringLiteral("vehicle"), label}});
}

void VehiclePickerViewModel::reload()
{
    load();
}

// Safe to call again while a load is running: the newest call wins. With two calls in flight the
// generations are 1 and 2; when the answer to 1 arrives it sees m_generation at 2 and leaves both
// the list and the loading flag to the second.
QCoro::Task<void> VehiclePickerViewModel::load()
{
    QPointer<VehiclePickerViewModel> self(this);
    QPointer<Session> session = m_session;
    if (!session)
        co_return;
    const int generation = ++m_generation;
    m_loading = true;
    emit updated();
    std::vector<VehicleRef> list;
    try {
        auto call = session->vehicles();
        list = co_await std::move(call);
    } catch (...) {
        list.clear(); // a failed load shows no vehicles; pulling down tries again
    }
    // The page may have been destroyed during the wait, so self is tested before a member is
    // touched.
    if (!self || generation != m_generation)
        co_return;
    m_list = std::move(list);
    m_loading = false;
    emit updated();
}

// Searches only driven vehicles. An unknown id leaves the earlier choice as it was.
void VehiclePickerViewModel::choose(qint64 vehicleId)
{
    for (const VehicleRef &v : part(false))
        if (v.id == vehicleId) {
            m_vehicle = v;
            emit updated();
        }
}

void VehiclePickerViewModel::chooseTrailer(qint64 trailerId)
{
    // Set even for id 0, so that board() can tell a deliberate "no trailer" from a choice never
    // made.
    m_trailerChosen = true;
    m_trailer.reset();
    for (const VehicleRef &t : part(true))
        if (t.id == trailerId)
            m_trailer = t;
    emit updated();
}

// The form starts without a vehicle, so a motor form opens with the figures of a whole
// combination. m_specs is filled from the form's first report on, not by configure().
void VehiclePickerViewModel::attach(VehicleSpecsFormModel *form)
{
    if (!form)
        return;
    form->configure(std::nullopt, false, m_type == u"car");
    follow(this, form, [this] { emit updated(); });
}

// Takes the action by value on purpose: the coroutine frame then keeps the lambda and its captures
// alive until the awaited call ends. A second call while one is busy is dropped, not queued.
QCoro::Task<void> VehiclePickerViewModel::run(std::function<QCoro::Task<void>(Session &)> action)
{
    QPointer<VehiclePickerViewModel> self(this);
    QPointer<Session> session = m_session;
    if (!session || m_busy)
        co_return;
    m_busy = true;
    m_error.clear();
    emit updated();
    std::exception_ptr failure;
    try {
        auto call = action(*session);
        co_await std::move(call);
    } catch (...) {
        failure = std::current_exception();
    }
    // A boarding that succeeds can make the owner replace this page before the wait returns.
    if (!self)
        co_return;
    if (failure)
        m_error = failureText(failure);
    m_busy = false;
    emit updated();
}

void VehiclePickerViewModel::boardByTacho()
{
    const auto name = linkedTachoName();
    if (!name)
        return;
    // The name is copied into the lambda, since the call outlives this function.
    run([name = *name](Session &s) -> QCoro::Task<void> {
        auto call = s.boardByTachograph(name);
        co_await std::move(call);
    });
}

void VehiclePickerViewModel::board()
{
    if (!m_vehicle)
        return;
    Session::BoardRequest request;
    request.vehicleId = m_vehicle->id;
    request.trailerId = m_trailer ? std::optional(m_trailer->id) : std::nullopt;
    request.trailerChosen = m_trailerChosen;
    run([request](Session &s) { return s.board(request); });
}

// Creates the vehicle and then boards it as one action, so the page stays busy across both calls
// and a failure of either is shown. The form's values are captured at the tap; typing during the
// call does not alter what is sent.
void VehiclePickerViewModel::addOwn()
{
    const std::optional<QString> name = m_linkTacho && !light() ? linkedTachoName() : std::nullopt;
    run([typed = m_plate, type = m_type, specs = m_specs, light = light(), name](Session &s) -> QCoro::Task<void> {
        // The checks run inside the action so that refuse() is caught by run(). The length is
        // measured after normalising: "ab 1" becomes "AB1", three characters, and is refused.
        const QString plate = normalPlate(typed);
        if (plate.size() < 4)
            refuse(say("Въведи регистрационния номер"));
        // A light vehicle may be added without a report; the heavier types need a valid one.
        if (!specs && !light)
            refuse(say("Попълни теглото, осите, размерите и евро категорията"));
        Json data = Json::object();
        if (specs)
            for (auto it = specs->begin(); it != specs->end(); ++it)
                if (!it.value().is_null())
                    data[it.key()] = it.value();
        // The session can end while the vehicle is being created, so it is tested again before the
        // second call.
        QPointer<Session> session(&s);
        auto create = s.createOwnVehicle(plate, data, name, type);
        const std::optional<VehicleRef> made = co_await std::move(create);
        if (!made || !session)
            co_return;
        Session::BoardRequest request;
        request.vehicleId = made->id;
        // No trailerId is set, so this says outright that the new vehicle is boarded without a
        // trailer.
        request.trailerChosen = true;
        auto board = session->board(request);
        co_await std::move(board);
    });
}

// Vehicles may have changed in the garage, so the list is loaded again when it closes, provided
// this page still exists.
void VehiclePickerViewModel::openGarage()
{
    QPointer<VehiclePickerViewModel> self(this);
    GarageViewModel::open(this, [self] {
        if (self)
            self->reload();
    });
}

} // namespace corvane::ui::vehicles
