/*
 * Tests drive the view models of the task list, a single task and the chat through a session fed
 * by a fake server and a realtime push channel. Each case registers answers for the routes it
 * needs, brings the session to ready, builds a model on it, acts, and then checks both what the
 * page would show and which requests the server recorded. Registering a route again replaces its
 * answer, so one case can walk through refusal, broken connection and success in turn. Coroutines
 * are run to their end by test::run, while pushed events need a turn of the event loop before the
 * models follow.
 */
#include "session_test_kit.h"

#include "platform/image_picker.h"
#include "sent_document.h"
#include "ui/tasks/task_cards.h"
#include "ui/tasks/task_view_models.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <stdexcept>

using namespace corvane;
using namespace corvane::ui::tasks;
using fakes::Reply;
using namespace std::chrono_literals;

namespace {

// The position repeats the id, so ascending ids give the order of the route. Requirements and
// attachments start as empty arrays, and a caller that needs some overwrites them.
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
    // Both documents are required but only the seal is attached below, so the ЧМР alone stands
    // between this stop and "done".
    unload["requirements"] = Json::array({Json{{"document_type", "cmr"}, {"required", true}},
                                          Json{{"document_type", "seal"}, {"required", true}}});
    unload["attachments"] = Json::array({Json{{"id", 81}, {"document_type", "seal"}, {"original_name", "seal.jpg"}}});
    return Json{{"id", 2}, {"number", "T-2"}, {"title", "Пловдив – Русе"}, {"status", "in_progress"},
                {"stops", Json::array({stopJson(11, "load", "done"), unload, stopJson(13, "border", "pending")})}};
}

// The read mark is null, so a message not from the driver counts as unread. The creation time is
// the same for each call; a test that cares about the order overwrites created_at.
Json messageJson(std::int64_t id, const char *body, bool fromDriver)
{
    return Json{{"id", id}, {"body", body}, {"from_driver", fromDriver}, {"read_at", nullptr},
                {"created_at", "2025-01-01T08:00:00Z"}};
}

// Stands in for the platform's image dialog. A failure wins over an answer, and both stay set from
// one pick to the next until the test changes them.
class FakePicker : public ImagePicker {
public:
    QCoro::Task<std::optional<QString>> pickImage() override
    {
        ++asked;
        // The body is a coroutine because of the co_return below, so the exception is kept in the
        // returned task and reaches whoever awaits it, not the caller of pickImage().
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
        co_return answer;
    }
    std::optional<QString> answer;
    QString failure; // set: the pick fails with it
    int asked = 0;
};

// The picker is set through a static function of the view model, so it is shared by the models of
// a case rather than passed to each one.
class TaskPages : public test::SessionFixture {
protected:
    TaskPages()
    {
        TaskViewModel::setImagePicker(&picker);
    }
    // The destructor's body runs before the members are destroyed, so the static pointer is
    // cleared while the picker still exists and no later test can reach a dead one.
    ~TaskPages() override { TaskViewModel::setImagePicker(nullptr); }

    // Sets the three answers before startReady(), which brings the session up with them. It may be
    // called again in the same case to get back to a ready session with fresh data.
    void readyWithTasks(const Json &tasks, const Json &messages = Json::array())
    {
        server.on("GET", "/v1/my/vehicle", Reply::json(Json{{"assignment", assignmentJson(1)}}));
        server.on("GET", "/v1/my/tasks", Reply::json(tasks));
        server.on("GET", "/v1/messages", Reply::json(messages));
        startReady();
    }

    // Runs the action to its end and returns the text of the last snack it raised. An empty string
    // stands for no snack at all, which is how the tests check that an action stayed silent.
    QString snackOf(TaskViewModel &model, const std::function<QCoro::Task<void>()> &act)
    {
        // The spy has to exist before act() is called: a QCoro task starts running at once, so a
        // snack raised before its first suspension would otherwise be missed.
        QSignalSpy spy(&model, &TaskViewModel::snack);
        test::run(act());
        return spy.isEmpty() ? QString() : spy.takeLast().at(0).toString();
    }

    FakePicker picker;
    QTemporaryDir dir;
    test::TempFolderGuard temp; // the picker's copies go to a folder of this case's own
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

