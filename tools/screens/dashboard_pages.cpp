// The dashboard parts pages (not pages of the app): the building blocks, the extracting view and
// the activity swatches; the gauges, allowance rows and day strips; the rules sheet; the remaining-
// time hero while driving, during a break, in a weekly rest and while waiting for the first times;
// and the second driver's page with a crew's second card and without one. Each state is read by a
// tachograph service of its own from one of the demo's simulated tachographs.
#include "stage.h"

#include "demo_tacho.h"
#include "tacho_rig.h"

#include <QHash>

#include <memory>
#include <vector>

namespace corvane::screens {

namespace {

const QUrl kPartsPage(QStringLiteral("qrc:/qt/qml/CorvaneScreens/DashboardPartsPage.qml"));
const QUrl kHeroPage(QStringLiteral("qrc:/qt/qml/CorvaneScreens/HeroPage.qml"));
const QUrl kGaugesPage(QStringLiteral("qrc:/qt/qml/CorvaneScreens/GaugesPage.qml"));
const QUrl kRulesPage(QStringLiteral("qrc:/qt/qml/CorvaneScreens/RulesPage.qml"));
const QUrl kSecondDriverPage(QStringLiteral("qrc:/qt/qml/CorvaneScreens/SecondDriverPage.qml"));

// The tachograph's raw minute values by slot for one state: remaining 0 to the break, 2 the break,
// 3 rest left, 6 driving today, 7 daily rest in, 8 its length, 12-14 compensations; accumulated 0
// driving since the break, 5 the current rest.
struct State {
    const char *name;
    QHash<int, int> remaining;
    QHash<int, int> accumulated;
    int workingState;
    bool crew = false; // a second driver's card in slot 2
};

const State kStates[] = {
    {"driving", {{0, 35}, {2, 45}, {6, 190}, {7, 330}, {8, 660}}, {{0, 235}, {5, 0}}, 3},
    {"pause", {{0, 270}, {2, 45}, {3, 15}, {6, 190}, {7, 330}, {8, 660}}, {{0, 0}, {5, 30}}, 0},
    {"weekly", {{0, 270}, {3, 0}, {6, 540}, {12, 120}, {13, 300}, {14, 0}}, {{0, 0}, {5, 1500}}, 0},
    {"crew", {{0, 200}, {2, 45}, {6, 120}}, {{0, 70}, {5, 0}}, 3, true},
};

// One service per state, linked to a demo tachograph; the last one's tachograph is out of range.
class DemoHeroes {
public:
    DemoHeroes()
    {
        Clock &clock = Clock::instance();
        for (const State &s : kStates) {
            auto tacho = std::make_unique<demo::DemoTacho>(clock, demo::DemoTacho::Mode::chosen);
            auto &sim = tacho->tachograph();
            sim.workingState = s.workingState;
            if (s.crew) {
                sim.card2 = true;
                sim.driver2Surname = QStringLiteral("GEORGIEV");
                sim.driver2FirstNames = QStringLiteral("STOYAN");
                sim.driver2TwoWeekMin = 4100;
            }
            for (auto it = s.remaining.begin(); it != s.remaining.end(); ++it)
                sim.remaining[it.key()] = it.value();
            for (auto it = s.accumulated.begin(); it != s.accumulated.end(); ++it)
                sim.accumulated[it.key()] = it.value();
            m_rig.add(QString::fromLatin1(s.name), tacho->central(), std::pair{sim.deviceId(), sim.device().name});
            m_tachos.push_back(std::move(tacho));
        }
        m_nobody = std::make_unique<fakes::FakeBleCentral>(clock);
        m_rig.add(QStringLiteral("waiting"), *m_nobody,
                  std::pair{QStringLiteral("00:1A:7D:DA:71:99"), QStringLiteral("DTCO 4.1 0099999")});
    }

    tacho::TachoService *service(const QString &name) const { return m_rig.service(name); }
    // The linked services have read their times once, the crew's also its second driver.
    bool ready() const
    {
        for (const auto &[name, s] : m_rig.services()) {
            if (name != u"waiting" && !(s->remaining() && s->accumulated() && s->lastPollAt()))
                return false;
            if (name == u"crew" && !(s->driver2() && s->driver2TwoWeekMin()))
                return false;
        }
        return true;
    }

private:
    std::vector<std::unique_ptr<demo::DemoTacho>> m_tachos;
    std::unique_ptr<fakes::FakeBleCentral> m_nobody;
    TachoRig m_rig;
};

DemoHeroes &heroes()
{
    static DemoHeroes instance;
    return instance;
}

bool parts(Stage &s) { return s.push(kPartsPage, QStringLiteral("partsPage")); }

// A page over the service of one state, once the linked services have read their times.
bool withService(Stage &s, const QUrl &page, const QString &shown, const QString &state)
{
    DemoHeroes &h = heroes();
    if (!s.waitFor([&] { return h.ready(); }, std::chrono::seconds(30)))
        return false;
    return s.push(page, shown, {{QStringLiteral("service"), QVariant::fromValue<QObject *>(h.service(state))}});
}

} // namespace

tacho::TachoService *linkedTacho(Stage &stage, const QString &state)
{
    DemoHeroes &h = heroes();
    return stage.waitFor([&] { return h.ready(); }, std::chrono::seconds(30)) ? h.service(state) : nullptr;
}

void addDashboardPages(PageTable &pages)
{
    pages.push_back({QStringLiteral("dashboard-parts"), parts});
    pages.push_back({QStringLiteral("dashboard-gauges"),
                     [](Stage &s) { return s.push(kGaugesPage, QStringLiteral("gaugesPage")); }});
    pages.push_back({QStringLiteral("dashboard-rules"),
                     [](Stage &s) { return s.push(kRulesPage, QStringLiteral("rulesTitle")); }});
    for (const char *state : {"driving", "pause", "weekly", "waiting"}) {
        const QString name = QString::fromLatin1(state);
        pages.push_back({QStringLiteral("dashboard-hero-") + name,
                         [name](Stage &s) { return withService(s, kHeroPage, QStringLiteral("heroPage"), name); }});
    }
    // The second driver with a card in slot 2, and without one (the service that finds no tachograph).
    for (const char *state : {"crew", "waiting"}) {
        const QString name = QString::fromLatin1(state);
        const QString page = name == u"crew" ? QStringLiteral("dashboard-second-driver")
                                             : QStringLiteral("dashboard-second-driver-nocard");
        pages.push_back({page, [name](Stage &s) {
                             return withService(s, kSecondDriverPage, QStringLiteral("secondDriverPage"), name);
                         }});
    }
}

} // namespace corvane::screens
