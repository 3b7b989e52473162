import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Snapvane

// The upload screen of one event: action bar or progress form, count row, thumbnails.
// Keys: Ctrl+U uploads, Escape cancels a run or else closes the report.
FocusScope {
    id: page
    objectName: "uploadView"
    focus: true

    required property var event

    readonly property bool hasPhotos: viewModel.photoModel.count > 0

    UploadViewModel {
        id: viewModel
        objectName: "uploadViewModel"
        event: page.event
        onChangeEventRequested: page.StackView.view.replace(null, "qrc:/snapvane/Snapvane/SelectEventView.qml")
        onLogoutRequested: page.StackView.view.replace(null, "qrc:/snapvane/Snapvane/LoginView.qml")
    }

    Shortcut {
        objectName: "uploadShortcut"
        sequence: "Ctrl+U"
        enabled: page.StackView.status === StackView.Active && !viewModel.session.progress.uploading && page.hasPhotos
        onActivated: viewModel.startUpload()
    }
    // One Escape, two meanings that never hold at once: the report is hidden during a run.
    Shortcut {
        sequence: "Escape"
        enabled: page.StackView.status === StackView.Active && viewModel.session.progress.uploading
        onActivated: viewModel.requestCancel()
    }
    Shortcut {
        sequence: "Escape"
        enabled: page.StackView.status === StackView.Active && reportPanel.visible
        onActivated: viewModel.dismissReport()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // ---- top bar: the action bar, or the progress form during a run ----
        Rectangle {
            objectName: "topBar"
            Layout.fillWidth: true
            implicitHeight: Theme.topBarHeight
            color: Theme.primary

            RowLayout {
                objectName: "actionBar"
                visible: !viewModel.session.progress.uploading
                anchors { fill: parent; leftMargin: 16; rightMargin: 12 }
                spacing: 8

                FlatButton {
                    id: titleButton
                    objectName: "eventTitleButton"
                    text: viewModel.eventTitle
                    Layout.maximumWidth: page.width * 0.45
                    implicitWidth: contentItem.implicitWidth
                    implicitHeight: contentItem.implicitHeight + 8
                    Accessible.description: App.i18n.translate("uploadView.openEventPage")
                    focusRingColor: Theme.focusRingOnPrimary
                    contentItem: Label {
                        text: titleButton.text
                        color: Theme.textOnPrimary
                        font.pixelSize: Theme.titleFontSize
                        font.bold: true
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                        Accessible.ignored: true
                    }
                    onClicked: viewModel.openEventPage()
                    ToolTip.visible: hovered || visualFocus
                    ToolTip.text: App.i18n.translate("uploadView.openEventPage")
                    ToolTip.delay: 500
                }
                IconButton {
                    objectName: "qrButton"
                    iconSource: "qrc:/snapvane/Snapvane/icons/qr.svg"
                    tip: App.i18n.translate("uploadView.generateQr")
                    // The dialog runs an event loop of its own: opened once the press (a click, a
                    // key or an assistive tool's action, which waits for an answer) is done.
                    onClicked: Deferred.call(viewModel.saveQrImage)
                }
                Item { Layout.fillWidth: true }
                TextButton {
                    objectName: "changeEventButton"
                    text: App.i18n.translate("uploadView.changeEventButtonText")
                    onClicked: viewModel.changeEvent()
                }
                IconButton {
                    objectName: "folderButton"
                    visible: !viewModel.session.folderChosen
                    iconSource: "qrc:/snapvane/Snapvane/icons/folder_open.svg"
                    tip: App.i18n.translate("uploadView.selectFolder")
                    onClicked: Deferred.call(viewModel.chooseFolder)
                }
                TextButton {
                    objectName: "clearButton"
                    visible: viewModel.session.folderChosen
                    text: App.i18n.translate("uploadView.clear")
                    onClicked: viewModel.clearPhotos()
                }
                IconButton {
                    objectName: "logoutButton"
                    iconSource: "qrc:/snapvane/Snapvane/icons/logout.svg"
                    tip: App.i18n.translate("uploadView.logout")
                    onClicked: viewModel.logout()
                }
            }

            Column {
                objectName: "progressForm"
                visible: viewModel.session.progress.uploading
                anchors.centerIn: parent
                spacing: 8

                ProgressBar {
                    objectName: "progressBar"
                    Accessible.name: viewModel.progressText
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(200, page.width)
                    height: 7
                    value: viewModel.session.progress.progress
                    background: Rectangle { radius: 3.5; color: Theme.veil }
                    contentItem: Item {
                        Rectangle {
                            width: parent.width * viewModel.session.progress.progress
                            height: parent.height
                            radius: 3.5
                            color: Theme.accent
                        }
                    }
                }
                Label {
                    objectName: "progressText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: viewModel.progressText
                    color: Theme.textOnPrimary
                    font.pixelSize: Theme.titleFontSize
                }
                Label {
                    objectName: "timeLeftText"
                    visible: text.length > 0
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: viewModel.session.progress.timeLeftText
                    color: Theme.textOnPrimary
                    font.pixelSize: Theme.noteFontSize
                }
            }
        }

        // ---- what the last run or the QR export has to report ----
        RunReport {
            id: reportPanel
            Layout.fillWidth: true
            viewModel: viewModel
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
                font.pixelSize: Theme.countFontSize
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "alreadyUploaded"
                visible: viewModel.session.alreadyUploadedCount > 0
                text: viewModel.alreadyUploadedText
                color: Theme.noteText
                font.pixelSize: Theme.bodyFontSize
            }
            Item { Layout.fillWidth: true }
            FlatButton {
                id: aspectButton
                objectName: "aspectButton"
                implicitHeight: 36
                implicitWidth: contentItem.implicitWidth + 16
                text: App.i18n.translate("uploadView.aspect")
                Accessible.description: App.i18n.translate("uploadView.aspectDescription")
                Accessible.checkable: true
                Accessible.checked: viewModel.coverThumbnails
                hoverColor: Theme.hoverOnPage
                onClicked: viewModel.toggleAspect()
                contentItem: Row {
                    spacing: 5
                    leftPadding: 8
                    Image { source: "qrc:/snapvane/Snapvane/icons/fit_toggle.svg"; sourceSize.width: 22; sourceSize.height: 22; anchors.verticalCenter: parent.verticalCenter; Accessible.ignored: true }
                    Label { text: aspectButton.text; color: Theme.primary; font.pixelSize: Theme.bodyFontSize; anchors.verticalCenter: parent.verticalCenter; Accessible.ignored: true }
                }
            }
            Switch {
                objectName: "keepWatchingSwitch"
                text: App.i18n.translate("uploadView.keepWatching")
                font.pixelSize: Theme.bodyFontSize
                checked: viewModel.session.keepWatching
                onToggled: viewModel.session.keepWatching = checked
                // An assistive tool's toggle goes the way of a click, so the choice is kept.
                Accessible.onToggleAction: Deferred.call(() => { toggle(); toggled() })
                Accessible.onPressAction: Deferred.call(() => { toggle(); toggled() })
                FocusRing { }
                HoverHandler { cursorShape: Qt.PointingHandCursor }
            }
            ActionButton {
                objectName: "uploadRemainingButton"
                visible: viewModel.session.canUploadRemaining
                text: viewModel.uploadRemainingText
                font.pixelSize: Theme.bodyFontSize
                onClicked: viewModel.startUploadRemaining()
            }
            ActionButton {
                objectName: "uploadButton"
                visible: !viewModel.session.progress.uploading
                text: App.i18n.translate("uploadView.upload")
                onClicked: viewModel.startUpload()
                contentItem: Row {
                    spacing: 5
                    Image { source: "qrc:/snapvane/Snapvane/icons/upload.svg"; sourceSize.width: 20; sourceSize.height: 20; anchors.verticalCenter: parent.verticalCenter; Accessible.ignored: true }
                    Label { text: App.i18n.translate("uploadView.upload"); color: Theme.textOnPrimary; font.pixelSize: Theme.bodyFontSize; anchors.verticalCenter: parent.verticalCenter; Accessible.ignored: true }
                }
            }
            Label {
                objectName: "uploadsLeft"
                visible: viewModel.session.progress.uploading
                text: viewModel.uploadsLeftText
                font.pixelSize: Theme.bodyFontSize
            }
            ActionButton {
                objectName: "cancelButton"
                visible: viewModel.session.progress.uploading
                Layout.leftMargin: 8 - parent.spacing
                text: App.i18n.translate("uploadView.cancel")
                font.pixelSize: Theme.bodyFontSize
                onClicked: viewModel.requestCancel()
            }
        }

        Label {
            objectName: "watchStatus"
            visible: page.hasPhotos && text.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 6
            text: viewModel.session.statusText
            color: viewModel.session.serviceUnreachable ? Theme.linkDown : Theme.secondaryText
            font.pixelSize: Theme.statusFontSize
            wrapMode: Text.Wrap
        }

        Rectangle {
            objectName: "divider"
            visible: page.hasPhotos
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.divider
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
                text: App.i18n.translate("uploadView.emptyStateText")
                font.pixelSize: Theme.emptyStateFontSize
                color: Theme.secondaryText
            }

            // A folder chosen while it is still empty can be watched for the first photos.
            Column {
                objectName: "emptyWatch"
                visible: !page.hasPhotos && viewModel.session.folderChosen
                anchors.horizontalCenter: parent.horizontalCenter
                y: (page.Window.window ? page.Window.window.height : page.height) * 0.3 + 48
                spacing: 8
                Switch {
                    objectName: "emptyKeepWatchingSwitch"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: App.i18n.translate("uploadView.keepWatching")
                    font.pixelSize: Theme.bodyFontSize
                    checked: viewModel.session.keepWatching
                    onToggled: viewModel.session.keepWatching = checked
                    // An assistive tool's toggle goes the way of a click, so the choice is kept.
                    Accessible.onToggleAction: Deferred.call(() => { toggle(); toggled() })
                    Accessible.onPressAction: Deferred.call(() => { toggle(); toggled() })
                    FocusRing { }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                }
                Label {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: viewModel.session.watchStatusText
                    visible: text.length > 0
                    color: viewModel.session.serviceUnreachable ? Theme.linkDown : Theme.secondaryText
                    font.pixelSize: Theme.statusFontSize
                }
            }

            PhotoGrid {
                objectName: "photoGrid"
                visible: page.hasPhotos
                anchors { fill: parent; margins: 8 }
                viewModel: viewModel
            }
        }
    }

    // Folders dropped from a file manager; a run keeps its folder, so no drop lands meanwhile.
    DropArea {
        id: dropArea
        objectName: "folderDropArea"
        anchors.fill: parent
        enabled: !viewModel.session.progress.uploading
        onEntered: (drag) => {
            if (drag.hasUrls)
                drag.accept(Qt.CopyAction)
            else
                drag.accepted = false
        }
        onDropped: (drop) => {
            viewModel.dropUrls(drop.urls)
            drop.accept(Qt.CopyAction)
        }

        Rectangle {
            objectName: "dropHint"
            anchors { fill: parent; margins: 8 }
            visible: dropArea.containsDrag
            radius: Theme.fieldRadius
            color: Theme.dropHint
            border.width: 2
            border.color: Theme.primary
            Label {
                anchors.centerIn: parent
                text: App.i18n.translate("uploadView.dropHere")
                font.pixelSize: Theme.titleFontSize
                color: Theme.primary
            }
        }
    }
}
