import QtQuick

Rectangle {
    color: "#1D3557"
    Text {
        anchors.centerIn: parent
        text: "Bare Qt Quick"
        color: "white"
        font.pixelSize: 32
    }
}
