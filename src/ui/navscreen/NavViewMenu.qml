import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvane

// The navigation map's view menu: 2-D or 3-D, heading-up or north-up, road stops, the traffic
// layer and the map style. Every change shows at once; the style row leaves for its page.
BottomSheet {
    id: sheet
    property var model
    maxHeightRatio: 1.0

    component RowLabel: Text {
        Layout.fillWidth: true
        color: Theme.onSurface
        font.family: Theme.fontFamily
        font.pixelSize: 15
        font.bold: true
        textFormat: Text.PlainText
        elide: Text.ElideRight
    }

    ColumnLayout {
        width: sheet.width
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            Layout.topMargin: 8
            Layout.bottomMargin: 4
            spacing: 12
            RowLabel { text: Lang.tr("Изглед") }
            SegmentedButton {
                objectName: "viewDimension"
                Layout.preferredWidth: 180
                options: [{ value: "2d", label: "2D" }, { value: "3d", label: "3D" }]
                value: sheet.model && sheet.model.tilted ? "3d" : "2d"
                onActivated: v => sheet.model.setView(v === "3d" ? "tilt3d" : "heading2d")
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 4
            spacing: 12
            RowLabel { text: Lang.tr("Посока") }
            SegmentedButton {
                objectName: "viewDirection"
                Layout.preferredWidth: 300
                showCheck: false
                options: [{ value: "heading", label: Lang.tr("По движението"), icon: "navigation" },
                          { value: "north", label: Lang.tr("Север"), icon: "explore" }]
                value: sheet.model && sheet.model.headingUp ? "heading" : "north"
                onActivated: v => v === "north" ? sheet.model.setView("north2d") : sheet.model.headingView()
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            spacing: 12
            RowLabel { text: Lang.tr("Паркинги") }
            Switch {
                objectName: "viewParkings"
                checked: sheet.model ? sheet.model.showParkings : false
                onToggled: sheet.model.showParkings = checked
            }
        }
        RowLayout {
            visible: sheet.model ? sheet.model.trafficRowShown : false
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            spacing: 12
            RowLabel { text: Lang.tr("Трафик около маршрута") }
            Switch {
                objectName: "viewTraffic"
                checked: sheet.model ? sheet.model.trafficLayer : false
                onToggled: sheet.model.trafficLayer = checked
            }
        }
        ItemDelegate {
            objectName: "viewStyle"
            Layout.fillWidth: true
            Layout.bottomMargin: 8
            onClicked: {
                sheet.close()
                sheet.model.openStyles()
            }
            contentItem: RowLayout {
                spacing: 16
                Icon { name: "map"; size: 24; color: Theme.onSurfaceVariant }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    RowLabel { text: Lang.tr("Стил на картата") }
                    Text {
                        Layout.fillWidth: true
                        text: sheet.model ? sheet.model.styleName : ""
                        color: Theme.onSurfaceVariant
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                    }
                }
                Icon { name: "chevron_right"; size: 24; color: Theme.onSurfaceVariant }
            }
        }
    }
}
