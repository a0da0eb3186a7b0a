import QtQuick
import Corvane.Tacho

// The simulated tachograph with its highlighted key pulsing 900 ms forth and back while shown.
TachographFace {
    id: face
    property alias running: pulseAnim.running
    signal key(string name)

    onKeyTapped: (name) => face.key(name)

    SequentialAnimation on pulse {
        id: pulseAnim
        running: face.visible
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 900 }
        NumberAnimation { from: 1; to: 0; duration: 900 }
    }
}
