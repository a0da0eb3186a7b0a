// The tachograph tab in the demo tachograph's states (the ones `corvane-demo --tacho=<state>`
// shows): driving, pause, weekly rest, no card, a crew, lost after a read, and the wait for the
// first times. Each state is read by a tachograph service of its own, linked to a demo tachograph
// of its own; the page is the app's tachograph section over that service.
#include "stage.h"

#include "api/session.h"
#include "demo_tacho.h"
#include "tacho_rig.h"

#include <memory>
#include <vector>

namespace corvane::screens {

namespace {

const QUrl kSection(QStringLiteral("qrc:/qt/qml/Corvane/TachoSection/TachoSection.qml"));

// The demo tachographs of the states with the services that read them.
class Rigs {
public:
    // The service of a state, made on first use; "extracting" is made afresh each time, as its wait
    // for the first times lasts 45 s.
    tacho::TachoService &rig(const QString &state)
    {
        if (state != u"extracting")
            if (tacho::TachoService *made = m_rig.service(state))
                return *made;
        auto tacho = std::make_unique<demo::DemoTacho>(Clock::instance(), demo::DemoTacho::Mode::chosen);
        if (state == u"extracting")
            tacho->tachograph().silentRequests = 1'000'000; // linked, but no answer comes
        demo::DemoTacho &t = *tacho;
        m_tachos.push_back(std::move(tacho));
        const QString name = state == u"extracting" ? state + QString::number(m_tachos.size()) : state;
        return m_rig.add(name, t.central(), [&](Preferences &prefs) {
            t.setUp(state == u"extracting" ? QStringLiteral("driving") : state, prefs);
        });
    }

private:
    std::vector<std::unique_ptr<demo::DemoTacho>> m_tachos;
    TachoRig m_rig;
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
    tacho::TachoService &service = rigs().rig(state);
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
