import QtQuick
import QtQuick.Controls
import Snapvane

// A text-only button in white for the dark top bar.
FlatButton {
    id: control

    implicitHeight: Theme.barButtonSize
    implicitWidth: contentItem.implicitWidth + 24
    hoverColor: Theme.hoverOnPrimary
    focusRingColor: Theme.focusRingOnPrimary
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
}
