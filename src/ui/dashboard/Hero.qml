import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Corvane
import Corvane.Dashboard

// The top of the live dashboard: the link line, then the remaining-time ring with its tiles (beside
// it when `wide`, under it otherwise), or what stands in for them while no times have come.
Rectangle {
    id: hero
    property QtObject service: null
    property bool wide: false
    property real ringSize: 250
    readonly property alias model: heroModel

    HeroModel {
        id: heroModel
        service: hero.service
        ringSize: hero.ringSize
    }

    readonly property color accent: heroModel.hasView ? heroModel.color : Theme.primary
    readonly property color edge: heroModel.hasView ? heroModel.color : Theme.outlineVariant

    radius: 28
    border.width: 1
    border.color: Qt.rgba(edge.r, edge.g, edge.b, heroModel.hasView ? 0.35 : 1)
    gradient: Gradient {
        GradientStop { position: 0; color: Qt.rgba(hero.accent.r, hero.accent.g, hero.accent.b, 0.13) }
        GradientStop { position: 1; color: Theme.surfaceContainer }
    }
    implicitWidth: 360
    implicitHeight: column.implicitHeight + 32

    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 16 }
        spacing: 12

        LinkLine {
            objectName: "linkLine"
            Layout.fillWidth: true
            icon: heroModel.linkIcon
            text: heroModel.linkText
            color: heroModel.linkColor
            time: heroModel.linkTime
        }

        // Waiting for the first times.
        ColumnLayout {
            objectName: "heroWaiting"
            visible: !heroModel.hasView
            Layout.fillWidth: true
            spacing: 8
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: heroModel.diameter
                BusyIndicator {
                    objectName: "heroBusy"
                    visible: heroModel.busy
                    running: visible
                    anchors.centerIn: parent
                    width: 36
                    height: 36
                    Material.accent: Theme.primary
                }
                Icon {
                    objectName: "heroWaitingIcon"
                    visible: !heroModel.busy
                    anchors.centerIn: parent
                    name: heroModel.waitingIcon
                    size: 56
                    color: Theme.onSurfaceVariant
                }
            }
            Text {
                objectName: "heroWaitingText"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: heroModel.waitingText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: Theme.bodyMedium
                color: Theme.onSurfaceVariant
            }
        }

        // The ring and its tiles.
        GridLayout {
            objectName: "heroContent"
            visible: heroModel.hasView
            Layout.fillWidth: true
            columns: hero.wide ? 2 : 1
            columnSpacing: 16
            rowSpacing: 12
            HeroRing {
                objectName: "heroRing"
                Layout.alignment: hero.wide ? Qt.AlignVCenter : Qt.AlignHCenter
                size: heroModel.diameter
                icon: heroModel.icon
                title: heroModel.title
                value: heroModel.value
                caption: heroModel.caption
                progress: heroModel.progress
                color: heroModel.hasView ? heroModel.color : Theme.primary
                ticks: heroModel.ticks
            }
            GridLayout {
                Layout.fillWidth: true
                Layout.maximumWidth: hero.wide ? 300 : -1
                Layout.alignment: hero.wide ? (Qt.AlignLeft | Qt.AlignVCenter) : Qt.AlignTop
                columns: hero.wide ? 1 : Math.max(1, heroModel.tiles.length)
                columnSpacing: 8
                rowSpacing: 8
                Repeater {
                    model: heroModel.tiles
                    TimeTile {
                        objectName: "timeTile"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        icon: modelData.icon
                        value: modelData.value
                        caption: modelData.caption
                        color: modelData.color
                    }
                }
            }
        }
    }
}
