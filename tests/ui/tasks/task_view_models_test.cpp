#include "session_test_kit.h"

#include "fake_multipart.h"
#include "platform/image_picker.h"
#include "ui/tasks/task_view_models.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace corvane;
using namespace corvane::ui::tasks;
using fakes::Reply;

namespace {

Json stopJson(std::int64_t id, const char *type, const char *status)
{
    return Json{{"id", id}, {"position", id}, {"type", type}, {"status", status}, {"lat", 42.7}, {"lng", 23.3},
                {"requirements", Json::array()}, {"attachments", Json::array()}};
}

// A task in progress of three stops: load (done), unload (arrived; cmr and seal required, seal
// attached) and border.
Json runningTask()
{
    Json unload = stopJson(12, "unload", "arrived");
    unload["requirements"] = Json::array({Json{{"document_type", "cmr"}, {"required", true}},
                                          Json{{"document_type", "seal"}, {"required", true}}});
    unload["attachments"] = Json::array({Json{{"id", 81}, {"document_type", "seal"}, {"original_name", "seal.jpg"}}});
    return Json{{"id", 2}, {"number", "T-2"}, {"title", "Пловдив – Русе"}, {"status", "in_progress"},
                {"stops", Json::array({stopJson(11, "load", "done"), unload, stopJson(13, "border", "pending")})}};
}

Json messageJson(std::int64_t id, const char *body, bool fromDriver)
{
    return Json{{"id", id}, {"body", body}, {"from_driver", fromDriver}, {"read_at", nullptr},
                {"created_at", "2025-01-01T08:00:00Z"}};
}

class FakePicker : public ImagePicker {
public:
    QCoro::Task<std::optional<QString>> pickImage() override
    {
        ++asked;
        co_return answer;
    }
    std::optional<QString> answer;
    int asked = 0;
};

class TaskPages : public test::SessionFixture {
protected:
    TaskPages()
    {
        TaskViewModel::setImagePicker(&picker);
    }
    ~TaskPages() override { TaskViewModel::setImagePicker(nullptr); }

    void readyWithTasks(const Json &tasks, const Json &messages = Json::array())
    {
        server.on("GET", "/v1/my/vehicle", Reply::json(Json{{"assignment", assignmentJson(1)}}));
        server.on("GET", "/v1/my/tasks", Reply::json(tasks));
        server.on("GET", "/v1/messages", Reply::json(messages));
        startReady();
    }

    QString snackOf(TaskViewModel &model, const std::function<QCoro::Task<void>()> &act)
    {
        QSignalSpy spy(&model, &TaskViewModel::snack);
        test::run(act());
        return spy.isEmpty() ? QString() : spy.takeLast().at(0).toString();
    }

    FakePicker picker;
    QTemporaryDir dir;
};

} // namespace

TEST_F(TaskPages, LeavingAsksTheServerOnlyOnYesAndAFailedLeaveChangesNothing)
{
    readyWithTasks(Json::array({runningTask()}));
    TasksViewModel model(*session);
    EXPECT_EQ(model.title(), QStringLiteral("CA1000AA"));
    EXPECT_EQ(model.leaveQuestion()["yesText"].toString(), QStringLiteral("Слизам"));

    model.answerLeave(false);
    EXPECT_TRUE(server.requestsTo("DELETE", "/v1/my/vehicle").empty());

    server.on("DELETE", "/v1/my/vehicle", Reply::json(Json{{"error", "boom"}}, 500));
    test::run(model.leave());
    EXPECT_EQ(server.requestsTo("DELETE", "/v1/my/vehicle").size(), 1u);
    EXPECT_TRUE(session->assignment().has_value());
    EXPECT_EQ(session->tasks().size(), 1);

    server.on("DELETE", "/v1/my/vehicle", Reply::empty());
    test::run(model.leave());
    EXPECT_FALSE(session->assignment().has_value());
}

TEST_F(TaskPages, DoneWithMissingDocumentsSendsNothingAndFailuresShowInTheSnack)
{
    readyWithTasks(Json::array({runningTask()}));
    TaskViewModel model(*session);
    model.setTaskId(2);
    ASSERT_TRUE(model.found());
    const QVariantList stops = model.stops();
    ASSERT_EQ(stops.size(), 3);
    EXPECT_TRUE(stops[1].toMap()["current"].toBool());
    EXPECT_FALSE(stops[0].toMap()["current"].toBool());

    EXPECT_EQ(snackOf(model, [&] { return model.setStatusAsync(12, QStringLiteral("done")); }),
              QStringLiteral("Първо качи: ЧМР"));
    EXPECT_TRUE(server.requestsTo("POST", "/v1/stops/12/status").empty());

    server.on("POST", "/v1/stops/12/status", Reply::json(Json{{"message", "Спирката е заключена"}}, 422));
    EXPECT_EQ(snackOf(model, [&] { return model.setStatusAsync(12, QStringLiteral("working")); }),
              QStringLiteral("Спирката е заключена"));

    server.on("POST", "/v1/stops/12/status", Reply::cut());
    const QString network = snackOf(model, [&] { return model.setStatusAsync(12, QStringLiteral("working")); });
    EXPECT_TRUE(network.startsWith(QStringLiteral("Грешка: "))) << network.toStdString();

    server.on("POST", "/v1/stops/12/status", Reply::json(Json::object()));
    server.clearRequests();
    EXPECT_EQ(snackOf(model, [&] { return model.setStatusAsync(12, QStringLiteral("working")); }), QString());
    EXPECT_EQ(onlyBody("POST", "/v1/stops/12/status").value("status", ""), "working");
}

