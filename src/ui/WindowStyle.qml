import QtQuick
import QtQuick.Controls.Material
import Corvane

// The Material settings of the window it is made in, following the theme. Every control and
// pop-up of the window inherits them.
Item {
    readonly property Window target: Window.window
    onTargetChanged: {
        if (!target)
            return
        target.Material.theme = Qt.binding(() => Theme.dark ? Material.Dark : Material.Light)
        target.Material.accent = Qt.binding(() => Theme.primary)
        target.Material.primary = Qt.binding(() => Theme.primary)
        target.Material.background = Qt.binding(() => Theme.surface)
        target.Material.foreground = Qt.binding(() => Theme.onSurface)
    }
}
