import QtQuick
import Corvane

// Stands in for the task page until it is built: the task's title.
PushedPlaceholder {
    objectName: "taskPage"
    property var taskId
    icon: "assignment"
    heading: Lang.tr("Задачи")
}
