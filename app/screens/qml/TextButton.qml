import QtQuick
import QtQuick.Controls
import Snapvane

// A text-only button in white for the dark top bar.
AbstractButton {
    id: control

    implicitHeight: Theme.barButtonSize
    implicitWidth: contentItem.implicitWidth + 24
    contentItem: Label {
        text: control.text
        color: Theme.textOnPrimary
        font.pixelSize: Theme.bodyFontSize
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        opacity: control.pressed ? 0.6 : 1
        Accessible.ignored: true
    }
    background: Rectangle {
        radius: Theme.controlRadius
        color: control.hovered ? Theme.hoverOnPrimary : Theme.transparent
    }
    FocusRing { border.color: Theme.focusRingOnPrimary }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    Accessible.onPressAction: Deferred.call(clicked)
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
