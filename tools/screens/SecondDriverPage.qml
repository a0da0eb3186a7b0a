import QtQuick
import QtQuick.Controls
import Corvane
import Corvane.Dashboard

// The second driver's page under the driver switch, as the dashboard shows it while driver 2 is chosen.
Page {
    id: page
    objectName: "secondDriverPage"
    property QtObject service: null
    background: Rectangle { color: Theme.surface }

    SecondDriver {
        anchors.fill: parent
        service: page.service
        header: Component {
            DriverSwitch {
                selected: 1
                names: [Lang.tr("Водач 1"), Lang.tr("Водач 2")]
            }
        }
    }
}
