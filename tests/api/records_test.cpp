/*
 * Feeds small JSON texts to the fromJson readers of stops, tasks and messages and checks what they
 * give: the values read, the defaults, and the JsonError raised by a record that breaks its rules.
 * Tests that compare times share a fixture whose sandbox clock fixes the local zone, because the
 * readers convert times into that zone. Tables of cases cover coordinates, start times, rejected
 * records and missing documents; each row's name becomes part of its test's name. The rules
 * derived from a record, such as its current stop or its missing documents, are checked on parsed
 * records and on ones filled by hand.
 */
#include "api/records.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

Json parse(const char *text) { return json::parseOrThrow(QByteArray(text)); }

// Stops, tasks and messages are read in a fixed zone: Sofia, two hours ahead of UTC in March.
class Records : public ::testing::Test {
protected:
    // The zone is set before a test body runs, since a time is converted while its record is read.
    // GoogleTest builds a new fixture for each test, so a clock changed in one test does not carry
    // over to the next.
    Records() { sandbox.clock.setLocalZone(QTimeZone("Europe/Sofia")); }
    // Builds an expected time from Sofia wall-clock values, to the minute. Finer parts are added
    // by the caller, as the 250 ms of the arrival time below.
    QDateTime sofia(int y, int mo, int d, int h, int mi) const
    {
        return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone("Europe/Sofia"));
    }
    test::Sandbox sandbox;
};

TEST_F(Records, StopReadsEveryMember)
{
    // The members differ in form on purpose of coverage: lat is a number and lng a numeric text,
    // one window bound is in UTC and the other carries an offset, and done_at is an explicit null.
    const StopModel s = StopModel::fromJson(parse(R"({
        "id": 41, "position": 2, "type": "unloading", "name": "Склад Русе", "address": "ул. Пристанищна 5",
        "lat": 43.8356, "lng": "25.9657", "arrival_radius_m": 150,
        "window_from": "2025-03-12T08:00:00Z", "window_to": "2025-03-12T12:00:00+02:00",
        "contact_name": "Иван", "contact_phone": "+359888123456", "notes": "Рампа 3",
        "status": "arrived", "arrived_at": "2025-03-12T09:15:00.250Z", "done_at": null,
        "requirements": [{"document_type": "cmr", "label": "ЧМР", "required": true},
                         {"document_type": "photo", "required": false}],
        "attachments": [{"id": 7, "document_type": "cmr", "original_name": "cmr.jpg"}]})"));
    EXPECT_EQ(s.id, 41);
    EXPECT_EQ(s.position, 2);
    EXPECT_EQ(s.type, "unloading");
    EXPECT_EQ(s.name, QString("Склад Русе"));
    EXPECT_EQ(s.address, QString("ул. Пристанищна 5"));
    EXPECT_DOUBLE_EQ(s.lat, 43.8356);
    EXPECT_DOUBLE_EQ(s.lng, 25.9657);
    EXPECT_EQ(s.arrivalRadiusM, 150);
    // 08:00 UTC becomes 10:00 in Sofia, while the other bound, 12:00+02:00, already has Sofia's
    // March offset and keeps its hour.
    EXPECT_EQ(s.windowFrom, sofia(2025, 3, 12, 10, 0));
    EXPECT_EQ(s.windowTo, sofia(2025, 3, 12, 12, 0));
    EXPECT_EQ(s.contactName, QString("Иван"));
    EXPECT_EQ(s.contactPhone, QString("+359888123456"));
    EXPECT_EQ(s.notes, QString("Рампа 3"));
    EXPECT_EQ(s.status, "arrived");
    EXPECT_EQ(s.arrivedAt, sofia(2025, 3, 12, 11, 15).addMSecs(250));
    EXPECT_EQ(s.doneAt, std::nullopt);
    // The expected entries hold only a type with its flag and a type with its name; the label and
    // the attachment's id in the JSON have no counterpart here.
    EXPECT_EQ(s.requirements, (QList<Requirement>{{"cmr", true}, {"photo", false}}));
    EXPECT_EQ(s.attachments, (QList<Attachment>{{QString("cmr"), "cmr.jpg"}}));
    EXPECT_FALSE(s.finished());
    // The required cmr has an attachment and the photo is optional, so nothing is missing even
    // though the photo was not supplied.
    EXPECT_TRUE(s.missingDocs().isEmpty());
}

