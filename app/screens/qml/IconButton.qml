import QtQuick
import QtQuick.Controls
import Snapvane

// A flat icon for the dark top bar, with an optional tooltip. The tooltip text is also the name
// assistive tools read, and shows when the keyboard reaches the button.
FlatButton {
    id: control

    property url iconSource: ""
    property string tip: ""

    implicitWidth: Theme.barButtonSize
    implicitHeight: Theme.barButtonSize
    text: tip
    display: AbstractButton.IconOnly
    Accessible.name: tip
    hoverColor: Theme.hoverOnPrimary
    focusRingColor: Theme.focusRingOnPrimary
    contentItem: Image {
        source: control.iconSource
        sourceSize.width: Theme.iconSize
        sourceSize.height: Theme.iconSize
        fillMode: Image.Pad
        opacity: control.pressed ? 0.6 : 1
        Accessible.ignored: true
    }
    ToolTip.visible: tip.length > 0 && (hovered || visualFocus)
    ToolTip.text: tip
    ToolTip.delay: 500
}