    // The server refuses with a 500 first. The vehicle and the task must both survive that, since
    // the driver is still on the vehicle as far as the server knows.
    server.on("DELETE", "/v1/my/vehicle", Reply::json(Json{{"error", "boom"}}, 500));
    test::run(model.leave());
    // The count covers the whole case, so exactly one request also confirms that the earlier "no"
    // sent none.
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
    // Stop 11 is done, so the current stop is the next one, 12. The index here is the place in the
    // list, not the id.
    EXPECT_TRUE(stops[1].toMap()["current"].toBool());
    EXPECT_FALSE(stops[0].toMap()["current"].toBool());

    // The missing document is found before anything is sent: the snack names only the ЧМР because
    // the seal is already attached, and the server sees no request.
    EXPECT_EQ(snackOf(model, [&] { return model.setStatusAsync(12, QStringLiteral("done")); }),
              QStringLiteral("Първо качи: ЧМР"));
    EXPECT_TRUE(server.requestsTo("POST", "/v1/stops/12/status").empty());

    // "working" is not held back by the missing ЧМР, so this request does go out. The server's own
    // message is shown as it is, without the "Грешка: " prefix.
    server.on("POST", "/v1/stops/12/status", Reply::json(Json{{"message", "Спирката е заключена"}}, 422));
    EXPECT_EQ(snackOf(model, [&] { return model.setStatusAsync(12, QStringLiteral("working")); }),
              QStringLiteral("Спирката е заключена"));

    // A cut connection brings no message from the server, so the text comes from the network
    // layer. Only its prefix is checked.
    server.on("POST", "/v1/stops/12/status", Reply::cut());
    const QString network = snackOf(model, [&] { return model.setStatusAsync(12, QStringLiteral("working")); });
    EXPECT_TRUE(network.startsWith(QStringLiteral("Грешка: "))) << network.toStdString();

    server.on("POST", "/v1/stops/12/status", Reply::json(Json::object()));
    // The refused and the cut attempts were recorded too. They are cleared so that onlyBody()
    // finds just the successful request.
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
    // Before the task is accepted no stop offers an action, not even the one that has arrived.
    // Navigation is checked separately below and stays available.
    for (const auto &s : model.stops())
        EXPECT_TRUE(s.toMap()["actions"].toList().isEmpty());
    EXPECT_TRUE(model.stops()[1].toMap()["canNavigate"].toBool());

    Json accepted = runningTask();
    accepted["status"] = "accepted";
    // The task list route still answers with the "assigned" task, so the change seen after
    // acceptAsync() has to come from the body of this answer.
    server.on("POST", "/v1/tasks/2/accept", Reply::json(accepted));
    test::run(model.acceptAsync());
    EXPECT_EQ(server.requestsTo("POST", "/v1/tasks/2/accept").size(), 1u);
    EXPECT_FALSE(model.header()["canAccept"].toBool());
    EXPECT_FALSE(model.stops()[1].toMap()["actions"].toList().isEmpty());

    // An id that is not among the session's tasks is no error: the model just reports that nothing
    // was found, which is the state of a page whose task has gone.
    model.setTaskId(99);
    EXPECT_FALSE(model.found());
}

