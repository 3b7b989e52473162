import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Snapvane

// The account's events as a grid of 16:9 tiles; a click opens the upload screen for the event.
// The keyboard reaches the grid at once: arrows move between tiles, Enter or Space opens one.
FocusScope {
    id: page
    objectName: "selectEventView"
    focus: true

    SelectEventViewModel {
        id: viewModel
        objectName: "selectEventViewModel"
    }
    Component.onCompleted: viewModel.loadEvents()

    function openEvent(item) {
        page.StackView.view.replace(null, "qrc:/snapvane/Snapvane/UploadView.qml", { "event": item })
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8
        spacing: 8

        Label {
            objectName: "heading"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignLeft
            text: App.i18n.translate("selectEvent.selectEvent")
            font.pixelSize: Theme.headingFontSize
            font.weight: Font.DemiBold
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.divider
        }

        RowLayout {
            objectName: "loadFailed"
            visible: viewModel.loadFailed
            spacing: 12
            AlertLine {
                text: App.i18n.translate("selectEvent.eventsFailed")
            }
            ActionButton {
                objectName: "retryButton"
                text: App.i18n.translate("selectEvent.retry")
                onClicked: viewModel.loadEvents()
            }
        }

        Item {
            id: gridArea
            Layout.fillWidth: true
            Layout.fillHeight: true

            readonly property real tileWidth: viewModel.tileWidthForWidth(width)

            GridView {
                id: grid
                objectName: "eventGrid"
                // One extra gap to the right, so that the last column's spacing falls outside.
                width: parent.width + 10
                height: parent.height
                clip: true
                cellWidth: gridArea.tileWidth + 10
                cellHeight: gridArea.tileWidth * 9 / 16 + 10
                boundsBehavior: Flickable.StopAtBounds
                model: viewModel.events
                focus: true
                activeFocusOnTab: true
                Accessible.role: Accessible.List
                Accessible.name: App.i18n.translate("selectEvent.events")
                // In the page's margin beside the tiles; the grid's own right edge lies a gap further.
                ScrollBar.vertical: GridScrollBar {
                    objectName: "eventScrollBar"
                    parent: gridArea
                    anchors { top: parent.top; bottom: parent.bottom; left: parent.right }
                }
                Keys.onPressed: (event) => {
                    const target = GridNavigation.targetForKey(event.key, currentIndex, count,
                            viewModel.columnsForWidth(gridArea.width), height, cellHeight)
                    if (target < 0)
                        return
                    currentIndex = target
                    positionViewAtIndex(target, GridView.Contain)
                    event.accepted = true
                }

                // The tile reaches this page's ids, which Qt 6.4's qmllint cannot follow into a
                // delegate (it lacks bound components).
                // qmllint disable unqualified
                delegate: Item {
                    id: tile
                    required property EventItem modelData
                    required property int index
                    objectName: "eventTile"
                    width: grid.cellWidth
                    height: grid.cellHeight
                    // The whole title, also where the tile cuts it.
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.title
                    Accessible.description: viewModel.photoCountText(modelData.photoCount).trim()
                    Accessible.focusable: true
                    Accessible.onPressAction: { const chosen = modelData; Deferred.call(() => page.openEvent(chosen)) }
                    Keys.onReturnPressed: page.openEvent(modelData)
                    Keys.onEnterPressed: page.openEvent(modelData)
                    Keys.onSpacePressed: page.openEvent(modelData)
                    HoverHandler { id: tileHover }
                    ToolTip.visible: titleLabel.truncated && (tileHover.hovered || tile.activeFocus)
                    ToolTip.text: modelData.title
                    ToolTip.delay: 500

                    Canvas {
                        id: card
                        width: gridArea.tileWidth
                        height: gridArea.tileWidth * 9 / 16
                        onWidthChanged: requestPaint()
                        onPaint: {
                            const ctx = getContext("2d")
                            ctx.reset()
                            const gradient = ctx.createLinearGradient(0, 0, width, height)
                            gradient.addColorStop(0, Theme.primary)
                            gradient.addColorStop(1, Theme.primaryLight)
                            ctx.fillStyle = gradient
                            ctx.beginPath()
                            ctx.roundedRect(0, 0, width, height, Theme.cardRadius, Theme.cardRadius)
                            ctx.fill()
                        }

                        // Inside the card: the grid clips at its edges.
                        FocusRing {
                            shown: tile.activeFocus
                            anchors.margins: 2
                            border.color: Theme.focusRingOnPrimary
                            radius: 4
                        }
                        Label {
                            id: titleLabel
                            objectName: "eventTitle"
                            anchors { left: parent.left; right: parent.right; top: parent.top; margins: 8 }
                            text: tile.modelData.title
                            color: Theme.textOnPrimary
                            font.pixelSize: Theme.tileTitleFontSize
                            font.weight: Font.DemiBold
                            wrapMode: Text.Wrap
                            elide: Text.ElideRight
                            maximumLineCount: Math.max(1, Math.floor((card.height - 48) / 22))
                            horizontalAlignment: Text.AlignLeft
                            Accessible.ignored: true
                        }
                        Label {
                            objectName: "eventPhotos"
                            anchors { left: parent.left; bottom: parent.bottom; margins: 8 }
                            text: viewModel.photoCountText(tile.modelData.photoCount)
                            color: Theme.textOnPrimary
                            horizontalAlignment: Text.AlignLeft
                            Accessible.ignored: true
                        }
                        TapHandler {
                            acceptedButtons: Qt.LeftButton
                            onTapped: page.openEvent(tile.modelData)
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}