TEST_F(Records, StopDefaultsForMissingMembers)
{
    // Only id and type are given, the two members a stop cannot do without: the rejected cases
    // StopMissingId and StopMissingType show that leaving out either one throws.
    const StopModel s = StopModel::fromJson(parse(R"({"id": 1, "type": "loading"})"));
    EXPECT_EQ(s.position, 0);
    EXPECT_EQ(s.lat, 0);
    EXPECT_EQ(s.lng, 0);
    EXPECT_EQ(s.arrivalRadiusM, 300);
    EXPECT_EQ(s.status, "pending");
    EXPECT_TRUE(s.requirements.isEmpty());
    EXPECT_TRUE(s.attachments.isEmpty());
    EXPECT_EQ(s.name, std::nullopt);
    EXPECT_EQ(s.windowFrom, std::nullopt);
}

// The value is pasted into the body as raw JSON, so a text case must bring its own quotes:
// "42.6977" within the raw string is a JSON text, without them a number.
struct CoordCase {
    const char *name;
    const char *lat; // JSON value, or nullptr for a missing member
    double expected;
};

// Records already derives from ::testing::Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class StopCoordinates : public Records, public ::testing::WithParamInterface<CoordCase> {};

TEST_P(StopCoordinates, ReadNumbersAndNumericTextsElseZero)
{
    // A null pointer leaves out the comma and the key together, giving {"id": 1, "type":
    // "loading"}. The Null case instead keeps the key with a JSON null, so both forms of absence
    // are covered.
    const std::string body = std::string(R"({"id": 1, "type": "loading")") +
                             (GetParam().lat ? std::string(R"(, "lat": )") + GetParam().lat : std::string()) + "}";
    EXPECT_DOUBLE_EQ(StopModel::fromJson(parse(body.c_str())).lat, GetParam().expected);
}

// An unusable coordinate reads as 0 and does not throw, unlike a badly typed radius or position. A
// text must be a number as a whole: blanks around -8.5 are accepted, but "42,5" gives 0 rather
// than 42, and "nan" must not come through as a NaN.
INSTANTIATE_TEST_SUITE_P(
    Coordinates, StopCoordinates,
    ::testing::Values(CoordCase{"Number", "42.6977", 42.6977}, CoordCase{"WholeNumber", "42", 42},
                      CoordCase{"NumericText", R"("42.6977")", 42.6977},
                      CoordCase{"NumericTextWithBlanks", R"(" -8.5 ")", -8.5},
                      CoordCase{"Null", "null", 0}, CoordCase{"Missing", nullptr, 0},
                      CoordCase{"Word", R"("north")", 0}, CoordCase{"CommaDecimal", R"("42,5")", 0},
                      CoordCase{"EmptyText", R"("")", 0}, CoordCase{"NotANumberText", R"("nan")", 0},
                      CoordCase{"TruthValue", "true", 0}, CoordCase{"List", "[42.5]", 0}),
    [](const auto &info) { return std::string(info.param.name); });

// Zero is a real radius and must not be taken for an absent one; only null or a missing member
// gives the default of 300.
TEST_F(Records, ArrivalRadiusOfZeroIsKept)
{
    EXPECT_EQ(StopModel::fromJson(parse(R"({"id":1,"type":"x","arrival_radius_m":0})")).arrivalRadiusM, 0);
    EXPECT_EQ(StopModel::fromJson(parse(R"({"id":1,"type":"x","arrival_radius_m":null})")).arrivalRadiusM, 300);
}

struct TimeCase {
    const char *name;
    const char *value;
    std::optional<QDateTime> expected;
};

class TaskStartTimes : public Records, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(TaskStartTimes, AreReadIntoTheLocalZone)
{
    const std::string body =
        std::string(R"({"id": 5, "title": "Курс", "status": "new", "planned_start_at": )") + GetParam().value + "}";
    const auto t = TaskModel::fromJson(parse(body.c_str())).plannedStartAt;
    EXPECT_EQ(t, GetParam().expected);
    // QDateTime's equality compares instants, so a result left in UTC would still pass the check
    // above. The zone is therefore checked on its own, and only when there is a time to ask.
    if (t) {
        EXPECT_EQ(t->timeZone(), QTimeZone("Europe/Sofia"));
    }
}

// The table below is built outside the fixture, where sofia() cannot be called, so it needs a zone
// of its own.
const QTimeZone kSofia("Europe/Sofia");

