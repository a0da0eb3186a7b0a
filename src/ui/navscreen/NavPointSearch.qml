import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The search of a point to add to the route: a place on the company server, typed coordinates or
// coordinates pasted from the clipboard. Layout only: the PointSearchModel that `search` holds
// decides; it closes the sheet by picking a point.
BottomSheet {
    id: sheet
    objectName: "pointSearch"
    property var search: null
    maxHeightRatio: 0.75
    onOpened: field.forceActiveFocus()
    onAboutToShow: field.text = ""

    Connections {
        target: sheet.search
        function onQueryChanged(text) { field.text = text }
    }

    Column {
        width: sheet.width
        spacing: 10

        Text {
            x: 20
            width: parent.width - 40
            text: Lang.tr("Добави точка")
            color: Theme.onSurface
            font.family: Theme.fontFamily
            font.pixelSize: 20
            font.bold: true
            textFormat: Text.PlainText
        }
        TextField {
            id: field
            objectName: "pointQuery"
            x: 16
            width: parent.width - 32
            placeholderText: Lang.tr("Адрес, място или координати")
            leftPadding: 44
            rightPadding: 48
            inputMethodHints: Qt.ImhNoPredictiveText
            EnterKey.type: Qt.EnterKeySearch
            onAccepted: if (sheet.search) sheet.search.search(text)
            background: Rectangle {
                radius: 8
                color: "transparent"
                border.width: field.activeFocus ? 2 : 1
                border.color: field.activeFocus ? Theme.primary : Theme.outline
            }
            BusyIndicator {
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 22
                height: 22
                padding: 0
                visible: sheet.search !== null && sheet.search.busy
                running: visible
            }
            Icon {
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                visible: sheet.search === null || !sheet.search.busy
                name: "search"
                color: Theme.onSurfaceVariant
            }
            ToolButton {
                objectName: "pointPaste"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                contentItem: Icon { name: "content_paste"; color: Theme.onSurfaceVariant }
                ToolTip.visible: hovered
                ToolTip.text: Lang.tr("Постави")
                onClicked: if (sheet.search) sheet.search.paste()
            }
        }
        Text {
            objectName: "pointError"
            x: 20
            width: parent.width - 40
            visible: text !== ""
            text: sheet.search ? sheet.search.error : ""
            color: Theme.error
            font.family: Theme.fontFamily
            font.pixelSize: 14
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
        }
        Repeater {
            model: sheet.search ? sheet.search.results : []
            ItemDelegate {
                required property var modelData
                required property int index
                objectName: "pointResult" + index
                width: sheet.width
                contentItem: RowLayout {
                    spacing: 12
                    Icon { name: "place"; color: Theme.primary }
                    Text {
                        Layout.fillWidth: true
                        text: modelData.label
                        color: Theme.onSurface
                        font.family: Theme.fontFamily
                        font.pixelSize: 15
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                }
                onClicked: sheet.search.pickResult(index)
            }
        }
        BusyButton {
            objectName: "pointFind"
            x: 16
            width: parent.width - 32
            height: 46
            iconName: "search"
            text: Lang.tr("Търси")
            ready: sheet.search !== null && !sheet.search.busy
            onClicked: sheet.search.search(field.text)
        }
        Item { width: 1; height: 8 }
    }
}
