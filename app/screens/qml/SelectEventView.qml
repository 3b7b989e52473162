import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Snapvane

// The account's events as a grid of 16:9 tiles; a click opens the upload screen for the event.
Item {
    id: page
    objectName: "selectEventView"

    SelectEventViewModel {
        id: viewModel
        objectName: "selectEventViewModel"
    }
    Component.onCompleted: viewModel.loadEvents()

    function openEvent(item) {
        page.StackView.view.parent.replacePage("qrc:/snapvane/screens/UploadView.qml", { "event": item })
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        Label {
            objectName: "heading"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: i18n.translate("selectEvent.selectEvent")
            font.pixelSize: 28
            font.weight: Font.DemiBold
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: "#D9DCE1"
        }

        RowLayout {
            objectName: "loadFailed"
            visible: viewModel.loadFailed
            spacing: 12
            Label {
                text: i18n.translate("selectEvent.eventsFailed")
                color: "#D32F2F"
            }
            Button {
                objectName: "retryButton"
                text: i18n.translate("selectEvent.retry")
                onClicked: viewModel.loadEvents()
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }

        Item {
            id: gridArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true

            readonly property real tileWidth: viewModel.tileWidthForWidth(width)

            GridView {
                id: grid
                objectName: "eventGrid"
                // One extra gap to the right, so that the last column's spacing falls outside.
                width: parent.width + 10
                height: parent.height
                cellWidth: gridArea.tileWidth + 10
                cellHeight: gridArea.tileWidth * 9 / 16 + 10
                boundsBehavior: Flickable.StopAtBounds
                model: viewModel.events
                ScrollBar.vertical: ScrollBar { }

                delegate: Item {
                    required property var modelData
                    required property int index
                    objectName: "eventTile"
                    width: grid.cellWidth
                    height: grid.cellHeight

                    Canvas {
                        id: card
                        width: gridArea.tileWidth
                        height: gridArea.tileWidth * 9 / 16
                        onWidthChanged: requestPaint()
                        onPaint: {
                            const ctx = getContext("2d")
                            ctx.reset()
                            const gradient = ctx.createLinearGradient(0, 0, width, height)
                            gradient.addColorStop(0, "#1D3557")
                            gradient.addColorStop(1, "#457B9D")
                            ctx.fillStyle = gradient
                            ctx.beginPath()
                            ctx.roundedRect(0, 0, width, height, 5, 5)
                            ctx.fill()
                        }

                        Label {
                            objectName: "eventTitle"
                            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 8 }
                            text: modelData.title
                            color: "white"
                            font.pixelSize: 17
                            font.weight: Font.DemiBold
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                            maximumLineCount: Math.max(1, Math.floor((card.height - 48) / 22))
                            horizontalAlignment: Text.AlignLeft
                        }
                        Label {
                            objectName: "eventPhotos"
                            anchors { left: parent.left; bottom: parent.bottom; margins: 8 }
                            text: viewModel.photoCountText(modelData.photoCount)
                            color: "white"
                            horizontalAlignment: Text.AlignLeft
                        }
                        TapHandler {
                            acceptedButtons: Qt.LeftButton
                            onTapped: page.openEvent(modelData)
                        }
                    }
                }
            }
        }
    }
}
