/*
 * Checks the settings page's models directly, with no QML: the functions that build row texts, the
 * rows over a session, the version row and the voice page. The session tests first script the fake
 * server and bring the session to ready, and only then build a SettingsViewModel from the
 * fixture's sources. They call its setters and read the result back from the model and from the
 * session, screen care or preferences behind it. Work that ends later is awaited with run or
 * waitUntil. Expected texts are Bulgarian, so a test that switches the shared language has to
 * switch it back.
 */
#include "settings_fixture.h"

#include "fake_app_lifecycle.h"
#include "fake_tts.h"
#include "parking/long_stop_prompter.h"
#include "ui/settings_screen/version_row.h"
#include "ui/settings_screen/voice_settings_screen.h"

#include <QSignalSpy>
#include <QTimeZone>

using namespace corvane;
using namespace corvane::test;
using namespace corvane::ui::settings;
using fakes::Reply;
using tacho::TachoLink;

namespace {

// Holds the shared Lang instance in English for one scope. The destructor puts Bulgarian back even
// after a failed EXPECT, because later tests in the same process compare Bulgarian texts. Give the
// object a name: an unnamed temporary would end with its own statement.
struct InEnglish {
    InEnglish() { run(Lang::instance().set(Lang::kEnglish)); }
    ~InEnglish() { run(Lang::instance().set(Lang::kBulgarian)); }
};

} // namespace

// --- the lines ---

TEST(SettingsLines, TachographLineFollowsTheLinkAndTheName)
{
    // The link is looked at before the name: under choose a known name makes no difference. A name
    // that is blank once trimmed counts as none, so "  " gives the same text as nullopt, while "
    // DTCO 1 " loses its spaces before the state is appended.
    const struct {
        TachoLink link;
        std::optional<QString> name;
        const char *line;
    } cases[] = {
        {TachoLink::choose, QStringLiteral("DTCO 1"), "търси се…"},
        {TachoLink::choose, std::nullopt, "търси се…"},
        {TachoLink::connected, std::nullopt, "не е избран"},
        {TachoLink::connected, QStringLiteral("  "), "не е избран"},
        {TachoLink::connected, QStringLiteral(" DTCO 1 "), "DTCO 1 · свързан"},
        {TachoLink::error, QStringLiteral("DTCO 1"), "DTCO 1 · няма връзка"},
        {TachoLink::searching, QStringLiteral("DTCO 1"), "DTCO 1 · свързва се…"},
        {TachoLink::connecting, QStringLiteral("DTCO 1"), "DTCO 1 · свързва се…"},
    };
    // The cases share one source line, so a failure prints the link's number and the name to tell
    // which one broke.
    for (const auto &c : cases)
        EXPECT_EQ(SettingsViewModel::tachoLine(c.link, c.name), QString::fromUtf8(c.line))
            << int(c.link) << " " << c.name.value_or("<none>").toStdString();
}

TEST(SettingsLines, ProtectionLineSaysWhyItIsStronger)
{
    // Expected whenever the first argument is false, whatever the temperature: 45.0 gives the same
    // text as no reading.
    const QString calm = QStringLiteral("Картината се мести с 1–2 пиксела; по-често при дълго ползване и топъл телефон");
    // With the first argument true the temperature picks the reason. From 40.0 up the phone's
    // warmth is named in whole degrees (41.4 shows 41°); below that, or without a reading, the two
    // hours without a break are named. The 39.9 case pins that the limit is tested before
    // rounding, since a rounded 40 would blame the phone.
    const struct {
        bool hot;
        std::optional<double> tempC;
        QString line;
    } cases[] = {
        {true, 41.4, QStringLiteral("Сега по-силна: телефонът е топъл (41°)")},
        {true, 40.0, QStringLiteral("Сега по-силна: телефонът е топъл (40°)")},
        {true, 39.9, QStringLiteral("Сега по-силна: над 2 ч без почивка")},
        {true, std::nullopt, QStringLiteral("Сега по-силна: над 2 ч без почивка")},
        {false, 45.0, calm},
        {false, std::nullopt, calm},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SettingsViewModel::protectLine(c.hot, c.tempC), c.line) << c.tempC.value_or(-1);
    // Declared after the loop, so the Bulgarian cases have already run when the language changes.
    InEnglish english;
    EXPECT_EQ(SettingsViewModel::protectLine(true, 41.4), "Stronger now: the phone is warm (41°)");
}

