import QtQuick
import Corvane

// Draws the Navigator's page stack: every page stays made while pages lie over it, only the top
// one is shown and takes input.
Item {
    id: view
    focus: true

    Repeater {
        model: Navigator
        delegate: Loader {
            id: page
            required property var pageSource
            required property var pageProperties
            required property int pageId
            required property bool isTop
            width: view.width
            height: view.height
            visible: isTop
            enabled: isTop
            Component.onCompleted: {
                if (pageSource && pageSource.createObject !== undefined)
                    sourceComponent = pageSource // a Component
                else
                    setSource(pageSource, pageProperties) // a file URL
            }
            onLoaded: {
                if (sourceComponent) {
                    for (const key in pageProperties)
                        item[key] = pageProperties[key]
                }
            }
        }
    }

    // Back (Escape, the Back key, the mouse's back button) pops the top page, wherever the
    // keyboard focus is.
    SystemBack {
        anchors.fill: parent
        z: 1
    }

    // A control that takes the keyboard focus, on a page or in a sheet, is scrolled into view.
    FocusInView {}
}
