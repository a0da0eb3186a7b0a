// The tachograph pages: the chooser embedded in a card and as the change page (a second truck's
// tachograph in range at a weaker signal), the three Bluetooth issue cards, the pairing guide's
// steps 1, 3, 5 and 6 and its done page (linked, and still waiting), and the per-day km sheet.
#include "stage.h"

#include "demo_tacho.h"
#include "fake_ble_central.h"
#include "tacho_rig.h"
#include "ui/tacho/day_km_sheet.h"

#include <QQuickItem>

#include <memory>

namespace corvane::screens {

namespace {

const QUrl kPartsPage(QStringLiteral("qrc:/qt/qml/CorvaneScreens/TachoPartsPage.qml"));
const QUrl kGuide(QStringLiteral("qrc:/qt/qml/Corvane/Tacho/TachoGuide.qml"));
const QUrl kChangePage(QStringLiteral("qrc:/qt/qml/Corvane/Tacho/ChangePage.qml"));

// "choose": nothing chosen, two tachographs in range; "linked": the demo tachograph chosen and
// linked; "off", "denied", "none": Bluetooth off, not allowed, missing.
class TachoServices {
public:
    TachoServices()
    {
        using Mode = demo::DemoTacho::Mode;
        Clock &clock = Clock::instance();
        m_choose = std::make_unique<demo::DemoTacho>(clock, Mode::choose);
        m_rig.add(QStringLiteral("choose"), m_choose->central(), std::nullopt);
        m_linked = std::make_unique<demo::DemoTacho>(clock, Mode::chosen);
        auto &sim = m_linked->tachograph();
        m_rig.add(QStringLiteral("linked"), m_linked->central(), std::pair{sim.deviceId(), sim.device().name});
        m_off = std::make_unique<demo::DemoTacho>(clock, Mode::btOff);
        m_off->central().turnOnWorks = false;
        m_rig.add(QStringLiteral("off"), m_off->central(), std::nullopt);
        m_denied = std::make_unique<fakes::FakeBleCentral>(clock);
        m_denied->permission = false;
        m_denied->permissionOnRequest = false;
        m_rig.add(QStringLiteral("denied"), *m_denied, std::nullopt);
        m_none = std::make_unique<fakes::FakeBleCentral>(clock);
        m_none->setAdapterState(BleAdapterState::unsupported);
        m_rig.add(QStringLiteral("none"), *m_none, std::nullopt);
    }

    tacho::TachoService *service(const QString &name) const { return m_rig.service(name); }

private:
    std::unique_ptr<demo::DemoTacho> m_choose, m_linked, m_off;
    std::unique_ptr<fakes::FakeBleCentral> m_denied, m_none;
    TachoRig m_rig;
};

TachoServices &services()
{
    static TachoServices instance;
    return instance;
}

QVariant serviceOf(const QString &name) { return QVariant::fromValue<QObject *>(services().service(name)); }

// The chooser in a card, once the scan has found both tachographs.
bool chooser(Stage &s)
{
    tacho::TachoService *choose = services().service(QStringLiteral("choose"));
    if (!s.waitFor([&] { return choose->nearby().size() >= 2; }, std::chrono::seconds(20)))
        return false;
    return s.push(kPartsPage, QStringLiteral("shownChooser"), {{QStringLiteral("service"), serviceOf(QStringLiteral("choose"))}});
}

bool issueCard(Stage &s, const QString &service)
{
    if (!s.waitFor([&] { return services().service(service)->bleIssue().has_value(); }, std::chrono::seconds(20)))
        return false;
    return s.push(kPartsPage, QStringLiteral("shownIssue"),
                  {{QStringLiteral("service"), serviceOf(service)}, {QStringLiteral("part"), QStringLiteral("issue")}});
}

// The guide on page `index` (0-based; 6 is the done page).
bool guide(Stage &s, int index, const QString &service)
{
    if (!s.push(kGuide, QStringLiteral("pages"), {{QStringLiteral("service"), serviceOf(service)}}))
        return false;
    QQuickItem *page = s.find(QStringLiteral("pages"));
    while (page && !page->property("model").isValid())
        page = page->parentItem();
    QObject *model = page ? qvariant_cast<QObject *>(page->property("model")) : nullptr;
    if (!model)
        return false;
    QMetaObject::invokeMethod(model, "go", Q_ARG(int, index));
    s.pause(std::chrono::milliseconds(400));
    return true;
}

// The km sheet of the signed-in app, over the linked tachograph.
bool kmSheet(Stage &s)
{
    if (!s.signedIn())
        return false;
    QQuickItem *root = s.find(QStringLiteral("homeShell"));
    if (!root || !ui::tacho::DayKmSheetModel::showDayKm(root, services().service(QStringLiteral("linked"))))
        return false;
    s.pause(std::chrono::milliseconds(600));
    return true;
}

} // namespace

void addTachoPages(PageTable &pages)
{
    pages.push_back({QStringLiteral("tacho-chooser"), chooser});
    pages.push_back({QStringLiteral("tacho-chooser-page"), [](Stage &s) {
                         chooser(s);
                         return s.push(kChangePage, QStringLiteral("changeChooser"),
                                       {{QStringLiteral("service"), serviceOf(QStringLiteral("choose"))}});
                     }});
    for (const char *name : {"off", "denied", "none"}) {
        const QString service = QString::fromLatin1(name);
        pages.push_back({QStringLiteral("tacho-ble-") + service, [service](Stage &s) { return issueCard(s, service); }});
    }
    for (int step = 1; step <= 6; ++step) {
        pages.push_back({QStringLiteral("tacho-guide-%1").arg(step),
                         [step](Stage &s) { return guide(s, step - 1, QStringLiteral("choose")); }});
    }
    pages.push_back({QStringLiteral("tacho-guide-done-linked"), [](Stage &s) {
                         tacho::TachoService *linked = services().service(QStringLiteral("linked"));
                         return s.waitFor([&] { return linked->link() == tacho::TachoLink::connected; },
                                          std::chrono::seconds(20))
                             && guide(s, 6, QStringLiteral("linked"));
                     }});
    pages.push_back({QStringLiteral("tacho-guide-done-waiting"),
                     [](Stage &s) { return guide(s, 6, QStringLiteral("choose")); }});
    pages.push_back({QStringLiteral("tacho-km-sheet"), kmSheet});
}

} // namespace corvane::screens
