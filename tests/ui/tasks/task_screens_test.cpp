#include "sent_document.h"
#include "session_test_kit.h"
#include "window_test_kit.h"

#include "i18n/lang.h"
#include "i18n/qt_catalogues.h"
#include "platform/image_picker.h"
#include "ui/navigator.h"
#include "ui/notifier.h"
#include "ui/tasks/task_view_models.h"

#include <QImage>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>

Q_IMPORT_QML_PLUGIN(CorvanePlugin)
Q_IMPORT_QML_PLUGIN(Corvane_TasksPlugin)

using namespace corvane;
using fakes::Reply;

namespace {

Json threeStops()
{
    auto stop = [](std::int64_t id, const char *type, const char *status) {
        return Json{{"id", id}, {"position", id - 10}, {"type", type}, {"status", status}, {"lat", 42.7}, {"lng", 23.3},
                    {"requirements", Json::array()}, {"attachments", Json::array()}};
    };
    Json unload = stop(12, "unload", "arrived");
    unload["requirements"] = Json::array({Json{{"document_type", "cmr"}, {"required", true}}});
    return Json{{"id", 2}, {"number", "T-2"}, {"title", "Пловдив – Русе"}, {"status", "in_progress"},
                {"stops", Json::array({stop(11, "load", "done"), unload, stop(13, "border", "pending")})}};
}

Json openTask(std::int64_t id, const char *title, const char *status = "accepted")
{
    return Json{{"id", id}, {"number", "T-" + std::to_string(id)}, {"title", title}, {"status", status},
                {"stops", Json::array({Json{{"id", id * 10}, {"position", 1}, {"type", "load"}, {"status", "pending"},
                                            {"name", "Склад"}, {"lat", 42.7}, {"lng", 23.3}}})}};
}

Json dispatcherMessage(std::int64_t id, const char *body)
{
    return Json{{"message", {{"id", id}, {"body", body}, {"from_driver", false}, {"read_at", nullptr},
                             {"created_at", "2025-01-01T08:0" + std::to_string(id) + ":00Z"}}}};
}

// The texts that the items under `item` show, in the order of the item tree; icons left out.
QStringList textsIn(QQuickItem *item)
{
    QStringList out;
    if (!item || !item->isVisible())
        return out;
    const QString text = item->property("text").toString();
    const bool icon = text.size() == 1 && text[0].category() == QChar::Other_PrivateUse;
    if (!text.isEmpty() && !icon)
        out << text;
    for (QQuickItem *child : item->childItems())
        out << textsIn(child);
    return out;
}

// The first visible item under `item` that shows `text`.
QQuickItem *itemShowing(QQuickItem *item, const QString &text)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->property("text").toString() == text)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = itemShowing(child, text))
            return found;
    return nullptr;
}

// The texts of a list view's rows, top to bottom.
QStringList listTexts(QQuickItem *list)
{
    auto *content = list ? list->property("contentItem").value<QQuickItem *>() : nullptr;
    if (!content)
        return {};
    QList<QQuickItem *> rows = content->childItems();
    std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
    QStringList out;
    for (QQuickItem *row : rows)
        out << textsIn(row);
    return out;
}

