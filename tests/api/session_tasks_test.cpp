/*
 * Checks how a session keeps its tasks, chat and vehicle assignment in step with the server.
 * Changes reach it three ways: realtime events pushed by the test, answers to its own calls, and
 * whole-list reloads; the tests look at how these combine in the lists, the unread count and the
 * two "new" hooks. They also fix how often each request may reach the server when a call fails.
 * Answers are registered on the fake server before the call that fetches them, and delayed ones
 * are released by the sandbox clock.
 */
#include "session_test_kit.h"

#include <QFile>

using namespace corvane;
using test::SessionFixture;
using fakes::Reply;
using namespace std::chrono_literals;

namespace {

Json taskJson(std::int64_t id, const char *status, const char *title = "Доставка Пловдив")
{
    return Json{{"id", id}, {"title", title}, {"status", status}, {"stops", Json::array()}};
}

Json messageJson(std::int64_t id, const char *body, bool fromDriver, bool read = false, const char *at = nullptr)
{
    // "read_at" is present even when null, which is how an unread message looks, but "created_at"
    // is left out unless a time is given.
    Json m{{"id", id}, {"body", body}, {"from_driver", fromDriver}};
    m["read_at"] = read ? Json("2025-01-01T08:00:00Z") : Json();
    if (at)
        m["created_at"] = at;
    return m;
}

// A dispatcher's unread message written at 08:<minute>.
Json dispatcherAt(std::int64_t id, int minute)
{
    // Padded to two digits, so minute 2 gives 08:02:00Z; values from 0 to 59 make a valid time.
    // The array is kept in a named variable because the call below takes a pointer into it.
    const QByteArray at = QStringLiteral("2025-01-01T08:%1:00Z").arg(minute, 2, 10, QLatin1Char('0')).toUtf8();
    return messageJson(id, "Съобщение", false, false, at.constData());
}

// A call that gives nothing back, started now and followed to its end.
QCoro::Task<bool> ended(QCoro::Task<void> call)
{
    // An exception from the call is rethrown here, so true is returned after success alone and a
    // failure shows as the task's error.
    co_await std::move(call);
    co_return true;
}

// The ids of a list of messages or tasks, in order.
template<class Item>
QList<std::int64_t> ids(const QList<Item> &items)
{
    QList<std::int64_t> out;
    for (const auto &item : items)
        out << item.id;
    return out;
}

StopModel stop(std::int64_t id)
{
    // The id is enough for the calls tested here, which build their path from it, such as
    // /v1/stops/31/status.
    StopModel s;
    s.id = id;
    return s;
}

// A session whose lists start with tasks 1 and 2 and with the chat given.
class SessionTasks : public SessionFixture {
protected:
    void readyWith(const Json &messages = Json::array())
    {
        // Registered before the start because starting loads both lists.
        server.on("GET", "/v1/my/tasks", Reply::json(Json::array({taskJson(1, "assigned"), taskJson(2, "in_progress")})));
        server.on("GET", "/v1/messages", Reply::json(messages));
        startReady();
        // Emptied, and the hooks set after the start, so the two lists record just what arrives
        // once the session is ready. This also lets a test call readyWith() again for each of its
        // rounds.
        newTasks.clear();
        newMessages.clear();
        onTask = session->onNewTask.set([this](const TaskModel &t) { newTasks << t.id; });
        onMessage = session->onNewMessage.set([this](const MessageModel &m) { newMessages << m.id; });
    }

    // What the driver sends, each with the path it is posted to.
    struct Action {
        const char *name;
        QString path;
        // A function and not a ready-made task, because a coroutine runs once and the tests repeat
        // each action under several failures.
        std::function<QCoro::Task<void>()> call;
    };
    // The calls capture the fixture and a copy of the path, and look up the session when they run,
    // so they must not outlive the test.
    std::vector<Action> sent(const QString &file)
    {
        return {
            {"chat", "/v1/messages", [this] { return session->sendMessage("Тръгвам"); }},
            {"stop status", "/v1/stops/31/status", [this] { return session->setStopStatus(stop(31), "arrived"); }},
            {"document", "/v1/stops/31/attachments",
             [this, file] { return session->uploadDocument(stop(31), file, "cmr"); }},
        };
    }

