import QtQuick
import QtQuick.Layouts
import Corvane

// Whether a long rest was a weekly or a daily one: a label and a two-segment choice that reports
// picked(true) for weekly and picked(false) for daily.
RowLayout {
    id: row
    property string label
    property bool weekly: false
    signal picked(bool weekly)

    spacing: 12

    Text {
        Layout.fillWidth: true
        text: row.label
        textFormat: Text.PlainText
        font.weight: Font.DemiBold
        font.pixelSize: 14
        elide: Text.ElideRight
        maximumLineCount: 1
        color: Theme.onSurface
    }
    SegmentedButton {
        objectName: "kindChoice"
        implicitHeight: 32
        showCheck: false
        value: row.weekly
        options: [{value: true, label: Lang.tr("седмична")}, {value: false, label: Lang.tr("дневна")}]
        onActivated: (value) => row.picked(value)
    }
}
