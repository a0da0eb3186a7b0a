import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The header card of the driver card page: whose card it is and its dates, and the download with
// the slot switch, the progress and the outcome (beside it from 720 px, else below).
Rectangle {
    id: card
    property var model
    property bool wide: false

    implicitHeight: grid.implicitHeight + 32
    radius: 20
    color: Theme.surfaceContainer
    border.color: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b, 0.35)

    GridLayout {
        id: grid
        x: 16
        y: 16
        width: parent.width - 32
        columns: card.wide ? 2 : 1
        columnSpacing: 16
        rowSpacing: 16

        // Whose card, how current.
        RowLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 12
            Rectangle {
                Layout.alignment: Qt.AlignTop
                width: 44
                height: 44
                radius: 22
                color: Theme.primaryContainer
                Icon { anchors.centerIn: parent; name: "badge"; color: Theme.onPrimaryContainer }
            }
            // A plain column: its height is always that of its lines as wrapped now (a nested
            // layout kept the height of an earlier wrap and stretched the subtitle over the rows
            // below).
            Column {
                Layout.fillWidth: true
                Layout.preferredWidth: 1 // the row's width is given; the lines wrap to it
                spacing: 4
                Text {
                    objectName: "hubTitle"
                    width: parent.width
                    text: card.model.title
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Theme.titleMedium
                    font.bold: true
                    color: Theme.onSurface
                    textFormat: Text.PlainText
                }
                Text {
                    objectName: "hubSubtitle"
                    width: parent.width
                    text: card.model.subtitle
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: Theme.onSurfaceVariant
                    textFormat: Text.PlainText
                }
                IconText {
                    objectName: "hubDue"
                    width: parent.width
                    visible: card.model.due !== ""
                    icon: "event"
                    text: Lang.tr("Следващо сваляне на картата до") + " " + card.model.due
                    tint: card.model.dueLate ? Theme.error : Theme.onSurfaceVariant
                }
                IconText {
                    objectName: "hubExpiry"
                    width: parent.width
                    visible: card.model.expiry !== ""
                    icon: "badge"
                    text: Lang.tr("Картата изтича") + " " + card.model.expiry
                    tint: card.model.expirySoon ? Theme.error : Theme.onSurfaceVariant
                }
            }
        }

        // The download.
        ColumnLayout {
            Layout.fillWidth: !card.wide
            Layout.preferredWidth: card.wide ? 320 : -1
            Layout.maximumWidth: card.wide ? 320 : 100000
            Layout.alignment: Qt.AlignTop
            spacing: 8

            SegmentedButton {
                objectName: "slotSwitch"
                Layout.fillWidth: true
                visible: card.model.slotSwitch
                enabled: !card.model.downloading
                options: card.model.slotOptions
                value: card.model.slot
                onActivated: (v) => card.model.chooseSlot(v)
            }
            BusyButton {
                objectName: "downloadButton"
                Layout.fillWidth: true
                iconName: "download"
                text: Lang.tr("Свали картата")
                enabled: card.model.canDownload
                onClicked: card.model.download()
            }
            ProgressBar {
                objectName: "downloadProgress"
                Layout.fillWidth: true
                visible: card.model.downloading
                indeterminate: true
            }
            Text {
                objectName: "downloadStatus"
                Layout.fillWidth: true
                text: card.model.downloading ? card.model.progress : card.model.hint
                wrapMode: Text.Wrap
                font.pixelSize: card.model.downloading ? 14 : 12
                color: card.model.hintIsError ? Theme.error : card.model.downloading ? Theme.onSurface : Theme.onSurfaceVariant
                textFormat: Text.PlainText
            }
            Text {
                objectName: "downloadError"
                Layout.fillWidth: true
                visible: card.model.error !== ""
                text: card.model.error
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: Theme.error
                textFormat: Text.PlainText
                MouseArea {
                    objectName: "downloadErrorArea"
                    anchors.fill: parent
                    onPressAndHold: card.model.copyTrace()
                }
            }
            IconText {
                objectName: "downloadDone"
                visible: card.model.done !== ""
                icon: "check_circle"
                text: card.model.done
                tint: Theme.green
                textTint: Theme.onSurface
            }
        }
    }
}
