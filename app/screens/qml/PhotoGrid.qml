import QtQuick
import QtQuick.Controls
import Snapvane

// The folder's photos as tiles of their thumbnails, the camera's preview standing in until a
// thumbnail is decoded. The provider is told which tiles are shown, so those come first.
Item {
    id: gridArea

    required property UploadViewModel viewModel
    readonly property real tileWidth: viewModel.thumbnailTileWidthForWidth(width)

    // A picture filling its tile. Whole photo: shrink to fit, never enlarge; cover: fill and crop.
    component TileImage: Image {
        anchors.centerIn: parent
        width: parent.width
        height: parent.height
        asynchronous: true
        fillMode: gridArea.viewModel.coverThumbnails ? Image.PreserveAspectCrop
                : (sourceSize.width > width || sourceSize.height > height ? Image.PreserveAspectFit : Image.Pad)
    }

    GridView {
        id: thumbnails
        objectName: "thumbnailGrid"
        width: parent.width + 10
        height: parent.height
        clip: true
        cellWidth: gridArea.tileWidth + 10
        cellHeight: gridArea.tileWidth + 10
        interactive: !viewModel.uploading
        boundsBehavior: Flickable.StopAtBounds
        // At most a screen beyond the view each way: enough to scroll into, while
        // tiles scrolled further away drop their requests before they are decoded.
        cacheBuffer: Math.max(0, Math.round(height))
        // Rows come and go as photos arrive or vanish: the grid keeps its place and its tiles.
        model: viewModel.photoModel
        activeFocusOnTab: true
        Accessible.role: Accessible.List
        Accessible.name: i18n.translate("uploadView.photoGrid")
        // In the body's margin beside the tiles; the grid's own right edge lies a gap
        // further.
        ScrollBar.vertical: GridScrollBar {
            objectName: "thumbnailScrollBar"
            parent: gridArea
            anchors { top: parent.top; bottom: parent.bottom; left: parent.right }
            shown: !viewModel.uploading
        }
        Keys.onPressed: (event) => {
            if (viewModel.uploading)
                return
            const target = GridNavigation.targetForKey(event.key, currentIndex, count,
                    viewModel.thumbnailColumnsForWidth(gridArea.width), height, cellHeight)
            if (target < 0)
                return
            currentIndex = target
            positionViewAtIndex(target, GridView.Contain)
            event.accepted = true
        }

        function showOrder() {
            ThumbnailOrder.showArea(contentY - originY, height, cellHeight, Math.floor(width / cellWidth))
        }
        onContentYChanged: showOrder()
        onHeightChanged: showOrder()
        onCellHeightChanged: showOrder()
        onWidthChanged: showOrder()
        onCountChanged: {
            // A list filled after the view was made has no current tile yet; the keyboard needs one.
            if (currentIndex < 0 && count > 0)
                currentIndex = 0
            showOrder()
        }
        Component.onCompleted: showOrder()

        // One ring that follows the current tile, rather than one in every tile.
        highlightFollowsCurrentItem: true
        highlightMoveDuration: 0
        highlight: Item {
            z: 2
            FocusRing {
                shown: thumbnails.activeFocus
                width: gridArea.tileWidth - 4
                height: gridArea.tileWidth - 4
                anchors.fill: undefined
                x: 2
                y: 2
                radius: 2
                border.color: "#F4A261"
            }
        }

        delegate: Item {
            id: tile
            required property string path
            required property string fileName
            required property int index
            width: thumbnails.cellWidth
            height: thumbnails.cellHeight
            Accessible.role: Accessible.ListItem
            Accessible.name: fileName
            Accessible.description: content.item && content.item.notAPhoto ? i18n.translate("uploadView.notAPhoto") : ""
            Accessible.focusable: true

            // The tile's content is made in the frames after the grid shows the tile, so
            // a screenful of new tiles never holds up the UI thread at once.
            Loader {
                id: content
                asynchronous: true
                sourceComponent: Component {
                    Rectangle {
                        readonly property bool notAPhoto: thumbnail.status === Image.Error
                        width: gridArea.tileWidth
                        height: gridArea.tileWidth
                        color: "#F2F3F5"
                        clip: true

                        // The camera's own small preview from the photo's EXIF, at once,
                        // under the photo's thumbnail until that arrives; let go of then.
                        TileImage {
                            id: placeholder
                            objectName: "thumbnailPlaceholder"
                            source: thumbnail.status === Image.Ready || thumbnail.status === Image.Error ? ""
                                    : "image://thumbnailplaceholder/" + tile.index + "/" + encodeURIComponent(tile.path)
                        }

                        TileImage {
                            id: thumbnail
                            objectName: "thumbnailImage"
                            // The tile's place lets the provider decode the shown tiles first.
                            source: "image://thumbnail/" + tile.index + "/" + encodeURIComponent(tile.path)
                        }

                        // A file that is no photo, or a damaged one, says so instead of
                        // staying blank.
                        Loader {
                            objectName: "notAPhotoTile"
                            anchors.fill: parent
                            active: thumbnail.status === Image.Error
                            sourceComponent: Item {
                                Column {
                                    anchors.centerIn: parent
                                    width: parent.width - 12
                                    spacing: 3
                                    Image {
                                        anchors.horizontalCenter: parent.horizontalCenter
                                        source: "qrc:/snapvane/Snapvane/icons/not_a_photo.svg"
                                        sourceSize: Qt.size(28, 28)
                                    }
                                    Label {
                                        objectName: "notAPhotoName"
                                        width: parent.width
                                        horizontalAlignment: Text.AlignHCenter
                                        text: tile.fileName
                                        elide: Text.ElideMiddle
                                        font.pixelSize: 12
                                        color: "#3A4049"
                                        Accessible.ignored: true
                                    }
                                    Label {
                                        width: parent.width
                                        horizontalAlignment: Text.AlignHCenter
                                        text: i18n.translate("uploadView.notAPhoto")
                                        elide: Text.ElideRight
                                        font.pixelSize: 11
                                        color: "#6B727C"
                                        Accessible.ignored: true
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
