/*
 * Backs the garage page and the page that adds a vehicle. reload() fetches the list into
 * m_vehicles, and the row, sheet and question builders work from that copy without asking the
 * server. Changes go through run(), which calls the session, reloads the list on success and emits
 * one message with the outcome. The adding page checks plate and specs, creates the vehicle, may
 * board it, and then calls the callback that makes the garage reload. The coroutines hold guarded
 * pointers to model and session, since either can go away while a call is pending.
 */
#include "ui/vehicles/garage_screen.h"

#include "api/api_error.h"
#include "api/session.h"
#include "i18n/tr.h"
#include "ui/vehicles/vehicle_icons.h"
#include "ui/vehicles/vehicle_pages.h"
#include "ui/vehicles/vehicle_specs_screen.h"

namespace corvane::ui::vehicles {

namespace {

i18n::Arg arg(const char *name, const QVariant &value)
{
    return {QString::fromLatin1(name), value};
}

} // namespace

// --- the garage ---

GarageViewModel::GarageViewModel(QObject *parent)
    : QObject(parent)
    , m_session(appSession())
{
    load();
}

// Starts no fetch, unlike the constructor above; the lists read as empty until load() is called.
GarageViewModel::GarageViewModel(Session &session, QObject *parent)
    : QObject(parent)
    , m_session(&session)
{
}

int GarageViewModel::open(QObject *context, std::function<void()> closed)
{
    return pushPage(pageUrl("GarageScreen.qml"), {}, context, std::move(closed));
}

// Fields without a value are skipped, so the result can be shorter or empty.
QString GarageViewModel::summary(const VehicleRef &v)
{
    QStringList parts;
    if (v.maxWeightKg) {
        const std::int64_t kg = *v.maxWeightKg;
        // Whole tonnes are written without decimals, others with one: 18000 kg gives "18" and 7500
        // kg gives "7.5".
        const QString t = kg % 1000 == 0 ? QString::number(kg / 1000) : QString::number(double(kg) / 1000, 'f', 1);
        parts << say("{weight} т", {arg("weight", t)});
    }
    if (v.axles)
        parts << say("{axles} оси", {arg("axles", QString::number(*v.axles))});
    // Centimetres become metres with one decimal here and two for the height: a length of 1360
    // gives "13.6", a height of 400 gives "4.00".
    if (v.lengthCm)
        parts << say("{length} м", {arg("length", QString::number(double(*v.lengthCm) / 100, 'f', 1))});
    if (v.heightCm)
        parts << say("в. {height} м", {arg("height", QString::number(double(*v.heightCm) / 100, 'f', 2))});
    if (v.emissionClass)
        parts << VehicleSpecsFormModel::euroLabel(*v.emissionClass);
    return parts.join(QStringLiteral(" · "));
}

QString GarageViewModel::dataLine(const VehicleRef &v)
{
    // Width counts here although summary() does not show it, so a vehicle lacking only its width
    // is still incomplete.
    const bool complete = v.maxWeightKg && v.axles && v.heightCm && v.widthCm && v.lengthCm && v.emissionClass;
    if (complete)
        return summary(v);
    // Only a vehicle that is not light is told that data is missing; a light one gets the car
    // routing text, with its euro class when known.
    if (!v.isLight())
        return say("Липсват данни (тегло, размери, евро) – нужни за маршрута");
    QString line = say("Маршрут като за кола");
    if (v.emissionClass)
        line += QStringLiteral(" · ") + VehicleSpecsFormModel::euroLabel(*v.emissionClass);
    return line;
}

std::vector<VehicleRef> GarageViewModel::motorVehicles() const
{
    std::vector<VehicleRef> out;
    // value_or() gives a temporary copy that the range-for keeps alive for the whole loop; a list
    // not yet loaded reads as empty.
    for (const VehicleRef &v : m_vehicles.value_or(std::vector<VehicleRef>{}))
        if (!v.towed())
            out.push_back(v);
    return out;
}

std::vector<VehicleRef> GarageViewModel::towedVehicles() const
{
    std::vector<VehicleRef> out;
    for (const VehicleRef &v : m_vehicles.value_or(std::vector<VehicleRef>{}))
        if (v.towed())
            out.push_back(v);
    return out;
}

// Returns a copy, so a caller can go on using it after a reload has replaced m_vehicles.
std::optional<VehicleRef> GarageViewModel::find(qint64 id) const
{
    for (const VehicleRef &v : m_vehicles.value_or(std::vector<VehicleRef>{}))
        if (v.id == id)
            return v;
    return std::nullopt;
}

std::optional<std::int64_t> GarageViewModel::drivenId() const
{
    if (m_session && m_session->assignment())
        return m_session->assignment()->vehicle.id;
    return std::nullopt;
}

QString GarageViewModel::countText() const
{
    // Towed vehicles are not counted: two trucks and one trailer give 2.
    return say("Превозни средства: {count}", {arg("count", qint64(motorVehicles().size()))});
}

QVariantList GarageViewModel::trucks() const
{
    // An empty optional never equals an id, so without an assignment no row is marked as driven.
    const auto driven = drivenId();
    QVariantList out;
    for (const VehicleRef &v : motorVehicles()) {
        QString typeLine = vehicleLabel(v.type);
        if (v.coupledTrailerPlate)
            typeLine += QStringLiteral(" + ") + *v.coupledTrailerPlate;
        out.append(QVariantMap{
            {QStringLiteral("id"), qint64(v.id)},
            {QStringLiteral("plate"), v.plate},
            {QStringLiteral("type"), v.type},
            {QStringLiteral("trailerType"), v.coupledTrailerId ? v.coupledTrailerType.value_or(QString()) : QString()},
            {QStringLiteral("typeLine"), typeLine},
            {QStringLiteral("driven"), driven == v.id},
            {QStringLiteral("dataLine"), dataLine(v)},
            {QStringLiteral("dataError"), !v.specsOk()},
            {QStringLiteral("coupleText"), v.coupledTrailerId ? say("Смени ремаркето") : say("Закачи ремарке")},
        });
    }
    return out;
}

QVariantList GarageViewModel::trailers() const
{
    QVariantList out;
    for (const VehicleRef &v : towedVehicles()) {
        QStringList parts{vehicleLabel(v.type)};
        const QString data = summary(v);
        // An empty summary is left out, otherwise the joined subtitle would show a separator with
        // nothing behind it.
        if (!data.isEmpty())
            parts << data;
        if (v.coupledToPlate)
            parts << say("на {plate}", {arg("plate", *v.coupledToPlate)});
        out.append(QVariantMap{{QStringLiteral("id"), qint64(v.id)},
                               {QStringLiteral("plate"), v.plate},
                               {QStringLiteral("type"), v.type},
                               {QStringLiteral("subtitle"), parts.join(QStringLiteral(" · "))}});
    }
    return out;
}

QVariantMap GarageViewModel::trailerSheet(qint64 vehicleId) const
{
    const auto vehicle = find(vehicleId);
    QVariantList rows;
    // Towed vehicles coupled elsewhere are offered too. An unknown vehicleId still gives the rows,
    // but none is checked and no current holder is named.
    for (const VehicleRef &t : towedVehicles()) {
        QString subtitle = vehicleLabel(t.type);
        // The holder is named only when it is another vehicle, judged by comparing plates; the
        // trailer already on this one is shown by its check mark.
        if (t.coupledToPlate && vehicle && *t.coupledToPlate != vehicle->plate)
            subtitle += QStringLiteral(" · ") + say("сега на {plate}", {arg("plate", *t.coupledToPlate)});
        rows.append(QVariantMap{{QStringLiteral("id"), qint64(t.id)},
                                {QStringLiteral("plate"), t.plate},
                                {QStringLiteral("type"), t.type},
                                {QStringLiteral("subtitle"), subtitle},
                                {QStringLiteral("checked"), vehicle && vehicle->coupledTrailerId == t.id}});
    }
    return {{QStringLiteral("title"), say("Закачи към {plate}", {arg("plate", vehicle ? vehicle->plate : QString())})},
            {QStringLiteral("noneText"), say("Без ремарке")},
            {QStringLiteral("emptyText"), rows.isEmpty() ? say("Нямаш ремарке в гаража – добави от „Добави“.") : QString()},
            {QStringLiteral("rows"), rows}};
}

QVariantMap GarageViewModel::removeQuestion(qint64 vehicleId) const
{
    const auto vehicle = find(vehicleId);
    const bool towed = vehicle && vehicle->towed();
    return {{QStringLiteral("title"), say("Махни {plate}?", {arg("plate", vehicle ? vehicle->plate : QString())})},
            {QStringLiteral("text"), towed ? say("Ремаркето излиза от гаража.")
                                           : say("Превозното средство излиза от гаража.")}};
}

void GarageViewModel::load()
{
    // The returned task is not awaited; a QCoro task starts at once and continues after its handle
    // is dropped.
    reload();
}

QCoro::Task<void> GarageViewModel::reload()
{
    QPointer<GarageViewModel> self(this);
    QPointer<Session> session = m_session;
    if (!session)
        co_return;
    // Numbers the overlapping reloads: if a second one raises the counter from 4 to 5 while the
    // first waits, the first finds 5 instead of its own 4 and drops its reply.
    const int generation = ++m_generation;
    std::optional<std::vector<VehicleRef>> list;
    QString failure;
    // A failed fetch becomes text here instead of leaving the coroutine, so run() does not report
    // a successful action as failed just because the reload after it failed.
    try {
        auto call = session->garage();
        list = co_await std::move(call);
    } catch (const ApiException &e) {
        failure = e.message();
    } catch (...) {
        failure = say("Няма връзка със сървъра");
    }
    // self is tested first, because m_generation cannot be read once the model is gone.
    if (!self || generation != m_generation)
        co_return;
    // A new list replaces the old one; a failure sets m_error only when there is no list yet, and
    // otherwise returns without a signal.
    if (list)
        m_vehicles = std::move(list);
    else if (!m_vehicles) // a failed reload keeps the list shown
        m_error = failure;
    else
        co_return;
    emit listChanged();
}

// Parameters are taken by value so that they, and whatever action has captured, live in the
// coroutine frame until the call ends.
QCoro::Task<void> GarageViewModel::run(std::function<QCoro::Task<void>(Session &)> action, QString success)
{
    QPointer<GarageViewModel> self(this);
    QPointer<Session> session = m_session;
    if (!session)
        co_return;
    m_busy = true;
    emit updated();
    // Keeping the exception lets success and failure share the ending below, where m_busy is
    // released.
    std::exception_ptr failure;
    try {
        auto call = action(*session);
        co_await std::move(call);
        // The reload finishes while m_busy is still set, so drive() and couple() stay refused
        // until it is over. After a failed action the list is not fetched again.
        if (self) {
            auto again = reload();
            co_await std::move(again);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    emit message(failure ? failureText(failure) : success);
    m_busy = false;
    emit updated();
}

void GarageViewModel::drive(qint64 vehicleId)
{
    const auto v = find(vehicleId);
    if (!v || m_busy)
        return;
    QString label = v->plate;
    // The trailer joins the label only when both its plate and its id are known, so the text does
    // not name a trailer that the request leaves out.
    if (v->coupledTrailerPlate && v->coupledTrailerId)
        label += QStringLiteral(" + ") + *v->coupledTrailerPlate;
    Session::BoardRequest request;
    request.vehicleId = v->id;
    // Stays empty for a vehicle without a coupled trailer; trailerChosen is set in both cases.
    request.trailerId = v->coupledTrailerId;
    request.trailerChosen = true;
    run([request](Session &s) { return s.board(request); }, say("Караш {vehicle}", {arg("vehicle", label)}));
}

void GarageViewModel::couple(qint64 vehicleId, const QVariant &trailerId)
{
    if (m_busy)
        return;
    // An invalid or null variant, as QML passes for undefined or null, leaves this empty, which
    // also selects the uncoupling text.
    std::optional<std::int64_t> trailer;
    if (trailerId.isValid() && !trailerId.isNull())
        trailer = trailerId.toLongLong();
    run([vehicleId, trailer](Session &s) { return s.coupleTrailer(vehicleId, trailer); },
        trailer ? say("Закачено") : say("Ремаркето е откачено"));
}

void GarageViewModel::remove(qint64 vehicleId)
{
    const auto v = find(vehicleId);
    if (!v)
        return;
    // The plate is put into the message now, because the vehicle may no longer be in the list when
    // the message is emitted.
    run([vehicleId](Session &s) { return s.deleteVehicle(vehicleId); }, say("{plate} е махнат", {arg("plate", v->plate)}));
}

void GarageViewModel::openData(qint64 vehicleId)
{
    const auto v = find(vehicleId);
    if (!v)
        return;
    // The callback can run after this model is gone, so it holds a guarded pointer and not a bare
    // this.
    QPointer<GarageViewModel> self(this);
    VehicleSpecsViewModel::open({*v, std::nullopt, {}}, this, [self] {
        if (self)
            self->load();
    });
}

void GarageViewModel::add()
{
    if (m_busy)
        return;
    QPointer<GarageViewModel> self(this);
    const std::function<void()> created = [self] {
        if (self)
            self->load();
    };
    // The callback travels as a stashed key in the page's link property, and setLink() on the new
    // page turns the key back into the function.
    pushPage(pageUrl("AddVehicleScreen.qml"), {{QStringLiteral("link"), stash(created)}}, this, {});
}

// --- adding a vehicle ---

namespace {
// The order here is the order of the tiles, and setType() accepts no other values.
const QStringList kAllKinds{QStringLiteral("tractor"), QStringLiteral("truck"),       QStringLiteral("van"),
                            QStringLiteral("car"),     QStringLiteral("semitrailer"), QStringLiteral("trailer")};
} // namespace

AddVehicleViewModel::AddVehicleViewModel(QObject *parent)
    : QObject(parent)
    , m_session(appSession())
{
    // showLink() and linkText() read the linked tachograph's name afresh, so the page needs
    // updated() to ask for them again.
    followTacho(this, [this] { emit updated(); });
}

AddVehicleViewModel::AddVehicleViewModel(Session &session, std::function<void()> created, QObject *parent)
    : QObject(parent)
    , m_session(&session)
    , m_created(std::move(created))
{
}

void AddVehicleViewModel::setLink(int key)
{
    if (m_link == key)
        return;
    m_link = key;
    std::any value = unstash(key);
    // The pointer form of any_cast gives null for a value of another type, in which case m_created
    // stays as it was.
    if (auto *created = std::any_cast<std::function<void()>>(&value))
        m_created = std::move(*created);
    emit updated();
}

QVariantList AddVehicleViewModel::kindTiles(const QStringList &kinds, const QString &chosen)
{
    QVariantList out;
    for (const QString &kind : kinds)
        out.append(QVariantMap{{QStringLiteral("type"), kind},
                               {QStringLiteral("label"), vehicleLabel(kind)},
                               {QStringLiteral("chosen"), kind == chosen}});
    return out;
}

QVariantList AddVehicleViewModel::kinds() const
{
    return kindTiles(kAllKinds, m_type);
}

void AddVehicleViewModel::setType(const QString &type)
{
    if (m_type == type || !kAllKinds.contains(type))
        return;
    m_type = type;
    emit updated();
}

QString AddVehicleViewModel::formKey() const
{
    // A kind that is neither the car nor towed gets the motor form.
    return m_type == u"car" ? QStringLiteral("car") : isTowedKind(m_type) ? QStringLiteral("towed") : QStringLiteral("motor");
}

void AddVehicleViewModel::setPlate(const QString &plate)
{
    if (m_plate == plate)
        return;
    m_plate = plate;
    emit updated();
}

bool AddVehicleViewModel::showLink() const
{
    return (m_type == u"tractor" || m_type == u"truck") && linkedTachoName().has_value();
}

QString AddVehicleViewModel::linkText() const
{
    return say("Свържи с тахографа {name}", {arg("name", linkedTachoName().value_or(QString()))});
}

void AddVehicleViewModel::setLinkTacho(bool on)
{
    if (m_linkTacho == on)
        return;
    m_linkTacho = on;
    emit updated();
}

QString AddVehicleViewModel::buttonText() const
{
    return say("Добави {type}", {arg("type", vehicleLabel(m_type).toLower())});
}

void AddVehicleViewModel::attach(VehicleSpecsFormModel *form)
{
    if (!form)
        return;
    // The towed and car flags come from the kind held at this moment, so the kind has to be set
    // before the form is attached.
    form->configure(std::nullopt, isTowedKind(m_type), m_type == u"car");
    follow(this, form, {});
}

void AddVehicleViewModel::save()
{
    if (m_saving || !m_session)
        return;
    run(linkedTachoName());
}

QCoro::Task<void> AddVehicleViewModel::run(std::optional<QString> tachoName)
{
    // Plate and kind are copied, so edits made while the request is pending do not affect it.
    const QString plate = normalPlate(m_plate);
    const QString type = m_type;
    const bool towed = isTowedKind(type);
    // The length is measured after normalPlate(): three remaining characters are refused, four are
    // accepted.
    if (plate.size() < 4) {
        m_error = say("Въведи регистрационния номер");
        emit updated();
        co_return;
    }
    // Only a car or a van may be created without specs.
    if (!m_specs && type != u"car" && type != u"van") {
        m_error = towed ? say("Попълни дължината и осите") : say("Попълни теглото, осите, размерите и евро категорията");
        emit updated();
        co_return;
    }
    QPointer<AddVehicleViewModel> self(this);
    QPointer<Session> session = m_session;
    m_saving = true;
    m_error.clear();
    emit updated();

    Json data = Json::object();
    // Specs with a null value are dropped; without specs the object is sent empty.
    if (m_specs)
        for (auto it = m_specs->begin(); it != m_specs->end(); ++it)
            if (!it.value().is_null())
                data[it.key()] = it.value();
    // Repeats the kind test of showLink(), because m_linkTacho can still be on after the kind was
    // changed from truck to van.
    const bool mayLink = (type == u"tractor" || type == u"truck") && m_linkTacho;
    const std::optional<QString> name = mayLink ? tachoName : std::nullopt;

    std::exception_ptr failure;
    try {
        auto create = session->createOwnVehicle(plate, data, name, type);
        const std::optional<VehicleRef> made = co_await std::move(create);
        // A new motor vehicle is boarded at once only when nothing is being driven. The session is
        // tested again because it may have gone during the wait.
        if (made && !towed && session && !session->assignment()) {
            Session::BoardRequest request;
            request.vehicleId = made->id;
            request.trailerChosen = true;
            auto board = session->board(request);
            co_await std::move(board);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_saving = false;
    if (failure) {
        m_error = failureText(failure);
        emit updated();
        co_return;
    }
    emit updated();
    // The creator is notified before the page is asked to close. After a failure neither happens,
    // and the page stays open with m_error.
    if (m_created)
        m_created();
    emit closeRequested();
}

} // namespace corvane::ui::vehicles