TEST(SettingsLines, OfflineMapsLineCountsSizesAndShowsARunningDownload)
{
    // With nothing downloaded the line is an invitation, not "0".
    EXPECT_EQ(SettingsViewModel::mapsLine(0, 0, false), "Изтегли държавите, през които минаваш");
    // Sizes use decimal units: 1,234,567,890 bytes over 10^9 is 1.23, shown as 1,2 GB. Dividing by
    // 2^30 would give 1.15 and show 1,1.
    EXPECT_EQ(SettingsViewModel::mapsLine(2, 1'234'567'890, true), "2 изтеглени · 1,2 GB · тегли се…");
    EXPECT_EQ(SettingsViewModel::mapsLine(2, 1'234'567'890, false), "2 изтеглени · 1,2 GB");
    // Megabytes are shown without decimals, so 45.6 becomes 46. The Bulgarian word after the count
    // is the same for one as for two.
    EXPECT_EQ(SettingsViewModel::mapsLine(1, 45'600'000, false), "1 изтеглени · 46 MB");
    InEnglish english;
    // The decimal separator follows the language too: 1.2 here, 1,2 in Bulgarian.
    EXPECT_EQ(SettingsViewModel::mapsLine(2, 1'234'567'890, true), "2 downloaded · 1.2 GB · downloading…");
}

TEST(SettingsLines, GarageLineNamesTheBoardingAndMissingRouteData)
{
    // Goes through Assignment::fromJson so the line is tested on parsed data. The default trailer
    // is a null value under a key that is present, not an absent key.
    const auto boarded = [](Json vehicle, Json trailer = Json()) {
        Json a{{"vehicle", vehicle}};
        a["trailer"] = trailer;
        return Assignment::fromJson(a);
    };
    Json full{{"id", 1},          {"plate", "CA1234AB"},  {"type", "truck"},     {"max_weight_kg", 18000},
              {"axles", 2},       {"height_cm", 400},     {"width_cm", 255},     {"length_cm", 1650},
              {"emission_class", "euro6"}};
    // One absent value out of the six route values in the full vehicle is enough to bring up the
    // note.
    Json noWidth = full;
    noWidth.erase("width_cm");
    Json car{{"id", 2}, {"plate", "CA7777CC"}, {"type", "car"}};
    EXPECT_EQ(SettingsViewModel::garageLine(std::nullopt), "Превозни средства и ремаркета – добави своето");
    EXPECT_EQ(SettingsViewModel::garageLine(boarded(full)), "Караш CA1234AB");
    // This trailer has no measurements and the line still carries no note, so the note here
    // depends on the vehicle's data.
    EXPECT_EQ(SettingsViewModel::garageLine(boarded(full, Json{{"id", 9}, {"plate", "CB5678XX"}, {"type", "trailer"}})),
              "Караш CA1234AB + CB5678XX");
    EXPECT_EQ(SettingsViewModel::garageLine(boarded(noWidth)), "Караш CA1234AB · липсват данни за маршрута");
    // A car needs no data to be routed, but the row still says which values are not given.
    EXPECT_EQ(SettingsViewModel::garageLine(boarded(car)), "Караш CA7777CC · липсват данни за маршрута");
}

// --- the rows over the session ---

using SettingsRows = SettingsFixture;

TEST_F(SettingsRows, CompanyDriverWithATruckSeesTheTrailerRowAndNoGarage)
{
    // The tractor carries its full route data and a semitrailer, and readyWith leaves the driver a
    // company. That company is what keeps the garage row away.
    Json a{{"vehicle", truck("CA1234AB", "tractor", true)},
           {"trailer", Json{{"id", 9}, {"plate", "CB5678XX"}, {"type", "semitrailer"}}}};
    readyWith(a);
    SettingsViewModel vm(sources());
    EXPECT_TRUE(vm.showTrailer());
    EXPECT_EQ(vm.trailerLine(), "CB5678XX");
    EXPECT_FALSE(vm.showGarage());
    EXPECT_TRUE(vm.showZone());
    EXPECT_EQ(vm.profileName(), "Иван");
    EXPECT_EQ(vm.profileLines(), "ivan@example.test\nТранс ООД");

    // Changed on the session and read from the model with no wait between, so the model must not
    // keep an old copy of the unit.
    session->setSpeedUnit(QStringLiteral("mph"));
    EXPECT_EQ(vm.speedUnit(), "mph");
}

TEST_F(SettingsRows, TrailerRowSaysNoneWithoutATrailer)
{
    // A null trailer under a boarded truck keeps the row and changes only its text. The row is
    // hidden in the tests where a car or nothing is boarded.
    readyWith(Json{{"vehicle", truck("CA1234AB")}, {"trailer", nullptr}});
    SettingsViewModel vm(sources());
    EXPECT_TRUE(vm.showTrailer());
    EXPECT_EQ(vm.trailerLine(), "без");
}

TEST_F(SettingsRows, PersonalAccountSeesTheGarageAndNoTrailerRow)
{
    // The last argument marks the account as individual and removes its company, which brings up
    // the garage row.
    readyWith(Json{{"vehicle", truck("CA7777CC", "car")}, {"trailer", nullptr}}, true);
    SettingsViewModel vm(sources());
    EXPECT_TRUE(vm.showGarage());
    EXPECT_EQ(vm.garageLine(), "Караш CA7777CC · липсват данни за маршрута");
    EXPECT_FALSE(vm.showTrailer());
    EXPECT_FALSE(vm.showZone()) << "a light vehicle hides the activity zone";
    // The line break stays although there is no company: the second line is empty, not dropped.
    EXPECT_EQ(vm.profileLines(), "ivan@example.test\n");
}

TEST_F(SettingsRows, NothingBoardedShowsTheZoneAndNoTrailer)
{
    // A null assignment means nothing is boarded. The account is individual as in the car test,
    // where the zone is hidden, so it is the light vehicle that hides the zone and not the kind of
    // account.
    readyWith(Json(), true);
    SettingsViewModel vm(sources());
    EXPECT_TRUE(vm.showZone());
    EXPECT_FALSE(vm.showTrailer());
    EXPECT_EQ(vm.garageLine(), "Превозни средства и ремаркета – добави своето");
    EXPECT_EQ(vm.zoneLine(), "UTC (като тахографа)");
}

TEST_F(SettingsRows, RestrictedCamerasKeepTheirValueWhileCamerasAreOff)
{
    readyWith(Json());
    SettingsViewModel vm(sources());
    QSignalSpy updated(&vm, &SettingsViewModel::updated);
    // Set while cameras are on, so there is a true value that the refused change below could lose.
    vm.setCamerasRestricted(true);
    EXPECT_TRUE(vm.camerasRestricted());
    vm.setCameras(false);
    EXPECT_FALSE(vm.camerasOn());
    vm.setCamerasRestricted(false);
    EXPECT_TRUE(vm.camerasRestricted()) << "locked while cameras are off";
    vm.setCameras(true);
    EXPECT_TRUE(vm.camerasRestricted());
    // Three calls change something: restricted on, cameras off, cameras on. The refused call need
    // not signal, and extra signals are allowed.
    EXPECT_GE(updated.count(), 3);
}

TEST_F(SettingsRows, PinRowWarnsWhileAChangeIsRequired)
{
    // Calls startReady itself because readyWith builds its own user and takes no flag for a
    // required change.
    Json user = driver();
    user["pin_change_required"] = true;
    startReady(user);
    SettingsViewModel vm(sources());
    EXPECT_TRUE(vm.pinWarning());
    EXPECT_EQ(vm.pinLine(), "PIN-ът вече трябва да е 6 цифри");
}

TEST_F(SettingsRows, ScreenCareRowsFollowTheService)
{
    readyWith(Json());
    SettingsViewModel vm(sources());
    QSignalSpy updated(&vm, &SettingsViewModel::updated);
    vm.setOled(true);
    // Read from the care object as well as from the model, to show that the setter reaches the
    // service given in the sources.
    EXPECT_TRUE(care.oled());
    EXPECT_TRUE(vm.oled());
    vm.setProtect(false);
    EXPECT_FALSE(vm.protect());
    EXPECT_GE(updated.count(), 2);
}

TEST_F(SettingsRows, LongStopSwitchIsOnAndLockedUntilItsValueIsRead)
{
    // Off is stored before the model exists. The row shows on until the value is read, so only a
    // stored off can prove that the reading took place.
    run(parking::LongStopPrompter::setEnabled(false, sandbox.prefs.get()));
    readyWith(Json());
    SettingsViewModel vm(sources());
    // The read may or may not have finished by now, so the provisional value is checked only while
    // the row is still waiting.
    if (!vm.longStopReady()) {
        EXPECT_TRUE(vm.longStopOn()) << "shown on until read";
    }
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return vm.longStopReady(); }));
    EXPECT_FALSE(vm.longStopOn());
    vm.setLongStop(true);
    EXPECT_TRUE(vm.longStopOn());
    // Read from the preferences and not from the model, to prove that the new value was stored.
    EXPECT_TRUE(run(parking::LongStopPrompter::enabled(sandbox.prefs.get())));
}

TEST_F(SettingsRows, OnlyTheSignOutAnswerSignsOut)
{
    readyWith(Json());
    SettingsViewModel vm(sources());
    // The argument is the dialog's answer; false must leave the session as it was.
    vm.signOut(false);
    EXPECT_EQ(session->state(), SessionState::ready);
    vm.signOut(true);
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return session->state() == SessionState::needLogin; }));
}

