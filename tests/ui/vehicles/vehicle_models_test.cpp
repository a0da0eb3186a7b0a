/*
 * Runs the view models of the garage, the add page, the picker and the data page against a fake
 * HTTP server, and checks the texts they show and the requests they send. A test brings the
 * session up with startReady, sets standing answers with "on" or one-time answers with "once",
 * triggers an action and waits for the model's busy or saving flag to fall before it compares.
 * Waiting is needed because answers come through the event loop. Delayed answers hang on the
 * sandbox clock and come when the test advances it. The form model reports its figures to the page
 * it is attached to, so attaching precedes start.
 */
#include "session_test_kit.h"
#include "vehicle_test_data.h"

#include "ui/vehicles/garage_screen.h"
#include "ui/vehicles/vehicle_pages.h"
#include "ui/vehicles/vehicle_picker.h"
#include "ui/vehicles/vehicle_specs_screen.h"

#include <QSignalSpy>

using namespace corvane;
using namespace corvane::ui::vehicles;
using fakes::Reply;

namespace {

Json truckJson(std::int64_t id, const char *plate, const char *type = "truck")
{
    return test::vehicleRecord(id, plate, type);
}

Json garageJson()
{
    return test::garageRecords();
}

// Shared base of the tests that need a session and a server. The tachograph name source is global
// to the process, so the destructor empties it; otherwise a name set in one test would still show
// up in the next.
class VehicleModels : public test::SessionFixture {
protected:
    ~VehicleModels() override { setTachoNameSource({}); }