// A task page in a real window over a session on the fake server, driven by clicks.
class TaskScreens : public test::SessionFixture, protected test::WindowTestKit {
protected:
    TaskScreens()
    {
        static const bool styled = (QQuickStyle::setStyle("Material"), true);
        Q_UNUSED(styled);
        server.on("GET", "/v1/my/vehicle", Reply::json(Json{{"assignment", assignmentJson(1)}}));
        server.on("GET", "/v1/my/tasks", Reply::json(Json::array({threeStops()})));
        server.on("GET", "/v1/messages", Reply::json(Json::array()));
        startReady();
        ui::tasks::useSession(session.get());
        engine.addImportPath("qrc:/qt/qml");
    }
    ~TaskScreens() override
    {
        ui::Navigator::instance().popToFirst();
        settle();
        root.reset();
        ui::tasks::useSession(nullptr);
        test::run(Lang::instance().set(Lang::kBulgarian));
    }
    // The page in a window of this height, with `extra` made beside it (the app's window parts).
    void show(const char *page, const QByteArray &extra = {}, int height = 1400)
    {
        QQmlComponent component(&engine);
        component.setData(QByteArray(R"(
import QtQuick
import QtQuick.Controls
import Corvane
import Corvane.Tasks
ApplicationWindow {
    width: 480; visible: true
    WindowStyle {}
    )") + "height: " + QByteArray::number(height) + "\n" + page + " { anchors.fill: parent; "
                              + (QByteArray(page) == "TaskScreen" ? "taskId: 2" : "") + " }\n" + extra + "\n}\n",
                          QUrl("qrc:/tasks_test/Test.qml"));
        root.reset(component.create());
        for (const auto &e : component.errors())
            ADD_FAILURE() << e.toString().toStdString();
        showWindow(qobject_cast<QQuickWindow *>(root.get()));
    }

    // The visible item of the window, its pop-ups included, that shows `text`, or null.
    QQuickItem *showing(const QString &text) const
    {
        return window ? itemShowing(window->contentItem(), text) : nullptr;
    }

    QQmlEngine engine;
    std::unique_ptr<QObject> root;
};

} // namespace

TEST_F(TaskScreens, StatusButtonPostsAndTheDocumentSheetOffersTheMissingFirst)
{
    show("TaskScreen");
    ASSERT_NE(window, nullptr);
    server.on("POST", "/v1/stops/12/status", Reply::json(Json::object()));
    click("status_working");
    ASSERT_TRUE(settledUntil([&] { return !server.requestsTo("POST", "/v1/stops/12/status").empty(); }));
    EXPECT_EQ(onlyBody("POST", "/v1/stops/12/status").value("status", ""), "working");

    click("document");
    ASSERT_TRUE(settledUntil([&] { return find("doc_cmr") != nullptr; }));
    EXPECT_NE(find("doc_other"), nullptr);

    // The file dialog offers what can be read, nothing that would fail after the choice.
    QObject *dialog = root->findChild<QObject *>("imageDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->property("nameFilters").toStringList(), QStringList{imageNameFilter()});
}

// The document picker is the page's real file dialog, the one a driver meets: a document type opens it,
// the driver clicks a picture of the folder and "Open", and that picture is uploaded; "Cancel" sends
// nothing. Where the desktop has no dialog of its own Qt draws one, which needs more QML modules
// than the pages: a missing one fails here rather than in the driver's app.
TEST_F(TaskScreens, TheDocumentPickerOpensTheFileDialogAndUploadsThePickedPicture)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(folder.filePath("seal.png")));
    server.on("POST", "/v1/stops/12/attachments", Reply::json(Json::object()));

    // The dialog's own words follow the app's language, as in the app.
    QtCatalogues qtWords(Lang::instance());
    const struct {
        const char *lang;
        QString button;
        QString snack; // empty: nothing sent
    } cases[] = {{"bg", QStringLiteral("Отваряне"), QStringLiteral("ЧМР е качен")},
                 {"en", QStringLiteral("Cancel"), QString()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lang);
        test::run(Lang::instance().set(c.lang));
        server.clearRequests();
        show("TaskScreen");
        ASSERT_NE(window, nullptr);
        QStringList snacks;
        QObject::connect(&ui::Navigator::instance(), &ui::Navigator::messageRequested, root.get(),
                         [&](const QString &text) { snacks << text; });
        QObject *dialog = root->findChild<QObject *>("imageDialog");
        ASSERT_NE(dialog, nullptr);
        dialog->setProperty("currentFolder", QUrl::fromLocalFile(folder.path()));

        click("document");
        ASSERT_TRUE(settledUntil([&] { return find("doc_cmr") != nullptr; }));
        click("doc_cmr");
        settledUntil([&] { return showing("seal.png") != nullptr || !snacks.isEmpty(); });
        ASSERT_NE(showing("seal.png"), nullptr)
            << "the file dialog shows the folder's picture; snacks: " << snacks.join(" | ").toStdString();
        if (const QString shots = qEnvironmentVariable("CORVANE_SHOTS"); !shots.isEmpty())
            ui.save(QStringLiteral("%1/task-document-dialog-%2.png").arg(shots, c.lang));
        click(showing("seal.png"));
        click(ui.findEntry(c.button));
        ASSERT_TRUE(settledUntil([&] { return !dialog->property("visible").toBool(); }));

        if (c.snack.isEmpty()) {
            test::run(session->refreshTasks()); // lets a late upload arrive
            EXPECT_TRUE(server.requestsTo("POST", "/v1/stops/12/attachments").empty());
            EXPECT_EQ(snacks, QStringList());
            continue;
        }
        ASSERT_TRUE(settledUntil([&] { return snacks.contains(c.snack); })) << snacks.join(" | ").toStdString();
        ASSERT_EQ(server.requestsTo("POST", "/v1/stops/12/attachments").size(), 1u);
        const test::SentDocument document = test::lastSentDocument(server, 12);
        EXPECT_EQ(document.type, QStringLiteral("cmr"));
        EXPECT_EQ(QImage::fromData(document.file, "JPEG").size(), picture.size())
            << "the picked picture is the one sent";
    }
}

