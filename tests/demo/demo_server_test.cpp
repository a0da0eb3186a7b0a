/*
 * Checks what a driver's app gets from the demo server: accounts and PINs, maps, fleet, tasks,
 * card reports, distances and realtime messages. Each fixture test starts its own server process
 * and sandbox, so a change made in one test doesn't reach another. Calls go through the session or
 * straight through the client, with run() finishing each coroutine, while work in the background
 * is awaited with waitUntil. The expected names, ids and counts are those of the demo data, so a
 * change to that data has to be followed here.
 */
#include "api/api_error.h"
#include "api/client.h"
#include "api/session.h"
#include "demo_crew.h"
#include "demo_process.h"
#include "demo_tacho.h"
#include "fake_secure_store.h"
#include "tacho/card_analysis.h"
#include "tacho/travel_report.h"
#include "offline/offline_maps.h"
#include "tacho/day_distance.h"
#include "tacho/live_values.h"
#include "tacho/vdo_protocol.h"
#include "tacho/tacho_server.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <map>

namespace corvane::test {
namespace {

using fakes::FakeServer;

// The app's own client and session against the real demo server.
class DemoServerTest : public ::testing::Test {
protected:
    DemoServerTest()
    {
        client = std::make_unique<ApiClient>(sandbox.clock, *sandbox.prefs, secure, device);
        run(client->init());
        session = std::make_unique<Session>(*client, *sandbox.prefs);
    }

    // Login reports a refusal by throwing, so the state is checked only after a login that went
    // through. A failed ASSERT leaves just this helper, and the calling test goes on after it.
    void signIn()
    {
        ASSERT_FALSE(server.url.isEmpty()) << server.firstLine.toStdString();
        run(session->login(server.url, QStringLiteral("driver@example.test"), QStringLiteral("1234")));
        ASSERT_EQ(session->state(), SessionState::ready);
    }

