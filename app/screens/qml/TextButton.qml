import QtQuick
import QtQuick.Controls
import Snapvane

// A text-only button in white for the dark top bar.
AbstractButton {
    id: control

    implicitHeight: 40
    implicitWidth: contentItem.implicitWidth + 24
    contentItem: Label {
        text: control.text
        color: "white"
        font.pixelSize: 15
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        opacity: control.pressed ? 0.6 : 1
        Accessible.ignored: true
    }
    background: Rectangle {
        radius: 6
        color: control.hovered ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
    }
    FocusRing { border.color: "#F4A261" }
    HoverHandler { cursorShape: Qt.PointingHandCursor }
    Accessible.onPressAction: Deferred.call(clicked)
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
