import QtQuick
import QtQuick.Controls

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
        color: bar.pressed ? "#1D3557" : (bar.hovered ? "#5F6670" : "#A3A9B2")
    }
    background: Rectangle {
        implicitWidth: 8
        color: bar.hovered || bar.pressed ? "#EEF1F5" : "transparent"
    }
}
