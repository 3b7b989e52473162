import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Snapvane

// The upload screen of one event: action bar or progress form, count row, thumbnails.
Item {
    id: page
    objectName: "uploadView"

    required property var event

    readonly property bool hasPhotos: viewModel.photos.length > 0

    UploadViewModel {
        id: viewModel
        objectName: "uploadViewModel"
        event: page.event
        onChangeEventRequested: page.StackView.view.parent.replacePage("qrc:/snapvane/screens/SelectEventView.qml")
        onLogoutRequested: page.StackView.view.parent.replacePage("qrc:/snapvane/screens/LoginView.qml")
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // ---- top bar: the action bar, or the progress form during a run ----
        Rectangle {
            objectName: "topBar"
            Layout.fillWidth: true
            implicitHeight: 72
            color: "#1D3557"

            RowLayout {
                objectName: "actionBar"
                visible: !viewModel.uploading
                anchors { fill: parent; leftMargin: 16; rightMargin: 12 }
                spacing: 8

                Label {
                    objectName: "eventTitleButton"
                    text: viewModel.eventTitle
                    color: "white"
                    font.pixelSize: 20
                    font.bold: true
                    elide: Text.ElideRight
                    Layout.maximumWidth: page.width * 0.45
                    HoverHandler { id: titleHover; cursorShape: Qt.PointingHandCursor }
                    TapHandler { onTapped: viewModel.openEventPage() }
                    ToolTip.visible: titleHover.hovered
                    ToolTip.text: i18n.translate("uploadView.openEventPage")
                    ToolTip.delay: 500
                }
                IconButton {
                    objectName: "qrButton"
                    iconSource: "qrc:/snapvane/screens/icons/qr.svg"
                    tip: i18n.translate("uploadView.generateQr")
                    onClicked: viewModel.saveQrImage()
                }
                Item { Layout.fillWidth: true }
                TextButton {
                    objectName: "changeEventButton"
                    text: i18n.translate("uploadView.changeEventButtonText")
                    onClicked: viewModel.changeEvent()
                }
                IconButton {
                    objectName: "folderButton"
                    visible: !viewModel.folderChosen
                    iconSource: "qrc:/snapvane/screens/icons/folder_open.svg"
                    tip: i18n.translate("uploadView.selectFolder")
                    onClicked: viewModel.chooseFolder()
                }
                TextButton {
                    objectName: "clearButton"
                    visible: viewModel.folderChosen
                    text: i18n.translate("uploadView.clear")
                    onClicked: viewModel.clearPhotos()
                }
                IconButton {
                    objectName: "logoutButton"
                    iconSource: "qrc:/snapvane/screens/icons/logout.svg"
                    tip: i18n.translate("uploadView.logout")
                    onClicked: viewModel.logout()
                }
            }

            Column {
                objectName: "progressForm"
                visible: viewModel.uploading
                anchors.centerIn: parent
                spacing: 8

                ProgressBar {
                    objectName: "progressBar"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(200, page.width)
                    height: 7
                    value: viewModel.progress
                    background: Rectangle { radius: 3.5; color: Qt.rgba(1, 1, 1, 0.25) }
                    contentItem: Item {
                        Rectangle {
                            width: parent.width * viewModel.progress
                            height: parent.height
                            radius: 3.5
                            color: "#F4A261"
                        }
                    }
                }
                Label {
                    objectName: "progressText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: viewModel.progressText
                    color: "white"
                    font.pixelSize: 20
                }
                Label {
                    objectName: "timeLeftText"
                    visible: text.length > 0
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: viewModel.timeLeftText
                    color: "white"
                    font.pixelSize: 13
                }
            }
        }

        // ---- what the last run or the QR export has to report ----
        Rectangle {
            objectName: "reportPanel"
            Layout.fillWidth: true
            visible: !viewModel.uploading && reportColumn.hasContent
            implicitHeight: reportColumn.implicitHeight + 20
            color: viewModel.runError.length > 0 || viewModel.refusedPhotos.length > 0 ? "#FDECEA" : "#EAF4EC"

            Column {
                id: reportColumn
                readonly property bool hasContent: viewModel.runSummary.length > 0 || viewModel.refusedPhotos.length > 0
                                                   || viewModel.skippedPhotos.length > 0 || viewModel.notice.length > 0
                anchors { left: parent.left; right: closeReport.left; top: parent.top; margins: 10; leftMargin: 16 }
                spacing: 4

                Label {
                    objectName: "runSummary"
                    visible: text.length > 0
                    width: parent.width
                    text: viewModel.runSummary
                    color: viewModel.runError.length > 0 ? "#B71C1C" : "#202020"
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                Label {
                    objectName: "refusedHeading"
                    visible: viewModel.refusedPhotos.length > 0
                    text: i18n.translate("uploadView.refusedPhotos") + " " + viewModel.refusedPhotos.length
                    color: "#B71C1C"
                    font.bold: true
                }
                Repeater {
                    model: viewModel.refusedPhotos
                    Label {
                        required property var modelData
                        width: reportColumn.width
                        text: "• " + modelData.name + " — " + modelData.message
                        wrapMode: Text.Wrap
                    }
                }
                Label {
                    objectName: "skippedHeading"
                    visible: viewModel.skippedPhotos.length > 0
                    text: i18n.translate("uploadView.skippedPhotos") + " " + viewModel.skippedPhotos.length
                    font.bold: true
                }
                Repeater {
                    model: viewModel.skippedPhotos
                    Label {
                        required property var modelData
                        width: reportColumn.width
                        text: "• " + modelData.name + " — " + modelData.reason
                        wrapMode: Text.Wrap
                    }
                }
                Label {
                    objectName: "notice"
                    visible: text.length > 0
                    width: parent.width
                    text: viewModel.notice
                    wrapMode: Text.Wrap
                }
                Button {
                    objectName: "reportUploadRemaining"
                    visible: viewModel.reportOffersRemaining
                    text: viewModel.uploadRemainingText
                    font.pixelSize: 15
                    onClicked: viewModel.startUploadRemaining()
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
            }
            AbstractButton {
                id: closeReport
                anchors { right: parent.right; top: parent.top; margins: 6 }
                implicitWidth: 28
                implicitHeight: 28
                contentItem: Label { text: "×"; font.pixelSize: 20; horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                onClicked: viewModel.dismissReport()
            }
        }

        // ---- count row ----
        RowLayout {
            objectName: "countRow"
            visible: page.hasPhotos
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            spacing: 12

            Label {
                objectName: "photoCount"
                text: viewModel.photoCountText
                font.pixelSize: 26
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "alreadyUploaded"
                visible: viewModel.alreadyUploadedCount > 0
                text: viewModel.alreadyUploadedText
                color: "#5A6472"
                font.pixelSize: 15
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                objectName: "aspectButton"
                implicitHeight: 36
                implicitWidth: aspectRow.implicitWidth + 16
                onClicked: viewModel.toggleAspect()
                contentItem: Row {
                    id: aspectRow
                    spacing: 5
                    leftPadding: 8
                    Image { source: "qrc:/snapvane/screens/icons/fit_toggle.svg"; sourceSize: Qt.size(22, 22); anchors.verticalCenter: parent.verticalCenter }
                    Label { text: "Aspect"; color: "#1D3557"; font.pixelSize: 15; anchors.verticalCenter: parent.verticalCenter }
                }
                background: Rectangle { radius: 6; color: parent.hovered ? "#EEF1F5" : "transparent" }
            }
            Switch {
                objectName: "keepWatchingSwitch"
                text: i18n.translate("uploadView.keepWatching")
                font.pixelSize: 15
                checked: viewModel.keepWatching
                onToggled: viewModel.keepWatching = checked
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
            Button {
                objectName: "uploadRemainingButton"
                visible: viewModel.canUploadRemaining
                text: viewModel.uploadRemainingText
                font.pixelSize: 15
                onClicked: viewModel.startUploadRemaining()
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
            Button {
                objectName: "uploadButton"
                visible: !viewModel.uploading
                onClicked: viewModel.startUpload()
                HoverHandler { cursorShape: Qt.PointingHandCursor }
                contentItem: Row {
                    spacing: 5
                    Image { source: "qrc:/snapvane/screens/icons/upload.svg"; sourceSize: Qt.size(20, 20); anchors.verticalCenter: parent.verticalCenter }
                    Label { text: i18n.translate("uploadView.upload"); color: "white"; font.pixelSize: 15; anchors.verticalCenter: parent.verticalCenter }
                }
            }
            Label {
                objectName: "uploadsLeft"
                visible: viewModel.uploading
                text: viewModel.uploadsLeftText
                font.pixelSize: 15
            }
            Button {
                objectName: "cancelButton"
                visible: viewModel.uploading
                Layout.leftMargin: 8 - parent.spacing
                text: i18n.translate("uploadView.cancel")
                font.pixelSize: 15
                onClicked: viewModel.requestCancel()
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
        }

        Label {
            objectName: "watchStatus"
            visible: page.hasPhotos && text.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 6
            text: viewModel.watchStatusText
            color: viewModel.serviceUnreachable ? "#B3261E" : "#5F6670"
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }

        Rectangle {
            objectName: "divider"
            visible: page.hasPhotos
            Layout.fillWidth: true
            implicitHeight: 1
            color: "#D9DCE1"
        }

        // ---- body: empty-state text or the thumbnails ----
        Item {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true

            Label {
                objectName: "emptyStateText"
                visible: !page.hasPhotos
                anchors.horizontalCenter: parent.horizontalCenter
                y: (page.Window.window ? page.Window.window.height : page.height) * 0.3
                text: i18n.translate("uploadView.emptyStateText")
                font.pixelSize: 18
                color: "#5F6670"
            }

            // A folder chosen while it is still empty can be watched for the first photos.
            Column {
                objectName: "emptyWatch"
                visible: !page.hasPhotos && viewModel.folderChosen
                anchors.horizontalCenter: parent.horizontalCenter
                y: (page.Window.window ? page.Window.window.height : page.height) * 0.3 + 48
                spacing: 8
                Switch {
                    objectName: "emptyKeepWatchingSwitch"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: i18n.translate("uploadView.keepWatching")
                    font.pixelSize: 15
                    checked: viewModel.keepWatching
                    onToggled: viewModel.keepWatching = checked
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: viewModel.watchStatusText
                    visible: text.length > 0
                    color: viewModel.serviceUnreachable ? "#B3261E" : "#5F6670"
                    font.pixelSize: 14
                }
            }

            Item {
                id: gridArea
                visible: page.hasPhotos
                anchors { fill: parent; margins: 8 }
                clip: true
                readonly property real tileWidth: viewModel.thumbnailTileWidthForWidth(width)

                GridView {
                    id: thumbnails
                    objectName: "thumbnailGrid"
                    width: parent.width + 10
                    height: parent.height
                    cellWidth: gridArea.tileWidth + 10
                    cellHeight: gridArea.tileWidth + 10
                    interactive: !viewModel.uploading
                    boundsBehavior: Flickable.StopAtBounds
                    // At most a screen beyond the view each way: enough to scroll into, while
                    // tiles scrolled further away drop their requests before they are decoded.
                    cacheBuffer: Math.max(0, Math.round(height))
                    model: viewModel.photos
                    ScrollBar.vertical: ScrollBar { enabled: !viewModel.uploading }

                    function showOrder() {
                        ThumbnailOrder.showArea(contentY - originY, height, cellHeight, Math.floor(width / cellWidth))
                    }
                    onContentYChanged: showOrder()
                    onHeightChanged: showOrder()
                    onCellHeightChanged: showOrder()
                    onWidthChanged: showOrder()
                    onCountChanged: showOrder()
                    Component.onCompleted: showOrder()

                    delegate: Item {
                        id: tile
                        required property string modelData
                        required property int index
                        width: thumbnails.cellWidth
                        height: thumbnails.cellHeight

                        Rectangle {
                            width: gridArea.tileWidth
                            height: gridArea.tileWidth
                            color: "#F2F3F5"
                            clip: true

                            // The camera's own small preview from the photo's EXIF, at once, under the
                            // photo's thumbnail until that arrives; let go of then.
                            Image {
                                id: placeholder
                                objectName: "thumbnailPlaceholder"
                                anchors.centerIn: parent
                                width: parent.width
                                height: parent.height
                                source: thumbnail.status === Image.Ready || thumbnail.status === Image.Error ? ""
                                        : "image://thumbnailplaceholder/" + tile.index + "/" + encodeURIComponent(tile.modelData)
                                asynchronous: true
                                cache: false
                                fillMode: viewModel.coverThumbnails ? Image.PreserveAspectCrop
                                        : (sourceSize.width > width || sourceSize.height > height ? Image.PreserveAspectFit : Image.Pad)
                            }

                            Image {
                                id: thumbnail
                                objectName: "thumbnailImage"
                                anchors.centerIn: parent
                                width: parent.width
                                height: parent.height
                                // The tile's place lets the provider decode the shown tiles first.
                                source: "image://thumbnail/" + tile.index + "/" + encodeURIComponent(tile.modelData)
                                asynchronous: true
                                // Whole photo: shrink to fit, never enlarge; cover: fill and crop.
                                fillMode: viewModel.coverThumbnails ? Image.PreserveAspectCrop
                                        : (sourceSize.width > width || sourceSize.height > height ? Image.PreserveAspectFit : Image.Pad)
                            }

                            // A file that is no photo, or a damaged one, says so instead of staying blank.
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
                                            source: "qrc:/snapvane/screens/icons/not_a_photo.svg"
                                            sourceSize: Qt.size(28, 28)
                                        }
                                        Label {
                                            objectName: "notAPhotoName"
                                            width: parent.width
                                            horizontalAlignment: Text.AlignHCenter
                                            text: viewModel.photoFileName(tile.modelData)
                                            elide: Text.ElideMiddle
                                            font.pixelSize: 12
                                            color: "#3A4049"
                                        }
                                        Label {
                                            width: parent.width
                                            horizontalAlignment: Text.AlignHCenter
                                            text: i18n.translate("uploadView.notAPhoto")
                                            elide: Text.ElideRight
                                            font.pixelSize: 11
                                            color: "#6B727C"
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
}
