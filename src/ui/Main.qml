import QtQuick
import Corvane

// The root view's window. It is drawn with Qt Quick alone, so that its first frame does not wait
// for the controls and their style: that frame shows the ground, and the busy indicator of the
// starting page while the session decides. The controls' style of the window and then the app part
// itself (AppShell) are made in the background and take over as soon as they are ready.
Window {
    id: window
    width: 1280
    height: 800
    visible: true
    title: "Corvane"
    // The app's ground. While screen care has the page moved, a rectangle carries it along and
    // the gap beside it shows the window's black; in place, the window's own colour is the ground,
    // which spares a fill of the whole window in every frame.
    property color ground: Theme.surface
    Behavior on ground { ColorAnimation { duration: 200 } }
    readonly property bool pageMoved: ScreenCare.protect && (ScreenCare.shift.x !== 0 || ScreenCare.shift.y !== 0)
    color: pageMoved ? "black" : ground

    // The page stack starts at once at the page the session state picks, so that a page pushed
    // before the app part is made stays over it.
    RootView {
        id: root
        onPageChanged: window.showPage()
    }
    function showPage() {
        Navigator.setRoot(root.pageSource)
    }
    Component.onCompleted: showPage()

    // Until the app part is there: the starting page's look, while the session has not decided.
    Loader {
        objectName: "startingLook"
        anchors.fill: parent
        active: shell.status !== Loader.Ready && root.page === "starting"
        source: "StartingLook.qml"
    }

    // The controls' style is the window's own (pop-ups take it from there), so it is set before
    // anything of the app part is made.
    Loader {
        id: style
        asynchronous: true
        source: "WindowStyle.qml"
    }
    Loader {
        id: shell
        objectName: "appShell"
        anchors.fill: parent
        focus: true
        // Shown whole: the parts made so far stay out of the frames until the last is made.
        visible: status === Loader.Ready
        asynchronous: true
        active: style.status === Loader.Ready
        source: "AppShell.qml"
    }
}
