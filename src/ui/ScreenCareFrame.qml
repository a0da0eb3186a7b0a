import QtQuick
import Corvane

// The frame around every page: the page moved by ScreenCare's pixel shift while protection is on,
// and a faint dark layer over everything while protection, OLED and the hot state are all on. The
// layer takes no touch. The frame draws no ground of its own: the gap the shift opens shows the
// window's, which the root window makes black while the page is moved.
Item {
    id: frame
    default property alias content: shifted.data

    Item {
        id: shifted
        width: parent.width
        height: parent.height
        x: ScreenCare.protect ? ScreenCare.shift.x : 0
        y: ScreenCare.protect ? ScreenCare.shift.y : 0
    }

    Rectangle {
        anchors.fill: parent
        visible: ScreenCare.dimmed
        color: "black"
        opacity: 0.12
        enabled: false // lets every touch through
    }
}