TEST_F(TaskPages, UploadSendsAScaledJpegWithItsTypeAndRemovesTheCopy)
{
    readyWithTasks(Json::array({runningTask()}));
    TaskViewModel model(*session);
    model.setTaskId(2);
    const QString big = dir.filePath(QStringLiteral("big.png"));
    // The long side is brought down to 2400 and the ratio is kept: 4000 x 1000 times 0.6 gives
    // 2400 x 600.
    QImage(4000, 1000, QImage::Format_RGB32).save(big);
    server.on("POST", "/v1/stops/12/attachments", Reply::json(Json::object()));

    picker.answer = big;
    EXPECT_EQ(snackOf(model, [&] { return model.addDocumentAsync(12, QStringLiteral("cmr")); }),
              QStringLiteral("ЧМР е качен"));
    ASSERT_EQ(server.requestsTo("POST", "/v1/stops/12/attachments").size(), 1u);
    test::SentDocument document = test::lastSentDocument(server, 12);
    EXPECT_EQ(document.type, QStringLiteral("cmr"));
    // The buffer only points at document.file, so the document has to outlive the reader. With no
    // file name to go by, the format is told from the bytes themselves.
    QBuffer buffer(&document.file);
    QImageReader reader(&buffer);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(2400, 600));
    // The search is limited to this case's own temporary folder, so copies left by another process
    // cannot make it fail.
    EXPECT_TRUE(QDir::temp().entryList({QStringLiteral("corvane-doc-*")}).isEmpty());

    // Not an image: a clear error and nothing is sent. No choice: nothing at all.
    const QString text = dir.filePath(QStringLiteral("notes.jpg"));
    // The name ends in .jpg but the content is plain text, so a check of the extension alone would
    // let it through to the server.
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello");
    f.close();
    picker.answer = text;
    EXPECT_TRUE(snackOf(model, [&] { return model.addDocumentAsync(12, QStringLiteral("cmr")); })
                    .startsWith(QStringLiteral("Грешка: ")));
    // An empty optional means the driver closed the dialog without a choice. That is neither an
    // error nor a success, so no snack appears.
    picker.answer.reset();
    EXPECT_EQ(snackOf(model, [&] { return model.addDocumentAsync(12, QStringLiteral("cmr")); }), QString());
    // A picker that cannot ask the driver says why, and nothing is sent.
    picker.failure = QStringLiteral("the file dialog cannot be opened");
    EXPECT_EQ(snackOf(model, [&] { return model.addDocumentAsync(12, QStringLiteral("cmr")); }),
              QStringLiteral("Грешка: the file dialog cannot be opened"));
    // Still the one request from the first upload: the unreadable file, the cancelled pick and the
    // failing picker added none.
    EXPECT_EQ(server.requestsTo("POST", "/v1/stops/12/attachments").size(), 1u);
}

namespace {

// The image the fake server received as the document of stop 12.
QImage sentImage(const fakes::FakeServer &server)
{
    return QImage::fromData(test::lastSentDocument(server, 12).file, "JPEG");
}

// A JPEG of `image` whose EXIF block says the camera was turned: orientation 6, shown turned a
// quarter clockwise.
QByteArray jpegTurnedByExif(const QImage &image)
{
    // Qt writes the plain JPEG into memory first, and the orientation block is then spliced in by
    // hand between its first two bytes and the rest.
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    // APP1: "Exif\0\0", a big-endian TIFF header and one IFD with the orientation tag (0x0112, SHORT, 6).
    const QByteArray tiff = QByteArray::fromHex("4d4d002a00000008" "0001" "011200030000000100060000" "00000000");
    // The explicit length 6 keeps the two zero bytes after "Exif". Without it QByteArray would
    // stop at the first zero and the block would lose its proper start.
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray app1 = QByteArray::fromHex("ffe1");
    // A JPEG segment's length counts its own two bytes but not the marker. Here the payload is 6 +
    // 26 = 32 bytes, so the length is 34 and is written high byte first as 00 22.
    const int length = int(payload.size()) + 2;
    app1.append(char(length >> 8)).append(char(length & 0xff)).append(payload);
    return jpeg.left(2) + app1 + jpeg.mid(2); // right after the start-of-image marker
}

} // namespace

