/*
 * Drives the parking report form, the parking details and the question about a long stop by clicks
 * and typing in a real window. A sheet is opened by an asynchronous call whose answer lands in a
 * shared outcome; tests act on the sheet, wait until the outcome is done, then compare the answer
 * and the exact JSON that was posted. The session has to be made ready before a sheet is opened,
 * because reports are sent through it. The parking cache and the navigator are shared by the whole
 * process, so the fixture resets them around each test.
 */
#include "session_test_kit.h"
#include "window_test_kit.h"

#include "parking/parking_cache.h"
#include "ui/navigator.h"
#include "ui/parking/parking_details_model.h"
#include "ui/parking/report_form_model.h"
#include "ui/parking/where_were_you_model.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

// As these plugins are linked statically, they must be referenced here for the QML imports below
// to be found.
Q_IMPORT_QML_PLUGIN(CorvanePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_ParkingPlugin)

using namespace corvane;
using namespace corvane::parking;
using namespace corvane::ui::parking;
using fakes::Reply;
using namespace std::chrono_literals;

namespace {

const char *const kReports = "/v1/maps/parkings/reports";

// The parking sheets in a real window over a ready session on the fake server, driven by clicks.
class Sheets : public test::SessionFixture, protected test::WindowTestKit {
protected:
    Sheets()
    {
        // Parkings remembered by an earlier test would otherwise turn up in this one.
        ParkingCache::instance().reset();
        // Runs once per process, before the first controls are loaded, because a later change of
        // style would have no effect on them.
        static const bool styled = (QQuickStyle::setStyle("Material"), true);
        Q_UNUSED(styled);
        engine.addImportPath("qrc:/qt/qml");
        // Binding and script errors in QML do not fail a test by themselves. They are collected
        // here, along with load errors, so that tests can assert that there were none.
        QObject::connect(&engine, &QQmlEngine::warnings, [this](const QList<QQmlError> &list) {
            for (const auto &e : list)
                warnings << e.toString();
        });
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick
import QtQuick.Controls
import Corvane
import Corvane.Parking
ApplicationWindow {
    width: 480; height: 1000; visible: true
    Item { objectName: "home"; anchors.fill: parent }
    ParkingDetails { objectName: "details"; width: 400; height: 300 }
}
)",
                          QUrl("qrc:/parking_test/Test.qml"));
        root.reset(component.create());
        for (const auto &e : component.errors())
            warnings << e.toString();
        showWindow(qobject_cast<QQuickWindow *>(root.get()));
        // Sheets are opened from this item. It stays null when the window could not be made.
        home = window ? find("home") : nullptr;
        // The default answer accepts a report and says that it is public at once; tests that need
        // another answer set their own on the same route.
        server.on("POST", kReports, Reply::json(Json::parse(R"({"public": true, "parking": {"id": "n1"}})")));
    }
    ~Sheets() override
    {
        // Open pages and sheets are closed and given time to finish while the session, which
        // belongs to a base class, still exists.
        ui::Navigator::instance().popToFirst();
        settle();
        ParkingCache::instance().reset();
    }

    void choose(const QString &box, const QString &entry)
    {
        click(box);
        QQuickItem *item = ui.findEntry(entry);
        // A failed ASSERT returns from this helper only; the test that called it runs on. The same
        // holds for waitFor().
        ASSERT_NE(item, nullptr) << entry.toStdString();
        click(item);
    }
    void waitFor(const std::function<bool()> &condition) { ASSERT_TRUE(settledUntil(condition)); }

    // Starts the report form and returns while it is still open. The outcome is shared with the
    // running call, so the test can watch for its end.
    std::shared_ptr<test::Outcome<ReportOutcome>> openForm(bool askKind, ParkingReport report = {})
    {
        auto outcome = test::start(showParkingReport(home, askKind, std::move(report), reportSenderFor(*session),
                                                     QStringLiteral("Ново място")));
        settle();
        return outcome;
    }

    // The sheet popup that is open now, or null.
    QObject *openSheet() const
    {
        // Popups are matched by class name, as their C++ type is private to Qt. The check for
        // visibility passes over sheets that are closed but not yet destroyed.
        for (QObject *o : window->contentItem()->findChildren<QObject *>())
            if (o->inherits("QQuickPopup") && o->property("visible").toBool())
                return o;
        return nullptr;
    }

    // Declared before root so that the window's objects are destroyed first.
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickItem *home = nullptr;
    QStringList warnings;
};