    // The requests after the last clearRequests(), as "METHOD path[?query] body".
    QStringList log() const
    {
        QStringList out;
        for (const auto &r : server.requests()) {
            QString line = QString::fromLatin1(r.method) + ' ' + r.path;
            // Query and body are added only when present, so a plain removal reads "DELETE
            // /v1/vehicles/1" with no trailing blank and can be compared as a whole string.
            if (!r.query.isEmpty())
                line += '?' + QString::fromUtf8(r.query);
            if (!r.body.isEmpty())
                line += ' ' + QString::fromUtf8(r.body);
            out << line;
        }
        return out;
    }
    // The usual driver with the individual flag set; the picker offers trailer chips to such a
    // driver and none to a company one.
    static Json individual()
    {
        Json user = driver();
        user["is_individual"] = true;
        return user;
    }
    void settle(int requests)
    {
        ASSERT_TRUE(server.waitForRequests(requests)) << log().join('\n').toStdString();
        ASSERT_TRUE(loopbackCaughtUp()); // every answer read
        QCoreApplication::processEvents();
    }
};

// --- the garage ---

TEST(GarageLines, SummaryAndDataLine)
{
    // Starts from a bare record and lays the extra keys over it, so each row names just the
    // figures it is about.
    const auto ref = [](const char *type, Json extra) {
        Json j = truckJson(1, "X", type);
        j.update(extra);
        return VehicleRef::fromJson(j);
    };
    // "error" is the opposite of specsOk. The figures show the rounding: 18000 kg reads "18 т" and
    // 18500 kg "18.5 т"; a length of 1650 cm reads "16.5 м" with one decimal, a height of 395 cm
    // "3.95 м" with two. The width is not shown. A van of 3000 kg is routed like a car and needs
    // no more data, while one of 5000 kg does and is reported as incomplete.
    struct Case {
        VehicleRef v;
        const char *line;
        bool error;
    } cases[] = {
        {ref("truck", {{"max_weight_kg", 18000}, {"axles", 2}, {"length_cm", 600}, {"height_cm", 400},
                       {"width_cm", 255}, {"emission_class", "euro6"}}),
         "18 т · 2 оси · 6.0 м · в. 4.00 м · Евро 6", false},
        {ref("truck", {{"max_weight_kg", 18500}, {"axles", 3}, {"length_cm", 1650}, {"height_cm", 395},
                       {"width_cm", 255}, {"emission_class", "eev"}}),
         "18.5 т · 3 оси · 16.5 м · в. 3.95 м · EEV", false},
        {ref("van", {{"max_weight_kg", 3000}}), "Маршрут като за кола", false},
        {ref("car", {{"emission_class", "euro5"}}), "Маршрут като за кола · Евро 5", false},
        {ref("van", {{"max_weight_kg", 5000}}), "Липсват данни (тегло, размери, евро) – нужни за маршрута", true},
        {ref("truck", Json::object()), "Липсват данни (тегло, размери, евро) – нужни за маршрута", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GarageViewModel::dataLine(c.v), c.line);
        EXPECT_EQ(!c.v.specsOk(), c.error) << c.line;
    }
    // Missing figures are left out with their separators, so a trailer with axles alone gives just
    // that part.
    EXPECT_EQ(GarageViewModel::summary(ref("trailer", {{"axles", 3}})), "3 оси");
}

TEST_F(VehicleModels, GarageCardsAndActions)
{
    startReady();
    // Standing answers: every reload in this test gets the same list, so changes seen afterwards
    // come from the session's assignment and not from the list.
    server.on("GET", "/v1/vehicles", Reply::json(garageJson()));
    server.on("POST", "/v1/my/vehicle", Reply::json(Json{{"assignment", assignmentJson(1, 9)}}));
    server.on("PUT", "/v1/vehicles/1/trailer", Reply::json(Json{{"ok", true}}));
    server.on("DELETE", "/v1/vehicles/1", Reply::empty());
    GarageViewModel garage(*session);
    QSignalSpy messages(&garage, &GarageViewModel::message);
    test::run(garage.reload());
    // Trailers are not counted here; they have a list of their own.
    EXPECT_EQ(garage.countText(), "Превозни средства: 2");
    ASSERT_EQ(garage.trucks().size(), 2);
    const QVariantMap truck = garage.trucks().at(0).toMap();
    EXPECT_EQ(truck.value("typeLine"), "Камион + CB5678XX");
    EXPECT_EQ(truck.value("trailerType"), "trailer");
    EXPECT_EQ(truck.value("dataLine"), "18 т · 2 оси · 6.0 м · в. 4.00 м · Евро 6");
    EXPECT_EQ(truck.value("coupleText"), "Смени ремаркето");
    EXPECT_FALSE(truck.value("driven").toBool());
    EXPECT_EQ(garage.trucks().at(1).toMap().value("dataLine"), "Маршрут като за кола · Евро 5");
    EXPECT_EQ(garage.trailers().at(0).toMap().value("subtitle"), "Ремарке · на CA1234AB");

    // Boarding states the coupled trailer, then reloads; the truck is driven after it.
    server.clearRequests();
    garage.drive(1);
    // The flag is up as soon as the call returns, before any answer, so the wait below cannot pass
    // too early.
    EXPECT_TRUE(garage.busy());
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return !garage.busy(); }));
    QStringList requests = log();
    // Just the first and the last request are pinned down, because others may go out between
    // boarding and the reload.
    ASSERT_GE(requests.size(), 2);
    EXPECT_EQ(requests.first(), R"(POST /v1/my/vehicle {"vehicle_id":1,"trailer_id":9})");
    EXPECT_EQ(requests.last(), "GET /v1/vehicles?per_page=200");
    EXPECT_EQ(messages.takeFirst().at(0), "Караш CA1234AB + CB5678XX");
    // The list answered is the same as before, so this mark comes from the assignment that the
    // boarding returned.
    EXPECT_TRUE(garage.trucks().at(0).toMap().value("driven").toBool());

    server.clearRequests();
    // An empty variant means uncoupling and is sent as an explicit null.
    garage.couple(1, QVariant());
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return !garage.busy(); }));
    EXPECT_EQ(log().first(), R"(PUT /v1/vehicles/1/trailer {"trailer_id":null})");
    EXPECT_EQ(messages.takeFirst().at(0), "Ремаркето е откачено");

    server.clearRequests();
    garage.remove(1);
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return !garage.busy(); }));
    EXPECT_EQ(log().first(), "DELETE /v1/vehicles/1");
    EXPECT_TRUE(log().contains("GET /v1/my/vehicle")); // the boarding is asked for again
    EXPECT_EQ(messages.takeFirst().at(0), "CA1234AB е махнат");

    // A refused action shows the server's message and keeps the list without a reload.
    server.clearRequests();
    // A refusal for the second vehicle, which has no standing answer for this path.
    server.once("PUT", "/v1/vehicles/2/trailer", Reply::json(Json{{"message", "Не може"}}, 422));
    garage.couple(2, 9);
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return !garage.busy(); }));
    // Comparing the whole log proves that no reload followed.
    EXPECT_EQ(log(), QStringList{R"(PUT /v1/vehicles/2/trailer {"trailer_id":9})"});
    EXPECT_EQ(messages.takeFirst().at(0), "Не може");
    EXPECT_EQ(garage.trucks().size(), 2);
}

