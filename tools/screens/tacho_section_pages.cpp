// The tachograph tab in the demo tachograph's states (the ones `corvane-demo --tacho=<state>`
// shows): driving, pause, weekly rest, no card, a crew, lost after a read, and the wait for the
// first times. Each state is read by a tachograph service of its own, linked to a demo tachograph
// of its own; the page is the app's tachograph section over that service.
#include "stage.h"

#include "api/session.h"
#include "core/clock.h"
#include "demo_tacho.h"
#include "fake_app_lifecycle.h"
#include "platform/preferences.h"
#include "tacho/tacho_files.h"
#include "tacho/tacho_service.h"

#include <QDir>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace corvane::screens {

namespace {

const QUrl kSection(QStringLiteral("qrc:/qt/qml/Corvane/TachoSection/TachoSection.qml"));

// One demo tachograph in a state with the service that reads it.
struct Rig {
    std::unique_ptr<demo::DemoTacho> tacho;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<tacho::TachoService> service;
    QCoro::Task<void> start;
};

class Rigs {
public:
    Rigs() : m_files(Clock::instance()) {}

    // The rig of a state, made on first use; "extracting" is made afresh each time, as its wait
    // for the first times lasts 45 s.
    Rig &rig(const QString &state)
    {
        auto it = m_rigs.find(state);
        if (it != m_rigs.end() && state != u"extracting")
            return *it->second;
        auto rig = std::make_unique<Rig>();
        Clock &clock = Clock::instance();
        rig->tacho = std::make_unique<demo::DemoTacho>(clock);
        rig->prefs = std::make_unique<Preferences>(QDir(m_dir.path()).filePath(state + QStringLiteral(".ini")));
        rig->tacho->setUp(state == u"extracting" ? QStringLiteral("driving") : state, *rig->prefs);
        if (state == u"extracting")
            rig->tacho->tachograph().silentRequests = 1'000'000; // linked, but no answer comes
        rig->service = std::make_unique<tacho::TachoService>(rig->tacho->central(), clock, *rig->prefs, m_lifecycle, m_files);
        rig->start = rig->service->start();
        Rig &out = *rig;
        m_rigs[state] = std::move(rig);
        return out;
    }

private:
    QTemporaryDir m_dir;
    fakes::FakeAppLifecycle m_lifecycle;
    tacho::TachoFiles m_files;
    std::map<QString, std::unique_ptr<Rig>> m_rigs;
};

Rigs &rigs()
{
    static Rigs instance;
    return instance;
}

// The state is reached when the service shows it.
bool reached(const QString &state, const tacho::TachoService &s)
{
    using tacho::TachoLink;
    if (state == u"extracting")
        return s.link() == TachoLink::connected;
    if (state == u"no-card")
        return s.card1() == false && s.gps();
    if (state == u"lost")
        return s.remaining() && s.link() != TachoLink::connected;
    if (state == u"two-cards")
        return s.remaining() && s.driver2() && s.usage();
    return s.remaining() && s.accumulated() && s.usage() && s.gps();
}

bool open(Stage &s, const QString &state)
{
    if (!s.signedIn())
        return false;
    Rig &rig = rigs().rig(state);
    tacho::TachoService &service = *rig.service;
    if (!s.waitFor([&] { return reached(state, service); }, std::chrono::seconds(60)))
        return false;
    const QString shown = state == u"extracting" ? QStringLiteral("dashExtracting") : QStringLiteral("dashHero");
    return s.push(kSection, shown,
                  {{QStringLiteral("service"), QVariant::fromValue<QObject *>(&service)},
                   {QStringLiteral("session"), QVariant::fromValue<QObject *>(&s.session())}});
}

} // namespace

void addTachoSectionPages(PageTable &pages)
{
    for (const char *state : {"driving", "pause", "weekly-rest", "no-card", "two-cards", "lost", "extracting"}) {
        const QString name = QString::fromLatin1(state);
        pages.push_back({QStringLiteral("tacho-") + name, [name](Stage &s) { return open(s, name); }});
    }
}

} // namespace corvane::screens