// 06:30+01:00 is 05:30 UTC and so 07:30 in Sofia. A text without a zone is taken as local time and
// a date alone as local midnight. Text that is no date gives no value, whereas a number in the
// same member throws, as TaskTimeAsNumber shows.
INSTANTIATE_TEST_SUITE_P(
    Times, TaskStartTimes,
    ::testing::Values(
        TimeCase{"Utc", R"("2025-03-12T06:30:00Z")", QDateTime(QDate(2025, 3, 12), QTime(8, 30), kSofia)},
        TimeCase{"Offset", R"("2025-03-12T06:30:00+01:00")", QDateTime(QDate(2025, 3, 12), QTime(7, 30), kSofia)},
        TimeCase{"NoZoneIsLocal", R"("2025-03-12T06:30:00")", QDateTime(QDate(2025, 3, 12), QTime(6, 30), kSofia)},
        TimeCase{"DateAlone", R"("2025-03-12")", QDateTime(QDate(2025, 3, 12), QTime(0, 0), kSofia)},
        TimeCase{"NotADate", R"("утре")", std::nullopt}, TimeCase{"BadMonth", R"("2025-13-01")", std::nullopt},
        TimeCase{"Empty", R"("")", std::nullopt}, TimeCase{"Null", "null", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// The name does more than label the case: its prefix, Task or Stop, chooses the reader under test,
// and any other name goes to MessageModel.
struct BadCase {
    const char *name;
    const char *json;
};

class Rejected : public Records, public ::testing::WithParamInterface<BadCase> {};

TEST_P(Rejected, RecordsThatBreakTheirRules)
{
    // Parsed outside EXPECT_THROW, so an exception raised by the parser itself cannot pass for the
    // rejection expected from fromJson.
    const Json j = parse(GetParam().json);
    const std::string which = GetParam().name;
    // rfind with position 0 can match only at the start of the name, which makes this a prefix
    // test.
    if (which.rfind("Task", 0) == 0)
        EXPECT_THROW(TaskModel::fromJson(j), json::JsonError);
    else if (which.rfind("Stop", 0) == 0)
        EXPECT_THROW(StopModel::fromJson(j), json::JsonError);
    else
        EXPECT_THROW(MessageModel::fromJson(j), json::JsonError);
}

// Types are strict: 1.0 is refused as an id although it is whole, and "true" is refused as a flag.
// A fault deep inside spoils the whole record: in TaskBadStop the task's own members are right,
// but its one stop lacks a type.
INSTANTIATE_TEST_SUITE_P(
    TypeErrors, Rejected,
    ::testing::Values(
        BadCase{"TaskNullTitle", R"({"id":1,"title":null,"status":"new"})"},
        BadCase{"TaskMissingTitle", R"({"id":1,"status":"new"})"},
        BadCase{"TaskMissingStatus", R"({"id":1,"title":"t"})"},
        BadCase{"TaskTextId", R"({"id":"1","title":"t","status":"new"})"},
        BadCase{"TaskRealId", R"({"id":1.0,"title":"t","status":"new"})"},
        BadCase{"TaskNumberAsNumber", R"({"id":1,"number":17,"title":"t","status":"new"})"},
        BadCase{"TaskTimeAsNumber", R"({"id":1,"title":"t","status":"new","planned_start_at":1741760000})"},
        BadCase{"TaskVehicleAsText", R"({"id":1,"title":"t","status":"new","vehicle":"CA1234AB"})"},
        BadCase{"TaskPlateAsNumber", R"({"id":1,"title":"t","status":"new","trailer":{"plate":5}})"},
        BadCase{"TaskStopsAsObject", R"({"id":1,"title":"t","status":"new","stops":{}})"},
        BadCase{"TaskStopNotAnObject", R"({"id":1,"title":"t","status":"new","stops":[1]})"},
        BadCase{"TaskBadStop", R"({"id":1,"title":"t","status":"new","stops":[{"id":2}]})"},
        BadCase{"TaskNotAnObject", R"([1,2])"},
        BadCase{"StopMissingId", R"({"type":"loading"})"},
        BadCase{"StopMissingType", R"({"id":1})"},
        BadCase{"StopTextPosition", R"({"id":1,"type":"x","position":"2"})"},
        BadCase{"StopRealRadius", R"({"id":1,"type":"x","arrival_radius_m":150.5})"},
        BadCase{"StopStatusAsNumber", R"({"id":1,"type":"x","status":3})"},
        BadCase{"StopNameAsNumber", R"({"id":1,"type":"x","name":3})"},
        BadCase{"StopRequirementWithoutType", R"({"id":1,"type":"x","requirements":[{"required":true}]})"},
        BadCase{"StopRequirementTextFlag", R"({"id":1,"type":"x","requirements":[{"document_type":"cmr","required":"yes"}]})"},
        BadCase{"StopRequirementNumberLabel", R"({"id":1,"type":"x","requirements":[{"document_type":"cmr","label":1}]})"},
        BadCase{"StopAttachmentWithoutId", R"({"id":1,"type":"x","attachments":[{"original_name":"a.jpg"}]})"},
        BadCase{"StopAttachmentWithoutName", R"({"id":1,"type":"x","attachments":[{"id":3}]})"},
        BadCase{"MessageMissingBody", R"({"id":1})"},
        BadCase{"MessageTextSenderId", R"({"id":1,"body":"b","sender_id":"4"})"},
        BadCase{"MessageSenderAsText", R"({"id":1,"body":"b","sender":"Диспечер"})"},
        BadCase{"MessageTextFlag", R"({"id":1,"body":"b","from_driver":"true"})"},
        BadCase{"MessageCreatedAsNumber", R"({"id":1,"body":"b","created_at":5})"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Records, TaskReadsPlatesAndStopsInOrder)
{
    const TaskModel t = TaskModel::fromJson(parse(R"({
        "id": 9, "number": "T-2025-031", "title": "София – Мюнхен", "customer": null, "status": "in_progress",
        "notes": null, "planned_start_at": null, "vehicle": {"plate": "CA 1234 AB"}, "trailer": null,
        "stops": [{"id": 1, "type": "loading", "status": "done"},
                  {"id": 2, "type": "border", "status": "skipped"},
                  {"id": 3, "type": "unloading", "status": "en_route"},
                  {"id": 4, "type": "unloading"}]})"));
    EXPECT_EQ(t.id, 9);
    EXPECT_EQ(t.number, QString("T-2025-031"));
    EXPECT_EQ(t.title, "София – Мюнхен");
    EXPECT_EQ(t.customer, std::nullopt);
    EXPECT_EQ(t.vehiclePlate, QString("CA 1234 AB"));
    EXPECT_EQ(t.trailerPlate, std::nullopt);
    ASSERT_EQ(t.stops.size(), 4);
    EXPECT_EQ(t.stops[3].id, 4);
    // Stops 1 and 2 are done and skipped, so the first unfinished one is stop 3. Stop 4, pending
    // by default, is unfinished too, which makes the list order decide. The assertion also guards
    // the dereference on the next line.
    ASSERT_TRUE(t.currentStop());
    EXPECT_EQ(t.currentStop()->id, 3);
}

// An empty vehicle object and a null list of stops are accepted as nothing given. A vehicle that
// is a text, or stops that are an object, would throw.
TEST_F(Records, VehicleWithoutPlateGivesNoPlate)
{
    const TaskModel t = TaskModel::fromJson(parse(R"({"id":1,"title":"t","status":"new","vehicle":{},"stops":null})"));
    EXPECT_EQ(t.vehiclePlate, std::nullopt);
    EXPECT_TRUE(t.stops.isEmpty());
    EXPECT_EQ(t.currentStop(), std::nullopt);
}

// Only the two exact, lower-case words close a task: "Completed", the empty text and a status such
// as "draft" all leave it open.
TEST_F(Records, TaskIsOpenUnlessCompletedOrCancelled)
{
    const std::pair<const char *, bool> cases[] = {{"new", true},        {"accepted", true},  {"in_progress", true},
                                                   {"draft", true},      {"", true},          {"Completed", true},
                                                   {"completed", false}, {"cancelled", false}};
    for (const auto &[status, open] : cases) {
        TaskModel t;
        t.status = QString::fromLatin1(status);
        EXPECT_EQ(t.open(), open) << status;
    }
}

TEST_F(Records, CurrentStopIsNoneWhenEveryStopIsDoneOrSkipped)
{
    const TaskModel t = TaskModel::fromJson(parse(R"({"id":1,"title":"t","status":"new",
        "stops":[{"id":1,"type":"x","status":"done"},{"id":2,"type":"x","status":"skipped"}]})"));
    EXPECT_TRUE(t.stops[0].finished());
    EXPECT_TRUE(t.stops[1].finished());
    EXPECT_EQ(t.currentStop(), std::nullopt);
}

struct DocsCase {
    const char *name;
    QList<Requirement> requirements;
    QList<Attachment> attachments;
    QStringList missing;
};

// Needs neither the clock nor the JSON reader, as the stop is filled by hand, so it stands apart
// from the Records fixture.
class MissingDocs : public ::testing::TestWithParam<DocsCase> {};

TEST_P(MissingDocs, ListRequiredTypesNoAttachmentCovers)
{
    StopModel s;
    s.requirements = GetParam().requirements;
    s.attachments = GetParam().attachments;
    EXPECT_EQ(s.missingDocs(), GetParam().missing);
}

// Coverage goes by type, not by count: one cmr attachment satisfies two cmr requirements, yet with
// no attachment cmr is listed twice, once per requirement. In RequirementOrderKept the cmr is
// covered and the photo optional, which leaves signature and seal in their original order. Case
// matters, so cmr does not cover CMR.
INSTANTIATE_TEST_SUITE_P(
    Docs, MissingDocs,
    ::testing::Values(
        DocsCase{"NoneRequired", {}, {}, {}},
        DocsCase{"TwoOfATypeAndOneAttachment", {{"cmr", true}, {"cmr", true}}, {{QString("cmr"), "a.jpg"}}, {}},
        DocsCase{"TwoOfATypeAndNoAttachment", {{"cmr", true}, {"cmr", true}}, {}, {"cmr", "cmr"}},
        DocsCase{"OptionalIsNeverMissing", {{"photo", false}}, {}, {}},
        DocsCase{"AttachmentWithoutTypeCoversNothing", {{"seal", true}}, {{std::nullopt, "x.jpg"}}, {"seal"}},
        DocsCase{"RequirementOrderKept",
                 {{"signature", true}, {"cmr", true}, {"photo", false}, {"seal", true}},
                 {{QString("cmr"), "c.jpg"}},
                 {"signature", "seal"}},
        DocsCase{"TypesMatchExactly", {{"CMR", true}}, {{QString("cmr"), "c.jpg"}}, {"CMR"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Records, MessageReadsEveryMember)
{
    const MessageModel m = MessageModel::fromJson(parse(R"({"id": 77, "body": "Обади се", "sender_id": 4,
        "sender": {"name": "Мария"}, "from_driver": true, "audience": "vehicle",
        "read_at": "2025-03-12T07:00:00Z", "created_at": "2025-03-12T06:59:00Z"})"));
    EXPECT_EQ(m.id, 77);
    EXPECT_EQ(m.body, "Обади се");
    EXPECT_EQ(m.senderName, QString("Мария"));
    EXPECT_TRUE(m.fromDriver);
    EXPECT_EQ(m.audience, "vehicle");
    EXPECT_EQ(m.readAt, sofia(2025, 3, 12, 9, 0));
    EXPECT_EQ(m.createdAt, sofia(2025, 3, 12, 8, 59));
}

TEST_F(Records, MessageDefaultsAndTheTimeOfReading)
{
    // 10:00 UTC is 12:00 in Sofia, the value expected below. Exact equality is possible because
    // the sandbox clock, not the machine's, supplies the time of reading.
    sandbox.clock.setNow(fromDateTime(QDateTime(QDate(2025, 3, 12), QTime(10, 0), QTimeZone::utc())));
    const QDateTime now = sofia(2025, 3, 12, 12, 0);
    // A missing, null or unreadable created_at falls back to the time of reading, while an absent
    // read_at stays empty. The third body also shows that a null sender and sender_id are
    // accepted, though a text in either would throw.
    for (const char *body : {R"({"id":1,"body":"b"})", R"({"id":1,"body":"b","created_at":null})",
                             R"({"id":1,"body":"b","created_at":"вчера","sender":null,"sender_id":null})"}) {
        const MessageModel m = MessageModel::fromJson(parse(body));
        EXPECT_EQ(m.createdAt, now) << body;
        EXPECT_EQ(m.createdAt.timeZone(), QTimeZone("Europe/Sofia"));
        EXPECT_FALSE(m.fromDriver);
        EXPECT_EQ(m.audience, "driver");
        EXPECT_EQ(m.senderName, std::nullopt);
        EXPECT_EQ(m.readAt, std::nullopt);
    }
}

} // namespace