TEST_F(TaskPages, TransparentAndTurnedImagesArriveAsTheDriverSawThem)
{
    readyWithTasks(Json::array({runningTask()}));
    TaskViewModel model(*session);
    model.setTaskId(2);
    server.on("POST", "/v1/stops/12/attachments", Reply::json(Json::object()));

    // A signature on a transparent background: transparent pixels are stored as 0,0,0,0.
    QImage signature(200, 100, QImage::Format_ARGB32);
    // JPEG has no transparency. If the alpha were simply dropped, these pixels would turn black
    // and the black line would vanish in them, so the image has to be laid on white before it is
    // encoded.
    signature.fill(Qt::transparent);
    for (int x = 20; x < 180; ++x)
        for (int y = 48; y < 53; ++y)
            signature.setPixelColor(x, y, Qt::black);
    const QString png = dir.filePath(QStringLiteral("signature.png"));
    ASSERT_TRUE(signature.save(png));
    picker.answer = png;
    EXPECT_EQ(snackOf(model, [&] { return model.addDocumentAsync(12, QStringLiteral("cmr")); }),
              QStringLiteral("ЧМР е качен"));
    QImage sent = sentImage(server);
    ASSERT_FALSE(sent.isNull());
    EXPECT_EQ(sent.size(), QSize(200, 100));
    // The last point lies on the line's own rows but left of its start at x = 20, so it is still
    // background. The limits 240 and 40 leave room for the small errors of JPEG compression.
    for (const QPoint at : {QPoint(2, 2), QPoint(100, 20), QPoint(197, 97), QPoint(10, 50)})
        EXPECT_GT(qGray(sent.pixel(at)), 240) << "background at " << at.x() << "," << at.y();
    for (const QPoint at : {QPoint(30, 50), QPoint(100, 50), QPoint(170, 50)})
        EXPECT_LT(qGray(sent.pixel(at)), 40) << "line at " << at.x() << "," << at.y();

    // A photo stored on its side, 60 wide and 30 high, red on the left and blue on the right, with
    // the camera's tag: upright it is 30 wide and 60 high, red on top.
    QImage photo(60, 30, QImage::Format_RGB32);
    photo.fill(Qt::blue);
    // Only the left half, x from 0 to 29, becomes red. Two different halves make a turn in the
    // wrong direction visible, which the size alone would not show.
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < 30; ++y)
            photo.setPixelColor(x, y, Qt::red);
    const QString jpg = dir.filePath(QStringLiteral("photo.jpg"));
    QFile file(jpg);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpegTurnedByExif(photo));
    file.close();
    picker.answer = jpg;
    EXPECT_EQ(snackOf(model, [&] { return model.addDocumentAsync(12, QStringLiteral("cmr")); }),
              QStringLiteral("ЧМР е качен"));
    sent = sentImage(server);
    // A quarter turn clockwise brings the left edge to the top, so 60 x 30 becomes 30 x 60 with
    // red in rows 0 to 29 and blue in rows 30 to 59. The points at y = 10 and y = 50 lie well
    // inside each half.
    ASSERT_EQ(sent.size(), QSize(30, 60));
    EXPECT_GT(qRed(sent.pixel(15, 10)), 200);
    EXPECT_LT(qBlue(sent.pixel(15, 10)), 60);
    EXPECT_GT(qBlue(sent.pixel(15, 50)), 200);
    EXPECT_LT(qRed(sent.pixel(15, 50)), 60);
}

TEST(ImageFilter, OffersOnlyFormatsThatCanBeRead)
{
    const QString filter = imageNameFilter();
    const qsizetype open = filter.indexOf(QLatin1Char('(')), close = filter.lastIndexOf(QLatin1Char(')'));
    // indexOf() gives -1 when there is no bracket, so these two checks must stop the test before
    // the positions are used to cut out the patterns.
    ASSERT_GT(open, 0);
    ASSERT_GT(close, open);
    const QStringList patterns = filter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QList<QByteArray> readable = QImageReader::supportedImageFormats();
    for (const QString &pattern : patterns) {
        ASSERT_TRUE(pattern.startsWith(QStringLiteral("*."))) << pattern.toStdString();
        EXPECT_TRUE(readable.contains(pattern.mid(2).toLatin1())) << pattern.toStdString() << " has no reader";
    }
    EXPECT_TRUE(patterns.contains(QStringLiteral("*.jpg")));
    EXPECT_TRUE(patterns.contains(QStringLiteral("*.jpeg")));
    EXPECT_TRUE(patterns.contains(QStringLiteral("*.png")));
    // HEIC depends on the image plugins of the machine, so the test asks for agreement with the
    // reader list rather than for a fixed answer.
    EXPECT_EQ(patterns.contains(QStringLiteral("*.heic")), readable.contains("heic"));
    // Formats that are no photos or scans stay out even with a reader.
    EXPECT_FALSE(patterns.contains(QStringLiteral("*.svg")));
    EXPECT_FALSE(patterns.contains(QStringLiteral("*.ico")));
}