// A company yard is no public parking, so choosing it removes the name and fee fields and turns
// the main button from "Send" into "Done".
TEST_F(Sheets, ACompanyYardEndsAsNotParkingWithoutARequest)
{
    startReady();
    auto outcome = openForm(true);
    ASSERT_TRUE(find("nameField"));
    EXPECT_EQ(text("mainButton"), "Изпрати");
    click("kind_company_yard");
    EXPECT_EQ(text("mainButton"), "Готово");
    EXPECT_EQ(find("nameField"), nullptr);
    EXPECT_EQ(find("feeChoice"), nullptr);
    click("mainButton");
    waitFor([&] { return outcome->done; });
    EXPECT_EQ(*outcome->value, ReportOutcome::notParking);
    // The answer is given locally: finishing this way must not post a report.
    EXPECT_TRUE(server.requestsTo("POST", kReports).empty());
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(Sheets, APaidPriceIsSentAndAFreePlaceSendsNoPrice)
{
    startReady();
    // The thanks are not part of the sheet; they are announced through the navigator's signal,
    // whose first argument is the text.
    QSignalSpy thanks(&ui::Navigator::instance(), &ui::Navigator::messageRequested);
    auto outcome = openForm(true);
    type("nameField", "Паркинг X");
    // The number is the place of the click across the control's width: 0.5 is the middle of three
    // equal segments, and 1/6 is the centre of the first.
    click("feeChoice", 0.5); // "Платен"
    // Typed with a decimal comma, the price must reach the server as the JSON number 12.5.
    type("priceField", "12,5");
    choose("currencyBox", "RON");
    choose("perBox", "на ден");
    click("amenity_wifi");
    click("mainButton");
    waitFor([&] { return outcome->done; });
    EXPECT_EQ(*outcome->value, ReportOutcome::sent);
    // Comparing the whole text also catches extra keys, which single lookups would miss.
    EXPECT_EQ(json::dump(onlyBody("POST", kReports)),
              R"({"kind":"truck_parking","name":"Паркинг X","fee":true,"price":12.5,"currency":"RON","price_per":"day","amenities":["wifi"]})");
    ASSERT_EQ(thanks.size(), 1);
    EXPECT_EQ(thanks[0][0].toString(), "Благодарим! Вече се вижда от всички шофьори.");

    // onlyBody() is used again below, so the first report has to be forgotten.
    server.clearRequests();
    // With "public" false the server holds the report until another driver confirms it, and the
    // thanks must say so.
    server.on("POST", kReports, Reply::json(Json::parse(R"({"public": false, "parking": {"id": "n1"}})")));
    outcome = openForm(true);
    click("feeChoice", 0.5);
    // A price is entered before the choice changes to free, to show that it is dropped from the
    // report along with its currency and period. The name was left empty, so it is missing too.
    type("priceField", "30");
    click("feeChoice", 1.0 / 6); // "Безплатен"
    click("mainButton");
    waitFor([&] { return outcome->done; });
    EXPECT_EQ(json::dump(onlyBody("POST", kReports)),
              R"({"kind":"truck_parking","fee":false,"amenities":[]})");
    ASSERT_EQ(thanks.size(), 2);
    EXPECT_EQ(thanks[1][0].toString(), "Благодарим! Ще се вижда от всички, щом друг шофьор потвърди.");
}

TEST_F(Sheets, ARefusedReportKeepsTheFormAndALostConnectionSaysSo)
{
    startReady();
    // The refusal is held back for a second of the clock, so the form can be checked while its
    // request is under way.
    server.on("POST", kReports,
              Reply::json(Json::parse(R"({"message": "invalid", "errors": {"price": ["Цената е твърде голяма."]}})"), 422)
                  .after(1s));
    auto outcome = openForm(true);
    type("nameField", "Паркинг X");
    click("mainButton");
    // The server has the request but has not answered. Both buttons are off, so the driver can
    // neither send twice nor leave midway.
    ASSERT_TRUE(server.waitForRequests(1));
    settle();
    EXPECT_FALSE(enabled("mainButton"));
    EXPECT_FALSE(enabled("cancelButton"));
    sandbox.clock.advance(1s);
    // The form shows the server's text for the price field, not the general "invalid".
    waitFor([&] { return text("formError") == "Цената е твърде голяма."; });
    EXPECT_TRUE(enabled("mainButton"));
    EXPECT_TRUE(enabled("cancelButton"));
    EXPECT_EQ(text("nameField"), "Паркинг X");
    EXPECT_FALSE(outcome->done);

    // This time the connection breaks without an answer, and the form has to supply its own text.
    server.on("POST", kReports, Reply::cut());
    click("mainButton");
    waitFor([&] { return text("formError") == "Няма връзка със сървъра – опитай пак."; });
    EXPECT_FALSE(outcome->done);
    click("cancelButton");
    waitFor([&] { return outcome->done; });
    // Neither failure ended the call; it ends only with the cancel, and its answer is that of the
    // cancel.
    EXPECT_EQ(*outcome->value, ReportOutcome::cancelled);
}

TEST_F(Sheets, EditingAKnownParkingSendsItsIdOnly)
{
    startReady();
    // The entry has two ids: "s7" is the one the details item is given, and 77 is the one that
    // goes into the report.
    ParkingInfo::remember(Json::parse(R"([{"id": "s7", "parking_id": 77, "name": "Паркинг Изток", "fee": true,
        "price": {"amount": 12.5, "currency": "EUR", "per": "day"}, "amenities": ["wifi", "toilets"], "lat": 1, "lng": 2}])"));
    auto *details = root->findChild<QQuickItem *>("details");
    ASSERT_TRUE(details);
    details->setProperty("stopId", "s7");
    // The details item is the sender's QObject parent and deletes it; the variant holds only the
    // pointer.
    details->setProperty("sender", QVariant::fromValue(new ParkingSender(reportSenderFor(*session), details)));
    settle();
    EXPECT_EQ(text("factsLine"), "Платен · 12.50 EUR на ден");
    click("editParking");
    EXPECT_EQ(text("formTitle"), "Паркинг Изток");
    EXPECT_EQ(find("kind_truck_parking"), nullptr);
    EXPECT_EQ(find("nameField"), nullptr);
    // The form is filled from the cached entry: 12.5 is shown with two decimals and goes back as
    // 12.5.
    EXPECT_EQ(text("priceField"), "12.50");
    click("mainButton");
    // The request reaches the server before its answer closes the sheet, so both are awaited.
    waitFor([&] { return !server.requestsTo("POST", kReports).empty() && !openSheet(); });
    // Kind, name and position are left out, since the id already identifies the parking. The
    // amenities do not keep the order in which they were remembered.
    EXPECT_EQ(json::dump(onlyBody("POST", kReports)),
              R"({"parking_id":77,"fee":true,"price":12.5,"currency":"EUR","price_per":"day","amenities":["toilets","wifi"]})");
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

// Adds a ready session and nearby results to the sheets: one known parking, found as parking_0,
// and two places, found as place_0 and place_1.
class WhereSheet : public Sheets {
protected:
    void SetUp() override
    {
        startReady();
        server.on("GET", "/v1/maps/parkings/near", Reply::json(Json::parse(R"({"parkings": [
            {"id": 1, "parking_id": 55, "name": "Паркинг Юг", "kind": "truck_parking", "fee": false, "distance_m": 120,
             "amenities": ["shower"], "reported": true}]})")));
        server.on("GET", "/v1/maps/places/near", Reply::json(Json::parse(R"({"places": [
            {"lat": 1, "lng": 2, "name": "Отбивка", "kind": "rest_area", "distance_m": 300},
            {"lat": 1, "lng": 2, "name": "Склад Метро", "kind": "company", "distance_m": 1260}]})")));
    }

    std::shared_ptr<test::Outcome<LongStopAnswer>> ask()
    {
        // A fixed offset of two hours keeps the times independent of the machine's zone. From
        // 20:00 to 05:00 the next day is the stay of 9 hours that the sheet shows.
        const QTimeZone zone(2 * 3600);
        LongStop stop{42.5, 23.25, QDateTime(QDate(2026, 3, 5), QTime(20, 0), zone),
                      QDateTime(QDate(2026, 3, 6), QTime(5, 0), zone), true};
        auto outcome = test::start(askWhereWereYou(home, *session, stop));
        // place_1 is the last of the places, so once it is there the answer with the places has
        // been shown.
        waitFor([&] { return find("place_1") != nullptr; });
        return outcome;
    }
};

TEST_F(WhereSheet, ShowsTheStayAndTheChoicesLeadToTheirForms)
{
    auto outcome = ask();
    EXPECT_EQ(text("sheetTitle"), "Къде си паркиран?");
    EXPECT_EQ(text("stayLine"), "Камионът стои тук 9 ч (от 05.03 20:00).");
    // The query carries the stop's coordinates with six decimals: 42.5 becomes 42.500000.
    EXPECT_EQ(server.requestsTo("GET", "/v1/maps/parkings/near").front().query, "lat=42.500000&lng=23.250000");
    click("place_0"); // a rest area
    waitFor([&] { return find("formTitle") != nullptr; });
    EXPECT_EQ(text("formTitle"), "Отбивка");
    // The place's kind is translated for the form: "rest_area" preselects rest_parking, and
    // "company" below preselects company_yard.
    EXPECT_TRUE(find("kind_rest_parking")->property("checked").toBool());
    EXPECT_EQ(text("nameField"), "Отбивка");
    click("cancelButton");
    waitFor([&] { return outcome->done; });
    // Cancelling the form ends the whole question, and counts as putting it off.
    EXPECT_EQ(*outcome->value, LongStopAnswer::later);

    outcome = ask();
    click("place_1"); // a company yard
    waitFor([&] { return find("formTitle") != nullptr; });
    EXPECT_TRUE(find("kind_company_yard")->property("checked").toBool());
    EXPECT_EQ(text("mainButton"), "Готово");
    click("mainButton");
    waitFor([&] { return outcome->done; });
    EXPECT_EQ(*outcome->value, LongStopAnswer::notParking);
    EXPECT_TRUE(server.requestsTo("POST", kReports).empty());

    outcome = ask();
    click("parking_0");
    waitFor([&] { return find("formTitle") != nullptr; });
    EXPECT_EQ(text("formTitle"), "Паркинг Юг");
    EXPECT_EQ(find("kind_truck_parking"), nullptr);
    click("mainButton");
    waitFor([&] { return outcome->done; });
    EXPECT_EQ(*outcome->value, LongStopAnswer::sent);
    // A known parking is reported by its id, here with the coordinates of the stop, unlike an edit
    // from the details. This is the only post of the test, as the two earlier choices sent none.
    EXPECT_EQ(json::dump(onlyBody("POST", kReports)),
              R"({"parking_id":55,"lat":42.5,"lng":23.25,"fee":false,"amenities":["shower"]})");
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

TEST_F(WhereSheet, DecliningAnswers)
{
    struct Case {
        const char *name;
        std::function<void()> act;
        LongStopAnswer answer;
    } cases[] = {
        {"dragged away",
         [this] {
             QObject *sheet = openSheet();
             ASSERT_TRUE(sheet);
             // The grip point is at the middle of the sheet's width, 14 pixels below its top edge.
             const QPointF grip(sheet->property("x").toReal() + sheet->property("width").toReal() / 2,
                                sheet->property("y").toReal() + 14);
             QTest::mousePress(window, Qt::LeftButton, {}, grip.toPoint());
             // The pointer goes down in 35 steps of 20 pixels, so the sheet sees a continued drag
             // instead of one jump.
             for (int dy = 20; dy <= 700; dy += 20)
                 QTest::mouseMove(window, (grip + QPointF(0, dy)).toPoint());
             QTest::mouseRelease(window, Qt::LeftButton, {}, (grip + QPointF(0, 700)).toPoint());
             settle();
         },
         LongStopAnswer::later},
        {"not now", [this] { click("declineLater"); }, LongStopAnswer::later},
        {"not this place", [this] { click("declineNotHere"); }, LongStopAnswer::notHere},
        {"never", [this] { click("declineNever"); }, LongStopAnswer::never},
    };
    for (const Case &c : cases) {
        // Every case needs a fresh question, because its answer closes the sheet.
        auto outcome = ask();
        c.act();
        waitFor([&] { return outcome->done; });
        EXPECT_EQ(*outcome->value, c.answer) << c.name;
    }
}

// A sheet destroyed unanswered (its window closes under it) ends the call that waits for it, as if
// the driver had put it off: the call never waits for good.
TEST_F(WhereSheet, ASheetThatGoesUnansweredEndsTheCallWaitingForIt)
{
    auto asked = ask();
    // Deleting the popup runs its destruction at once, so the call must be done right here,
    // without settling or waiting.
    delete openSheet();
    ASSERT_TRUE(asked->done);
    EXPECT_EQ(*asked->value, LongStopAnswer::later);

    // The report form follows the same rule, but its answer for an unanswered sheet is cancelled.
    auto form = openForm(true);
    ASSERT_TRUE(find("nameField"));
    delete openSheet();
    ASSERT_TRUE(form->done);
    EXPECT_EQ(*form->value, ReportOutcome::cancelled);
    EXPECT_EQ(openSheet(), nullptr);
}

} // namespace