TEST_F(VehicleModels, GarageTrailerSheetAndRemovalQuestion)
{
    startReady();
    Json list = garageJson();
    // A semitrailer coupled to a truck that is not in this garage, known by its plate alone.
    Json other = truckJson(10, "PB1111PP", "semitrailer");
    other["coupled_to"] = Json{{"plate", "PB0000AA"}};
    list["data"].push_back(other);
    server.on("GET", "/v1/vehicles", Reply::json(list));
    GarageViewModel garage(*session);
    test::run(garage.reload());
    const QVariantMap sheet = garage.trailerSheet(1);
    EXPECT_EQ(sheet.value("title"), "Закачи към CA1234AB");
    const QVariantList rows = sheet.value("rows").toList();
    // The sheet lists the trailer already on this truck as well as the one on another. The first
    // is checked and has no "now on" note, the second names the truck it would be taken from.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap().value("subtitle"), "Ремарке");
    EXPECT_TRUE(rows[0].toMap().value("checked").toBool());
    EXPECT_EQ(rows[1].toMap().value("subtitle"), "Полуремарке · сега на PB0000AA");
    EXPECT_FALSE(rows[1].toMap().value("checked").toBool());
    EXPECT_EQ(sheet.value("emptyText"), "");
    // The wording follows the kind: 9 is a trailer, 2 is a motor vehicle.
    EXPECT_EQ(garage.removeQuestion(9).value("text"), "Ремаркето излиза от гаража.");
    EXPECT_EQ(garage.removeQuestion(2).value("title"), "Махни CA5555BB?");
    EXPECT_EQ(garage.removeQuestion(2).value("text"), "Превозното средство излиза от гаража.");
}

TEST_F(VehicleModels, GarageOfTrailersAloneAndFailedLoads)
{
    startReady();
    // The list comes as a bare array here and under "data" in the other garage tests; the model
    // reads both.
    server.on("GET", "/v1/vehicles", Reply::json(Json::array({truckJson(9, "CB5678XX", "trailer")})));
    GarageViewModel garage(*session);
    test::run(garage.reload());
    EXPECT_EQ(garage.countText(), "Превозни средства: 0");
    EXPECT_TRUE(garage.trucks().isEmpty());
    EXPECT_EQ(garage.trailers().size(), 1);
    EXPECT_EQ(garage.trailerSheet(9).value("rows").toList().size(), 1);

    // A failed reload keeps the list silently.
    server.once("GET", "/v1/vehicles", Reply::json(Json{{"message", "Грешка"}}, 500));
    // Once a list has been loaded, a failure leaves it and sets no error, unlike a failed first
    // load below.
    test::run(garage.reload());
    EXPECT_TRUE(garage.loaded());
    EXPECT_EQ(garage.error(), "");

    // A failed first load: the error alone.
    struct Case {
        Reply reply;
        const char *error;
    } cases[] = {{Reply::json(Json{{"message", "Нямаш достъп"}}, 404), "Нямаш достъп"},
                 {Reply::raw("[1]", "application/json"), "Няма връзка със сървъра"}};
    for (Case &c : cases) {
        server.once("GET", "/v1/vehicles", std::move(c.reply));
        // A new model per case, since one that has already loaded would keep its list and hide the
        // error.
        GarageViewModel first(*session);
        test::run(first.reload());
        EXPECT_FALSE(first.loaded());
        EXPECT_EQ(first.error(), c.error);
    }
}