TEST_F(TaskPages, ChatMarksReadOnceAndSendsTrimmedText)
{
    Json m1 = messageJson(1, "а", false), m2 = messageJson(2, "б", false), m3 = messageJson(3, "в", false);
    readyWithTasks(Json::array(), Json::array({m1, m2, m3}));
    ASSERT_EQ(session->unread(), 3);
    server.on("POST", "/v1/messages/read", Reply::empty());
    {
        ChatViewModel chat(*session);
        // The messages are not yet read when the constructor returns; the mark follows from the
        // event loop, so the test waits for it.
        EXPECT_TRUE(fakes::FakeServer::waitUntil([&] { return session->unread() == 0; })); // once the page is up
        EXPECT_EQ(chat.bubbles()->count(), 3);
        EXPECT_TRUE(fakes::FakeServer::waitUntil([&] { return !server.requestsTo("POST", "/v1/messages/read").empty(); }));
    }
    { ChatViewModel again(*session); }
    // Opening the chat a second time finds nothing unread and must not call the server again. A
    // full round trip gives a stray call the time to show up before the count.
    test::run(session->refreshTasks()); // lets any late call arrive
    EXPECT_EQ(server.requestsTo("POST", "/v1/messages/read").size(), 1u);

    ChatViewModel chat(*session);
    // Text of spaces alone is empty once trimmed, so nothing is sent, and the field is left as the
    // driver typed it.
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
    // The field still holds " Здравей " from the refused attempt, so this is a retry without
    // typing. The body goes out trimmed, and the field is emptied only now that the server has
    // taken it.
    server.on("POST", "/v1/messages", Reply::json(messageJson(3, "Здравей", true)));
    test::run(chat.sendAsync());
    EXPECT_EQ(onlyBody("POST", "/v1/messages"), (Json{{"body", "Здравей"}}));
    EXPECT_EQ(chat.text(), QString());
    // The answer carries id 3, which the list already has as m3, so the count stays at 3 instead
    // of rising to 4.
    EXPECT_EQ(chat.bubbles()->count(), 3);
}

TEST_F(TaskPages, ADocumentOrMessageSentAsTheSessionAsksForThePinIsNeitherShownAsSentNorLost)
{
    // Both endings leave the session without a usable token: the upload or message gets a 401, the
    // session tries to refresh, and the refresh itself is turned down.
    const std::pair<const char *, Reply> endings[] = {
        {"the PIN is needed", Reply::json(Json{{"error", "pin_required"}}, 423)},
        {"the session was refused", Reply::json(Json{{"error", "refresh_token_expired"}}, 401)},
    };
    const QString photo = dir.filePath(QStringLiteral("cmr.png"));
    ASSERT_TRUE(QImage(40, 20, QImage::Format_RGB32).save(photo));
    for (const auto &[name, refresh] : endings) {
        SCOPED_TRACE(name);
        // The previous round left the session out of the ready state, so it is brought up again
        // here, and once more below before the chat part.
        readyWithTasks(Json::array({runningTask()}));
        server.on("POST", "/v1/stops/12/attachments", Reply::json(Json{{"message", "Unauthenticated."}}, 401));
        server.on("POST", "/v1/auth/refresh", refresh);
        TaskViewModel model(*session);
        model.setTaskId(2);
        picker.answer = photo;
        const QString snack = snackOf(model, [&] { return model.addDocumentAsync(12, QStringLiteral("cmr")); });
        // The exact wording is left open. What counts is that the driver is told something and
        // that it is not the text of success.
        EXPECT_NE(snack, QStringLiteral("ЧМР е качен"));
        EXPECT_FALSE(snack.isEmpty());
        EXPECT_NE(session->state(), SessionState::ready);
        // The driver's photo is still there to send after the PIN.
        EXPECT_TRUE(QFile::exists(photo));
        EXPECT_TRUE(QDir::temp().entryList({QStringLiteral("corvane-doc-*")}).isEmpty());

        readyWithTasks(Json::array({runningTask()}));
        server.on("POST", "/v1/messages", Reply::json(Json{{"message", "Unauthenticated."}}, 401));
        server.on("POST", "/v1/auth/refresh", refresh);
        ChatViewModel chat(*session);
        QSignalSpy failed(&chat, &ChatViewModel::failed);
        chat.setText(QStringLiteral("Закъснявам"));
        test::run(chat.sendAsync());
        // The typed text must survive the lost session, and sending has to be false again, or the
        // driver could not retry after the PIN.
        EXPECT_EQ(chat.text(), QStringLiteral("Закъснявам"));
        EXPECT_EQ(failed.size(), 1);
        EXPECT_FALSE(chat.sending());
        EXPECT_NE(session->state(), SessionState::ready);
    }
}