TEST_F(TaskScreens, ACardOpensItsTask)
{
    show("TasksScreen");
    ASSERT_NE(window, nullptr);
    auto &navigator = ui::Navigator::instance();
    const int depth = navigator.depth();
    click("task_2");
    ASSERT_TRUE(settledUntil([&] { return navigator.depth() == depth + 1; }));
    const QModelIndex top = navigator.index(navigator.rowCount() - 1);
    EXPECT_TRUE(top.data(ui::Navigator::SourceRole).toUrl().toString().endsWith("/TaskScreen.qml"));
    EXPECT_EQ(top.data(ui::Navigator::PropertiesRole).toMap().value("taskId").toInt(), 2);
}

TEST_F(TaskScreens, LeaveDialogAsksThenLeaves)
{
    show("TasksScreen");
    ASSERT_NE(window, nullptr);
    EXPECT_NE(find("task_2"), nullptr);
    server.on("DELETE", "/v1/my/vehicle", Reply::empty());
    click("leave");
    ASSERT_TRUE(settledUntil([&] { return find("leaveYes") != nullptr; }));
    click("leaveYes");
    ASSERT_TRUE(settledUntil([&] { return !session->assignment().has_value(); }));
    EXPECT_EQ(server.requestsTo("DELETE", "/v1/my/vehicle").size(), 1u);
}

TEST_F(TaskScreens, TypingAndSendingClearsTheField)
{
    show("ChatScreen");
    ASSERT_NE(window, nullptr);
    server.on("POST", "/v1/messages", Reply::json(Json{{"id", 9}, {"body", "Здравей"}, {"from_driver", true},
                                                        {"created_at", "2025-01-01T08:00:00Z"}}));
    type("messageField", QStringLiteral(" Здравей "));
    click("send");
    ASSERT_TRUE(settledUntil([&] { return find("bubble_9") != nullptr; }));
    EXPECT_EQ(onlyBody("POST", "/v1/messages"), (Json{{"body", "Здравей"}}));
    EXPECT_EQ(find("messageField")->property("text").toString(), QString());
}

TEST_F(TaskScreens, ATaskEventRedrawsOnlyTheCardsItTouches)
{
    show("TasksScreen");
    ASSERT_NE(window, nullptr);
    realtime.push("task.updated", Json{{"task", openTask(3, "София – Варна")}});
    ASSERT_TRUE(settledUntil([&] { return find("task_3") != nullptr; }));
    const QPointer<QQuickItem> running = find("task_2");
    const QPointer<QQuickItem> fresh = find("task_3");
    ASSERT_TRUE(running && fresh);
    EXPECT_LT(fresh->mapToScene({}).y(), running->mapToScene({}).y()) << "a new task comes first";

    realtime.push("task.updated", Json{{"task", openTask(3, "София – Бургас")}});
    ASSERT_TRUE(settledUntil([&] { return listTexts(find("taskList")).contains("София – Бургас"); }))
        << listTexts(find("taskList")).join(" | ").toStdString() << (fresh ? " kept" : " gone");
    EXPECT_EQ(find("task_2"), running.data()) << "the card of a task the event did not touch stays as it was";
    EXPECT_EQ(find("task_3"), fresh.data()) << "the changed card is updated in place";
    EXPECT_EQ(listTexts(find("taskList")),
              (QStringList{"София – Бургас", "Приета", "T-3", "Товарене: Склад", "Точки: 0/1", "Пловдив – Русе",
                           "В процес", "T-2", "Разтоварване: ", "Точки: 1/3"}));

    // Done: the card goes under the heading of the completed ones, the other card stays.
    realtime.push("task.updated", Json{{"task", openTask(3, "София – Бургас", "completed")}});
    ASSERT_TRUE(settledUntil([&] { return listTexts(find("taskList")).contains("Завършени (7 дни)"); }));
    EXPECT_EQ(find("task_2"), running.data());
    EXPECT_EQ(listTexts(find("taskList")),
              (QStringList{"Пловдив – Русе", "В процес", "T-2", "Разтоварване: ", "Точки: 1/3", "Завършени (7 дни)",
                           "София – Бургас", "Завършена", "T-3", "Товарене: Склад", "Точки: 0/1"}));
}

