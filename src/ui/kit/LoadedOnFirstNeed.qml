import QtQuick

// A Loader that makes its item the first time `needed` turns true and keeps it made after, so that
// what is seldom shown costs nothing until then.
Loader {
    property bool needed: false

    active: false
    onNeededChanged: if (needed) active = true
    Component.onCompleted: if (needed) active = true
}