TEST_F(TaskPages, ATakenDocumentOrStatusIsShownAsTakenWhenTheReloadAfterItFails)
{
    readyWithTasks(Json::array({runningTask()}));
    TaskViewModel model(*session);
    model.setTaskId(2);
    server.on("POST", "/v1/stops/12/attachments", Reply::json(Json{{"id", 90}}, 201));
    server.on("POST", "/v1/stops/12/status", Reply::json(Json::object()));
    // Set after readyWithTasks(), so the first load works and only the reloads that follow a
    // successful write fail.
    server.on("GET", "/v1/my/tasks", Reply::json(Json{{"message", "Server Error"}}, 500));
    const QString photo = dir.filePath(QStringLiteral("cmr.png"));
    ASSERT_TRUE(QImage(40, 20, QImage::Format_RGB32).save(photo));
    picker.answer = photo;

    EXPECT_EQ(snackOf(model, [&] { return model.addDocumentAsync(12, QStringLiteral("cmr")); }),
              QStringLiteral("ЧМР е качен"));
    // Silence here means success: the failed reload is not reported as a failed status, which
    // could lead the driver to send it twice. The counts below also show that neither request was
    // repeated.
    EXPECT_EQ(snackOf(model, [&] { return model.setStatusAsync(12, QStringLiteral("working")); }), QString());
    EXPECT_EQ(server.count("POST", "/v1/stops/12/attachments"), 1);
    EXPECT_EQ(server.count("POST", "/v1/stops/12/status"), 1);
    // The page keeps showing the task as it was.
    EXPECT_TRUE(model.found());
    EXPECT_EQ(model.stops().size(), 3);
}

namespace {

// The stop's id is ten times the task's, for example 50 for task 5, which keeps it apart from the
// stops 11 to 13 of runningTask().
Json taskOf(std::int64_t id, const char *status)
{
    return Json{{"id", id}, {"title", "Курс " + std::to_string(id)}, {"status", status},
                {"stops", Json::array({stopJson(id * 10, "load", "pending")})}};
}

// What the list shows: the rows' maps, in order.
QVariantList shownRows(const ui::KeptRowsModel &rows)
{
    return rows.list();
}

} // namespace