    // Points into the session's own task list and is null when no task has the id. The pointer is
    // good only while that list stays as it is, so callers copy the task before a call that may
    // change it.
    const TaskModel *taskWithId(std::int64_t id) const
    {
        const auto &tasks = session->tasks();
        const auto it = std::find_if(tasks.begin(), tasks.end(), [id](const TaskModel &t) { return t.id == id; });
        return it == tasks.end() ? nullptr : &*it;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // session goes before the client it was built on, and the server process and the sandbox
    // outlive both.
    Sandbox sandbox;
    fakes::FakeSecureStore secure;
    DeviceInfo device;
    DemoServerProcess server;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<Session> session;
};

TEST_F(DemoServerTest, FirstLineNamesALoopbackAddress)
{
    EXPECT_TRUE(server.firstLine.startsWith(QLatin1String("listening http://127.0.0.1:"))) << server.firstLine.toStdString();
}

TEST_F(DemoServerTest, WrongPinsGetTheServersMessage)
{
    // Stays empty if the login is wrongly let through, and an empty optional is unequal to any
    // text, so the comparison below fails in that case too.
    std::optional<QString> refused;
    try {
        run(session->login(server.url, QStringLiteral("driver@example.test"), QStringLiteral("9999")));
    } catch (const ApiException &e) {
        refused = e.message();
    }
    EXPECT_EQ(refused, QStringLiteral("Грешен имейл или ПИН."));
    EXPECT_NE(session->state(), SessionState::ready);

    // Locked after signing in, a wrong PIN tells the attempts left and the right one unlocks.
    signIn();
    session->lock();
    // Unlike login, unlock doesn't throw on a wrong PIN: it returns the message to show, and
    // nothing when the PIN was right.
    EXPECT_EQ(run(session->unlock(QStringLiteral("0000"))), QStringLiteral("Грешен ПИН. (4)"));
    EXPECT_EQ(run(session->unlock(QStringLiteral("0001"))), QStringLiteral("Грешен ПИН. (3)"));
    EXPECT_EQ(run(session->unlock(QStringLiteral("1234"))), std::nullopt);
    EXPECT_EQ(session->state(), SessionState::ready);
}

TEST_F(DemoServerTest, EachDemoAccountSignsInAsItself)
{
    ASSERT_FALSE(server.url.isEmpty());
    struct Case {
        const char *email;
        bool individual;
        bool pinChange;
        const char *company;
    };
    for (const Case &c : {Case{"driver@example.test", false, false, "Демо Транс ООД"},
                          Case{"personal@example.test", true, false, ""},
                          Case{"newpin@example.test", false, true, "Демо Транс ООД"}}) {
        SCOPED_TRACE(c.email);
        run(session->login(server.url, QString::fromLatin1(c.email), QStringLiteral("1234")));
        ASSERT_EQ(session->state(), SessionState::ready);
        EXPECT_EQ(json::stringOr(*session->user(), "email"), QLatin1String(c.email));
        EXPECT_EQ(session->isIndividual(), c.individual);
        EXPECT_EQ(session->pinChangeRequired(), c.pinChange);
        EXPECT_EQ(session->companyName(), QString::fromUtf8(c.company));
        // The next case has to start signed out, so that its checks can't pass on the account
        // before it.
        run(session->logout());
    }
}

TEST_F(DemoServerTest, RegistrationFindsOneAddressTakenAndMakesAccountsOfOthers)
{
    ASSERT_FALSE(server.url.isEmpty());
    std::optional<Json> refused;
    try {
        run(session->registerAccount(server.url, QStringLiteral("Иван"), QStringLiteral("taken@example.test"),
                                     QStringLiteral("482915")));
    } catch (const ApiException &e) {
        refused = e.body();
    }
    ASSERT_TRUE(refused);
    EXPECT_EQ((*refused)["errors"]["email"][0], "Имейлът е зает.");
    EXPECT_NE(session->state(), SessionState::ready);

    run(session->registerAccount(server.url, QStringLiteral("Иван"), QStringLiteral(" Ivan@Mail.bg "),
                                 QStringLiteral("482915")));
    ASSERT_EQ(session->state(), SessionState::ready);
    EXPECT_TRUE(session->isIndividual());
    EXPECT_EQ(json::stringOr(*session->user(), "name"), QStringLiteral("Иван"));
    run(session->logout());
    // The new account signs in with its own PIN; a second registration of it is refused.
    run(session->login(server.url, QStringLiteral("ivan@mail.bg"), QStringLiteral("482915")));
    EXPECT_EQ(session->state(), SessionState::ready);
    run(session->logout());
    EXPECT_THROW(run(session->registerAccount(server.url, QStringLiteral("Иван"), QStringLiteral("ivan@mail.bg"),
                                              QStringLiteral("482915"))),
                 ApiException);
}

TEST_F(DemoServerTest, PinChangeClearsTheFlagAndOnlyTheNewPinUnlocks)
{
    ASSERT_FALSE(server.url.isEmpty());
    run(session->login(server.url, QStringLiteral("newpin@example.test"), QStringLiteral("1234")));
    ASSERT_TRUE(session->pinChangeRequired());
    // A wrong current PIN is refused with the plain message, without the count of attempts that
    // unlock adds.
    EXPECT_EQ(run(session->changePin(QStringLiteral("0000"), QStringLiteral("482915"))), QStringLiteral("Грешен ПИН."));
    EXPECT_EQ(run(session->changePin(QStringLiteral("1234"), QStringLiteral("482915"))), std::nullopt);
    EXPECT_FALSE(session->pinChangeRequired());

    session->lock();
    // The old PIN is now a wrong one like any other. Four attempts are left after it, so the wrong
    // PIN given to changePin above doesn't show in this count.
    EXPECT_EQ(run(session->unlock(QStringLiteral("1234"))), QStringLiteral("Грешен ПИН. (4)"));
    EXPECT_EQ(run(session->unlock(QStringLiteral("482915"))), std::nullopt);
    run(session->logout());
    run(session->login(server.url, QStringLiteral("newpin@example.test"), QStringLiteral("482915")));
    EXPECT_FALSE(session->pinChangeRequired()); // the server remembers the change
}

TEST_F(DemoServerTest, OfflineCountryMapsDownloadAndOpen)
{
    ASSERT_FALSE(server.url.isEmpty());
    offline::OfflineMaps maps(sandbox.clock, *sandbox.prefs, QDir(sandbox.dir.path()).filePath(QStringLiteral("maps")));
    run(maps.load());
    maps.useServer(server.url);
    // Not loading is no proof by itself, since it is also true of a list whose fetch hasn't begun.
    // Asking for countries as well makes the wait end only on a list that has arrived.
    ASSERT_TRUE(FakeServer::waitUntil([&] { return !maps.listLoading() && !maps.countries().empty(); }));
    EXPECT_EQ(maps.countries().size(), 9u);
    ASSERT_NE(maps.country(QStringLiteral("mk")), nullptr);
    EXPECT_GT(maps.country(QStringLiteral("mk"))->size, 3'000'000);
    maps.download(QStringLiteral("mk"));
    // The map's entry and the end of the work are awaited together, so the checks below don't look
    // at a download still being finished.
    ASSERT_TRUE(FakeServer::waitUntil([&] { return maps.installedMap(QStringLiteral("mk")) && !maps.busy(); }));
    EXPECT_EQ(maps.installedMap(QStringLiteral("mk"))->size, maps.country(QStringLiteral("mk"))->size);
    EXPECT_TRUE(maps.hasMaps()); // opened as a vector map
}

TEST_F(DemoServerTest, SignedInDriverReadsFleetTasksAndChat)
{
    signIn();
    EXPECT_EQ(session->companyName(), QStringLiteral("Демо Транс ООД"));
    // The realtime address has to carry the port of the HTTP address. The server takes a free port
    // at each start, so it is read from the URL and not written here.
    EXPECT_EQ(session->realtimeUrl(), QStringLiteral("ws://127.0.0.1:%1/app/demo-key").arg(QUrl(server.url).port()));

    ASSERT_TRUE(session->assignment());
    EXPECT_EQ(session->assignment()->vehicle.type, QStringLiteral("truck"));
    ASSERT_TRUE(session->assignment()->trailer);

    const auto vehicles = run(session->vehicles());
    ASSERT_EQ(vehicles.size(), 6u);
    EXPECT_EQ(vehicles[0].maxWeightKg, 40000);
    EXPECT_EQ(vehicles[0].heightCm, 400);
    QStringList types;
    for (const auto &v : vehicles)
        types << v.type;
    EXPECT_EQ(types, QStringList({"truck", "van", "truck", "car", "trailer", "semitrailer"}));

    ASSERT_EQ(session->tasks().size(), 3);
    QStringList stopStates;
    int requirements = 0, attachments = 0;
    for (const auto &t : session->tasks())
        for (const auto &s : t.stops) {
            stopStates << s.status;
            requirements += int(s.requirements.size());
            attachments += int(s.attachments.size());
        }
    // Only different statuses count: three stops that are all done would leave one entry and fail,
    // as the demo tasks are to show stops in at least three states.
    stopStates.removeDuplicates();
    EXPECT_GE(stopStates.size(), 3) << stopStates.join(u',').toStdString();
    EXPECT_GT(requirements, 0);
    EXPECT_GT(attachments, 0);

    ASSERT_EQ(session->messages().size(), 4);
    EXPECT_EQ(session->unread(), 3);
    run(session->markRead());
    // The messages are refreshed after the marking, so the zero has to hold for the refreshed list
    // and not just for the count kept before it.
    run(session->refreshMessages());
    EXPECT_EQ(session->unread(), 0);
}

TEST_F(DemoServerTest, CardReportsAnswerTheirStoresAndACardUploadIsTaken)
{
    signIn();
    const auto analysis = run(client->get(QStringLiteral("/my/tacho/analysis")));
    ASSERT_TRUE(analysis);
    EXPECT_TRUE(tacho::CardAnalysis::fromJson((*analysis)["analysis"]));
    const auto travel = run(client->get(QStringLiteral("/my/travel")));
    ASSERT_TRUE(travel);
    const auto report = tacho::TravelReport::fromJson(*travel);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->home, QStringLiteral("BG"));
    EXPECT_TRUE(run(client->get(QStringLiteral("/maps/bans/borders"))));