// --- adding a vehicle ---

struct Adding {
    // An add page wired to its form. The type is set before the form starts, so the first report
    // already fits the kind of vehicle. The spy is built on the page's signal and therefore has to
    // be declared after the page.
    Adding(Session &session, const char *type)
        : vm(session, [this] { ++created; })
        , closes(&vm, &AddVehicleViewModel::closeRequested)
    {
        vm.setType(type);
        vm.attach(&form);
        form.start();
    }
    AddVehicleViewModel vm;
    VehicleSpecsFormModel form;
    int created = 0;
    QSignalSpy closes;
};

TEST_F(VehicleModels, AddingChecksThePlateAndTheData)
{
    startReady();
    Adding tractor(*session, "tractor");
    EXPECT_EQ(tractor.vm.buttonText(), "Добави влекач");
    // Three characters once the blank is gone, which is too short and gives the same message as a
    // missing plate.
    tractor.vm.setPlate("a b1");
    tractor.vm.save();
    EXPECT_EQ(tractor.vm.error(), "Въведи регистрационния номер");
    tractor.vm.setPlate("CA1234AB");
    // A height of 9 is out of range. The plate is valid by now, so the check moves on to the
    // figures.
    tractor.form.setText("height", "9");
    tractor.vm.save();
    EXPECT_EQ(tractor.vm.error(), "Попълни теглото, осите, размерите и евро категорията");

    // Trailers are asked for length and axles only, and their message says so.
    Adding trailer(*session, "semitrailer");
    trailer.vm.setPlate("CA1234AB");
    trailer.form.setText("length", "");
    trailer.vm.save();
    EXPECT_EQ(trailer.vm.error(), "Попълни дължината и осите");
    // All three refusals were decided locally, before anything was sent.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(VehicleModels, AddingSendsTheCleanPlateTheDataAndBoardsANewMotorVehicle)
{
    startReady();
    setTachoNameSource([] { return std::optional<QString>("DTCO 1"); });
    // Echoes the posted body with an id added, as if the vehicle had been stored. The boarding
    // that follows must use this 77, which the client can know from the answer alone.
    server.on("POST", "/v1/vehicles", [](const fakes::RecordedRequest &r) {
        Json made = r.json().value_or(Json::object());
        made["id"] = 77;
        return Reply::json(made, 201);
    });
    server.on("POST", "/v1/my/vehicle", Reply::json(Json{{"assignment", assignmentJson(77)}}));

    Adding tractor(*session, "tractor");
    EXPECT_TRUE(tractor.vm.showLink());
    EXPECT_EQ(tractor.vm.linkText(), "Свържи с тахографа DTCO 1");
    // Blanks are dropped and letters raised, so this goes out as "CA1234AB".
    tractor.vm.setPlate(" ca 12 34 ab ");
    tractor.vm.save();
    // Waits for the close request, which comes after both posts, so the log can be compared whole.
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return tractor.closes.count() == 1; }));
    // The vehicle must exist before it can be boarded, hence this order; the tasks are fetched
    // once the driver is aboard. The link is on unless switched off, so the tachograph name goes
    // along.
    EXPECT_EQ(log(), (QStringList{
                         R"(POST /v1/vehicles {"plate":"CA1234AB","type":"tractor","tachograph_name":"DTCO 1",)"
                         R"("max_weight_kg":40000,"axles":5,"height_cm":400,"width_cm":255,"length_cm":1650,)"
                         R"("emission_class":"euro6","specs_combined":true})",
                         R"(POST /v1/my/vehicle {"vehicle_id":77,"trailer_id":null})", "GET /v1/my/tasks"}));
    EXPECT_EQ(tractor.created, 1);

    // Boarded now: the next one is only added. A trailer drops its empty figures and is never
    // linked; a truck with the switch off and a van send no tachograph name.
    struct Case {
        // "link" is the state of the switch and not the result: the van has it on and still sends
        // no name. A car sends its emission class and none of the weights or sizes.
        const char *type;
        bool link;
        const char *body;
    } cases[] = {
        {"trailer", true, R"({"plate":"CB5678XX","type":"trailer","length_cm":1360,"axles":3,"width_cm":255})"},
        {"truck", false, R"({"plate":"CB5678XX","type":"truck","max_weight_kg":40000,"axles":5,"height_cm":400,)"
                         R"("width_cm":255,"length_cm":1650,"emission_class":"euro6","specs_combined":true})"},
        {"van", true, R"({"plate":"CB5678XX","type":"van","max_weight_kg":40000,"axles":5,"height_cm":400,)"
                      R"("width_cm":255,"length_cm":1650,"emission_class":"euro6","specs_combined":true})"},
        {"car", true, R"({"plate":"CB5678XX","type":"car","emission_class":"euro6"})"},
    };
    for (const Case &c : cases) {
        server.clearRequests();
        Adding a(*session, c.type);
        a.vm.setLinkTacho(c.link);
        a.vm.setPlate("cb5678xx");
        a.vm.save();
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return a.closes.count() == 1; })) << c.type;
        // A single request shows that no second boarding is tried while a vehicle is already
        // driven.
        EXPECT_EQ(log(), QStringList{QStringLiteral("POST /v1/vehicles ") + c.body}) << c.type;
    }

    // A refusal stays on the page.
    Adding refused(*session, "car");
    refused.vm.setPlate("CB5678XX");
    // The one-time refusal is used before the standing answer that the earlier cases relied on.
    server.once("POST", "/v1/vehicles", Reply::json(Json{{"message", "Номерът е зает"}}, 422));
    refused.vm.save();
    // The page does not close on a refusal, so the wait is on the saving flag instead.
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return !refused.vm.saving(); }));
    EXPECT_EQ(refused.vm.error(), "Номерът е зает");
    EXPECT_EQ(refused.closes.count(), 0);
    EXPECT_EQ(refused.created, 0);
}