TEST_F(TaskPages, ATaskEventChangesTheRowsItTouchesAndNeverRebuildsTheList)
{
    readyWithTasks(Json::array({runningTask(), taskOf(5, "completed")}));
    TasksViewModel model(*session);
    ui::KeptRowsModel &rows = *model.rows();
    // The tester listens to the model's signals throughout the case and aborts on the first
    // inconsistent one, such as a row count that does not fit an announced insert.
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(shownRows(rows), taskRows(session->tasks(), false));

    Json arrived = runningTask();
    arrived["stops"][1]["status"] = "done"; // the border is the current stop now
    struct Case {
        const char *name;
        const char *event;
        Json data;
        int inserted, removed, moved, changed;
    };
    // The cases build on one another, so their order matters. The list starts as task 2, heading,
    // task 5; task 7 then comes in on top, moves under the heading when completed, and is the last
    // closed one once task 5 is deleted. The numbers count signals, not rows: in the last case the
    // task and its heading leave in two separate removals.
    const Case cases[] = {
        {"a new task comes first", "task.updated", Json{{"task", taskOf(7, "accepted")}}, 1, 0, 0, 0},
        {"a listed task changes in its place", "task.updated", Json{{"task", arrived}}, 0, 0, 0, 1},
        {"a task done goes under the heading", "task.updated", Json{{"task", taskOf(7, "completed")}}, 0, 0, 1, 1},
        {"a task deleted goes", "task.deleted", Json{{"id", 5}}, 0, 1, 0, 0},
        {"the last closed one goes with its heading", "task.deleted", Json{{"id", 7}}, 0, 2, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // New spies for each case make the counts start at zero, so a case answers only for its
        // own event.
        QSignalSpy reset(&rows, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&rows, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);
        realtime.push(c.event, c.data);
        QCoreApplication::processEvents(); // the turn after the event
        EXPECT_EQ(reset.count(), 0);
        EXPECT_EQ(inserted.count(), c.inserted);
        EXPECT_EQ(removed.count(), c.removed);
        EXPECT_EQ(moved.count(), c.moved);
        EXPECT_EQ(changed.count(), c.changed);
        // The same rows in the same order as the whole list would be made, each task once.
        EXPECT_EQ(shownRows(rows), taskRows(session->tasks(), false));
    }
}

TEST_F(TaskPages, MessagesOfOneTurnAreReadWithOneCallAndAddedWithoutRebuildingTheChat)
{
    readyWithTasks(Json::array(), Json::array({messageJson(1, "а", false)}));
    server.on("POST", "/v1/messages/read", Reply::empty());
    ChatViewModel chat(*session);
    ui::KeptRowsModel &bubbles = *chat.bubbles();
    QAbstractItemModelTester tester(&bubbles, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto readCalls = [&] { return server.count("POST", "/v1/messages/read"); };
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return readCalls() == 1; })); // the first message's
    // The call for the first message is dropped from the record, so the counts below cover just
    // the two messages that are pushed next.
    server.clearRequests();

    QSignalSpy reset(&bubbles, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&bubbles, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&bubbles, &QAbstractItemModel::dataChanged);
    QSignalSpy jumps(&chat, &ChatViewModel::jumpToEnd);
    Json second = messageJson(2, "б", false), third = messageJson(3, "в", false);
    third["created_at"] = "2025-01-01T07:00:00Z"; // older: it goes first
    realtime.push("message.created", Json{{"message", second}});
    realtime.push("message.created", Json{{"message", third}});
    // Both messages reach the session at once, but the chat waits for the next turn to mark them.
    // That delay is what lets one call cover both.
    EXPECT_EQ(session->unread(), 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(session->unread(), 0);
    // By time the order becomes 3, 1, 2. The new rows stand on either side of the old one, so they
    // cannot be announced as a single range and two signals are right.
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(changed.count(), 0) << "the read mark rebuilds nothing";
    EXPECT_EQ(jumps.count(), 1);
    // The read call goes on a connection of its own: it is waited for, then a call made after it
    // has come back shows that no second one follows.
    ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return readCalls() >= 1; }));
    test::run(session->refreshTasks());
    EXPECT_EQ(readCalls(), 1);
    EXPECT_EQ(changed.count(), 0);
    QVariantList expected;
    // The expected bubbles are built anew from the session's messages in their own order, so a row
    // placed wrongly or left stale by the step-by-step update would show.
    for (const MessageModel &m : session->messages())
        expected << bubble(m);
    EXPECT_EQ(bubbles.list(), expected);
    EXPECT_EQ(bubbles.count(), 3);
}

