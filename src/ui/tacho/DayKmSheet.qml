import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane
import Corvane.Tacho

// The driven kilometres per day in a bottom sheet, at most 85 % of the window: a row per day with
// where its figure comes from and the vehicles driven, today with the live odometer, and the way to
// the card download for the exact figures.
BottomSheet {
    id: sheet
    objectName: "dayKmSheet"
    required property var service
    maxHeightRatio: 0.85

    DayKmSheetModel { id: kmModel; service: sheet.service }
    Component.onCompleted: kmModel.opened()
    onFinished: sheet.destroy()

    Flickable {
        width: parent.width
        height: Math.min(contentHeight, sheet.maxHeight - 44)
        contentHeight: list.implicitHeight + 24
        clip: true
        ColumnLayout {
            id: list
            x: 16
            width: parent.width - 32
            spacing: 8
            Text {
                Layout.fillWidth: true
                text: Lang.tr("Изминати км по дни")
                font.pixelSize: Theme.titleLarge
                font.bold: true
                color: Theme.onSurface
                textFormat: Text.PlainText
            }
            Text {
                Layout.fillWidth: true
                text: Lang.tr("Км са на тахографа, не по GPS. За целия ден точните (като на разпечатката) идват от шофьорската карта – свали я и вечерта, дори приложението да не е било пуснато през деня. Без сваляне – по одометъра, докато приложението е свързано. Дните са по UTC, както на тахографа.")
                wrapMode: Text.Wrap
                font.pixelSize: 13
                lineHeight: 1.3
                color: Theme.onSurfaceVariant
                textFormat: Text.PlainText
            }
            Text {
                objectName: "dayKmEmpty"
                Layout.fillWidth: true
                visible: kmModel.empty
                text: Lang.tr("Още няма км от тахографа.")
                wrapMode: Text.Wrap
                font.pixelSize: 13
                color: Theme.onSurfaceVariant
                textFormat: Text.PlainText
            }
            Repeater {
                model: kmModel.rows
                delegate: ColumnLayout {
                    required property var modelData
                    required property int index
                    objectName: "dayKmRow_" + index
                    Layout.fillWidth: true
                    spacing: 6
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Text {
                            Layout.preferredWidth: 84
                            Layout.alignment: Qt.AlignTop
                            text: modelData.day
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: Theme.onSurface
                            textFormat: Text.PlainText
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.alignment: Qt.AlignTop
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: modelData.source
                                wrapMode: Text.Wrap
                                font.pixelSize: 13
                                color: Theme.onSurfaceVariant
                                textFormat: Text.PlainText
                            }
                            Text {
                                Layout.fillWidth: true
                                visible: modelData.vehicles !== ""
                                text: modelData.vehicles
                                wrapMode: Text.Wrap
                                font.pixelSize: 13
                                color: Theme.onSurfaceVariant
                                textFormat: Text.PlainText
                            }
                        }
                        Text {
                            objectName: "dayKmFigure"
                            Layout.alignment: Qt.AlignTop
                            text: modelData.km
                            font.pixelSize: 16
                            font.bold: true
                            color: modelData.green ? "#66BB6A" : Theme.onSurface
                            textFormat: Text.PlainText
                        }
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        height: 1
                        color: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b, 0.5)
                    }
                }
            }
            BusyButton {
                objectName: "dayKmDownload"
                Layout.fillWidth: true
                Layout.topMargin: 8
                variant: "outlined"
                iconName: "sim_card_download"
                text: Lang.tr("Свали картата за точните км")
                // The sheet closes first, so the way back from the card page leads to the dashboard.
                onClicked: {
                    sheet.close()
                    Navigator.push("qrc:/qt/qml/Corvane/CardHub/CardDownloadScreen.qml", { service: sheet.service })
                }
            }
        }
    }
}