    QFile card(QDir(sandbox.dir.path()).filePath(QStringLiteral("C_1.DDD")));
    ASSERT_TRUE(card.open(QIODevice::WriteOnly));
    card.write("card");
    // Closed before the upload, because QFile buffers what is written and the upload opens the
    // file by its name. The content is just the word "card", so the test asks only that the answer
    // has an analysis, not what it says.
    card.close();
    const auto answer = run(client->upload(QStringLiteral("/tacho/files"), card.fileName(),
                                           {{QStringLiteral("kind"), QStringLiteral("card")}}));
    ASSERT_TRUE(answer);
    EXPECT_TRUE((*answer).contains("analysis"));
}

// The driver card's day as the card pages show it: driving in all, and the longest driving between
// two breaks of at least 45 minutes (rest or availability), with the minutes of its start and end.
struct CardDay {
    int drivingMin = 0;
    int longestRunMin = 0;
    // Minus one means no driving seen yet. Zero can't serve for that, as it is a real start:
    // midnight.
    int firstDrivingMin = -1;
    int lastDrivingMin = -1;
    bool complete = true;
};

// Sums up each day of one month's answer, with the run of driving starting from zero on each day.
// Driving 120, rest 30, driving 150, rest 45, driving 60 gives 330 minutes in all and a longest
// run of 270: the rest of 30 is too short to end the run, the one of 45 ends it, and the last 60
// start a new one.
std::map<QString, CardDay> cardDays(const Json &month)
{
    std::map<QString, CardDay> days;
    for (const Json &d : month["days"]) {
        CardDay day;
        day.complete = d.value("complete", true);
        int run = 0;
        for (const Json &s : d["segments"]) {
            const std::string kind = s.value("kind", std::string());
            const int minutes = s.value("minutes", 0);
            if (kind == "driving") {
                day.drivingMin += minutes;
                run += minutes;
                day.longestRunMin = std::max(day.longestRunMin, run);
                if (day.firstDrivingMin < 0)
                    day.firstDrivingMin = s.value("start_min", 0);
                day.lastDrivingMin = s.value("end_min", 0);
            } else if ((kind == "rest" || kind == "availability") && minutes >= 45) {
                // One segment has to reach 45 minutes by itself. Breaks of 15 and 30 minutes with
                // driving between them are not added up, and a segment of another kind neither
                // lengthens nor ends the run.
                run = 0;
            }
        }
        days[QString::fromStdString(d.value("date", std::string()))] = day;
    }
    return days;
}

// One driver, one truck and one set of days across the tachograph, the card reports, the
// infringements and the account: the tachograph's card holds the account's driver in Latin capitals
// and the reports' card the same name; the plate on the tachograph is the truck boarded, tasked and
// driven on the card's days; the tachograph's driving today is the card's newest day's, and every
// daily driving or break infringement tells the driving of its day on the card pages.
TEST_F(DemoServerTest, TachographCardReportsInfringementsAndAccountTellOfOneDriverTruckAndDays)
{
    signIn();
    FakeClock clock;
    demo::DemoTacho tachograph(clock, demo::DemoTacho::Mode::chosen);
    ASSERT_TRUE(tachograph.setUp(QStringLiteral("driving"), *sandbox.prefs));
    const auto &tacho = tachograph.tachograph();
    const QString onTacho = tacho::decodeDriverName(tacho.dataFor(tacho::did::driver1Name).value_or(QByteArray()));
    const QString plate = tacho::plateText(tacho.dataFor(tacho::did::registration).value_or(QByteArray()));

    ASSERT_TRUE(session->user());
    const QString account = json::stringOr(*session->user(), "name");
    EXPECT_EQ(demo::crew::latinCapitals(account), onTacho) << account.toStdString();
    const auto months = run(client->get(QStringLiteral("/my/tacho/activity/months")));
    const auto infringements = run(client->get(QStringLiteral("/my/tacho/infringements?lang=en")));
    const auto travel = run(client->get(QStringLiteral("/my/travel")));
    ASSERT_TRUE(months && infringements && travel);
    EXPECT_EQ(json::stringOr((*months)["card"], "holder_name"), account);
    EXPECT_EQ(json::stringOr((*infringements)["card"], "holder_name"), account);
    EXPECT_EQ(json::stringOr((*travel)["card"], "holder_name"), account);

    ASSERT_TRUE(session->assignment());
    EXPECT_EQ(session->assignment()->vehicle.plate, plate);
    for (const TaskModel &t : session->tasks())
        EXPECT_EQ(t.vehiclePlate.value_or(plate), plate) << t.title.toStdString();

    std::map<QString, CardDay> days;
    QStringList trucks;
    for (const Json &m : (*months)["months"]) {
        const auto month = run(client->get(QStringLiteral("/my/tacho/activity?month=%1&lang=en").arg(QString::fromStdString(m.get<std::string>()))));
        ASSERT_TRUE(month);
        // merge moves over only dates not yet held, so if two months told the same date, the day
        // read first would stay.
        days.merge(cardDays(*month));
        for (const Json &d : (*month)["days"])
            for (const Json &s : d["segments"])
                if (s.contains("vehicle"))
                    trucks << json::stringOr(s["vehicle"], "label");
    }
    trucks.removeDuplicates();
    EXPECT_TRUE(trucks.contains(plate)) << trucks.join(u',').toStdString() << " / " << plate.toStdString();

    // The newest day is recognised by being incomplete, not by its date. This relies on the card
    // having a single incomplete day, because the search stops at the first one in the order of
    // the map's keys.
    const auto newest = std::find_if(days.begin(), days.end(), [](const auto &d) { return !d.second.complete; });
    ASSERT_NE(newest, days.end());
    EXPECT_EQ(newest->second.drivingMin, tacho.accumulated[1]) << newest->first.toStdString();

    // Counts the infringements really compared. Without it, a change of titles would make the loop
    // skip them all and the test pass without checking anything.
    int told = 0;
    for (const Json &month : (*infringements)["months"])
        for (const Json &day : month["days"])
            for (const Json &i : day["infringements"]) {
                const QString title = json::stringOr(i, "title");
                // The kind is told by the English title, which is why the infringements are asked
                // for with lang=en.
                const bool daily = title == u"Daily driving exceeded", unbroken = title == u"No break after 4 h 30 min";
                if (!daily && !unbroken)
                    continue;
                const QString date = json::stringOr(day, "date");
                // Checked before the lookup below, because operator[] would add an empty day for
                // an unknown date and compare against its zeros.
                ASSERT_TRUE(days.count(date)) << "no card day " << date.toStdString();
                const CardDay &card = days[date];
                SCOPED_TRACE(date.toStdString());
                EXPECT_EQ(i.value("value_min", -1), daily ? card.drivingMin : card.longestRunMin) << title.toStdString();
                if (daily) {
                    // Minutes of the day become a clock time: 375 is 22500 seconds after midnight,
                    // so 06:15. addSecs wraps at midnight, so the minutes have to stay below 1440.
                    const QTime from = QTime(0, 0).addSecs(card.firstDrivingMin * 60), to = QTime(0, 0).addSecs(card.lastDrivingMin * 60);
                    EXPECT_EQ(json::stringOr(i, "from_local"), date + u'T' + from.toString(QStringLiteral("HH:mm")));
                    EXPECT_EQ(json::stringOr(i, "to_local"), date + u'T' + to.toString(QStringLiteral("HH:mm")));
                }
                ++told;
            }
    EXPECT_GE(told, 2);
}

// The Latin capitals of the driver card, from Bulgarian names.
TEST(DemoCrew, CardNamesAreTheBulgarianNamesInLatinCapitals)
{
    // The pairs hold the cases that aren't letter for letter: Щ becomes SHT, ь before о becomes Y,
    // Ъ becomes A, and Я is YA in Ясен but A after the И that ends Юлия. The hyphen is kept and an
    // empty name stays empty.
    const std::pair<const char *, const char *> cases[] = {
        {"Иван Петров", "IVAN PETROV"}, {"Щерьо Жеков", "SHTERYO ZHEKOV"}, {"Юлия Цанева-Чолакова", "YULIA TSANEVA-CHOLAKOVA"},
        {"Ясен Йорданов", "YASEN YORDANOV"}, {"Ирина Дъбова", "IRINA DABOVA"}, {"", ""}};
    for (const auto &[name, card] : cases)
        EXPECT_EQ(demo::crew::latinCapitals(QString::fromUtf8(name)), QString::fromUtf8(card)) << name;
}

TEST_F(DemoServerTest, GarageChangesShowInTheNextAnswer)
{
    signIn();
    // Asks the server for the garage at each call, so every check below sees the state after the
    // change just made. The vehicle is returned as a copy, because the list it was found in ends
    // with the loop.
    const auto find = [this](std::int64_t id) -> std::optional<VehicleRef> {
        for (const VehicleRef &v : run(session->garage()))
            if (v.id == id)
                return v;
        return std::nullopt;
    };
    const auto start = run(session->garage());
    ASSERT_EQ(start.size(), 6u);
    // One coupling seen from both ends: the first vehicle names the trailer's plate, and the fifth
    // names the plate of the vehicle pulling it.
    EXPECT_EQ(start[0].coupledTrailerPlate, QStringLiteral("CB 9012 EE"));
    EXPECT_EQ(start[4].coupledToPlate, QStringLiteral("CB 1234 AX"));
    EXPECT_EQ(run(session->vehicles())[2].driverName, QStringLiteral("Георги Иванов"));

    Json specs{{"max_weight_kg", 18000}, {"emission_class", "euro6"}};
    const auto made = run(session->createOwnVehicle("CA1111AA", specs, QStringLiteral("DTCO 1"), "truck"));
    ASSERT_TRUE(made);
    EXPECT_EQ(find(made->id)->maxWeightKg, 18000);
    // The null clears the stored weight, so the 18000 set at creation must be gone afterwards,
    // while the axles are added by the same call.
    run(session->updateVehicleSpecs(made->id, Json{{"axles", 2}, {"max_weight_kg", nullptr}}));
    EXPECT_EQ(find(made->id)->axles, 2);
    EXPECT_EQ(find(made->id)->maxWeightKg, std::nullopt);
    run(session->coupleTrailer(made->id, 22));
    EXPECT_EQ(find(made->id)->coupledTrailerId, 22);
    run(session->deleteVehicle(made->id));
    EXPECT_FALSE(find(made->id));

    // Boarding by a tachograph that no vehicle carries is refused with a notice.
    EXPECT_FALSE(run(session->boardByTachograph(QStringLiteral("DTCO 9.9 000"))));
    EXPECT_EQ(session->vehicleNotice(), QStringLiteral("Няма превозно средство с този тахограф в гаража."));
    run(session->board({13, std::nullopt, true, std::nullopt}));
    EXPECT_EQ(session->assignment()->vehicle.id, 13);
    EXPECT_EQ(find(13)->driverName, std::nullopt);
}

TEST_F(DemoServerTest, AcceptAndStopStatusShowInTheNextTaskList)
{
    signIn();
    const TaskModel *assigned = taskWithId(102);
    ASSERT_TRUE(assigned);
    ASSERT_EQ(assigned->status, QStringLiteral("assigned"));
    // A copy, because accept and setStopStatus may replace the session's list and leave the
    // pointer above dangling. The task is looked up anew after them.
    const TaskModel task = *assigned;

    run(session->accept(task));
    run(session->setStopStatus(task.stops.front(), QStringLiteral("arrived")));
    const TaskModel *after = taskWithId(102);
    ASSERT_TRUE(after);
    // Looked at only after both calls, so this doesn't tell whether accepting or arriving moved
    // the task on.
    EXPECT_EQ(after->status, QStringLiteral("in_progress"));
    EXPECT_EQ(after->stops.front().status, QStringLiteral("arrived"));
    EXPECT_TRUE(after->stops.front().arrivedAt);

    // The last open stop of a task done: the task is completed and leaves the list.
    const TaskModel running = *taskWithId(101);
    for (const StopModel &stop : running.stops) {
        // The task has to be listed before each stop, so it may leave only after the last one.
        // This needs the last stop in the list to be still open: were it finished already, the
        // task would be gone one look too early.
        EXPECT_TRUE(taskWithId(101));
        if (!stop.finished())
            run(session->setStopStatus(stop, QStringLiteral("done")));
    }
    EXPECT_FALSE(taskWithId(101));
}

TEST_F(DemoServerTest, DailyDistancesCoverFourWeeksWithTodayFromTheTachograph)
{
    signIn();
    tacho::DayDistances store(&sandbox.clock, sandbox.prefs.get());
    store.setFetcher(tacho::dayDistanceFetcher(*client));
    // The wait follows setFetcher directly, so setting the fetcher has to start the fetch. A store
    // that was not yet busy would end the wait at once and fail on the number of days.
    ASSERT_TRUE(FakeServer::waitUntil([&] { return !store.busy(); }));
    // Any 28 days in a row hold exactly four Sundays, so 24 is right on whatever weekday the test
    // runs.
    EXPECT_EQ(store.days().size(), 24u) << "28 days without their Sundays";
    ASSERT_TRUE(store.today());
    EXPECT_EQ(store.today()->source, QStringLiteral("tacho"));
    const auto km = store.todayKm(123456.785, std::nullopt, QStringLiteral("DTCO 4.1 0012345"));
    ASSERT_TRUE(km);
    // The 86.4 km of the day plus 0.785, the part of the given odometer value beyond 123456, make
    // 87.185 km. The tolerance is for the rounding of floating-point sums.
    EXPECT_NEAR(*km, 86.4 + 0.785, 1e-6);
}

TEST_F(DemoServerTest, SentMessageComesBackThroughTheRealtimeChannel)
{
    signIn();
    ASSERT_TRUE(session->realtime());
    const auto before = session->messages().size();
    // Sent past the session, so only the realtime channel can tell it; it may take a moment to
    // subscribe, so the message goes out again until it arrives.
    bool arrived = false;
    // At most 20 attempts of half a second each, so about ten seconds of waiting. More than one
    // copy may arrive, which is why the size is only asked to have grown; the last message has the
    // same text either way.
    for (int attempt = 0; attempt < 20 && !arrived; ++attempt) {
        run(client->post(QStringLiteral("/messages"), Json{{"body", "Тръгвам."}}));
        arrived = FakeServer::waitUntil([&] { return session->messages().size() > before; },
                                        std::chrono::milliseconds(500));
    }
    ASSERT_TRUE(arrived);
    EXPECT_EQ(session->messages().back().body, QStringLiteral("Тръгвам."));
    EXPECT_TRUE(session->messages().back().fromDriver);
}

TEST_F(DemoServerTest, ConsoleTellsRequestsWithoutSecretsAndEndsWithItsInput)
{
    signIn();
    run(session->logout());
    server.process.closeWriteChannel();
    // The console is read only once the process has ended, so its last lines are in it too.
    ASSERT_TRUE(server.process.waitForFinished(60'000));
    EXPECT_EQ(server.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.process.exitCode(), 0);
    const QString console = server.console();
    EXPECT_TRUE(console.contains(QLatin1String("POST /v1/auth/driver/login -> 200\n"))) << console.toStdString();
    EXPECT_TRUE(console.contains(QLatin1String("GET /v1/me -> 200\n")) ||
                console.contains(QLatin1String("GET /v1/my/tasks -> 200\n")));
    EXPECT_TRUE(console.contains(QLatin1String("POST /v1/auth/logout -> 204\n")));
    // Every line must be a method, a path without blanks and a three-digit status, such as "POST
    // /v1/auth/logout -> 204". A line with anything more, such as a request's body, fails.
    for (const QString &line : console.split(u'\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Z]+ /\\S* -> \\d{3}$")).match(line).hasMatch())
            << line.toStdString();
    // The PIN is searched for as plain digits anywhere in the console. The server's first line was
    // read apart and isn't in this text, so a port such as 51234 can't make the check fail.
    EXPECT_FALSE(console.contains(QLatin1String("1234")));
    EXPECT_FALSE(console.contains(QLatin1String("driver@example.test")));
}

} // namespace
} // namespace corvane::test