TEST_F(TaskPages, AtMidnightTheOpenChatsTodayTurnsIntoTheDateWithoutAMessage)
{
    // The chat is open from the evening; a message comes at 23:58 and the clock goes on past
    // midnight to 08:01 with no other message. An older message's date changes nothing.
    readyWithTasks(Json::array());
    server.on("POST", "/v1/messages/read", Reply::empty());
    struct Case {
        const char *name;
        QDateTime opened; // local, in the zone of the case
        QDate day;        // of the message at 23:58
    };
    // In the last two cases the chat opens on Saturday at 20:00, before the clocks change. In
    // Sofia the midnight after Sunday is then 4 + 25 = 29 hours away in autumn and 4 + 23 = 27 in
    // spring, so counting in days of 24 hours would miss it by an hour. In UTC the same dates are
    // ordinary days.
    const Case cases[] = {
        {"an ordinary night", QDateTime(QDate(2025, 1, 15), QTime(20, 0)), QDate(2025, 1, 15)},
        {"Sunday to Monday", QDateTime(QDate(2025, 1, 19), QTime(20, 0)), QDate(2025, 1, 19)},
        {"after the 25-hour Sunday", QDateTime(QDate(2025, 10, 25), QTime(20, 0)), QDate(2025, 10, 26)},
        {"after the 23-hour Sunday", QDateTime(QDate(2025, 3, 29), QTime(20, 0)), QDate(2025, 3, 30)},
    };
    // Runs on through all zones and cases, so that no message repeats an id from an earlier round
    // and gets taken for one already listed.
    std::int64_t id = 0;
    for (const char *zoneName : {"Europe/Sofia", "UTC"}) {
        const QTimeZone zone(zoneName);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(zoneName) + ", " + c.name);
            sandbox.clock.setLocalZone(zone);
            server.on("GET", "/v1/messages", Reply::json(Json::array()));
            // The session is shared by all rounds, so the messages of the previous one are cleared
            // by loading an empty list before a new chat is built.
            test::run(session->refreshMessages());
            ASSERT_TRUE(session->messages().isEmpty());
            const auto local = [&](QDate day, QTime time) { return fromDateTime(QDateTime(day, time, zone)); };
            sandbox.clock.setNow(local(c.opened.date(), c.opened.time()));
            ChatViewModel chat(*session);
            ui::KeptRowsModel &bubbles = *chat.bubbles();

            // In the two clock-change cases this step already passes one midnight with an empty
            // chat. The change of day must still work at the following one.
            sandbox.clock.advance(local(c.day, QTime(23, 58)) - sandbox.clock.now());
            const std::int64_t older = ++id, late = ++id;
            // The older message is dated two days back, so its footer shows a date from the start.
            // It is there to prove that midnight leaves such a bubble alone.
            for (auto [message, at] : {std::pair{older, local(c.day.addDays(-2), QTime(9, 0))},
                                       std::pair{late, local(c.day, QTime(23, 58))}}) {
                Json m = messageJson(message, "съобщение", false);
                m["created_at"] = json::str(toDateTime(at).toString(Qt::ISODateWithMs));
                realtime.push("message.created", Json{{"message", m}});
            }
            // The spies are made only after the rows, the read mark and its answer have settled,
            // so none of those changes is counted as the work of midnight.
            ASSERT_TRUE(fakes::FakeServer::waitUntil([&] { return bubbles.count() == 2 && session->unread() == 0; }));
            test::run(session->refreshTasks()); // lets the read mark's answer arrive
            QCoreApplication::processEvents();
            const auto footers = [&] {
                return QStringList{bubbles.at(0)["footer"].toString(), bubbles.at(1)["footer"].toString()};
            };
            const QString olderDate = c.day.addDays(-2).toString(QStringLiteral("dd.MM.yyyy")) + " 09:00";
            const QString lateDate = c.day.toString(QStringLiteral("dd.MM.yyyy")) + " 23:58";
            EXPECT_EQ(footers(), (QStringList{olderDate, "днес 23:58"}));

            QSignalSpy reset(&bubbles, &QAbstractItemModel::modelReset);
            QSignalSpy changed(&bubbles, &QAbstractItemModel::dataChanged);
            QSignalSpy jumps(&chat, &ChatViewModel::jumpToEnd);
            // Midnight is taken from the calendar in the case's zone, not by adding hours. From
            // 23:58 the next step is two minutes less one millisecond, 119,999 ms.
            const TimePoint midnight = local(c.day.addDays(1), QTime(0, 0));
            sandbox.clock.advance(midnight - sandbox.clock.now() - 1ms);
            EXPECT_EQ(footers(), (QStringList{olderDate, "днес 23:58"})) << "a millisecond before midnight";
            // No turn of the event loop lies between this step and the check, so the footer has to
            // be right as soon as the clock reaches midnight.
            sandbox.clock.advance(1ms);
            EXPECT_EQ(footers(), (QStringList{olderDate, lateDate})) << "at midnight";
            sandbox.clock.advance(local(c.day.addDays(1), QTime(8, 1)) - sandbox.clock.now());
            QCoreApplication::processEvents();
            EXPECT_EQ(footers(), (QStringList{olderDate, lateDate})) << "at 08:01";
            // Counted from 23:58 to 08:01: one change at midnight for the late message, with
            // nothing added by the eight hours after it.
            EXPECT_EQ(changed.count(), 1) << "only the bubble whose day changed";
            EXPECT_EQ(reset.count(), 0);
            EXPECT_EQ(jumps.count(), 0) << "the list stays where the driver reads";
        }
    }
}
