import QtQuick
import QtQuick.Controls
import Snapvane

// The grids' scroll bar: thin enough for the page's margin beside the grid, shown whenever the
// tiles do not fit, and draggable. `shown` false hides it (during a run the grid stays put).
ScrollBar {
    id: bar

    property bool shown: true

    padding: 1
    minimumSize: 0.04
    policy: ScrollBar.AlwaysOn
    visible: shown && size < 1.0
    z: 1
    contentItem: Rectangle {
        implicitWidth: 6
        implicitHeight: 6
        radius: 3
        color: bar.pressed ? Theme.scrollHandlePressed
                           : (bar.hovered ? Theme.scrollHandleHovered : Theme.scrollHandle)
    }
    background: Rectangle {
        implicitWidth: 8
        color: bar.hovered || bar.pressed ? Theme.scrollTrackHovered : Theme.transparent
    }
}