// --- the picker ---

Json pickerList()
{
    return test::pickerRecords();
}

TEST_F(VehicleModels, PickerBoardsWithTheTrailerAsChosen)
{
    startReady(individual());
    server.on("GET", "/v1/my/vehicles", Reply::json(pickerList()));
    // Boarding is refused in every case, which keeps the session without a vehicle and lets the
    // loop start each round from the same state.
    server.on("POST", "/v1/my/vehicle", Reply::json(Json{{"message", "Зает"}}, 422));
    struct Case {
        // Three states that the request keeps apart. With no chip touched the trailer_id key is
        // missing, with 0 it is sent as null, and with 9 it is the id. The button names a trailer
        // in the last case alone.
        std::optional<qint64> trailer; // 0: "без"
        const char *button;
        const char *body;
    } cases[] = {
        {std::nullopt, "Качвам се на CA1234AB", R"({"vehicle_id":1})"},
        {0, "Качвам се на CA1234AB", R"({"vehicle_id":1,"trailer_id":null})"},
        {9, "Качвам се на CA1234AB + CB5678XX", R"({"vehicle_id":1,"trailer_id":9})"},
    };
    for (const Case &c : cases) {
        VehiclePickerViewModel picker(*session);
        test::run(picker.load());
        EXPECT_EQ(picker.boardText(), "Избери превозно средство");
        // Nothing is chosen right after loading, so boarding is blocked until a vehicle is picked.
        EXPECT_FALSE(picker.canBoard());
        picker.choose(1);
        if (c.trailer)
            picker.chooseTrailer(*c.trailer);
        EXPECT_EQ(picker.boardText(), c.button);
        server.clearRequests();
        picker.board();
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return !picker.busy(); }));
        EXPECT_EQ(json::dump(onlyBody("POST", "/v1/my/vehicle")), c.body);
        EXPECT_EQ(picker.error(), "Зает"); // the choices stay
        EXPECT_EQ(picker.boardText(), c.button);
    }
}