    QList<std::int64_t> newTasks;
    QList<std::int64_t> newMessages;
    core::Hook<void(const TaskModel &)>::Token onTask = 0;
    core::Hook<void(const MessageModel &)>::Token onMessage = 0;
};

} // namespace

TEST_F(SessionTasks, TaskUpdatedInsertsANewTaskFirstAndAnnouncesOnlyAnOpenOne)
{
    readyWith();
    // A finished task still joins the top of the list, but it isn't work to be told about.
    realtime.push("task.updated", Json{{"task", taskJson(5, "completed")}});
    EXPECT_EQ(ids(session->tasks()), QList<std::int64_t>({5, 1, 2}));
    EXPECT_TRUE(newTasks.isEmpty());

    realtime.push("task.updated", Json{{"task", taskJson(6, "assigned")}});
    EXPECT_EQ(ids(session->tasks()), QList<std::int64_t>({6, 5, 1, 2}));
    EXPECT_EQ(newTasks, QList<std::int64_t>({6}));

    // Known tasks are replaced in place, silently.
    realtime.push("task.updated", Json{{"task", taskJson(6, "assigned", "Доставка София")}});
    realtime.push("task.updated", Json{{"task", taskJson(2, "completed")}});
    EXPECT_EQ(ids(session->tasks()), QList<std::int64_t>({6, 5, 1, 2}));
    EXPECT_EQ(session->task(6)->title, "Доставка София");
    EXPECT_EQ(session->task(2)->status, "completed");
    EXPECT_EQ(newTasks, QList<std::int64_t>({6}));

    realtime.push("task.deleted", Json{{"id", 5}});
    EXPECT_EQ(ids(session->tasks()), QList<std::int64_t>({6, 1, 2}));
    EXPECT_FALSE(session->task(5));

    // A closed screen's hook is gone: nobody is called.
    EXPECT_TRUE(session->onNewTask.clear(onTask));
    realtime.push("task.updated", Json{{"task", taskJson(7, "assigned")}});
    EXPECT_EQ(newTasks, QList<std::int64_t>({6}));
}

TEST_F(SessionTasks, MessageCreatedAddsOnlyWhatIsNotListedAndCountsTheDispatchers)
{
    // Message 11 is the driver's own, so of two messages without a read time just the dispatcher's
    // counts as unread.
    readyWith(Json::array({messageJson(11, "Добре", true), messageJson(10, "Тръгвай", false)}));
    EXPECT_EQ(session->unread(), 1);

    server.on("POST", "/v1/messages", Reply::json(messageJson(12, "Тръгвам", true), 201));
    test::run(session->sendMessage("Тръгвам"));
    EXPECT_EQ(onlyBody("POST", "/v1/messages"), Json({{"body", "Тръгвам"}}));
    ASSERT_EQ(session->messages().size(), 3);

    int notes = 0;
    // Connected after the send, whose answer already added message 12, so notes counts the echo
    // alone. A known id must not even cause a redraw.
    QObject::connect(session.get(), &Observable::changed, [&] { ++notes; });
    realtime.push("message.created", Json{{"message", messageJson(12, "Тръгвам", true)}});
    EXPECT_EQ(session->messages().size(), 3);
    EXPECT_EQ(notes, 0);

    realtime.push("message.created", Json{{"message", messageJson(13, "Къде си?", false)}});
    EXPECT_EQ(session->messages().size(), 4);
    EXPECT_EQ(session->messages().last().body, "Къде си?");
    EXPECT_EQ(session->unread(), 2);
    EXPECT_EQ(newMessages, QList<std::int64_t>({13}));

    // The driver's own message from another device joins the chat but is not news.
    realtime.push("message.created", Json{{"message", messageJson(14, "От телефона", true)}});
    EXPECT_EQ(session->messages().size(), 5);
    EXPECT_EQ(session->unread(), 2);
    EXPECT_EQ(newMessages, QList<std::int64_t>({13}));

    // The realtime copy came first: the answer to sendMessage adds nothing.
    realtime.push("message.created", Json{{"message", messageJson(15, "Бързо", true)}});
    server.on("POST", "/v1/messages", Reply::json(messageJson(15, "Бързо", true), 201));
    test::run(session->sendMessage("Бързо"));
    EXPECT_EQ(session->messages().size(), 6);
}

