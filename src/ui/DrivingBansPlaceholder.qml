import QtQuick
import Corvane

// Stands in for the driving-ban map until it is built.
PushedPlaceholder {
    objectName: "drivingBansPage"
    icon: "do_not_disturb_on"
    heading: Lang.tr("Забрани за камиони")
}