TEST_F(TaskPages, AcceptingANewTaskAndTheGoneView)
{
    Json fresh = runningTask();
    fresh["status"] = "assigned";
    readyWithTasks(Json::array({fresh}));
    TaskViewModel model(*session);
    model.setTaskId(2);
    EXPECT_TRUE(model.header()["canAccept"].toBool());
    for (const auto &s : model.stops())
        EXPECT_TRUE(s.toMap()["actions"].toList().isEmpty());
    EXPECT_TRUE(model.stops()[1].toMap()["canNavigate"].toBool());

    Json accepted = runningTask();
    accepted["status"] = "accepted";
    server.on("POST", "/v1/tasks/2/accept", Reply::json(accepted));
    test::run(model.acceptAsync());
    EXPECT_EQ(server.requestsTo("POST", "/v1/tasks/2/accept").size(), 1u);
    EXPECT_FALSE(model.header()["canAccept"].toBool());
    EXPECT_FALSE(model.stops()[1].toMap()["actions"].toList().isEmpty());

    model.setTaskId(99);
    EXPECT_FALSE(model.found());
}

TEST_F(TaskPages, UploadSendsAScaledJpegWithItsTypeAndRemovesTheCopy)
{
    readyWithTasks(Json::array({runningTask()}));
    TaskViewModel model(*session);
    model.setTaskId(2);
    const QString big = dir.filePath(QStringLiteral("big.png"));
    QImage(4000, 1000, QImage::Format_RGB32).save(big);
    server.on("POST", "/v1/stops/12/attachments", Reply::json(Json::object()));

    picker.answer = big;
    EXPECT_EQ(snackOf(model, [&] { return model.addDocumentAsync(12, QStringLiteral("cmr")); }),
              QStringLiteral("ЧМР е качен"));
    const auto sent = server.requestsTo("POST", "/v1/stops/12/attachments");
    ASSERT_EQ(sent.size(), 1u);
    const auto parts = fakes::parseMultipart(sent.front().header("Content-Type"), sent.front().body);
    ASSERT_TRUE(parts);
    QByteArray image;
    QString type;
    for (const auto &p : *parts) {
        if (p.fileName)
            image = p.data;
        if (p.name == u"document_type")
            type = QString::fromUtf8(p.data);
    }
    EXPECT_EQ(type, QStringLiteral("cmr"));
    QBuffer buffer(&image);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(2400, 600));
    EXPECT_TRUE(QDir::temp().entryList({QStringLiteral("corvane-doc-*")}).isEmpty());

    // Not an image: a clear error and nothing is sent. No choice: nothing at all.
    const QString text = dir.filePath(QStringLiteral("notes.jpg"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello");
    f.close();
    picker.answer = text;
    EXPECT_TRUE(snackOf(model, [&] { return model.addDocumentAsync(12, QStringLiteral("cmr")); })
                    .startsWith(QStringLiteral("Грешка: ")));
    picker.answer.reset();
    EXPECT_EQ(snackOf(model, [&] { return model.addDocumentAsync(12, QStringLiteral("cmr")); }), QString());
    EXPECT_EQ(server.requestsTo("POST", "/v1/stops/12/attachments").size(), 1u);
}

TEST_F(TaskPages, ChatMarksReadOnceAndSendsTrimmedText)
{
    Json m1 = messageJson(1, "а", false), m2 = messageJson(2, "б", false), m3 = messageJson(3, "в", false);
    readyWithTasks(Json::array(), Json::array({m1, m2, m3}));
    ASSERT_EQ(session->unread(), 3);
    server.on("POST", "/v1/messages/read", Reply::empty());
    {
        ChatViewModel chat(*session);
        EXPECT_TRUE(fakes::FakeServer::waitUntil([&] { return session->unread() == 0; })); // once the page is up
        EXPECT_EQ(chat.bubbles().size(), 3);
        EXPECT_TRUE(fakes::FakeServer::waitUntil([&] { return !server.requestsTo("POST", "/v1/messages/read").empty(); }));
    }
    { ChatViewModel again(*session); }
    test::run(session->refreshTasks()); // lets any late call arrive
    EXPECT_EQ(server.requestsTo("POST", "/v1/messages/read").size(), 1u);

    ChatViewModel chat(*session);
    chat.setText(QStringLiteral("   "));
    test::run(chat.sendAsync());
    EXPECT_TRUE(server.requestsTo("POST", "/v1/messages").empty());
    EXPECT_EQ(chat.text(), QStringLiteral("   "));

    // A refusal keeps the text and frees the button.
    server.on("POST", "/v1/messages", Reply::json(Json{{"message", "Твърде дълго"}}, 422));
    QSignalSpy failed(&chat, &ChatViewModel::failed);
    chat.setText(QStringLiteral(" Здравей "));
    test::run(chat.sendAsync());
    EXPECT_EQ(chat.text(), QStringLiteral(" Здравей "));
    EXPECT_FALSE(chat.sending());
    ASSERT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), QStringLiteral("Твърде дълго"));

    // The answer's id is already listed (the realtime channel was first): shown once.
    server.clearRequests();
    server.on("POST", "/v1/messages", Reply::json(messageJson(3, "Здравей", true)));
    test::run(chat.sendAsync());
    EXPECT_EQ(onlyBody("POST", "/v1/messages"), (Json{{"body", "Здравей"}}));
    EXPECT_EQ(chat.text(), QString());
    EXPECT_EQ(chat.bubbles().size(), 3);
}