TEST_F(SessionTasks, MarkReadSendsOnlyWhileSomethingIsUnread)
{
    readyWith(Json::array({messageJson(10, "Тръгвай", false)}));
    server.on("POST", "/v1/messages/read", Reply::empty());
    ASSERT_EQ(session->unread(), 1);
    test::run(session->markRead());
    EXPECT_EQ(session->unread(), 0);
    // The request names no messages: an empty object marks the whole chat.
    EXPECT_EQ(onlyBody("POST", "/v1/messages/read"), Json::object());
    // The listed message keeps what the server said until the next fetch.
    EXPECT_FALSE(session->messages().first().readAt);

    server.clearRequests();
    // With nothing unread the call returns without a request, so a screen may call it as often as
    // it likes.
    test::run(session->markRead());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SessionTasks, TrackingLiveReachesTheHookOnlyForAReadableTimeAndThisVehicle)
{
    readyWith();
    QList<QDateTime> calls;
    session->onLiveUntil.set([&](const QDateTime &until) { calls << until; });
    const QDateTime until = QDateTime(QDate(2025, 1, 1), QTime(9, 30), QTimeZone::utc());
    struct Case {
        const char *name;
        Json data;
        bool called;
    };
    // The event's vehicle has to equal the session's own, and a missing or null id means no
    // vehicle. Before boarding, an event without a vehicle therefore matches and one for vehicle 8
    // does not.
    const Case unboarded[] = {
        {"no vehicle on either side", Json{{"until", "2025-01-01T09:30:00Z"}}, true},
        {"null vehicle", Json{{"until", "2025-01-01T09:30:00.000Z"}, {"vehicle_id", nullptr}}, true},
        {"unreadable time", Json{{"until", "soon"}}, false},
        {"a number for a time", Json{{"until", 1735723800}}, false},
        {"no time", Json::object(), false},
        {"another vehicle", Json{{"until", "2025-01-01T09:30:00Z"}, {"vehicle_id", 8}}, false},
    };
    // Generic because the two tables have different lengths.
    const auto check = [&](const auto &cases) {
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            calls.clear();
            realtime.push("tracking.live", c.data);
            EXPECT_EQ(calls.size(), c.called ? 1 : 0);
            if (!calls.isEmpty()) {
                // Compared in UTC, so that 11:30+02:00 below counts as the same moment as 09:30Z.
                EXPECT_EQ(calls.first().toUTC(), until);
            }
        }
    };
    check(unboarded);

    server.on("POST", "/v1/my/vehicle", Reply::json(Json{{"assignment", assignmentJson(7)}}));
    test::run(session->board({7, std::nullopt, false, std::nullopt}));
    // Once vehicle 7 is boarded, the event that names none stops matching, though it was accepted
    // above. An id sent as text isn't converted and is dropped.
    const Case boarded[] = {
        {"this vehicle", Json{{"until", "2025-01-01T11:30:00+02:00"}, {"vehicle_id", 7}}, true},
        {"no vehicle named", Json{{"until", "2025-01-01T09:30:00Z"}}, false},
        {"another vehicle", Json{{"until", "2025-01-01T09:30:00Z"}, {"vehicle_id", 8}}, false},
        {"the id as text", Json{{"until", "2025-01-01T09:30:00Z"}, {"vehicle_id", "7"}}, false},
    };
    check(boarded);
}

