#include "demo_tacho.h"

#include "platform/preferences.h"
#include "tacho/live_values.h"
#include "tacho/tacho_service.h"
#include "tacho/usage_tracker.h"
#include "tacho/vdo_protocol.h"
#include "card_image_builder.h"
#include "demo_crew.h"
#include "demo_roads.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace corvane::demo {

namespace {

// The demo's motorway from Ayton to Beeford, driven there and back.
double motorwayKm() { return mapgen::DemoRoads::kMotorwayM / 1000; }

// The place and course `km` into the drive there and back.
std::pair<nav::Point, double> onTheDrive(double km)
{
    const auto &line = mapgen::demoRoads().motorway;
    const double lapKm = 2 * motorwayKm();
    const double at = std::fmod(km, lapKm);
    const bool back = at > motorwayKm();
    const double alongM = (back ? lapKm - at : at) * 1000;
    const std::size_t i = std::min(std::size_t(alongM / mapgen::DemoRoads::kStepM), line.size() - 2);
    const double f = std::clamp(alongM / mapgen::DemoRoads::kStepM - double(i), 0.0, 1.0);
    const double course = nav::bearingDeg(line[i], line[i + 1]);
    return {nav::lerp(line[i], line[i + 1], f), back ? std::fmod(course + 180, 360) : course};
}

// The raw minute values of one state by slot. Remaining: 0 driving to the break, 2 the break, 3 rest
// left, 6 driving left today, 7 daily rest in, 8 its length, 9 weekly driving left, 10 weekly rest
// in, 11 its length, 12-14 compensations. Accumulated: 0 driving since the break, 1 today, 2 two
// weeks, 3 this week, 5 the current rest, 8 the work day, 9 the week's work, 10 work without a
// break, 12-14 their limits.
struct Minutes {
    QHash<int, int> remaining;
    QHash<int, int> accumulated;
    int workingState;
};

const QHash<int, int> kWorkLimits{{8, 520}, {9, 2400}, {10, 140}, {12, 780}, {13, 3600}, {14, 360}};

Minutes minutesOf(const QString &state)
{
    if (state == u"pause")
        return {{{0, 270}, {2, 45}, {3, 15}, {6, 190}, {7, 330}, {8, 660}, {9, 1500}, {10, 4000}, {11, 1440}, {13, 300}},
                {{0, 0}, {1, crew::kDrivenTodayMin}, {2, 3000}, {3, 1860}, {5, 30}},
                0};
    if (state == u"weekly-rest")
        return {{{0, 270}, {3, 0}, {6, 540}, {9, 3360}, {11, 2700}, {12, 120}, {13, 300}, {14, 0}},
                {{0, 0}, {1, 0}, {2, 1800}, {3, 0}, {5, 2800}},
                0};
    // Driving today as the card's newest day tells it: 4 h 30 to the break, 9 h in the day.
    return {{{0, 270 - crew::kDrivenSinceBreakMin}, {2, 45}, {6, 540 - crew::kDrivenTodayMin}, {7, 330}, {8, 540}, {9, 1500},
             {10, 4000}, {11, 1440}, {13, 300}},
            {{0, crew::kDrivenSinceBreakMin}, {1, crew::kDrivenTodayMin}, {2, 3000}, {3, 1860}, {5, 0}},
            3};
}

} // namespace

QStringList DemoTacho::states()
{
    return {QStringLiteral("driving"),   QStringLiteral("pause"),     QStringLiteral("weekly-rest"),
            QStringLiteral("no-card"),   QStringLiteral("two-cards"), QStringLiteral("lost")};
}

