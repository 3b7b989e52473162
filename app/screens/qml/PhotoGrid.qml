import QtQuick
import QtQuick.Controls
import Snapvane

// The folder's photos as tiles of their thumbnails, the camera's preview standing in until a
// thumbnail is decoded. The provider is told which tiles are shown, so those come first.
Item {
    id: gridArea

    required property UploadViewModel viewModel
    readonly property real tileWidth: viewModel.thumbnailTileWidthForWidth(width)

    // Qt 6.4's qmllint cannot follow this file's ids into a component (bound components come
    // with 6.5), so the components below are left out of its unqualified-access check.
    // qmllint disable unqualified

    // A picture filling its tile. Whole photo: shrink to fit, never enlarge; cover: fill and crop.
    component TileImage: Image {
        anchors.centerIn: parent
        width: parent.width
        height: parent.height
        asynchronous: true
        fillMode: gridArea.viewModel.coverThumbnails ? Image.PreserveAspectCrop
                : (sourceSize.width > width || sourceSize.height > height ? Image.PreserveAspectFit : Image.Pad)
    }

    // A round mark in the tile's corner that says where its photo stands.
    component Badge: Image {
        anchors { right: parent.right; bottom: parent.bottom; margins: 5 }
        sourceSize.width: Theme.badgeSize
        sourceSize.height: Theme.badgeSize
        Accessible.ignored: true
    }
    // qmllint enable unqualified

    GridView {
        id: thumbnails
        objectName: "thumbnailGrid"
        width: parent.width + 10
        height: parent.height
        clip: true
        cellWidth: gridArea.tileWidth + 10
        cellHeight: gridArea.tileWidth + 10
        interactive: !gridArea.viewModel.session.progress.uploading
        boundsBehavior: Flickable.StopAtBounds
        // At most a screen beyond the view each way: enough to scroll into, while
        // tiles scrolled further away drop their requests before they are decoded.
        cacheBuffer: Math.max(0, Math.round(height))
        // Rows come and go as photos arrive or vanish: the grid keeps its place and its tiles.
        model: gridArea.viewModel.photoModel
        activeFocusOnTab: true
        Accessible.role: Accessible.List
        Accessible.name: App.i18n.translate("uploadView.photoGrid")
        // In the body's margin beside the tiles; the grid's own right edge lies a gap
        // further.
        ScrollBar.vertical: GridScrollBar {
            objectName: "thumbnailScrollBar"
            parent: gridArea
            anchors { top: parent.top; bottom: parent.bottom; left: parent.right }
            shown: !gridArea.viewModel.session.progress.uploading
        }
        Keys.onPressed: (event) => {
            if (gridArea.viewModel.session.progress.uploading)
                return
            const target = GridNavigation.targetForKey(event.key, currentIndex, count,
                    gridArea.viewModel.thumbnailColumnsForWidth(gridArea.width), height, cellHeight)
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
        // qmllint disable unqualified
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
                border.color: Theme.accent
            }
        }

        delegate: Item {
            id: tile
            required property string path
            required property string fileName
            required property int index
            required property int tileState
            required property real sendProgress
            required property string statusText
            // Told by the thumbnail once it could not be decoded.
            property bool notAPhoto: false
            width: thumbnails.cellWidth
            height: thumbnails.cellHeight
            Accessible.role: Accessible.ListItem
            Accessible.name: fileName
            // Where the photo stands, as the badges show it.
            Accessible.description: statusText.length > 0 ? statusText
                                    : notAPhoto ? App.i18n.translate("uploadView.notAPhoto") : ""
            Accessible.focusable: true
            HoverHandler { id: tileHover }
            // A refused or skipped photo tells why, to the pointer and to the keyboard.
            ToolTip.visible: (tile.tileState === PhotoListModel.Refused
                              || tile.tileState === PhotoListModel.Skipped)
                             && (tileHover.hovered || (tile.GridView.isCurrentItem && thumbnails.activeFocus))
            ToolTip.text: tile.statusText
            ToolTip.delay: 300

            // The tile's content is made in the frames after the grid shows the tile, so
            // a screenful of new tiles never holds up the UI thread at once.
            Loader {
                id: content
                asynchronous: true
                sourceComponent: Component {
                    Rectangle {
                        width: gridArea.tileWidth
                        height: gridArea.tileWidth
                        color: Theme.tileBackground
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
                            onStatusChanged: tile.notAPhoto = status === Image.Error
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
                                        sourceSize.width: 28; sourceSize.height: 28
                                    }
                                    Label {
                                        objectName: "notAPhotoName"
                                        width: parent.width
                                        horizontalAlignment: Text.AlignHCenter
                                        text: tile.fileName
                                        elide: Text.ElideMiddle
                                        font.pixelSize: Theme.tileTextFontSize
                                        color: Theme.tileText
                                        Accessible.ignored: true
                                    }
                                    Label {
                                        width: parent.width
                                        horizontalAlignment: Text.AlignHCenter
                                        text: App.i18n.translate("uploadView.notAPhoto")
                                        elide: Text.ElideRight
                                        font.pixelSize: Theme.tileCaptionFontSize
                                        color: Theme.tileCaption
                                        Accessible.ignored: true
                                    }
                                }
                            }
                        }

                        // The photo on its way: an orange frame and how much of it went.
                        Rectangle {
                            objectName: "sendingFrame"
                            visible: tile.tileState === PhotoListModel.Sending
                            anchors.fill: parent
                            color: Theme.veil
                            border.width: 3
                            border.color: Theme.accent
                            Accessible.ignored: true
                            Rectangle {
                                objectName: "sendingProgress"
                                anchors { left: parent.left; bottom: parent.bottom; margins: 3 }
                                height: 5
                                width: (parent.width - 6) * tile.sendProgress
                                color: Theme.accent
                            }
                        }

                        Badge {
                            objectName: "uploadedBadge"
                            visible: tile.tileState === PhotoListModel.Uploaded
                            source: "qrc:/snapvane/Snapvane/icons/badge_uploaded.svg"
                        }
                        Badge {
                            objectName: "refusedBadge"
                            visible: tile.tileState === PhotoListModel.Refused
                            source: "qrc:/snapvane/Snapvane/icons/badge_refused.svg"
                        }
                        // A file that shows as a picture yet is not sent (too large) is marked;
                        // the "not a photo" tile already says so for the others.
                        Badge {
                            objectName: "skippedBadge"
                            visible: tile.tileState === PhotoListModel.Skipped && !tile.notAPhoto
                            source: "qrc:/snapvane/Snapvane/icons/badge_skipped.svg"
                        }
                    }
                }
            }
        }
        // qmllint enable unqualified
    }
}