TEST_F(SessionTasks, AssignmentEndedForThisVehicleEmptiesTheTasksAndLeavesItsChannel)
{
    // Has to be in place before the start, so the session begins on vehicle 7 and opens its
    // channel too.
    server.on("GET", "/v1/my/vehicle", Reply::json(Json{{"assignment", assignmentJson(7)}}));
    readyWith();
    ASSERT_EQ(realtime.opened.last(), "private-user.5 private-company-drivers.3 private-vehicle.7");
    ASSERT_EQ(session->tasks().size(), 2);

    realtime.push("assignment.ended", Json{{"vehicle_id", 8}, {"reason", "taken_over"}});
    EXPECT_TRUE(session->assignment());
    EXPECT_EQ(session->tasks().size(), 2);
    // An event for another vehicle must not cause a reconnect either.
    EXPECT_EQ(realtime.opened.size(), 1);

    realtime.push("assignment.ended", Json{{"vehicle_id", 7}, {"reason", "taken_over"}});
    EXPECT_FALSE(session->assignment());
    EXPECT_EQ(session->vehicleNotice(), "Друг шофьор се качи на този камион.");
    EXPECT_TRUE(session->tasks().isEmpty());
    // Each opening lists its whole set of channels, so leaving the vehicle's channel means closing
    // the connection and opening another without it.
    EXPECT_EQ(realtime.opened.last(), "private-user.5 private-company-drivers.3");
    EXPECT_EQ(realtime.closed.size(), 1);

    // Unboarded now: a late event for the old vehicle changes nothing.
    realtime.push("assignment.ended", Json{{"vehicle_id", 7}, {"reason", "removed"}});
    EXPECT_EQ(session->vehicleNotice(), "Друг шофьор се качи на този камион.");
    EXPECT_EQ(realtime.opened.size(), 2);
}

TEST_F(SessionTasks, AssignmentStartedLoadsTheVehicleThenReconnectsAndRefreshes)
{
    readyWith();
    server.on("GET", "/v1/my/vehicle", Reply::json(Json{{"assignment", assignmentJson(7)}}));
    realtime.push("assignment.started", Json{{"vehicle_id", 7}});
    // The task reload is the last step, so once it is seen the assignment and the new channels are
    // expected to be in place.
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return server.count("GET", "/v1/my/tasks") == 1; }));
    EXPECT_EQ(session->assignment()->vehicle.id, 7);
    EXPECT_EQ(realtime.opened.last(), "private-user.5 private-company-drivers.3 private-vehicle.7");
}

TEST_F(SessionTasks, AReconnectCatchesUpAndItsFailuresStayQuiet)
{
    readyWith(Json::array({messageJson(10, "Тръгвай", false)}));
    // Calls the callback the session handed to the connector, as the connection would after a
    // drop.
    realtime.last.onReconnected();
    ASSERT_TRUE(fakes::FakeServer::waitUntil(
        [&] { return server.count("GET", "/v1/my/tasks") == 1 && server.count("GET", "/v1/messages") == 1; }));
    EXPECT_EQ(server.requestsTo("GET", "/v1/messages").front().query, "limit=100");

    // Two kinds of failure at once: an error status for the tasks, and for the chat a good status
    // with an object where a list belongs.
    server.on("GET", "/v1/my/tasks", Reply::json(Json{{"message", "down"}}, 503));
    server.on("GET", "/v1/messages", Reply::json(Json::object()));
    realtime.last.onReconnected();
    ASSERT_TRUE(fakes::FakeServer::waitUntil(
        [&] { return server.count("GET", "/v1/my/tasks") == 2 && server.count("GET", "/v1/messages") == 2; }));
    // The server counts a request on arrival, before the session has handled the answer, so the
    // lists are checked after loading has ended.
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return !session->tasksLoading(); }));
    EXPECT_EQ(session->tasks().size(), 2);
    EXPECT_EQ(session->messages().size(), 1);
    EXPECT_EQ(session->state(), SessionState::ready);
}

