import QtQuick
import Corvane
import Corvane.Dashboard

// Used minutes against a limit as a thick bar with marks at chosen limits ("9" and "10" hours),
// as wide as it is laid out and 34 high.
LimitBarItem {
    implicitWidth: 300
    height: 34
    primary: Theme.primary
    track: Theme.surfaceContainerHighest
    lineColor: Theme.onSurface
    labelColor: Theme.onSurfaceVariant
}
