#include "session_test_kit.h"
#include "window_test_kit.h"

#include "platform/image_picker.h"
#include "ui/navigator.h"
#include "ui/tasks/task_view_models.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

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
    }
    void show(const char *page)
    {
        QQmlComponent component(&engine);
        component.setData(QByteArray(R"(
import QtQuick
import QtQuick.Controls
import Corvane.Tasks
ApplicationWindow {
    width: 480; height: 1400; visible: true
    )") + page + " { anchors.fill: parent; " + (QByteArray(page) == "TaskScreen" ? "taskId: 2" : "") + " }\n}\n",
                          QUrl("qrc:/tasks_test/Test.qml"));
        root.reset(component.create());
        for (const auto &e : component.errors())
            ADD_FAILURE() << e.toString().toStdString();
        showWindow(qobject_cast<QQuickWindow *>(root.get()));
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