TEST_F(SessionTasks, EventsWithBadDataAreDroppedAndTheNextOneWorks)
{
    readyWith();
    // Each entry lacks a needed field, has one of the wrong type or names an unknown event. The id
    // "1" as text must not delete task 1.
    const std::pair<const char *, Json> bad[] = {
        {"task.updated", Json::object()},
        {"task.updated", Json{{"task", "5"}}},
        {"task.updated", Json{{"task", {{"id", 5}, {"status", "assigned"}}}}}, // no title
        {"task.deleted", Json{{"id", "1"}}},
        {"message.created", Json{{"message", {{"id", 3}}}}},
        {"assignment.ended", Json{{"reason", 5}}},
        {"something.else", Json{{"x", 1}}},
    };
    for (const auto &[event, data] : bad)
        realtime.push(event, data);
    EXPECT_EQ(ids(session->tasks()), QList<std::int64_t>({1, 2}));
    EXPECT_TRUE(session->messages().isEmpty());
    // A good event afterwards shows that the bad ones neither stopped the handler nor closed the
    // way for the next.
    realtime.push("task.updated", Json{{"task", taskJson(5, "assigned")}});
    EXPECT_EQ(newTasks, QList<std::int64_t>({5}));
}

TEST_F(SessionTasks, StopCallsSendTheirBodiesAndRefreshTheTasksOnlyAfterSuccess)
{
    readyWith();
    server.on("POST", "/v1/stops/31/status", Reply::json(Json{{"ok", true}}));
    // With a position the body carries both coordinates. Without one, as in the next call, they
    // are left out instead of sent as null, and "automatic" falls back to false.
    test::run(session->setStopStatus(stop(31), "arrived", {true, 42.6977, 23.3219}));
    test::run(session->setStopStatus(stop(31), "done"));
    const auto sent = server.requestsTo("POST", "/v1/stops/31/status");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].body, R"({"status":"arrived","automatic":true,"lat":42.6977,"lng":23.3219})");
    EXPECT_EQ(sent[1].body, R"({"status":"done","automatic":false})");
    // One reload for each accepted status.
    EXPECT_EQ(server.count("GET", "/v1/my/tasks"), 2);

    server.clearRequests();
    server.on("POST", "/v1/stops/31/status", Reply::json(Json{{"message", "Спирката е приключена."}}, 422));
    // The server refused the change, so there is nothing new to fetch and the reload is skipped.
    EXPECT_THROW(test::run(session->setStopStatus(stop(31), "working")), ApiException);
    EXPECT_EQ(server.count("GET", "/v1/my/tasks"), 0);

    QTemporaryDir dir;
    const QString file = dir.filePath("cmr.jpg");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("JPEGDATA");
    // Closed before the upload so that the bytes are on disk when the session reads the file.
    f.close();
    server.on("POST", "/v1/stops/31/attachments", Reply::json(Json{{"id", 4}}, 201));
    test::run(session->uploadDocument(stop(31), file, "cmr"));
    const auto uploads = server.requestsTo("POST", "/v1/stops/31/attachments");
    ASSERT_EQ(uploads.size(), 1u);
    const auto parts = uploads[0].parts();
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 2u);
    EXPECT_EQ((*parts)[0].name, "document_type");
    EXPECT_EQ((*parts)[0].data, "cmr");
    EXPECT_EQ((*parts)[1].name, "file");
    EXPECT_EQ((*parts)[1].data, "JPEGDATA");
    // Counted since the clearing above: none for the refused status, one for the upload. The
    // refused upload below must leave it at 1.
    EXPECT_EQ(server.count("GET", "/v1/my/tasks"), 1);

    server.on("POST", "/v1/stops/31/attachments", Reply::json(Json{{"message", "Твърде голям файл."}}, 413));
    EXPECT_THROW(test::run(session->uploadDocument(stop(31), file, "cmr")), ApiException);
    EXPECT_EQ(server.count("GET", "/v1/my/tasks"), 1);
}

TEST_F(SessionTasks, AcceptedTaskReplacesOrJoinsTheListWithoutAnnouncement)
{
    readyWith();
    server.on("POST", "/v1/tasks/2/accept", Reply::json(taskJson(2, "accepted")));
    // Task 2 keeps its place in the list; the server's answer replaces the whole entry.
    test::run(session->accept(*session->task(2)));
    EXPECT_EQ(onlyBody("POST", "/v1/tasks/2/accept"), Json::object());
    EXPECT_EQ(ids(session->tasks()), QList<std::int64_t>({1, 2}));
    EXPECT_EQ(session->task(2)->status, "accepted");

    TaskModel unseen;
    // This id isn't in the list, so the answer is put first, as a pushed task would be, but the
    // driver who accepted it isn't told of it as new.
    unseen.id = 9;
    server.on("POST", "/v1/tasks/9/accept", Reply::json(taskJson(9, "accepted")));
    test::run(session->accept(unseen));
    EXPECT_EQ(ids(session->tasks()), QList<std::int64_t>({9, 1, 2}));
    EXPECT_TRUE(newTasks.isEmpty());
}

