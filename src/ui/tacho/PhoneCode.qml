import QtQuick
import QtQuick.Layouts
import Corvane
import Corvane.Tacho

// The pairing request as the phone shows it, with the guide's example code. Takes no taps.
Rectangle {
    id: phone
    property string code: ""
    radius: 16
    color: Theme.surfaceContainerHighest
    implicitWidth: 320
    implicitHeight: column.implicitHeight + 28

    ColumnLayout {
        id: column
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 14 }
        spacing: 8
        RowLayout {
            spacing: 8
            Icon { name: "smartphone"; size: 20 }
            Text { text: Lang.tr("На телефона"); font.weight: Font.ExtraBold; color: Theme.onSurface; textFormat: Text.PlainText }
        }
        Text { text: Lang.tr("Сдвояване с DTCO…?"); color: Theme.onSurface; textFormat: Text.PlainText }
        Text {
            objectName: "phoneCode"
            text: phone.code
            font.pixelSize: 26
            font.weight: Font.ExtraBold
            font.letterSpacing: 3
            color: Theme.onSurface
            textFormat: Text.PlainText
        }
        Text {
            Layout.fillWidth: true
            text: Lang.tr("пример – твоят код е различен; трябва да е същият като на тахографа")
            font.pixelSize: 12
            wrapMode: Text.Wrap
            color: Theme.onSurfaceVariant
            textFormat: Text.PlainText
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 16
            Text { text: Lang.tr("Отказ"); font.weight: Font.DemiBold; color: Theme.onSurface; textFormat: Text.PlainText }
            Rectangle {
                radius: 18
                color: Theme.primary
                implicitWidth: pair.implicitWidth + 28
                implicitHeight: 36
                Text {
                    id: pair
                    anchors.centerIn: parent
                    text: Lang.tr("Сдвояване")
                    color: Theme.onPrimary
                    font.weight: Font.ExtraBold
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
