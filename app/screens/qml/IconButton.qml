import QtQuick
import QtQuick.Controls
import Snapvane

// A flat icon that reacts to a click, with the hand cursor and an optional tooltip. The tooltip
// text is also the name assistive tools read, and shows when the keyboard reaches the button.
AbstractButton {
    id: control

    property url iconSource: ""
    property string tip: ""

    implicitWidth: Theme.barButtonSize
    implicitHeight: Theme.barButtonSize
    text: tip
    display: AbstractButton.IconOnly
    Accessible.name: tip
    contentItem: Image {
        source: control.iconSource
        sourceSize.width: Theme.iconSize
        sourceSize.height: Theme.iconSize
        fillMode: Image.Pad
        opacity: control.pressed ? 0.6 : 1
        Accessible.ignored: true
    }
    background: Rectangle {
        radius: Theme.controlRadius
        color: control.hovered ? Theme.hoverOnPrimary : Theme.transparent
    }
    FocusRing { border.color: Theme.focusRingOnPrimary }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    // Qt's own press action left some buttons unclicked on the accessibility bus; every button of
    // ours takes the action through clicked() with a handler of its own. The click runs once the
    // action is answered: the tool gives up waiting after a moment, and a press that opens the
    // next page can take longer than that on a busy machine.
    Accessible.onPressAction: Deferred.call(control.clicked)
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    ToolTip.visible: tip.length > 0 && (hovered || visualFocus)
    ToolTip.text: tip
    ToolTip.delay: 500
}
