import QtQuick
import QtQuick.Controls
import Snapvane

// The mark of keyboard focus: a ring just outside the control that Tab or an arrow key reached.
// Dark on the light screens, orange on the dark top bar.
Rectangle {
    readonly property Control control: parent as Control
    property bool shown: control !== null && control.visualFocus

    anchors.fill: parent
    anchors.margins: -Theme.focusRingGap
    radius: Theme.focusRingRadius
    color: Theme.transparent
    border.width: Theme.focusRingWidth
    border.color: Theme.focusRing
    visible: shown
    Accessible.ignored: true
}