TEST_F(SettingsRows, LockAsksForThePin)
{
    readyWith(Json());
    SettingsViewModel vm(sources());
    // Locking takes effect before the call returns, so the state is read at once, while signing
    // out has to be awaited.
    vm.lock();
    EXPECT_EQ(session->state(), SessionState::needPin);
}

TEST_F(SettingsRows, RowsOpenTheirPages)
{
    readyWith(Json());
    SettingsViewModel vm(sources());
    vm.openVoice();
    vm.openOfflineMaps();
    vm.openMapStyle();
    vm.openChangePin();
    // The pages land on the fixture's own navigator in the order of the calls. Only file names are
    // compared, so a page may move to another folder without breaking this.
    QStringList pages;
    for (int i = 0; i < navigator.rowCount(); ++i)
        pages << navigator.data(navigator.index(i), ui::Navigator::SourceRole).toUrl().fileName();
    EXPECT_EQ(pages, (QStringList{"VoiceSettingsScreen.qml", "OfflineMapsScreen.qml", "MapStyleScreen.qml",
                                  "ChangePinScreen.qml"}));
}

// --- the version row ---

namespace {
// These two answer the version row's question about the installed package, one with build 57, the
// same as the fixture's updater, and one with nothing.
QCoro::Task<std::optional<PackageInfo>> package57() { co_return PackageInfo{"1.4.0", "57"}; }
QCoro::Task<std::optional<PackageInfo>> noPackage() { co_return std::nullopt; }
} // namespace

