import QtQuick
import Snapvane

// A button drawn by its own content alone, with a soft tint while the pointer is over it.
ActionButton {
    id: control

    property color hoverColor: Theme.transparent

    padding: 0
    horizontalPadding: 0
    background: Rectangle {
        radius: Theme.controlRadius
        color: control.hovered ? control.hoverColor : Theme.transparent
    }
}
