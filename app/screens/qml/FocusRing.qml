import QtQuick

// The mark of keyboard focus: a ring just outside the control that Tab or an arrow key reached.
// Dark on the light screens, orange on the dark top bar.
Rectangle {
    property bool shown: parent && parent.visualFocus === true

    anchors.fill: parent
    anchors.margins: -3
    radius: 8
    color: "transparent"
    border.width: 2
    border.color: "#1D3557"
    visible: shown
    Accessible.ignored: true
}