TEST_F(VehicleModels, PickerCardsForIndividualAndCompanyDrivers)
{
    startReady(individual());
    server.on("GET", "/v1/my/vehicles", Reply::json(pickerList()));
    VehiclePickerViewModel picker(*session);
    test::run(picker.load());
    ASSERT_EQ(picker.vehicleCards().size(), 2);
    EXPECT_EQ(picker.vehicleCards().at(1).toMap().value("subtitle"), "сега: Петър · DTCO 2");
    const QVariantList chips = picker.trailerChips();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips[0].toMap().value("label"), "без");
    // "без" counts as chosen before the driver touches a chip, although the request would then
    // leave the trailer out altogether.
    EXPECT_TRUE(chips[0].toMap().value("chosen").toBool());
    EXPECT_EQ(picker.addHeading(), "Добави още едно превозно средство");

    // Choices stay across reloads, matched by id.
    picker.choose(2);
    picker.chooseTrailer(9);
    // The reload replaces the records, and the same ids are found again in the new ones.
    test::run(picker.load());
    EXPECT_TRUE(picker.vehicleCards().at(1).toMap().value("chosen").toBool());
    EXPECT_TRUE(picker.trailerChips().at(1).toMap().value("chosen").toBool());

    // The session reads its user from this answer, so it has to change before the second start, or
    // the driver would not be a company one.
    server.on("GET", "/v1/me", Reply::json(Json{{"user", driver()}}));
    startReady(driver());
    VehiclePickerViewModel company(*session);
    test::run(company.load());
    EXPECT_FALSE(company.individual());
    // The same list still holds a trailer; it is the kind of driver that hides the chips.
    EXPECT_TRUE(company.trailerChips().isEmpty());
    EXPECT_EQ(company.vehicleCards().size(), 2);
}

TEST_F(VehicleModels, PickerDropsALateAnswer)
{
    startReady(individual());
    // One-time answers are used in the order they were set: the slow list goes to the first
    // request, the quick one to the second.
    server.once("GET", "/v1/my/vehicles", Reply::json(pickerList()).after(Millis(2000)));
    server.once("GET", "/v1/my/vehicles", Reply::json(Json::array({truckJson(5, "NEW1111", "van")})));
    VehiclePickerViewModel picker(*session);
    picker.reload();
    // The first request must have reached the server before the second is sent, or the two could
    // swap answers.
    ASSERT_TRUE(server.waitForRequests(1));
    test::run(picker.load());
    EXPECT_EQ(picker.vehicleCards().size(), 1);
    EXPECT_EQ(picker.addHeading(), "Добави още едно превозно средство");
    // Releases the slow answer after the newer one has been shown.
    sandbox.clock.advance(Millis(2000));
    ASSERT_TRUE(loopbackCaughtUp()); // the late answer has come
    QCoreApplication::processEvents();
    // The late list has two vehicles, so a count still at 1 and the plate below prove that it was
    // dropped.
    ASSERT_EQ(picker.vehicleCards().size(), 1);
    EXPECT_EQ(picker.vehicleCards().at(0).toMap().value("plate"), "NEW1111");
    EXPECT_FALSE(picker.loading());

    // A failed load shows no vehicles and no error.
    server.once("GET", "/v1/my/vehicles", Reply::json(Json{{"message", "x"}}, 500));
    test::run(picker.load());
    // A failed load empties the cards here, unlike the garage, which keeps its list. The heading
    // then asks for the driver's first own vehicle instead of one more.
    EXPECT_TRUE(picker.vehicleCards().isEmpty());
    EXPECT_EQ(picker.error(), "");
    EXPECT_EQ(picker.addHeading(), "Добави своето превозно средство");
}

