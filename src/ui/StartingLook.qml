import QtQuick
import QtQuick.Controls.Material.impl
import Corvane

// The starting page's busy indicator drawn without the controls module: the same spinner, size
// and colour, for the window's first frames.
Item {
    BusyIndicatorImpl {
        anchors.centerIn: parent
        width: 48
        height: 48
        color: Theme.primary
        running: true
    }
}
