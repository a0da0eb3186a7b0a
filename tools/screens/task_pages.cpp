// The task pages: the list of the demo truck's tasks, the running task of three stops, its document
// sheet, and the chat with the dispatcher.
#include "stage.h"

#include "api/session.h"

namespace corvane::screens {

namespace {

QUrl tasksPage(const char *file) { return QUrl(QStringLiteral("qrc:/qt/qml/Corvane/Tasks/") + QLatin1String(file)); }

bool onTheTruck(Stage &s)
{
    if (!s.signedIn())
        return false;
    Session::BoardRequest request{11, 21, true, std::nullopt};
    return s.await(s.session().board(request)) && s.await(s.session().refreshTasks());
}

bool taskList(Stage &s) { return onTheTruck(s) && s.push(tasksPage("TasksScreen.qml"), QStringLiteral("task_101")); }

bool runningTask(Stage &s)
{
    return onTheTruck(s) && s.push(tasksPage("TaskScreen.qml"), QStringLiteral("stop_1002"), {{"taskId", 101}});
}

bool documentSheet(Stage &s)
{
    return runningTask(s) && s.click(QStringLiteral("document")) && s.shows(QStringLiteral("doc_cmr"));
}

bool chat(Stage &s)
{
    return s.signedIn() && s.await(s.session().refreshMessages())
        && s.push(tasksPage("ChatScreen.qml"), QStringLiteral("messageField"));
}

} // namespace

void addTaskPages(PageTable &pages)
{
    pages.push_back({QStringLiteral("tasks"), taskList});
    pages.push_back({QStringLiteral("task-running"), runningTask});
    pages.push_back({QStringLiteral("task-document-sheet"), documentSheet});
    pages.push_back({QStringLiteral("chat"), chat});
}

} // namespace corvane::screens
