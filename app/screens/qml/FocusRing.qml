import QtQuick
import QtQuick.Controls

// The mark of keyboard focus: a ring just outside the control that Tab or an arrow key reached.
// Dark on the light screens, orange on the dark top bar.
Rectangle {
    readonly property Control control: parent as Control
    property bool shown: control !== null && control.visualFocus

    anchors.fill: parent
    anchors.margins: -3
    radius: 8
    color: "transparent"
    border.width: 2
    border.color: "#1D3557"
    visible: shown
    Accessible.ignored: true
}
