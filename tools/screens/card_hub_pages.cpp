// The driver card pages against the demo company: the card page idle, during a download, after
// a refused one and with its files open, and the daily-distance sheet. The card page reads a tachograph service of its own,
// linked to a demo tachograph, that keeps its card files in the app's store.
#include "stage.h"

#include "core/clock.h"
#include "demo_tacho.h"
#include "fake_app_lifecycle.h"
#include "platform/preferences.h"
#include "tacho/tacho_files.h"
#include "tacho/tacho_service.h"
#include "ui/tacho/day_km_sheet.h"

#include <QDir>
#include <QQuickItem>
#include <QTemporaryDir>

#include <memory>

namespace corvane::screens {

namespace {

const QUrl kCardPage(QStringLiteral("qrc:/qt/qml/Corvane/CardHub/CardDownloadScreen.qml"));

// One tachograph service linked to a demo tachograph with a larger card, so that a picture can
// catch its download half way.
class DemoCardTacho {
public:
    DemoCardTacho() : m_tacho(Clock::instance(), demo::DemoTacho::Mode::chosen)
    {
        m_tacho.tachograph().cards[1] = m_tacho.tachograph().cards[1].repeated(8);
        m_prefs = std::make_unique<Preferences>(QDir(m_dir.path()).filePath(QStringLiteral("card.ini")));
        m_prefs->setString(tacho::TachoService::kDeviceIdKey, m_tacho.tachograph().deviceId());
        m_prefs->setString(tacho::TachoService::kDeviceNameKey, m_tacho.tachograph().device().name);
        m_service = std::make_unique<tacho::TachoService>(m_tacho.central(), Clock::instance(), *m_prefs, m_lifecycle,
                                                          tacho::TachoFiles::instance());
        m_start = m_service->start();
    }
    tacho::TachoService &service() { return *m_service; }
    fakes::SimulatedTachograph &tachograph() { return m_tacho.tachograph(); }
    bool linked() const { return m_service->link() == tacho::TachoLink::connected && m_service->card1(); }

private:
    QTemporaryDir m_dir;
    demo::DemoTacho m_tacho;
    fakes::FakeAppLifecycle m_lifecycle;
    std::unique_ptr<Preferences> m_prefs;
    std::unique_ptr<tacho::TachoService> m_service;
    QCoro::Task<void> m_start;
};

DemoCardTacho &demoTacho()
{
    static DemoCardTacho instance;
    return instance;
}

// Signed in, linked, with no download running, at the card page with its reports in.
bool cardPage(Stage &s)
{
    DemoCardTacho &t = demoTacho();
    if (!s.signedIn() || !s.waitFor([&] { return t.linked() && !t.service().downloadSlot(); }, std::chrono::seconds(120)))
        return false;
    return s.push(kCardPage, QStringLiteral("cardHub"), {{QStringLiteral("service"), QVariant::fromValue<QObject *>(&t.service())}})
           && s.waitFor([&] { return s.text(QStringLiteral("hubSubtitle")).contains(QStringLiteral(".20")); });
}

bool idle(Stage &s) { return cardPage(s); }

bool downloading(Stage &s)
{
    DemoCardTacho &t = demoTacho();
    return cardPage(s) && s.click(QStringLiteral("downloadButton"))
           && s.waitFor([&] { return t.service().downloadBytes().value_or(0) > 40 * 1024; }, std::chrono::seconds(60));
}

bool failed(Stage &s)
{
    DemoCardTacho &t = demoTacho();
    if (!cardPage(s))
        return false;
    t.tachograph().refuseCard = 0x22;
    const bool shown = s.click(QStringLiteral("downloadButton"))
                       && s.waitFor([&] {
                              QQuickItem *error = s.find(QStringLiteral("downloadError"));
                              return error && !error->property("text").toString().isEmpty();
                          }, std::chrono::seconds(60));
    t.tachograph().refuseCard = 0;
    return shown;
}

// The card page with its files card open on the downloads so far.
bool filesOpen(Stage &s)
{
    return cardPage(s) && s.shows(QStringLiteral("filesTile_header")) && s.click(QStringLiteral("filesTile_header"))
           && s.shows(QStringLiteral("fileRow_0"));
}

bool dayKmSheet(Stage &s)
{
    DemoCardTacho &t = demoTacho();
    if (!s.signedIn() || !s.waitFor([&] { return t.linked(); }, std::chrono::seconds(60)))
        return false;
    return ui::tacho::DayKmSheetModel::showDayKm(s.find(QStringLiteral("homeShell")), &t.service()) && s.shows(QStringLiteral("dayKmRow_3"));
}

} // namespace

void addCardHubPages(PageTable &pages)
{
    pages.push_back({QStringLiteral("card-hub"), idle});
    pages.push_back({QStringLiteral("card-hub-error"), failed});
    pages.push_back({QStringLiteral("card-hub-downloading"), downloading});
    pages.push_back({QStringLiteral("card-hub-files"), filesOpen});
    pages.push_back({QStringLiteral("day-km-sheet"), dayKmSheet});
}

} // namespace corvane::screens