namespace {

// A small file to send as a stop's document or a card file.
QString documentFile(const QTemporaryDir &dir)
{
    const QString path = dir.filePath("cmr.jpg");
    QFile f(path);
    // If the file can't be opened the path is still returned, and the upload that needs it then
    // fails in the test.
    if (f.open(QIODevice::WriteOnly))
        f.write("JPEGDATA");
    return path;
}

QCoro::Task<void> answerIgnored(QCoro::Task<std::optional<Json>> call)
{
    // Drops the answer so that the call fits Action, while an exception still passes through to
    // the test.
    co_await std::move(call);
}

} // namespace

TEST_F(SessionTasks, AnActionEndedByThePinOrTheLoginPageFailsAndChangesNothing)
{
    QTemporaryDir dir;
    const QString file = documentFile(dir);
    struct Ending {
        const char *name;
        Reply refresh;
        SessionState state;
    };
    // Each action is first answered 401, which makes the client try to refresh its token. The
    // refresh then ends in one of these ways, and that decides the state the session is left in.
    const Ending endings[] = {
        {"the PIN is needed", Reply::json(Json{{"error", "pin_required"}}, 423), SessionState::needPin},
        {"the session was refused", Reply::json(Json{{"error", "refresh_token_expired"}}, 401), SessionState::needLogin},
    };
    std::vector<Action> actions = sent(file);
    actions.push_back({"accept", "/v1/tasks/2/accept", [&] { return session->accept(*session->task(2)); }});
    for (const Ending &ending : endings) {
        for (const Action &action : actions) {
            SCOPED_TRACE(std::string(ending.name) + ", " + action.name);
            // The round before left the session waiting for a PIN or a login, so each of the eight
            // pairs starts again from a ready one.
            readyWith(Json::array({messageJson(10, "Тръгвай", false)}));
            server.on("POST", action.path, Reply::json(Json{{"message", "Unauthenticated."}}, 401));
            server.on("POST", "/v1/auth/refresh", ending.refresh);

            EXPECT_THROW(test::run(action.call()), ApiException);
            EXPECT_EQ(session->state(), ending.state);
            // With no new token the action must not be sent a second time.
            EXPECT_EQ(server.count("POST", action.path), 1);
            EXPECT_EQ(server.count("GET", "/v1/my/tasks"), 0);
            EXPECT_EQ(ids(session->tasks()), QList<std::int64_t>({1, 2}));
            // An accept that failed must not show in the list: the task keeps the status it was
            // loaded with.
            EXPECT_EQ(session->task(2)->status, "in_progress");
            EXPECT_EQ(session->messages().size(), 1);
        }
    }
}

TEST_F(SessionTasks, ATakenStatusOrDocumentIsNotAFailureWhenTheReloadAfterItFails)
{
    readyWith();
    QTemporaryDir dir;
    const QString file = documentFile(dir);
    server.on("POST", "/v1/stops/31/status", Reply::json(Json{{"ok", true}}));
    server.on("POST", "/v1/stops/31/attachments", Reply::json(Json{{"id", 4}}, 201));
    // An error status, a connection cut without an answer, and a good status whose body isn't a
    // list.
    const std::pair<const char *, Reply> reloads[] = {
        {"server error", Reply::json(Json{{"message", "Server Error"}}, 500)},
        {"no answer", Reply::cut()},
        {"not a list", Reply::json(Json{{"tasks", 1}})},
    };
    for (const auto &[name, reload] : reloads) {
        SCOPED_TRACE(name);
        server.on("GET", "/v1/my/tasks", reload);
        server.clearRequests();
        EXPECT_NO_THROW(test::run(session->setStopStatus(stop(31), "arrived")));
        EXPECT_NO_THROW(test::run(session->uploadDocument(stop(31), file, "cmr")));
        // The server has already taken the action, so a failed reload must neither raise an error
        // nor cause a second post, which would store the document twice.
        EXPECT_EQ(server.count("POST", "/v1/stops/31/status"), 1);
        EXPECT_EQ(server.count("POST", "/v1/stops/31/attachments"), 1);
        // One reload for each action at least; the exact number is left open.
        EXPECT_GE(server.count("GET", "/v1/my/tasks"), 2);
        // The list stays as it was, not loading.
        EXPECT_EQ(ids(session->tasks()), QList<std::int64_t>({1, 2}));
        EXPECT_FALSE(session->tasksLoading());
        EXPECT_EQ(session->state(), SessionState::ready);
    }
}