TEST_F(VehicleModels, PickerBoardsByTachographAndAddsOwnVehicles)
{
    startReady(individual());
    setTachoNameSource([] { return std::optional<QString>("DTCO 1"); });
    server.on("GET", "/v1/my/vehicles", Reply::json(Json::array()));
    // The refusal is used up by the boarding below; a standing answer for the same path is set
    // later for the van.
    server.once("POST", "/v1/my/vehicle", Reply::json(Json{{"message", "Няма камион с този тахограф"}}, 422));
    VehiclePickerViewModel picker(*session);
    picker.boardByTacho();
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return !picker.busy(); }));
    EXPECT_EQ(json::dump(onlyBody("POST", "/v1/my/vehicle")), R"({"tachograph_name":"DTCO 1"})");
    // A refusal by tachograph is shown as a notice and leaves the page's error empty.
    EXPECT_EQ(picker.notice(), "Няма камион с този тахограф");
    EXPECT_EQ(picker.error(), "");

    // Local checks come back as the page's error; nothing is sent.
    server.clearRequests();
    VehicleSpecsFormModel form;
    picker.attach(&form);
    form.start();
    // Too short to be a plate, so the check stops here before it looks at the figures.
    picker.setPlate("ab1");
    picker.addOwn();
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return !picker.busy(); }));
    EXPECT_EQ(picker.error(), "Въведи регистрационния номер");
    picker.setPlate("ca 9999 cc");
    // A weight of 70 is out of range, and for the type set at this point the figures are required.
    form.setText("weight", "70");
    picker.addOwn();
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return !picker.busy(); }));
    EXPECT_EQ(picker.error(), "Попълни теглото, осите, размерите и евро категорията");
    EXPECT_TRUE(server.requests().empty());

    // A van with invalid entries goes on without data and without the tachograph.
    server.on("POST", "/v1/vehicles", Reply::json(truckJson(31, "CA9999CC", "van"), 201));
    server.on("POST", "/v1/my/vehicle", Reply::json(Json{{"assignment", assignmentJson(31)}}));
    // The form still holds the bad weight. For a van the figures are optional, so they are left
    // out of the request instead of blocking it.
    picker.setType("van");
    EXPECT_FALSE(picker.showLink());
    picker.addOwn();
    // The assignment is the last thing to arrive, so both posts are done when it is there.
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return session->assignment().has_value(); }));
    EXPECT_EQ(json::dump(onlyBody("POST", "/v1/vehicles")), R"({"plate":"CA9999CC","type":"van"})");
    // A vehicle that was just added is boarded with no trailer, stated as null.
    EXPECT_EQ(json::dump(onlyBody("POST", "/v1/my/vehicle")), R"({"vehicle_id":31,"trailer_id":null})");
}

// --- the vehicle data page ---

struct DataPage {
    // The form is attached but not started, unlike in the add page's helper, so a test can look at
    // the page before the first report. The callback is the follow-up that runs after a save; it
    // may be empty.
    DataPage(Session &session, VehicleRef vehicle, std::function<void()> then = {})
        : vm(session, {std::move(vehicle), std::nullopt, std::move(then)})
    {
        vm.attach(&form);
    }
    VehicleSpecsViewModel vm;
    VehicleSpecsFormModel form;
};

VehicleRef refOf(const char *type)
{
    return VehicleRef::fromJson(truckJson(4, "CA1234AB", type));
}

