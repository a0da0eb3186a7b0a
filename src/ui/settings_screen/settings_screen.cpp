/*
 * Turns the state of the session, tachograph, activity zone, offline maps, screen care and
 * language into the texts and flags of the settings page, and passes the driver's changes back to
 * those services. Construction first subscribes to the services' change signals, then starts two
 * reads in the background. Getters compute their values from the services on each call, so a
 * change needs no more than the updated signal; the long-stop value is the exception, held here
 * once read. The static line functions hold the wording and take plain values, which the member
 * overloads of the same name collect for them.
 */
#include "ui/settings_screen/settings_screen.h"

#include "api/session.h"
#include "core/json.h"
#include "i18n/lang.h"
#include "i18n/tr.h"
#include "offline/offline_maps.h"
#include "parking/long_stop_prompter.h"
#include "platform/preferences.h"
#include "tacho/card_activity.h"
#include "ui/card_activity_screen/activity_zone.h"
#include "ui/home_shell.h"
#include "ui/log.h"
#include "ui/settings_screen/run_logged.h"
#include "ui/navigator.h"
#include "ui/offline/map_style_model.h"
#include "ui/offline/offline_maps_model.h"
#include "ui/root_view.h"
#include "ui/screen_care.h"
#include "ui/tacho/tacho_chooser.h"
#include "ui/vehicles/garage_screen.h"

#include <QUrl>

#include <cmath>