TEST_F(SessionTasks, ARequestCutBeforeItsAnswerReachesTheServerOnceAndFails)
{
    readyWith();
    QTemporaryDir dir;
    const QString file = documentFile(dir);
    std::vector<Action> actions = sent(file);
    // The client puts /v1 in front of the path it is given, so the same address is written in two
    // ways here.
    actions.push_back({"card file", "/v1/tacho/files",
                       [&] { return answerIgnored(client->upload("/tacho/files", file, {{"kind", "card"}})); }});
    const std::pair<const char *, Reply::Fault> cuts[] = {
        {"reset", Reply::Fault::CutBeforeAnswer},
        {"closed", Reply::Fault::CloseBeforeAnswer},
    };
    for (const auto &[how, fault] : cuts) {
        for (const Action &action : actions) {
            SCOPED_TRACE(std::string(action.name) + ", " + how);
            server.on("POST", action.path, Reply::cut(fault));
            // The request goes out on a connection the client already holds, as it mostly does in use.
            test::run(session->refreshTasks());
            // Forgets the warming-up read, so the count below is of the action's own request.
            server.clearRequests();
            // Caught by hand because the reason matters as well as the type: a cut connection has
            // to be reported as no connection.
            try {
                test::run(action.call());
                ADD_FAILURE() << "the call did not fail";
            } catch (const ApiError &e) {
                EXPECT_EQ(e.reason(), ApiFailure::NoConnection);
            }
            // After a cut the client can't know whether the server acted on the request, so a post
            // must not be repeated; a second one could send the same message or file twice.
            EXPECT_EQ(server.count("POST", action.path), 1);
        }
    }
    // Reads still go out on a kept connection.
    test::run(session->refreshTasks());
    // Taken after a read that has left an open connection; the two reads below must reuse it and
    // not raise the number.
    const int accepted = server.acceptedConnections();
    test::run(session->refreshTasks());
    test::run(session->refreshMessages());
    EXPECT_EQ(server.acceptedConnections(), accepted);
}

