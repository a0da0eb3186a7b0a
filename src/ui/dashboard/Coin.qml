import QtQuick
import Corvane
import Corvane.Dashboard

// One allowance coin, 48 across: available, the label on a glowing primary disc; spent, the label
// struck through on a flat disc with the day it went under it.
Item {
    id: coin
    property string label
    property bool available: true
    property string usedOn: ""

    width: 48
    height: 48

    CoinFace {
        anchors.fill: parent
        anchors.margins: -overhang
        available: coin.available
        primary: Theme.primary
        spent: Theme.surfaceContainerHighest
        spentBorder: Theme.outlineVariant
    }
    Text {
        objectName: "coinLabel"
        visible: coin.available
        anchors.centerIn: parent
        text: coin.label
        textFormat: Text.PlainText
        font.pixelSize: 18
        font.weight: Font.Black
        color: Theme.onPrimary
    }
    Column {
        visible: !coin.available
        anchors.centerIn: parent
        Text {
            objectName: "coinSpentLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            text: coin.label
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.ExtraBold
            font.strikeout: true
            color: Theme.outline
        }
        Text {
            objectName: "coinUsedOn"
            visible: coin.usedOn !== ""
            anchors.horizontalCenter: parent.horizontalCenter
            text: coin.usedOn
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Theme.onSurfaceVariant
        }
    }
}
