import QtQuick
import QtQuick.Controls
import Corvane

// The release dialog, shown while `model` is set: icon, title, lead line, the store line, the
// notes in a scrolling area with a visible bar, the error in a red that reads on the card,
// "По-късно" and "ОБНОВИ".
// Outside taps, Escape and back close it only when it is not forced; it stays inside the
// screen-care frame like every page.
FocusScope {
    id: dialog
    property UpdateDialogModel model: null

    visible: model !== null
    focus: visible
    onVisibleChanged: if (visible) forceActiveFocus()
    Keys.onEscapePressed: (event) => { if (model) model.dismiss(); event.accepted = true }
    Keys.onBackPressed: (event) => { if (model) model.dismiss(); event.accepted = true }

    // The barrier: takes every press outside the card.
    MouseArea {
        objectName: "barrier"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onClicked: if (dialog.model) dialog.model.dismiss()
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.5)
        }
    }

    Rectangle {
        id: card
        objectName: "card"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)
        height: Math.min(parent.height - 48, content.implicitHeight + 48)
        radius: 28
        color: Theme.surfaceContainerHigh

        MouseArea { anchors.fill: parent } // presses on the card stay on the card

        Column {
            id: content
            x: 24
            y: 24
            width: parent.width - 48
            spacing: 16

            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "system_update"
                size: 32
                color: Theme.primary
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: dialog.model ? dialog.model.title : ""
                color: Theme.onSurface
                font.pixelSize: Theme.headlineSmall
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Text {
                width: parent.width
                text: dialog.model ? dialog.model.lead : ""
                color: Theme.onSurface
                font.pixelSize: Theme.bodyLarge
                font.bold: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Text {
                width: parent.width
                visible: text !== ""
                text: dialog.model ? dialog.model.storeLine : ""
                color: Theme.onSurfaceVariant
                font.pixelSize: Theme.bodyMedium
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            ScrollView {
                id: notes
                objectName: "notes"
                width: parent.width
                height: Math.min(notesText.implicitHeight, 180)
                visible: dialog.model ? dialog.model.hasNotes : false
                clip: true
                // The notes wrap: they scroll only downwards, and no sideways bar lies over their last
                // line. The bar down shows while they scroll and never flashes over notes that fit.
                contentWidth: availableWidth
                ScrollBar.horizontal.policy: ScrollBar.AlwaysOff
                ScrollBar.vertical.policy: notesText.implicitHeight > height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                Text {
                    id: notesText
                    width: notes.availableWidth - 16
                    text: dialog.model ? dialog.model.notes : ""
                    color: Theme.onSurfaceVariant
                    font.pixelSize: Theme.bodyMedium
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
            }
            Text {
                objectName: "error"
                width: parent.width
                visible: text !== ""
                text: dialog.model ? dialog.model.error : ""
                color: Theme.ink(Theme.red, card.color)
                font.pixelSize: Theme.bodyMedium
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                Button {
                    objectName: "later"
                    flat: true
                    height: 48
                    visible: dialog.model ? dialog.model.laterVisible : false
                    font.capitalization: Font.MixedCase
                    text: dialog.model ? dialog.model.laterLabel : ""
                    onClicked: dialog.model.later()
                }
                Button {
                    objectName: "update"
                    highlighted: true
                    topInset: 0
                    bottomInset: 0
                    width: Math.max(140, implicitWidth)
                    height: Math.max(48, implicitHeight)
                    text: dialog.model ? dialog.model.updateLabel : ""
                    onClicked: dialog.model.update()
                    background: Rectangle {
                        radius: height / 2
                        color: Theme.primary
                    }
                    contentItem: Item {
                        implicitWidth: updateRow.implicitWidth
                        implicitHeight: updateRow.implicitHeight
                        Row {
                        id: updateRow
                        anchors.centerIn: parent
                        spacing: 8
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: dialog.model ? dialog.model.updateIcon : "system_update"
                            size: 20
                            color: Theme.onPrimary
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: dialog.model ? dialog.model.updateLabel : ""
                            color: Theme.onPrimary
                            font.pixelSize: Theme.labelLarge
                            font.bold: true
                            textFormat: Text.PlainText
                        }
                        }
                    }
                }
            }
        }
    }
}