bool DemoTacho::setUp(const QString &state, Preferences &prefs)
{
    if (!states().contains(state))
        return false;
    const Minutes m = minutesOf(state);
    m_tacho.workingState = m.workingState;
    for (auto it = m.remaining.begin(); it != m.remaining.end(); ++it)
        m_tacho.remaining[it.key()] = it.value();
    for (auto it = m.accumulated.begin(); it != m.accumulated.end(); ++it)
        m_tacho.accumulated[it.key()] = it.value();
    if (m.workingState != 0)
        for (auto it = kWorkLimits.begin(); it != kWorkLimits.end(); ++it)
            m_tacho.accumulated[it.key()] = it.value();
    // The app counts the allowances itself, so the tracker shows and can be corrected.
    m_tacho.tenHourDaysUsed = 255;
    m_tacho.reducedRestsUsed = 255;
    if (state == u"no-card")
        m_tacho.card1 = false;
    if (state == u"two-cards") {
        m_tacho.card2 = true;
        m_tacho.driver2Surname = QStringLiteral("GEORGIEV");
        m_tacho.driver2FirstNames = QStringLiteral("STOYAN");
        m_tacho.driver2TwoWeekMin = 4100;
    }
    m_loseAfterRead = state == u"lost";
    if (state != u"driving" && state != u"lost" && state != u"two-cards") { // standing at the parking
        const nav::Point parking = mapgen::placeOf(mapgen::demoRoadside("s10"));
        m_tacho.gnss = fakes::SimulatedTachograph::gnssRecord(true, parking.lat, parking.lng, 0, 0, m_clock.nowUtc());
    }

    prefs.setString(tacho::TachoService::kDeviceIdKey, m_tacho.deviceId());
    prefs.setString(tacho::TachoService::kDeviceNameKey, m_tacho.device().name);

    // The driver's tracker: a reduced weekly rest that ended six days ago and a ten-hour day this week.
    const QDateTime now = m_clock.nowUtc();
    tacho::UsageTracker usage;
    usage.state.longRests << tacho::LongRest{now.addDays(-6), 1600, QStringLiteral("weekly")};
    const QDateTime monday = tacho::weekStart(now);
    usage.state.extendedDays << tacho::dayText(monday.date() < now.date() ? now.addDays(-1) : now);
    const auto name = m_tacho.dataFor(tacho::did::driver1Name);
    const QString driver = tacho::decodeDriverName(name.value_or(QByteArray()));
    if (!driver.isEmpty())
        usage.save(prefs, driver);
    prefs.sync();
    return true;
}

std::optional<DemoTacho::Mode> DemoTacho::modeNamed(const QString &name)
{
    if (name.isEmpty() || states().contains(name))
        return Mode::chosen;
    if (name == u"choose")
        return Mode::choose;
    if (name == u"bt-off")
        return Mode::btOff;
    return std::nullopt;
}

DemoTacho::DemoTacho(Clock &clock, Mode mode, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_mode(mode)
    , m_central(clock)
    , m_tacho(m_central, QStringLiteral("00:1A:7D:DA:71:13"), QLatin1String(crew::kTachographName))
{
    m_tacho.device().rssi = -58;
    if (mode == Mode::choose)
        m_central.addDevice(QStringLiteral("00:1A:7D:DA:72:40"), QStringLiteral("DTCO 4.1 0031877"), -84);
    if (mode == Mode::btOff)
        m_central.setAdapterState(BleAdapterState::poweredOff);
    m_tacho.workingState = 3; // driving
    // The demo's driver and truck.
    m_tacho.driver1Surname = crew::cardSurname();
    m_tacho.driver1FirstNames = crew::cardFirstNames();
    m_tacho.plate = QLatin1String(crew::kTruckPlate);
    // A driver card of the usual size in slot 1, for the card download.
    m_tacho.cards[1] = fakes::CardImageBuilder()
                           .cardNumber(QLatin1String(crew::kCardNumber))
                           .holder(crew::cardSurname(), crew::cardFirstNames())
                           .size(26 * 1024)
                           .build();
    tick();
    m_clock.every(std::chrono::seconds(1), this, [this] { tick(); });
}

void DemoTacho::prepare(Preferences &prefs, const QString &state)
{
    if (m_mode == Mode::chosen) {
        setUp(state.isEmpty() ? QStringLiteral("driving") : state, prefs);
        return;
    }
    prefs.remove(tacho::TachoService::kDeviceIdKey);
    prefs.remove(tacho::TachoService::kDeviceNameKey);
    prefs.sync();
}

void DemoTacho::tick()
{
    // Out of range once the first round of live values has been read.
    if (m_loseAfterRead && m_tacho.requests.size() >= 12) {
        m_loseAfterRead = false;
        m_tacho.device().inRange = false;
        m_central.dropLink(m_tacho.deviceId());
    }
    // The central records every exchange for tests; the demo runs for hours.
    m_central.calls.clear();
    m_central.writes.clear();
    if (++m_seconds % 60 == 0)
        m_tacho.passMinute();
    if (m_tacho.workingState != 3)
        return; // standing still
    const double km = kSpeedKmh / 3600.0;
    m_tacho.odometerKm += km;
    m_along += km;
    const auto [at, course] = onTheDrive(m_along);
    m_tacho.gnss = fakes::SimulatedTachograph::gnssRecord(true, at.lat, at.lng, kSpeedKmh, course, m_clock.nowUtc());
}

} // namespace corvane::demo
