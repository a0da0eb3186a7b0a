import QtQuick
import Corvane.Dashboard

// The crew's driver switch, centred, 8 px above what follows.
Item {
    id: row
    property QtObject vm: null
    implicitHeight: visible ? driverSwitch.implicitHeight + 8 : 0
    implicitWidth: driverSwitch.implicitWidth
    DriverSwitch {
        id: driverSwitch
        objectName: "driverSwitch"
        anchors.horizontalCenter: parent.horizontalCenter
        selected: row.vm ? row.vm.driver : 0
        names: row.vm ? row.vm.driverNames : []
        onSelect: (index) => row.vm.chooseDriver(index)
    }
}