TEST_F(TaskScreens, MessagesArrivingInTheOpenChatAddTheirBubblesAndAreReadAtOnce)
{
    server.on("POST", "/v1/messages/read", Reply::empty());
    show("ChatScreen");
    ASSERT_NE(window, nullptr);
    realtime.push("message.created", dispatcherMessage(1, "Първо"));
    ASSERT_TRUE(settledUntil([&] { return find("bubble_1") != nullptr && session->unread() == 0; }));
    const QPointer<QQuickItem> first = find("bubble_1");
    const auto readCalls = [&] { return server.count("POST", "/v1/messages/read"); };
    ASSERT_TRUE(settledUntil([&] { return readCalls() == 1; })); // the first message's
    server.clearRequests();

    // Two in one read: both shown, both read with one call, the bubble before them kept.
    realtime.push("message.created", dispatcherMessage(2, "Второ"));
    realtime.push("message.created", dispatcherMessage(3, "Трето"));
    ASSERT_TRUE(settledUntil([&] { return find("bubble_3") != nullptr && session->unread() == 0; }));
    // The read call goes on a connection of its own: it is waited for, then a call made after it
    // has come back shows that no second one follows.
    ASSERT_TRUE(settledUntil([&] { return readCalls() >= 1; }));
    test::run(session->refreshTasks());
    EXPECT_EQ(find("bubble_1"), first.data());
    EXPECT_EQ(readCalls(), 1);
    EXPECT_EQ(find("messages")->property("count").toInt(), 3);
    QStringList bodies;
    for (const QString &text : listTexts(find("messages")))
        if (!text.startsWith("Диспечер") && !text.contains(":"))
            bodies << text;
    EXPECT_EQ(bodies, (QStringList{"Първо", "Второ", "Трето"}));
}

// A notice over the task page holds the keys: Space meant for the notice presses no status button
// under it, Tab reaches the notice's own buttons and Space answers it; then the focus is back on
// the status button.
TEST_F(TaskScreens, KeysAnswerTheNoticeOverThePageAndSendNoStatus)
{
    show("TaskScreen", "NotifierHost {}");
    ASSERT_NE(window, nullptr);
    QQuickItem *status = find("status_working");
    ASSERT_NE(status, nullptr);
    status->forceActiveFocus(Qt::TabFocusReason);
    const struct {
        const char *name;
        const char *answer; // the notice's button the keys reach
        bool acted;
    } cases[] = {{"Tab, Space", "popupClose", false}, {"Tab, Tab, Space", "popupAction", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bool acted = false;
        Notifier::instance().popup("Нова задача Д-104", "Доставка", "assignment", "Към задачите", [&] { acted = true; });
        settle();
        QTest::keyClick(window, Qt::Key_Space);
        settle();
        EXPECT_EQ(Notifier::instance().popupCount(), 1);
        for (int tabs = QByteArray(c.name).count("Tab"); tabs > 0; --tabs) {
            QTest::keyClick(window, Qt::Key_Tab);
            settle();
        }
        ASSERT_NE(window->activeFocusItem(), nullptr);
        EXPECT_EQ(window->activeFocusItem()->objectName(), QString::fromLatin1(c.answer));
        QTest::keyClick(window, Qt::Key_Space);
        EXPECT_TRUE(settledUntil([&] { return Notifier::instance().popupCount() == 0 && window->activeFocusItem() == status; }))
            << "the focus is on " << (window->activeFocusItem() ? window->activeFocusItem()->objectName().toStdString() : "nothing");
        EXPECT_EQ(acted, c.acted);
    }
    Notifier::instance().dismissAll();
    settle();
    EXPECT_TRUE(server.requestsTo("POST", "/v1/stops/12/status").empty());
}

// Tab through the task page in a short window: every button it lands on is scrolled into view first.
TEST_F(TaskScreens, TabScrollsTheFocusedButtonIntoView)
{
    show("TaskScreen", "FocusInView {}", 420);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(settledUntil([&] { return find("status_working") != nullptr; }));
    const TabWalk walk = tabThrough(10);
    EXPECT_TRUE(walk.outOfView.isEmpty()) << walk.outOfView.join('\n').toStdString();
    EXPECT_GT(walk.furthest, 0) << "the walk never left the first screen";
}
