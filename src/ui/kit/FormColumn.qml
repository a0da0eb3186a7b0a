import QtQuick
import QtQuick.Controls

// A centred scrolling column of at most `maxWidth` px, its children at full width.
Flickable {
    id: flick
    property real maxWidth: 420
    property real margin: 24
    property bool centreVertically: false
    default property alias content: column.data
    property alias spacing: column.spacing

    contentWidth: width
    contentHeight: Math.max(column.implicitHeight + 2 * margin, centreVertically ? height : 0)
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { }

    Column {
        id: column
        width: Math.min(flick.width - 2 * flick.margin, flick.maxWidth)
        x: (flick.width - width) / 2
        y: flick.centreVertically ? Math.max(flick.margin, (flick.height - implicitHeight) / 2) : flick.margin
        spacing: 16
    }
}