TEST_F(SessionTasks, LiveChangesThatArriveWhileAReloadIsOutStayInTheListsAndTheUnreadCount)
{
    readyWith(Json::array({dispatcherAt(12, 2), dispatcherAt(11, 1), dispatcherAt(10, 0)}));
    ASSERT_EQ(session->unread(), 3);
    // The reloads answer with what the server held when they were asked, two seconds later.
    server.on("GET", "/v1/my/tasks",
              Reply::json(Json::array({taskJson(1, "assigned"), taskJson(2, "in_progress")})).after(2s));
    server.on("GET", "/v1/messages",
              Reply::json(Json::array({dispatcherAt(12, 2), dispatcherAt(11, 1), dispatcherAt(10, 0)})).after(2s));
    // Started but not awaited: the answers are held until the clock moves, which leaves room for
    // events in between.
    auto tasks = test::start(ended(session->refreshTasks()));
    auto messages = test::start(ended(session->refreshMessages()));
    // Both requests must have reached the server before the pushes, or the events would not fall
    // inside the reloads.
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return server.heldAnswers() == 2; }));

    realtime.push("task.updated", Json{{"task", taskJson(7, "assigned")}});
    realtime.push("task.updated", Json{{"task", taskJson(2, "completed")}});
    realtime.push("task.deleted", Json{{"id", 1}});
    realtime.push("message.created", Json{{"message", dispatcherAt(13, 3)}});
    realtime.push("message.created", Json{{"message", dispatcherAt(12, 2)}}); // listed already
    sandbox.clock.advance(2s);
    EXPECT_FALSE(test::finish(tasks).error);
    EXPECT_FALSE(test::finish(messages).error);

    // The answer still holds task 1, and task 2 in progress. The live changes win over it: 7 stays
    // in front, 1 stays deleted and 2 stays completed.
    EXPECT_EQ(ids(session->tasks()), QList<std::int64_t>({7, 2}));
    EXPECT_EQ(session->task(2)->status, "completed");
    EXPECT_EQ(ids(session->messages()), QList<std::int64_t>({10, 11, 12, 13}));
    // Three at the start plus message 13; the repeated 12 isn't counted again.
    EXPECT_EQ(session->unread(), 4);
    EXPECT_EQ(newTasks, QList<std::int64_t>({7}));
    EXPECT_EQ(newMessages, QList<std::int64_t>({13}));
    EXPECT_FALSE(session->tasksLoading());

    // An answer that already holds what came in live lists it once; the next reload is the server's alone.
    server.on("GET", "/v1/messages",
              Reply::json(Json::array({dispatcherAt(14, 4), dispatcherAt(13, 3), dispatcherAt(12, 2),
                                       dispatcherAt(11, 1), dispatcherAt(10, 0)}))
                  .after(2s));
    messages = test::start(ended(session->refreshMessages()));
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return server.heldAnswers() == 1; }));
    realtime.push("message.created", Json{{"message", dispatcherAt(14, 4)}});
    sandbox.clock.advance(2s);
    EXPECT_FALSE(test::finish(messages).error);
    EXPECT_EQ(ids(session->messages()), QList<std::int64_t>({10, 11, 12, 13, 14}));
    // Message 14 came both by push and in the answer, yet raises the count by one.
    EXPECT_EQ(session->unread(), 5);
    EXPECT_EQ(newMessages, QList<std::int64_t>({13, 14}));

    server.on("GET", "/v1/my/tasks", Reply::json(Json::array({taskJson(2, "completed")})));
    test::run(session->refreshTasks());
    // Task 7 goes, because live changes are carried over just for a reload that was out when they
    // arrived. This one was asked for later, so the server's list stands.
    EXPECT_EQ(ids(session->tasks()), QList<std::int64_t>({2}));
}

TEST_F(SessionTasks, TheChatIsKeptInTheOrderOfTheMessagesTimes)
{
    readyWith(Json::array({dispatcherAt(10, 0)}));
    realtime.push("message.created", Json{{"message", dispatcherAt(12, 2)}});
    realtime.push("message.created", Json{{"message", dispatcherAt(11, 1)}});
    EXPECT_EQ(ids(session->messages()), QList<std::int64_t>({10, 11, 12}));
    // The hook follows the order of arrival, even though the list puts 11 before 12.
    EXPECT_EQ(newMessages, QList<std::int64_t>({12, 11}));

    // The driver's own message takes its place by its time too; one of the same time comes after.
    server.on("POST", "/v1/messages", Reply::json(messageJson(15, "Добре", true, false, "2025-01-01T08:01:30Z"), 201));
    test::run(session->sendMessage("Добре"));
    realtime.push("message.created", Json{{"message", dispatcherAt(16, 2)}});
    EXPECT_EQ(ids(session->messages()), QList<std::int64_t>({10, 11, 15, 12, 16}));

    // A reload whose answer runs out of order is listed by time as well.
    server.on("GET", "/v1/messages", Reply::json(Json::array({dispatcherAt(11, 1), dispatcherAt(12, 2), dispatcherAt(10, 0)})));
    test::run(session->refreshMessages());
    // Messages 15 and 16 are gone because the server's answer doesn't list them and neither came
    // in during this reload.
    EXPECT_EQ(ids(session->messages()), QList<std::int64_t>({10, 11, 12}));
}