TEST_F(VehicleModels, DataPageSavesTheReportAsItStands)
{
    startReady();
    // The delay keeps the first save open until the clock moves, so the second tap falls in the
    // middle of it.
    server.on("PUT", "/v1/vehicles/4", Reply::json(Json{{"ok", true}}, 200).after(Millis(500)));
    DataPage truck(*session, refOf("truck"));
    EXPECT_EQ(truck.vm.buttonText(), "Запази");
    EXPECT_FALSE(truck.vm.canSave()); // until the first report
    truck.form.start();
    EXPECT_TRUE(truck.vm.canSave());
    // A height of 5.5 is out of range and blocks saving; 4 is accepted again.
    truck.form.setText("height", "5.5");
    EXPECT_FALSE(truck.vm.canSave());
    truck.form.setText("height", "4");
    truck.vm.save();
    truck.vm.save(); // a double tap
    EXPECT_FALSE(truck.vm.canSave());
    ASSERT_TRUE(server.waitForRequests(1));
    // Nothing arrives before this, however long the test waits in real time.
    sandbox.clock.advance(Millis(500));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return !truck.vm.saving(); }));
    // The second tap was ignored while the first save was under way.
    EXPECT_EQ(server.count("PUT", "/v1/vehicles/4"), 1);

    // Here a trailer's empty weight and height are sent as null, where the add page leaves them
    // out: an existing record may hold old values, and a missing key would not say that they are
    // now empty.
    struct Case {
        const char *type;
        const char *body;
    } cases[] = {
        {"car", R"({"emission_class":"euro6"})"},
        {"trailer", R"({"length_cm":1360,"axles":3,"max_weight_kg":null,"height_cm":null,"width_cm":255})"},
    };
    for (const Case &c : cases) {
        server.clearRequests();
        DataPage page(*session, refOf(c.type));
        page.form.start();
        page.vm.save();
        ASSERT_TRUE(server.waitForRequests(1));
        sandbox.clock.advance(Millis(500));
        ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return !page.vm.saving(); }));
        // After the save the assignment is asked for again, since it may carry the vehicle that
        // has just changed.
        EXPECT_EQ(log(), (QStringList{QStringLiteral("PUT /v1/vehicles/4 ") + c.body, "GET /v1/my/vehicle"}));
    }
    EXPECT_EQ(DataPage(*session, refOf("car")).vm.explanation(),
              "Евро категорията определя тол таксите и достъпа до зелените зони.");
}

TEST_F(VehicleModels, DataPageClosesBeforeItsFollowUpAndKeepsARefusal)
{
    startReady();
    QStringList order;
    DataPage page(*session, refOf("truck"), [&] { order << "then"; });
    // Both events write to one list, so their order can be compared and not just their number.
    QObject::connect(&page.vm, &VehicleSpecsViewModel::closeRequested, [&] { order << "pop"; });
    // A follow-up changes the button: with one the text also says that the trip begins, without
    // one it is plain "Запази".
    EXPECT_EQ(page.vm.buttonText(), "Запази и тръгни");
    page.form.start();

    server.once("PUT", "/v1/vehicles/4", Reply::json(Json{{"message", "Твърде висок"}}, 422));
    page.vm.save();
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return !page.vm.saving(); }));
    EXPECT_EQ(page.vm.error(), "Твърде висок");
    // The figures are still valid after a refusal, so the driver can try again at once.
    EXPECT_TRUE(page.vm.canSave());
    EXPECT_TRUE(order.isEmpty());

    server.once("PUT", "/v1/vehicles/4", Reply::json(Json{{"ok", true}}));
    page.vm.save();
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return !order.isEmpty(); }));
    // The page asks to close first, so whatever the follow-up opens is not closed in its place.
    // The refusal before it triggered neither.
    EXPECT_EQ(order, (QStringList{"pop", "then"}));
    EXPECT_EQ(page.vm.error(), "");
}

TEST_F(VehicleModels, DataPageRunsNoFollowUpForASessionThatEnded)
{
    startReady();
    int thens = 0;
    DataPage page(*session, refOf("car"), [&] { ++thens; });
    QSignalSpy closes(&page.vm, &VehicleSpecsViewModel::closeRequested);
    page.form.start();
    // Holds the answer back long enough for the session to be locked while the save is under way.
    server.once("PUT", "/v1/vehicles/4", Reply::json(Json{{"ok", true}}).after(Millis(300)));
    page.vm.save();
    ASSERT_TRUE(server.waitForRequests(1));
    session->lock();
    sandbox.clock.advance(Millis(300));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return !page.vm.saving(); }));
    // The page still closes when the late answer comes, but the follow-up belongs to the session
    // that ended and is left out.
    EXPECT_EQ(closes.count(), 1);
    EXPECT_EQ(thens, 0);
}

} // namespace
