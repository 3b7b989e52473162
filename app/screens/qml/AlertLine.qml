import QtQuick
import QtQuick.Controls
import Snapvane

// A line that reports a failure, in red; assistive tools take it as an alert. A plain item
// carries the role: a text item or a control would impose its own.
Item {
    property alias text: label.text
    property alias color: label.color
    property alias wrapMode: label.wrapMode
    property alias font: label.font

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    Accessible.role: Accessible.AlertMessage
    Accessible.name: label.text

    Label {
        id: label
        width: parent.width
        color: Theme.alert
        Accessible.ignored: true
    }
}