TEST(VersionLines, StoreLineAndLastCheck)
{
    EXPECT_EQ(VersionRowModel::storeName("microsoft_store"), "Microsoft Store");
    EXPECT_EQ(VersionRowModel::storeName("huawei_appgallery"), "AppGallery");
    EXPECT_EQ(VersionRowModel::storeName("direct"), std::nullopt);
    // The 59 seconds show that the time is cut to the minute: rounding would give 14:08.
    const QDateTime at(QDate(2025, 3, 12), QTime(14, 7, 59));
    EXPECT_EQ(VersionRowModel::linesFor(QStringLiteral("microsoft_store"), at),
              "Новите версии идват от Microsoft Store\nПоследна проверка 14:07");
    // With no store name the line speaks of the app's own checks, and with no time the second line
    // is left out.
    EXPECT_EQ(VersionRowModel::linesFor(QStringLiteral("direct"), std::nullopt),
              "Нови версии се проверяват при пускане и на всеки 6 ч");
    // The expected version and build are literals and have to change together with the ones built
    // into the app.
    EXPECT_EQ(VersionRowModel::builtPackage().version, "1.7.23");
    EXPECT_EQ(VersionRowModel::builtPackage().build, "601100");
}

using VersionRow = SettingsFixture;

TEST_F(VersionRow, TitleOnceThePackageIsKnown)
{
    // The package arrives through a coroutine, so the full title is awaited.
    VersionRowModel known([this] { return &updater; }, sandbox.clock, package57);
    EXPECT_TRUE(fakes::FakeServer::waitUntil([&] { return known.title() == "Версия 1.4.0 (57)"; }))
        << known.title().toStdString();
    VersionRowModel unknown([this] { return &updater; }, sandbox.clock, noPackage);
    EXPECT_EQ(unknown.title(), "Версия");
}

TEST_F(VersionRow, WithoutACheckerNothingIsChecked)
{
    // The updater is asked for through a function, which may answer null. A check then ends
    // without a message or a request.
    VersionRowModel row([] { return nullptr; }, sandbox.clock, package57);
    EXPECT_EQ(row.lines(), "Нови версии се проверяват при пускане и на всеки 6 ч");
    QSignalSpy messages(&row, &VersionRowModel::message);
    run(row.runCheck());
    EXPECT_EQ(messages.count(), 0);
    EXPECT_EQ(server.count("GET", "/v1/app/latest"), 0);
}

