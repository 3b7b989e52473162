import QtQuick
import QtQuick.Controls

// A flat icon that reacts to a click, with the hand cursor and an optional tooltip.
AbstractButton {
    id: control

    property url iconSource: ""
    property string tip: ""

    implicitWidth: 40
    implicitHeight: 40
    contentItem: Image {
        source: control.iconSource
        sourceSize: Qt.size(24, 24)
        fillMode: Image.Pad
        opacity: control.pressed ? 0.6 : 1
    }
    background: Rectangle {
        radius: 6
        color: control.hovered ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
    }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    ToolTip.visible: tip.length > 0 && hovered
    ToolTip.text: tip
    ToolTip.delay: 500
}