namespace corvane::ui::settings {

namespace {


const QUrl kVoicePage(QStringLiteral("qrc:/qt/qml/Corvane/Settings/VoiceSettingsScreen.qml"));
const QUrl kOfflineMapsPage(QStringLiteral("qrc:/qt/qml/Corvane/Offline/OfflineMapsScreen.qml"));
const QUrl kMapStylePage(QStringLiteral("qrc:/qt/qml/Corvane/Offline/MapStyleScreen.qml"));
const QUrl kChangePinPage(QStringLiteral("qrc:/qt/qml/Corvane/ChangePinScreen.qml"));

// Copied into each page as it is built, so a later useSources does not reach pages that already
// exist.
SettingsViewModel::Sources g_sources;

} // namespace

void SettingsViewModel::useSources(Sources sources) { g_sources = sources; }

SettingsViewModel::SettingsViewModel(QObject *parent)
    : SettingsViewModel(g_sources, parent)
{
}

// Session and tachograph are resolved once, here, and held in QPointers that turn null when the
// service is destroyed. The other services are looked up again at each use, through the accessors
// below.
SettingsViewModel::SettingsViewModel(Sources sources, QObject *parent)
    : QObject(parent)
    , m_session(sources.session ? sources.session : RootView::appSession())
    , m_tacho(sources.tacho ? sources.tacho : corvane::tacho::TachoService::instance())
    , m_sources(sources)
{
    // Connected before the reads start, so a change signalled during the loading already reaches
    // the page.
    follow();
    // A QCoro task starts at once and runs on when its handle is dropped, so neither read holds up
    // the constructor.
    runLogged(activities().load(), "reading the activity zone");
    runLogged(readLongStop(), "reading the long-stop setting");
}

void SettingsViewModel::follow()
{
    // One signal serves the whole page: the properties share updated as their NOTIFY signal, so
    // QML reads the bindings again whichever service changed. With this as the context object the
    // connections end with the page.
    const auto rebuild = [this] { emit updated(); };
    if (m_session)
        connect(m_session, &Session::changed, this, rebuild);
    if (m_tacho)
        connect(m_tacho, &corvane::tacho::TachoService::changed, this, rebuild);
    connect(&activities(), &corvane::tacho::CardActivities::changed, this, rebuild);
    connect(&maps(), &corvane::offline::OfflineMaps::changed, this, rebuild);
    connect(&care(), &ScreenCare::changed, this, rebuild);
    connect(&Lang::instance(), &Lang::changed, this, rebuild);
}

// A service given in Sources wins over the process-wide one. The pointer is neither owned nor
// guarded, so it has to outlive the page; the same holds for the three accessors that follow.
Navigator &SettingsViewModel::navigator() const
{
    return m_sources.navigator ? *m_sources.navigator : Navigator::instance();
}
ScreenCare &SettingsViewModel::care() const { return m_sources.care ? *m_sources.care : ScreenCare::instance(); }
corvane::offline::OfflineMaps &SettingsViewModel::maps() const
{
    return m_sources.maps ? *m_sources.maps : corvane::offline::OfflineMaps::instance();
}
corvane::tacho::CardActivities &SettingsViewModel::activities() const
{
    return m_sources.activities ? *m_sources.activities : corvane::tacho::CardActivities::instance();
}

// --- the lines ---

QString SettingsViewModel::tachoLine(corvane::tacho::TachoLink link, const std::optional<QString> &deviceName)
{
    // Decided before the name is looked at, so a device name is not shown in this state.
    if (link == corvane::tacho::TachoLink::choose)
        return i18n::tr(QStringLiteral("търси се…"));
    // An absent name and one of blanks alone both end up empty here and read as no device chosen.
    const QString name = deviceName.value_or(QString()).trimmed();
    if (name.isEmpty())
        return i18n::tr(QStringLiteral("не е избран"));
    QString state;
    // The choose state has already returned above and is listed to keep the switch complete;
    // without a default the compiler can warn about a link state added later. A device "T1" that
    // is connected gives "T1 · свързан".
    switch (link) {
    case corvane::tacho::TachoLink::connected:
        state = i18n::tr(QStringLiteral("свързан"));
        break;
    case corvane::tacho::TachoLink::error:
        state = i18n::tr(QStringLiteral("няма връзка"));
        break;
    case corvane::tacho::TachoLink::choose:
    case corvane::tacho::TachoLink::searching:
    case corvane::tacho::TachoLink::connecting:
        state = i18n::tr(QStringLiteral("свързва се…"));
        break;
    }
    return name + QStringLiteral(" · ") + state;
}

QString SettingsViewModel::protectLine(bool hot, std::optional<double> tempC)
{
    if (!hot)
        return i18n::tr(QStringLiteral("Картината се мести с 1–2 пиксела; по-често при дълго ползване и топъл телефон"));
    // A missing reading counts as 0 degrees, so with a threshold above zero it leads to the reason
    // of two hours without a break. The comparison takes the unrounded value and rounding serves
    // the text alone: 43.6 is shown as 44.
    const double t = tempC.value_or(0.0);
    const QString why = t >= ScreenCare::hotTempC
        ? i18n::tr(QStringLiteral("телефонът е топъл ({t}°)"), {{QStringLiteral("t"), qint64(std::lround(t))}})
        : i18n::tr(QStringLiteral("над 2 ч без почивка"));
    return i18n::tr(QStringLiteral("Сега по-силна: {why}"), {{QStringLiteral("why"), why}});
}

QString SettingsViewModel::mapsLine(int installed, qint64 totalBytes, bool downloading)
{
    // Returned before the size and the download flag are looked at, so both show only from one
    // installed map on.
    if (installed <= 0)
        return i18n::tr(QStringLiteral("Изтегли държавите, през които минаваш"));
    QString line = i18n::tr(QStringLiteral("{count} изтеглени · {size}"),
                      {{QStringLiteral("count"), installed},
                       {QStringLiteral("size"), ui::offline::OfflineMapsModel::fmtSize(totalBytes)}});
    if (downloading)
        line += QStringLiteral(" · ") + i18n::tr(QStringLiteral("тегли се…"));
    return line;
}

QString SettingsViewModel::garageLine(const std::optional<Assignment> &assignment)
{
    if (!assignment)
        return i18n::tr(QStringLiteral("Превозни средства и ремаркета – добави своето"));
    QString line = i18n::tr(QStringLiteral("Караш {vehicle}"), {{QStringLiteral("vehicle"), assignment->label()}});
    const VehicleRef &v = assignment->vehicle;
    // Routing needs all six, whatever the kind of vehicle.
    const bool missing = !v.maxWeightKg || !v.axles || !v.heightCm || !v.widthCm || !v.lengthCm || !v.emissionClass;
    // One absent value out of the six is enough for the suffix, and the line does not say which
    // one: a vehicle labelled "A" without axles gives "Караш A · липсват данни за маршрута".
    if (missing)
        line += QStringLiteral(" · ") + i18n::tr(QStringLiteral("липсват данни за маршрута"));
    return line;
}

QString SettingsViewModel::profileName() const
{
    if (!m_session || !m_session->user())
        return {};
    return json::stringOr(*m_session->user(), "name");
}

QString SettingsViewModel::profileLines() const
{
    // The lone newline keeps the shape of the signed-in text, e-mail above and company below, with
    // both lines empty.
    if (!m_session || !m_session->user())
        return QStringLiteral("\n");
    return json::stringOr(*m_session->user(), "email") + QLatin1Char('\n') + m_session->companyName();
}

QString SettingsViewModel::tachoLine() const
{
    // The same words the static overload gives for an empty name, so a missing service and a
    // missing device look alike.
    if (!m_tacho)
        return i18n::tr(QStringLiteral("не е избран"));
    return tachoLine(m_tacho->link(), m_tacho->deviceName());
}

// Shown without a session too; only a session with a light vehicle hides the row.
bool SettingsViewModel::showZone() const { return !m_session || !m_session->lightVehicle(); }

QString SettingsViewModel::zoneLine() const
{
    return activity::activityZoneName(activities().zoneChoice(), activities().phoneZone());
}

QString SettingsViewModel::locale() const { return Lang::instance().locale(); }

QString SettingsViewModel::speedUnit() const
{
    return m_session ? m_session->speedUnit() : QStringLiteral("kmh");
}

QString SettingsViewModel::mapsLine() const
{
    // A download counts as running while the list has an entry, whatever state that entry is in.
    return mapsLine(int(maps().installed().size()), maps().totalBytes(), !maps().downloads().isEmpty());
}

QString SettingsViewModel::mapStyleLine() const
{
    return m_session ? ui::offline::MapStyleModel::currentName(*m_session) : QString();
}

// Without a session the switches it keeps, this one and the two for cameras, read as off.
bool SettingsViewModel::stopsDetailed() const { return m_session && m_session->stopsDetailed(); }

QString SettingsViewModel::stopsLine() const
{
    return stopsDetailed() ? i18n::tr(QStringLiteral("име, вид, почивка")) : i18n::tr(QStringLiteral("само км и време"));
}

bool SettingsViewModel::camerasOn() const { return m_session && m_session->camerasOn(); }
bool SettingsViewModel::camerasRestricted() const { return m_session && m_session->camerasRestricted(); }
bool SettingsViewModel::oled() const { return care().oled(); }
bool SettingsViewModel::protect() const { return care().protect(); }
QString SettingsViewModel::protectLine() const { return protectLine(care().hot(), care().tempC()); }
bool SettingsViewModel::showGarage() const { return m_session && m_session->isIndividual(); }

QString SettingsViewModel::garageLine() const
{
    return garageLine(m_session ? m_session->assignment() : std::nullopt);
}

// The garage and trailer rows exclude each other: the garage needs an individual's session, this
// row an assignment in a session that is not an individual's. Without a session neither shows.
bool SettingsViewModel::showTrailer() const
{
    return m_session && m_session->assignment() && !m_session->isIndividual();
}

QString SettingsViewModel::trailerLine() const
{
    // Three cases read as none: no session, no assignment, and an assignment without a trailer.
    // The order matters, as each test guards the next.
    if (!m_session || !m_session->assignment() || !m_session->assignment()->trailer)
        return i18n::tr(QStringLiteral("без"));
    return m_session->assignment()->trailer->plate;
}

bool SettingsViewModel::pinWarning() const { return m_session && m_session->pinChangeRequired(); }

QString SettingsViewModel::pinLine() const
{
    return pinWarning() ? i18n::tr(QStringLiteral("PIN-ът вече трябва да е 6 цифри")) : i18n::tr(QStringLiteral("важи и в уеб панела"));
}

// --- the actions ---

void SettingsViewModel::changeTacho()
{
    if (m_tacho)
        ui::tacho::ChangePageModel::change(m_tacho);
}

void SettingsViewModel::pickZone(QQuickItem *context)
{
    // The item is a parameter and not a capture, because parameters are copied into the coroutine
    // frame while captures would die with this temporary lambda at the first suspension. Awaiting
    // inside also yields the void task that runLogged takes.
    runLogged([](QQuickItem *item) -> QCoro::Task<void> { co_await activity::pickActivityZone(item); }(context),
             "choosing the activity zone");
}

// The tab to open next is recorded before the language is set, so it is in place when the rebuild
// comes. Choosing the current language leaves the tab alone but still calls set.
void SettingsViewModel::setLanguage(const QString &code)
{
    // The app is built anew in the new language; the driver comes back to this page.
    if (code != Lang::instance().locale())
        HomeShellController::openNextOn(QStringLiteral("more"));
    runLogged(Lang::instance().set(code), "changing the language");
}

// Emits nothing itself: the row is read again when the session signals a change. The other setters
// that go through the session work the same way.
void SettingsViewModel::setSpeedUnit(const QString &unit)
{
    if (m_session)
        m_session->setSpeedUnit(unit);
}

void SettingsViewModel::openVoice() { navigator().push(kVoicePage); }
void SettingsViewModel::openOfflineMaps() { navigator().push(kOfflineMapsPage); }
void SettingsViewModel::openMapStyle() { navigator().push(kMapStylePage); }
void SettingsViewModel::openChangePin() { navigator().push(kChangePinPage); }

void SettingsViewModel::setStopsDetailed(bool on)
{
    if (m_session)
        m_session->setStopsDetailed(on);
}

QCoro::Task<void> SettingsViewModel::readLongStop()
{
    // The page may be destroyed while the read is suspended, so no member may be touched after the
    // await until this pointer has been tested.
    QPointer<SettingsViewModel> self(this);
    const bool on = co_await parking::LongStopPrompter::enabled(m_sources.prefs);
    if (!self)
        co_return;
    // Filling the optional also unlocks the switch, since longStopReady asks only whether a value
    // is there. If the read throws, this line is not reached and the switch stays on and locked.
    m_longStop = on;
    emit updated();
}

// The switch moves at once and the store follows in the background; a failed store is logged and
// does not change the value shown.
void SettingsViewModel::setLongStop(bool on)
{
    m_longStop = on;
    emit updated();
    runLogged(parking::LongStopPrompter::setEnabled(on, m_sources.prefs), "storing the long-stop setting");
}

void SettingsViewModel::setCameras(bool on)
{
    // The empty second argument leaves the restriction out of the change, just as
    // setCamerasRestricted leaves out the first.
    if (m_session)
        m_session->setCameras(on, std::nullopt);
}

void SettingsViewModel::setCamerasRestricted(bool on)
{
    // The switch is locked while cameras are off; its stored value stays.
    if (m_session && m_session->camerasOn())
        m_session->setCameras(std::nullopt, on);
}

void SettingsViewModel::setOled(bool on) { care().setOled(on); }
void SettingsViewModel::setProtect(bool on) { care().setProtect(on); }

void SettingsViewModel::openGarage() { vehicles::GarageViewModel::open(this, {}); }

void SettingsViewModel::lock()
{
    if (m_session)
        m_session->lock();
}

void SettingsViewModel::signOut(bool yes)
{
    // This may return before the sign-out is done, and a failure ends up in the log, not with the
    // caller.
    if (yes && m_session)
        runLogged(m_session->logout(), "signing out");
}

} // namespace corvane::ui::settings