TEST_F(VersionRow, CheckTellsTheResultAndStampsTheLine)
{
    // Sofia is two hours ahead of UTC on 12 March, before summer time, so 12:07:30 UTC must appear
    // as 14:07. Without the zone the line would say 12:07.
    sandbox.clock.setLocalZone(QTimeZone("Europe/Sofia"));
    sandbox.clock.setNow(fromDateTime(QDateTime(QDate(2025, 3, 12), QTime(12, 7, 30), Qt::UTC)));
    VersionRowModel row([this] { return &updater; }, sandbox.clock, package57);
    QSignalSpy messages(&row, &VersionRowModel::message);
    run(row.runCheck());
    EXPECT_FALSE(row.busy());
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), "Имаш последната версия.");
    EXPECT_EQ(row.lines(), "Последна проверка 14:07");

    // Takes the place of the fixture's 204. The spy keeps the first message, so the second one is
    // at index 1.
    server.on("GET", "/v1/app/latest", Reply::empty(503));
    run(row.runCheck());
    ASSERT_EQ(messages.count(), 2);
    EXPECT_EQ(messages.at(1).at(0).toString(), "Няма връзка със сървъра – опитай пак.");
}

TEST_F(VersionRow, TwoQuickTapsRunOneCheck)
{
    VersionRowModel row([this] { return &updater; }, sandbox.clock, package57);
    QSignalSpy messages(&row, &VersionRowModel::message);
    row.check();
    // Busy is already set when check returns, and that is what makes the second tap a no-op.
    EXPECT_TRUE(row.busy());
    row.check();
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return messages.count() == 1; }));
    EXPECT_EQ(server.count("GET", "/v1/app/latest"), 1);
}

// --- the voice page ---

TEST(VoicePage, LoadsOnOpenAndOnEachReturnUntilClosed)
{
    // The engine and the lifecycle are declared outside the inner block so that they outlive the
    // page. The state changes after the block then show that a destroyed page no longer reacts.
    Sandbox sandbox;
    fakes::FakeTts tts(sandbox.prefs.get());
    fakes::FakeAppLifecycle lifecycle;
    // Counts the loads that were started, by their call to the engine. The page's own loads() is
    // what the test waits on, and by then the voices have been asked for as well.
    const auto loads = [&] { return int(tts.calls.count(QStringLiteral("prepare"))); };
    {
        VoiceSettingsModel page(tts, &lifecycle);
        EXPECT_EQ(loads(), 0);
        page.open();
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return page.loads() == 1; }));
        // The engine is prepared before its voices are asked for, and they are asked for in the
        // current language.
        EXPECT_EQ(tts.calls, (QStringList{"prepare", "voices:bg"}));
        EXPECT_EQ(page.note(), "Гласът работи на телефон и таблет (Android, iPhone, iPad).");

        lifecycle.setState(AppState::inactive);
        lifecycle.setState(AppState::paused);
        EXPECT_EQ(loads(), 1) << "only a return to the front loads";
        lifecycle.setState(AppState::resumed);
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return page.loads() == 2; }));

        // The page object is still alive here, so it is close alone that stops the loads on
        // return.
        page.close();
        lifecycle.setState(AppState::paused);
        lifecycle.setState(AppState::resumed);
        EXPECT_EQ(loads(), 2);
    }
    lifecycle.setState(AppState::paused);
    lifecycle.setState(AppState::resumed);
    EXPECT_EQ(loads(), 2) << "no loads after the page is gone";
}

TEST(VoicePage, WithAnEngineListsTheVoicesAndStoresTheChoice)
{
    Sandbox sandbox;
    fakes::FakeTts tts(sandbox.prefs.get());
    // The English voice must not appear in the list, because the app's language is Bulgarian.
    tts.scriptedVoices = {TtsVoice{"bg-1", true, "bg-BG", "Мария"}, TtsVoice{"bg-2", true, "bg-BG", "Петър"},
                          TtsVoice{"en-1", true, "en-GB", "Alan"}};
    // A null lifecycle is accepted; open alone then starts the load.
    VoiceSettingsModel page(tts, nullptr);
    page.open();
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return page.loads() == 1; }));
    // A star after a name marks the selected row, so one comparison covers names, order and
    // selection. Before a choice no row carries it.
    const auto names = [&] {
        QStringList out;
        for (const QVariant &row : page.voiceRows())
            out << row.toMap().value("name").toString() + (row.toMap().value("selected").toBool() ? "*" : "");
        return out;
    };
    EXPECT_EQ(names(), (QStringList{"Мария", "Петър"}));
    page.choose("bg-2");
    EXPECT_EQ(names(), (QStringList{"Мария", "Петър*"}));
    EXPECT_EQ(run(tts.chosen("bg")), "bg-2");
}
