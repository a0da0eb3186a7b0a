import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Dashboard

// An allowance as a row of coins with a pill after them. Only with `edit` (a function) does it
// show the edit icon and take taps on its coins, as one area. The first `coinsLeft` of the
// `count` coins are available.
ColumnLayout {
    id: row
    property string title
    property string coin
    property string pill
    property int count: 0
    property int coinsLeft: 0
    property var used: []
    property var pillColor: null
    property var edit: null

    readonly property bool editable: typeof edit === "function"

    spacing: 6

    CoinRowModel {
        id: coins
        count: row.count
        left: row.coinsLeft
        used: row.used
    }

    RowLayout {
        Layout.fillWidth: true
        Text {
            Layout.fillWidth: true
            text: row.title
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Theme.onSurfaceVariant
            elide: Text.ElideRight
        }
        Icon { objectName: "tokenEditIcon"; visible: row.editable; name: "edit"; size: 16; color: Theme.onSurfaceVariant }
    }
    RowLayout {
        Layout.fillWidth: true
        AbstractButton {
            id: coinsButton
            objectName: "tokenCoins"
            enabled: row.editable
            hoverEnabled: row.editable
            implicitWidth: coinRow.implicitWidth
            implicitHeight: coinRow.implicitHeight
            onClicked: row.edit()
            ToolTip.visible: row.editable && hovered
            ToolTip.text: Lang.tr("Поправи")
            background: Rectangle {
                radius: 28
                color: Theme.onSurface
                opacity: coinsButton.pressed ? 0.12 : coinsButton.hovered ? 0.06 : 0
            }
            contentItem: Row {
                id: coinRow
                spacing: 8
                Repeater {
                    model: coins.coins
                    Coin {
                        required property var modelData
                        label: row.coin
                        available: modelData.available
                        usedOn: modelData.usedOn
                    }
                }
            }
        }
        Item { Layout.fillWidth: true }
        Pill {
            objectName: "tokenPill"
            text: row.pill
            color: row.pillColor ? row.pillColor : Theme.onSurfaceVariant
        }
    }
}
